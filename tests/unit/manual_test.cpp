#include "manual/manual.h"
#include "integrity/md5.h"
#include "payload/payload.h"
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

const fs::path archive_name = "TechnicalManual/package.nw";
const fs::path backup_name = "TechnicalManual/package.nw.bak";

// The plan an install carries out: by default, the archive as it is
// becomes the one backup.
manual::install_plan plan_for(const game_folder& game, bool back_up = true, bool developer_mode = false) {
    manual::install_plan plan;
    plan.developer_mode = developer_mode;
    plan.archive_present = fs::exists(game / archive_name);
    if (plan.archive_present) plan.archive_digest = *integrity::digest_of_file(game.files(), archive_name);
    plan.keeping = back_up ? manual::archive_keeping::backed_up : manual::archive_keeping::installed_over_newest;
    return plan;
}

std::optional<failure_code> install(const game_folder& game, std::ostream& out, const manual::install_plan& plan,
                                    platform::process_runner& runner = processes()) {
    const manual::file_digest digest = [&](const fs::path& file) {
        return integrity::digest_of_file(game.files(), file);
    };
    return failure_of([&] {
        manual::install(plan, game.files(), runner, core::game_folder(game.path()), digest,
                        payload::embedded_payloads(), out);
    });
}

std::optional<failure_code> install(const game_folder& game, std::ostream& out) {
    return install(game, out, plan_for(game));
}

std::optional<failure_code> restore(const game_folder& game, std::vector<fs::path> leftovers = {},
                                    const fs::path& put_back = backup_name) {
    manual::restore_plan plan;
    plan.put_back = put_back;
    plan.leftovers = std::move(leftovers);
    return failure_of([&] { manual::restore(plan, game.files()); });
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

// What an install writes beside the archive and its backups.
const char* const temporaries[] = {"7za.dll",
                                   "7zxa.dll",
                                   "7za.exe",
                                   "book.zip",
                                   "temp",
                                   "TechnicalManual/package.nw.bak.tmp",
                                   "TechnicalManual/package.nw.tmp",
                                   "zelt.work"};

// The names of temporaries that are still there.
std::vector<std::string> left_behind(const game_folder& game) {
    std::vector<std::string> left;
    for (const char* name : temporaries) {
        if (fs::exists(fs::symlink_status(game / name))) left.push_back(name);
    }
    return left;
}

// The leftovers of an interrupted run as the plan lists them: each of the
// installer's own working files there, then its mark.
std::vector<fs::path> leftovers(const game_folder& game) {
    std::vector<fs::path> names;
    for (const char* name : temporaries) {
        if (fs::exists(game / name)) names.emplace_back(name);
    }
    return names;
}

}  // namespace

TEST(manual_install, first_install_keeps_a_backup_and_adds_every_page) {
    game_folder game;
    std::ostringstream out;
    ASSERT_EQ(std::nullopt, install(game, out));
    EXPECT_EQ(messages, out.str());
    EXPECT_EQ(game.original, read_file(game / backup_name));
    ASSERT_TRUE(fs::exists(game / "zelt.log"));
    EXPECT_EQ(0u, fs::file_size(game / "zelt.log"));
    EXPECT_EQ(std::vector<std::string>{}, left_behind(game));

    fs::path pages = VARNHOLT_BOOK_ZIP;
    std::set<std::string> installed = zip_entries(game / archive_name);
    for (const std::string& page : zip_entries(pages)) {
        ASSERT_TRUE(installed.count(page)) << page;
        EXPECT_EQ(zip_entry(pages, page), zip_entry(game / archive_name, page)) << page;
    }
    for (const std::string& entry : zip_entries(game / backup_name)) {
        EXPECT_TRUE(installed.count(entry)) << entry << " was lost";
    }
}

// Over the installed translation the plan keeps the backup: it is what
// was there before the first install.
TEST(manual_install, second_install_keeps_the_first_backup) {
    game_folder game;
    std::ostringstream out;
    ASSERT_EQ(std::nullopt, install(game, out));
    ASSERT_EQ(std::nullopt, install(game, out, plan_for(game, false)));
    EXPECT_EQ(game.original, read_file(game / backup_name));
    EXPECT_NE(game.original, read_file(game / archive_name));
    EXPECT_FALSE(fs::exists(game / "TechnicalManual/package.nw.bak.1"));
}

// The archive goes on top of the stack: the newest backup moves aside to
// the number the plan names, and nothing below it moves.
TEST(manual_install, archive_becomes_the_newest_backup_above_the_others) {
    game_folder game;
    write_file(game / "TechnicalManual/package.nw.bak.1", "the oldest backup");
    write_file(game / backup_name, "the newest backup");
    manual::install_plan plan = plan_for(game);
    plan.newest_moved_to = "TechnicalManual/package.nw.bak.2";
    std::ostringstream out;
    ASSERT_EQ(std::nullopt, install(game, out, plan));
    EXPECT_EQ("the oldest backup", read_file(game / "TechnicalManual/package.nw.bak.1"));
    EXPECT_EQ("the newest backup", read_file(game / "TechnicalManual/package.nw.bak.2"));
    EXPECT_EQ(game.original, read_file(game / backup_name));
}

// The leftovers the plan names are the installer's own (its mark is
// there): cleared without a word.
TEST(manual_install, leftovers_of_an_aborted_run_are_cleared_silently) {
    game_folder game;
    write_file(game / "7za.exe", "stale");
    write_file(game / "book.zip", "stale");
    write_file(game / "zelt.log", "an old error\n");
    write_file(game / "zelt.work", "");
    fs::create_directories(game / "temp/book");
    write_file(game / "temp/book/old.html", "old");
    manual::install_plan plan = plan_for(game);
    plan.leftovers = leftovers(game);
    std::ostringstream out;
    EXPECT_EQ(std::nullopt, install(game, out, plan));
    EXPECT_EQ(messages, out.str());
    EXPECT_EQ(0u, fs::file_size(game / "zelt.log"));
    EXPECT_EQ(0u, zip_entries(game / archive_name).count("book/old.html"));
    EXPECT_EQ(std::vector<std::string>{}, left_behind(game));
}

// An empty folder temp is removed like any other leftover (it was once
// refused on the first run).
TEST(manual_install, empty_leftover_temp_is_removed_silently) {
    game_folder game;
    fs::create_directory(game / "temp");
    write_file(game / "zelt.work", "");
    manual::install_plan plan = plan_for(game);
    plan.leftovers = leftovers(game);
    std::ostringstream out;
    EXPECT_EQ(std::nullopt, install(game, out, plan));
    EXPECT_EQ(messages, out.str());
    EXPECT_FALSE(fs::exists(game / "temp"));
}

TEST(manual_install, leftover_that_cannot_be_deleted_stops_before_any_message) {
    game_folder game;
    write_file(game / "7za.exe", "running");
    manual::install_plan plan = plan_for(game);
    plan.leftovers = leftovers(game);
    const entry_hold lock = lock_entry(game / "7za.exe");
    if (!lock) GTEST_SKIP() << "cannot lock a file here";
    std::ostringstream out;
    EXPECT_EQ(failure_code::delete_failed, install(game, out, plan));
    EXPECT_EQ("", out.str());
    EXPECT_EQ(game.original, read_file(game / archive_name));
    EXPECT_FALSE(fs::exists(game / "zelt.work"));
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
    const manual::install_plan plan = plan_for(game, true, true);
    const manual::file_digest digest = [&](const fs::path& file) {
        return integrity::digest_of_file(game.files(), file);
    };
    const std::optional<core::failure> failure = failure_with_detail([&] {
        manual::install(plan, game.files(), processes(), core::game_folder(game.path()), digest,
                        payload::embedded_payloads(), out);
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure_code::extraction_failed, failure->code);
    EXPECT_EQ(0u, failure->detail.find("book.zip："));
    EXPECT_GT(failure->detail.size(), std::string("book.zip：").size());
    EXPECT_NE(0u, fs::file_size(game / "zelt.log"));
    EXPECT_EQ(game.original, read_file(game / archive_name));
    EXPECT_FALSE(fs::exists(game / backup_name));
    EXPECT_EQ(std::vector<std::string>{}, left_behind(game));
}

TEST(manual_install, developer_archive_is_installed_without_a_payload) {
    game_folder game;
    fs::create_directory(game / "zelttest");
    fs::copy_file(VARNHOLT_BOOK_ZIP, game / "zelttest/book.zip");
    std::ostringstream out;
    EXPECT_EQ(std::nullopt, install(game, out, plan_for(game, true, true)));
    EXPECT_TRUE(fs::exists(game / "zelttest/book.zip"));
    EXPECT_EQ(zip_entry(VARNHOLT_BOOK_ZIP, "book/index.html"), zip_entry(game / archive_name, "book/index.html"));
}

// A failure before the archiver runs leaves nothing of the run behind
// (formerly the archiver's files stayed).
TEST(manual_install, missing_developer_archive_is_a_copy_failure_that_leaves_nothing) {
    game_folder game;
    fs::create_directory(game / "zelttest");
    std::ostringstream out;
    EXPECT_EQ(failure_code::copy_failed, install(game, out, plan_for(game, true, true)));
    EXPECT_EQ(game.original, read_file(game / archive_name));
    EXPECT_EQ(std::vector<std::string>{}, left_behind(game));
}

// A backup that cannot be written is named as such (formerly "释放文件因未知
// 原因失败"), and the run's files go with it.
TEST(manual_install, backup_failure_leaves_the_archive_untouched_and_nothing_behind) {
    game_folder game;
    entry_hold lock = lock_entry(game / "TechnicalManual");
    if (!lock) GTEST_SKIP() << "cannot lock a folder here";
    std::ostringstream out;
    EXPECT_EQ(failure_code::backup_failed, install(game, out));
    lock.release();
    EXPECT_EQ(game.original, read_file(game / archive_name));
    EXPECT_FALSE(fs::exists(game / backup_name));
    EXPECT_EQ(messages.substr(0, messages.find("正在安装")), out.str());
    EXPECT_EQ(std::vector<std::string>{}, left_behind(game));
}

namespace {

// The system's file system, but the backup's last rename fails: the
// partial copy cannot take the name package.nw.bak.
class failing_last_rename : public platform::file_system_wrapper {
public:
    using file_system_wrapper::file_system_wrapper;
    platform::io_status replace_file(const fs::path& from, const fs::path& to) override {
        if (from == core::game_folder::partial_backup()) {
            return platform::io_error{platform::operation::replace, to, platform::error_kind::no_space,
                                      platform::system_code_for(platform::error_kind::no_space)};
        }
        return file_system_wrapper::replace_file(from, to);
    }
};

}  // namespace

// The newest backup moved aside for the new one goes back to its name when
// the new one cannot take it: the stack stays as it was.
TEST(manual_install, failed_backup_puts_the_newest_backup_back_in_its_place) {
    game_folder game;
    write_file(game / backup_name, "the newest backup");
    manual::install_plan plan = plan_for(game);
    plan.newest_moved_to = "TechnicalManual/package.nw.bak.1";
    failing_last_rename files(game.files());
    const manual::file_digest digest = [&](const fs::path& file) { return integrity::digest_of_file(files, file); };
    std::ostringstream out;
    const std::optional<core::failure> failure = failure_with_detail([&] {
        manual::install(plan, files, processes(), core::game_folder(game.path()), digest, payload::embedded_payloads(),
                        out);
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure_code::backup_failed, failure->code);
    EXPECT_EQ(0u, failure->detail.find(platform::path_text(core::game_folder::backup()) + "："));
    EXPECT_EQ("the newest backup", read_file(game / backup_name));
    EXPECT_FALSE(fs::exists(game / "TechnicalManual/package.nw.bak.1"));
    EXPECT_EQ(game.original, read_file(game / archive_name));
    EXPECT_EQ(std::vector<std::string>{}, left_behind(game));
}

TEST(manual_restore, brings_the_backup_back_and_install_makes_a_fresh_one) {
    game_folder game;
    std::ostringstream out;
    ASSERT_EQ(std::nullopt, install(game, out));
    EXPECT_EQ(std::nullopt, restore(game));
    EXPECT_EQ(game.original, read_file(game / archive_name));
    EXPECT_FALSE(fs::exists(game / backup_name));
    EXPECT_FALSE(fs::exists(game / "zelt.log"));
    ASSERT_EQ(std::nullopt, install(game, out));
    EXPECT_EQ(game.original, read_file(game / backup_name));
}

// The newest backup goes back in one rename; the one below it stays where
// it is, and is the newest now.
TEST(manual_restore, puts_back_the_newest_backup_and_leaves_the_older_ones) {
    game_folder game;
    write_file(game / "TechnicalManual/package.nw.bak.1", game.original);
    write_file(game / backup_name, "a game update");
    EXPECT_EQ(std::nullopt, restore(game));
    EXPECT_EQ("a game update", read_file(game / archive_name));
    EXPECT_FALSE(fs::exists(game / backup_name));
    EXPECT_EQ(std::nullopt, restore(game, {}, "TechnicalManual/package.nw.bak.1"));
    EXPECT_EQ(game.original, read_file(game / archive_name));
    EXPECT_FALSE(fs::exists(game / "TechnicalManual/package.nw.bak.1"));
}

TEST(manual_restore, missing_pieces) {
    {
        SCOPED_TRACE("no log: the user deleted it");
        game_folder game;
        write_file(game / archive_name, "translated");
        write_file(game / backup_name, game.original);
        EXPECT_EQ(std::nullopt, restore(game));
        EXPECT_EQ(game.original, read_file(game / archive_name));
        EXPECT_FALSE(fs::exists(game / backup_name));
    }
    {
        SCOPED_TRACE("no archive: an earlier restore took it");
        game_folder game;
        write_file(game / backup_name, game.original);
        fs::remove(game / archive_name);
        EXPECT_EQ(std::nullopt, restore(game));
        EXPECT_EQ(game.original, read_file(game / archive_name));
    }
    {
        SCOPED_TRACE("no backup to rename");
        game_folder game;
        write_file(game / "zelt.log", "");
        EXPECT_EQ(failure_code::rename_failed, restore(game));
        EXPECT_FALSE(fs::exists(game / "zelt.log"));
        EXPECT_EQ(game.original, read_file(game / archive_name)) << "the archive stays";
    }
}

// A backup that cannot be renamed fails with both files in place, and the
// restore works once it can (formerly the archive was deleted first and
// every later restore stopped at the missing log).
TEST(manual_restore, failed_rename_can_be_repeated) {
    game_folder game;
    write_file(game / "zelt.log", "");
    write_file(game / archive_name, "translated");
    write_file(game / backup_name, game.original);
    entry_hold lock = lock_entry(game / backup_name);
    if (!lock) GTEST_SKIP() << "cannot lock a file here";
    EXPECT_EQ(failure_code::rename_failed, restore(game));
    EXPECT_EQ("translated", read_file(game / archive_name));
    lock.release();
    EXPECT_EQ(game.original, read_file(game / backup_name));
    EXPECT_EQ(std::nullopt, restore(game));
    EXPECT_EQ(game.original, read_file(game / archive_name));
    EXPECT_FALSE(fs::exists(game / backup_name));
}

TEST(manual_restore, clears_what_an_interrupted_install_left) {
    game_folder game;
    write_file(game / backup_name, game.original);
    for (const char* name : {"7za.exe", "7za.dll", "book.zip", "zelt.work", "TechnicalManual/package.nw.tmp",
                             "TechnicalManual/package.nw.bak.tmp"}) {
        write_file(game / name, "left");
    }
    fs::create_directories(game / "temp/book");
    EXPECT_EQ(std::nullopt, restore(game, leftovers(game)));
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
        write_file(game / backup_name, game.original);
        write_file(game / "zelt.work", "");
        if (fs::path(name).has_parent_path()) fs::create_directories(game / fs::path(name).parent_path());
        write_file(game / name, "left");
        fs::permissions(game / name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        EXPECT_EQ(std::nullopt, restore(game, leftovers(game)));
        EXPECT_FALSE(fs::exists(game / name));
        EXPECT_FALSE(fs::exists(game / "temp"));
        EXPECT_EQ(game.original, read_file(game / archive_name));
    }
}

namespace {

// Answers the archiver's runs with given exit statuses; a run with status
// 0 runs the real archiver. An update that changes the archive runs the
// real one, and then says it failed.
class scripted_archiver : public platform::process_runner {
public:
    scripted_archiver(int extract_status, int update_status, bool update_changes)
        : extract_status_(extract_status), update_status_(update_status), update_changes_(update_changes) {}
    platform::io_result<int> run(const platform::process_request& request) override {
        const bool update = request.arguments.at(0) != "x";
        const int status = update ? update_status_ : extract_status_;
        if (status == 0) return processes().run(request);
        if (status < 0) {
            return platform::io_error{platform::operation::run, request.program, platform::error_kind::not_found,
                                      platform::system_code_for(platform::error_kind::not_found)};
        }
        if (update && update_changes_) (void)processes().run(request);
        return status;
    }

private:
    int extract_status_;
    int update_status_;
    bool update_changes_;
};

}  // namespace

// A failed archiver run is a failure even when nothing reached the log, as
// on a full disk where the log cannot be written either (formerly "done").
TEST(manual_install, failed_archiver_run_is_a_failure_whatever_the_log_holds) {
    // Only an update that changed the archive ends with code 5; the other
    // failures say the translation was not installed (formerly an update
    // that left the archive as it was said "汉化安装已完成，但…").
    struct row {
        const char* what;
        int extract_status;
        int update_status;
        bool update_changes;
        bool backup_made;
        failure_code failure;
    } rows[] = {
        {"extraction fails", 2, 0, false, false, failure_code::extraction_failed},
        {"the archiver cannot be started", -1, 0, false, false, failure_code::archiver_not_started},
        {"the archiver's program is refused", 126, 0, false, false, failure_code::extraction_failed},
        {"the update cannot be started", 0, -1, false, true, failure_code::archiver_not_started},
        {"update fails", 0, 2, false, true, failure_code::archive_not_updated},
        {"update killed", 0, 137, false, true, failure_code::archive_not_updated},
        {"update changes the archive, then fails", 0, 2, true, true, failure_code::archiver_reported},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        game_folder game;
        std::ostringstream out;
        scripted_archiver archiver(r.extract_status, r.update_status, r.update_changes);
        EXPECT_EQ(r.failure, install(game, out, plan_for(game), archiver));
        EXPECT_EQ(r.update_changes, game.original != read_file(game / archive_name));
        EXPECT_EQ(r.backup_made, fs::exists(game / backup_name));
        EXPECT_EQ(std::vector<std::string>{}, left_behind(game));
        EXPECT_EQ(std::string::npos, out.str().find("完成"));
    }
}

// The backup is written aside and renamed into place: a copy cut short
// leaves no backup, only a partial file that the next install removes.
TEST(manual_install, interrupted_backup_leaves_no_backup_and_is_redone) {
    game_folder game;
    write_file(game / "TechnicalManual/package.nw.bak.tmp", game.original.substr(0, 1000));
    write_file(game / "TechnicalManual/package.nw.tmp", "the archiver's own leftover");
    manual::install_plan plan = plan_for(game);
    plan.leftovers = leftovers(game);
    std::ostringstream out;
    EXPECT_EQ(std::nullopt, install(game, out, plan));
    EXPECT_EQ(game.original, read_file(game / backup_name));
    EXPECT_EQ(std::vector<std::string>{}, left_behind(game));
}
