#include "manual/manual.h"
#include "platform/file_system.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using core::failure_code;

const fs::path demo_game = VARNHOLT_DEMO_GAME;
const std::string messages =
    "开始安装汉化。这可能需要较长的时间，请坐和放宽^_^\n"
    "正在释放汉化所需临时文件...\n"
    "正在解压中文汉化数据...\n"
    "正在备份英文文件...\n"
    "正在安装汉化文件...\n"
    "正在清理临时文件...\n";

// A scratch copy of the sample game folder.
struct game_folder : scoped_temp_folder {
    game_folder() {
        fs::copy(demo_game, path(), fs::copy_options::recursive);
        original = read_file(path() / "TechnicalManual/package.nw");
    }
    std::string original;
};

platform::process_runner& processes() { return platform::system_process_runner(); }

std::optional<failure_code> install(const game_folder& game, std::ostream& out, bool developer_mode = false,
                                    bool keep_backup = false, platform::process_runner& runner = processes()) {
    manual::install_options options;
    options.developer_mode = developer_mode;
    options.keep_backup = keep_backup;
    return failure_of([&] { manual::install(game.files(), runner, core::game_folder(game.path()), options, out); });
}

std::optional<failure_code> restore(const game_folder& game) {
    return failure_of([&] { manual::restore(game.files()); });
}

// What the host's unzip prints.
std::string unzip(const std::vector<std::string>& words) {
    std::vector<std::string> command{"unzip"};
    command.insert(command.end(), words.begin(), words.end());
    const std::optional<std::string> output = host_program_output(command);
    if (!output) ADD_FAILURE() << "unzip cannot be run here";
    return output.value_or("");
}

// Names of the file entries of a ZIP archive.
std::set<std::string> zip_entries(const fs::path& archive) {
    std::istringstream listing(unzip({"-Z1", host_path(archive)}));
    std::set<std::string> names;
    for (std::string line; std::getline(listing, line);) {
        if (!line.empty() && line.back() != '/') names.insert(line);
    }
    return names;
}

std::string zip_entry(const fs::path& archive, const std::string& name) {
    return unzip({"-p", host_path(archive), name});
}

const char* const temporaries[] = {"7za.dll", "7zxa.dll", "7za.exe", "book.zip", "temp"};

}  // namespace

TEST(manual_install, first_install_keeps_a_backup_and_adds_every_page) {
    game_folder game;
    std::ostringstream out;
    ASSERT_EQ(std::nullopt, install(game, out));
    EXPECT_EQ(messages, out.str());
    EXPECT_EQ(game.original, read_file(game / "TechnicalManual/package.nw.bak"));
    ASSERT_TRUE(fs::exists(game / "zelt.log"));
    EXPECT_EQ(0u, fs::file_size(game / "zelt.log"));
    for (const char* name : temporaries) EXPECT_FALSE(fs::exists(game / name)) << name;

    fs::path pages = VARNHOLT_BOOK_ZIP;
    std::set<std::string> installed = zip_entries(game / "TechnicalManual/package.nw");
    for (const std::string& page : zip_entries(pages)) {
        ASSERT_TRUE(installed.count(page)) << page;
        EXPECT_EQ(zip_entry(pages, page), zip_entry(game / "TechnicalManual/package.nw", page)) << page;
    }
    for (const std::string& entry : zip_entries(game / "TechnicalManual/package.nw.bak")) {
        EXPECT_TRUE(installed.count(entry)) << entry << " was lost";
    }
}

// Over the installed translation the caller keeps the backup: it is what
// was there before the first install.
TEST(manual_install, second_install_keeps_the_first_backup) {
    game_folder game;
    std::ostringstream out;
    ASSERT_EQ(std::nullopt, install(game, out));
    ASSERT_EQ(std::nullopt, install(game, out, false, true));
    EXPECT_EQ(game.original, read_file(game / "TechnicalManual/package.nw.bak"));
    EXPECT_NE(game.original, read_file(game / "TechnicalManual/package.nw"));
}

TEST(manual_install, leftovers_of_an_aborted_run_are_cleared_silently) {
    game_folder game;
    write_file(game / "7za.exe", "stale");
    write_file(game / "book.zip", "stale");
    write_file(game / "zelt.log", "an old error\n");
    fs::create_directories(game / "temp/book");
    write_file(game / "temp/book/old.html", "old");
    std::ostringstream out;
    EXPECT_EQ(std::nullopt, install(game, out));
    EXPECT_EQ(messages, out.str());
    EXPECT_EQ(0u, fs::file_size(game / "zelt.log"));
    EXPECT_EQ(0u, zip_entries(game / "TechnicalManual/package.nw").count("book/old.html"));
}

// An empty folder temp is removed like any other leftover (it was once
// refused on the first run).
TEST(manual_install, empty_leftover_temp_is_removed_silently) {
    game_folder game;
    fs::create_directory(game / "temp");
    std::ostringstream out;
    EXPECT_EQ(std::nullopt, install(game, out));
    EXPECT_EQ(messages, out.str());
    EXPECT_FALSE(fs::exists(game / "temp"));
}

TEST(manual_install, leftover_that_cannot_be_deleted_stops_before_any_message) {
    game_folder game;
    write_file(game / "7za.exe", "running");
    const entry_hold lock = lock_entry(game / "7za.exe");
    if (!lock) GTEST_SKIP() << "cannot lock a file here";
    std::ostringstream out;
    EXPECT_EQ(failure_code::delete_failed, install(game, out));
    EXPECT_EQ("", out.str());
    EXPECT_EQ(game.original, read_file(game / "TechnicalManual/package.nw"));
}

TEST(manual_install, page_archive_that_is_not_an_archive_is_an_archiver_failure) {
    game_folder game;
    fs::create_directory(game / "zelttest");
    write_file(game / "zelttest/book.zip", "this is not a zip archive");
    std::ostringstream out;
    // The extraction fails: nothing is installed and the archiver's words
    // are in the log (formerly the clean-up missed the empty temp: code 6,
    // then code 5 as if the archive had been changed). The detail names the
    // page archive and the archiver's last word.
    manual::install_options options;
    options.developer_mode = true;
    const std::optional<core::failure> failure = failure_with_detail(
        [&] { manual::install(game.files(), processes(), core::game_folder(game.path()), options, out); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure_code::extraction_failed, failure->code);
    EXPECT_EQ(0u, failure->detail.find("book.zip："));
    EXPECT_GT(failure->detail.size(), std::string("book.zip：").size());
    EXPECT_NE(0u, fs::file_size(game / "zelt.log"));
    EXPECT_EQ(game.original, read_file(game / "TechnicalManual/package.nw"));
    EXPECT_FALSE(fs::exists(game / "TechnicalManual/package.nw.bak"));
    for (const char* name : temporaries) EXPECT_FALSE(fs::exists(game / name)) << name;
}

TEST(manual_install, developer_archive_is_installed_without_a_payload) {
    game_folder game;
    fs::create_directory(game / "zelttest");
    fs::copy_file(VARNHOLT_BOOK_ZIP, game / "zelttest/book.zip");
    std::ostringstream out;
    EXPECT_EQ(std::nullopt, install(game, out, true));
    EXPECT_TRUE(fs::exists(game / "zelttest/book.zip"));
    EXPECT_EQ(zip_entry(VARNHOLT_BOOK_ZIP, "book/index.html"),
              zip_entry(game / "TechnicalManual/package.nw", "book/index.html"));
}

TEST(manual_install, missing_developer_archive_is_a_copy_failure) {
    game_folder game;
    fs::create_directory(game / "zelttest");
    std::ostringstream out;
    EXPECT_EQ(failure_code::copy_failed, install(game, out, true));
    EXPECT_EQ(game.original, read_file(game / "TechnicalManual/package.nw"));
}

TEST(manual_install, backup_failure_leaves_the_archive_untouched) {
    game_folder game;
    entry_hold lock = lock_entry(game / "TechnicalManual");
    if (!lock) GTEST_SKIP() << "cannot lock a folder here";
    std::ostringstream out;
    EXPECT_EQ(failure_code::copy_failed, install(game, out));
    lock.release();
    EXPECT_EQ(game.original, read_file(game / "TechnicalManual/package.nw"));
    EXPECT_FALSE(fs::exists(game / "TechnicalManual/package.nw.bak"));
    EXPECT_EQ(messages.substr(0, messages.find("正在安装")), out.str());
}

TEST(manual_restore, brings_the_backup_back_and_install_makes_a_fresh_one) {
    game_folder game;
    std::ostringstream out;
    ASSERT_EQ(std::nullopt, install(game, out));
    EXPECT_EQ(std::nullopt, restore(game));
    EXPECT_EQ(game.original, read_file(game / "TechnicalManual/package.nw"));
    EXPECT_FALSE(fs::exists(game / "TechnicalManual/package.nw.bak"));
    EXPECT_FALSE(fs::exists(game / "zelt.log"));
    ASSERT_EQ(std::nullopt, install(game, out));
    EXPECT_EQ(game.original, read_file(game / "TechnicalManual/package.nw.bak"));
}

TEST(manual_restore, missing_pieces) {
    {
        SCOPED_TRACE("no log: the user deleted it");
        game_folder game;
        write_file(game / "TechnicalManual/package.nw", "translated");
        write_file(game / "TechnicalManual/package.nw.bak", game.original);
        EXPECT_EQ(std::nullopt, restore(game));
        EXPECT_EQ(game.original, read_file(game / "TechnicalManual/package.nw"));
        EXPECT_FALSE(fs::exists(game / "TechnicalManual/package.nw.bak"));
    }
    {
        SCOPED_TRACE("no archive: an earlier restore took it");
        game_folder game;
        write_file(game / "TechnicalManual/package.nw.bak", game.original);
        fs::remove(game / "TechnicalManual/package.nw");
        EXPECT_EQ(std::nullopt, restore(game));
        EXPECT_EQ(game.original, read_file(game / "TechnicalManual/package.nw"));
    }
    {
        SCOPED_TRACE("no backup to rename");
        game_folder game;
        write_file(game / "zelt.log", "");
        EXPECT_EQ(failure_code::rename_failed, restore(game));
        EXPECT_FALSE(fs::exists(game / "zelt.log"));
        EXPECT_EQ(game.original, read_file(game / "TechnicalManual/package.nw")) << "the archive stays";
    }
}

// A backup that cannot be renamed fails with both files in place, and the
// restore works once it can (formerly the archive was deleted first and
// every later restore stopped at the missing log).
TEST(manual_restore, failed_rename_can_be_repeated) {
    game_folder game;
    write_file(game / "zelt.log", "");
    write_file(game / "TechnicalManual/package.nw", "translated");
    write_file(game / "TechnicalManual/package.nw.bak", game.original);
    entry_hold lock = lock_entry(game / "TechnicalManual/package.nw.bak");
    if (!lock) GTEST_SKIP() << "cannot lock a file here";
    EXPECT_EQ(failure_code::rename_failed, restore(game));
    EXPECT_EQ("translated", read_file(game / "TechnicalManual/package.nw"));
    lock.release();
    EXPECT_EQ(game.original, read_file(game / "TechnicalManual/package.nw.bak"));
    EXPECT_EQ(std::nullopt, restore(game));
    EXPECT_EQ(game.original, read_file(game / "TechnicalManual/package.nw"));
    EXPECT_FALSE(fs::exists(game / "TechnicalManual/package.nw.bak"));
}

TEST(manual_restore, clears_what_an_interrupted_install_left) {
    game_folder game;
    write_file(game / "TechnicalManual/package.nw.bak", game.original);
    for (const char* name :
         {"7za.exe", "7za.dll", "book.zip", "TechnicalManual/package.nw.tmp", "TechnicalManual/package.nw.bak.tmp"}) {
        write_file(game / name, "left");
    }
    fs::create_directories(game / "temp/book");
    EXPECT_EQ(std::nullopt, restore(game));
    std::set<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(game.path()))
        left.insert(entry.path().lexically_relative(game.path()).string());
    std::set<std::string> original;
    for (const auto& entry : fs::recursive_directory_iterator(demo_game)) {
        original.insert(entry.path().lexically_relative(demo_game).string());
    }
    EXPECT_EQ(original, left);
}

// A read-only attribute never keeps one of the installer's own working
// files: a copy from a read-only medium, or a user, may have set it.
TEST(manual_restore, clears_read_only_working_files) {
    for (const char* name : {"7za.dll", "book.zip", "temp/x", "temp/book/page.html"}) {
        SCOPED_TRACE(name);
        game_folder game;
        write_file(game / "TechnicalManual/package.nw.bak", game.original);
        if (fs::path(name).has_parent_path()) fs::create_directories(game / fs::path(name).parent_path());
        write_file(game / name, "left");
        fs::permissions(game / name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        EXPECT_EQ(std::nullopt, restore(game));
        EXPECT_FALSE(fs::exists(game / name));
        EXPECT_FALSE(fs::exists(game / "temp"));
        EXPECT_EQ(game.original, read_file(game / "TechnicalManual/package.nw"));
    }
}

namespace {

// Answers the archiver's runs with given exit statuses; a run with status
// 0 runs the real archiver.
class scripted_archiver : public platform::process_runner {
public:
    scripted_archiver(int extract_status, int update_status)
        : extract_status_(extract_status), update_status_(update_status) {}
    platform::io_result<int> run(const platform::process_request& request) override {
        const int status = request.arguments.at(0) == "x" ? extract_status_ : update_status_;
        if (status == 0) return processes().run(request);
        if (status < 0) {
            return platform::io_error{platform::operation::run, request.program, platform::error_kind::not_found,
                                      platform::system_code_for(platform::error_kind::not_found)};
        }
        return status;
    }

private:
    int extract_status_;
    int update_status_;
};

std::optional<failure_code> install_with_statuses(const game_folder& game, std::ostream& out, int extract_status,
                                                  int update_status) {
    scripted_archiver archiver(extract_status, update_status);
    return install(game, out, false, false, archiver);
}

}  // namespace

// A failed archiver run is a failure even when nothing reached the log, as
// on a full disk where the log cannot be written either (formerly "done").
TEST(manual_install, failed_archiver_run_is_a_failure_whatever_the_log_holds) {
    // Only an update that ran may have changed the archive: the other
    // failures say the translation was not installed.
    struct row {
        const char* what;
        int extract_status;
        int update_status;
        bool backup_made;
        failure_code failure;
    } rows[] = {
        {"extraction fails", 2, 0, false, failure_code::extraction_failed},
        {"the archiver cannot be started", -1, 0, false, failure_code::archiver_not_started},
        {"the archiver's program is refused", 126, 0, false, failure_code::extraction_failed},
        {"the update cannot be started", 0, -1, true, failure_code::archiver_not_started},
        {"update fails", 0, 2, true, failure_code::archiver_reported},
        {"update killed", 0, 137, true, failure_code::archiver_reported},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        game_folder game;
        std::ostringstream out;
        EXPECT_EQ(r.failure, install_with_statuses(game, out, r.extract_status, r.update_status));
        EXPECT_EQ(game.original, read_file(game / "TechnicalManual/package.nw"));
        EXPECT_EQ(r.backup_made, fs::exists(game / "TechnicalManual/package.nw.bak"));
        for (const char* name : temporaries) EXPECT_FALSE(fs::exists(game / name)) << name;
        EXPECT_EQ(std::string::npos, out.str().find("完成"));
    }
}

// The backup is written aside and renamed into place: a copy cut short
// leaves no backup, only a partial file that the next install removes.
TEST(manual_install, interrupted_backup_leaves_no_backup_and_is_redone) {
    game_folder game;
    write_file(game / "TechnicalManual/package.nw.bak.tmp", game.original.substr(0, 1000));
    write_file(game / "TechnicalManual/package.nw.tmp", "the archiver's own leftover");
    std::ostringstream out;
    EXPECT_EQ(std::nullopt, install(game, out));
    EXPECT_EQ(game.original, read_file(game / "TechnicalManual/package.nw.bak"));
    EXPECT_FALSE(fs::exists(game / "TechnicalManual/package.nw.bak.tmp"));
    EXPECT_FALSE(fs::exists(game / "TechnicalManual/package.nw.tmp"));
}

// An existing backup stays when the caller keeps it; otherwise it is made
// anew from the archive as it is, so that a restore gives back what the
// player had before the install.
TEST(manual_install, existing_backup_is_kept_or_made_anew_from_the_archive) {
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "made anew");
        game_folder game;
        write_file(game / "TechnicalManual/package.nw.bak", "an older backup");
        std::ostringstream out;
        EXPECT_EQ(std::nullopt, install(game, out, false, keep));
        EXPECT_EQ(keep ? "an older backup" : game.original, read_file(game / "TechnicalManual/package.nw.bak"));
    }
}

// Only a regular file is opened: a pipe in the archive's place would block
// the copy for ever.
TEST(manual_install, archive_that_is_no_regular_file_is_refused) {
    game_folder game;
    fs::remove(game / "TechnicalManual/package.nw");
    if (!make_pipe(game / "TechnicalManual/package.nw")) GTEST_SKIP() << "no named pipes here";
    std::ostringstream out;
    EXPECT_EQ(failure_code::game_file_unavailable, install(game, out));
    EXPECT_FALSE(fs::exists(game / "TechnicalManual/package.nw.bak"));
}
