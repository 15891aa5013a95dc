#include "app/functions.h"

#include "app/game_state.h"
#include "app/status.h"
#include "core/game_folder.h"
#include "payload/payload.h"
#include "platform/file_system.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const std::string gate_progress = "正在校验游戏文件完整性，请稍候...\n";
const std::string install_question =
    "远征手册文件MD5校验失败，这可能是由于游戏版本不同，或是已经安装了汉化包引起的。"
    "强行安装可能破环游戏文件，是否继续安装？（Y/N）:";
const std::string updated_archive_question =
    "远征手册文件既不是英文原版，也不是已安装的汉化，这可能是由于游戏已经更新。"
    "还原英文备份将替换该文件，是否继续卸载？（Y/N）:";

platform::process_runner& processes() { return platform::system_process_runner(); }

// One function on the folder, answering the question from input; what it
// ended with and what it printed.
struct run_result {
    std::optional<core::failure_code> failure;
    app::function_outcome outcome = app::function_outcome::completed;
    std::string printed;
};

run_result run(const scoped_temp_folder& folder, app::installer_function function, const std::string& input = "",
               bool developer_mode = false) {
    const core::game_folder game(folder.path());
    std::istringstream in(input);
    std::ostringstream out;
    const app::function_context context{
        game, folder.files(), processes(), payload::embedded_payloads(), developer_mode, in, out};
    run_result result;
    result.failure = failure_of([&] { result.outcome = app::run_function(function, context); });
    result.printed = out.str();
    return result;
}

// A scratch copy of the sample game folder.
struct sample_game : scoped_temp_folder {
    sample_game() {
        fs::copy(VARNHOLT_DEMO_GAME, path(), fs::copy_options::recursive);
        english = read_file(*this / "TechnicalManual/package.nw");
    }
    std::string english;
};

// A game update of the manual: the archive the game puts in place gets a
// new page (written by the host's Python, a ZIP writer of its own). Returns
// the updated archive's bytes.
std::string update_archive(const fs::path& archive) {
    const std::optional<std::string> done = host_program_output(
        {"python3", "-c",
         "import sys, zipfile\n"
         "with zipfile.ZipFile(sys.argv[1], 'a') as z: z.writestr('book/update-notes.html', '<p>New pages</p>')\n"
         "print('done')",
         host_path(archive)});
    EXPECT_EQ(done.value_or("no host program"), "done\n");
    return read_file(archive);
}

}  // namespace

// Developer mode trusts the translators' files: key 3 goes to the install at
// once, even without a manual archive, and key 1 takes zelttest's table.
TEST(run_function, developer_mode_skips_the_integrity_gate) {
    scoped_temp_folder folder;
    // No zelttest\book.zip: the install stops when it looks for the pages.
    const run_result r = run(folder, app::installer_function::install_manual, "n\n", true);
    EXPECT_EQ(core::failure_code::copy_failed, r.failure);
    EXPECT_EQ(std::string::npos, r.printed.find(gate_progress));
    EXPECT_EQ(0u, r.printed.find("开始安装汉化"));
}

namespace {

const std::string restore_question =
    "远征手册英文备份文件MD5校验失败，这可能是由于游戏版本不同，或是备份文件损坏造成的。"
    "强行卸载汉化可能破环游戏文件，是否继续卸载？（Y/N）:";

// Every file under the folder with its bytes, folders as such: what "nothing
// changed" compares.
std::map<std::string, std::string> contents_of(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        files[entry.path().lexically_relative(folder).generic_string()] =
            entry.is_directory() ? "<folder>" : read_file(entry.path());
    }
    return files;
}

}  // namespace

// What each manual function does first, read from the files: the one
// question it asks (declined here: nothing changes), or the refusal before
// anything changes, or neither. The archive and the stack of backups are
// real files; the archives are written by the host's ZIP writer.
TEST(run_function, manual_functions_ask_or_refuse_before_changing_anything) {
    sample_game game;
    const fs::path made = game / "made";
    fs::create_directory(made);
    const fs::path english = game / "TechnicalManual/package.nw";
    const fs::path pages = VARNHOLT_BOOK_ZIP;
    const std::string update = write_merged_zip(made / "update", {english}, {{"book/new.html", "<p>New</p>"}});
    const std::string installed = write_merged_zip(made / "installed", {english, pages});
    const std::string over_update = write_merged_zip(made / "over update", {made / "update", pages});
    const std::string added = write_merged_zip(made / "added", {english, pages}, {{"package.json", "{}"}});
    const std::string added_over_update =
        write_merged_zip(made / "added over update", {made / "over update"}, {{"book/mod.html", "<p>Mod</p>"}});
    // As some Windows tools write an archive: every page named with '\'.
    const std::string backslashes =
        write_merged_zip(made / "backslashes", {}, {{"book\\index.html", "<p>English</p>"}, {"package.json", "{}"}});
    std::string duplicated = write_merged_zip(made / "twice", {english}, {{"book/a.html", "a"}, {"book/b.html", "b"}});
    for (std::size_t at; (at = duplicated.find("book/b.html")) != std::string::npos;) duplicated[at + 5] = 'a';

    using app::installer_function;
    const auto install = installer_function::install_manual;
    const auto restore = installer_function::restore_manual;
    const std::string folder = "<folder>";
    const std::string count = "共有2份备份，本次还原的是最新的一份 package.nw.bak。";
    const struct row {
        const char* what;
        installer_function function;
        std::optional<std::string> archive;
        std::vector<std::string> backups;  // package.nw.bak.1, ..., the last at package.nw.bak
        std::vector<const char*> players_files;
        std::string question;  // asked, and declined
        std::optional<core::failure_code> refused = {};
    } rows[] = {
        {"install over an update", install, update, {}, {}, install_question},
        {"install over an archive that is no ZIP",
         install,
         "no ZIP",
         {game.english},
         {},
         "",
         core::failure_code::archive_damaged},
        {"install over an archive of 0 bytes", install, "", {}, {}, "", core::failure_code::archive_damaged},
        {"install over an archive that names a file twice",
         install,
         duplicated,
         {},
         {},
         "",
         core::failure_code::archive_damaged},
        {"install over pages named with '\\'",
         install,
         backslashes,
         {},
         {},
         "",
         core::failure_code::pages_named_with_backslashes},
        {"install beside the player's temp",
         install,
         game.english,
         {},
         {"temp"},
         "",
         core::failure_code::working_name_taken},
        {"install beside the player's book.zip",
         install,
         game.english,
         {},
         {"book.zip"},
         "",
         core::failure_code::working_name_taken},
        {"install with a folder at package.nw.bak",
         install,
         game.english,
         {folder},
         {},
         "",
         core::failure_code::working_name_taken},
        {"install without an archive", install, std::nullopt, {}, {}, "", core::failure_code::game_file_unavailable},
        {"restore over an update", restore, update, {game.english}, {}, updated_archive_question},
        {"restore over entries added since the install", restore, added, {game.english}, {}, updated_archive_question},
        {"restore of a backup that is not the English", restore, over_update, {update}, {}, restore_question},
        {"restore of an update above the English",
         restore,
         over_update,
         {game.english, update},
         {},
         "远征手册英文备份文件MD5校验失败，这可能是由于游戏版本不同，或是备份文件损坏造成的。" + count +
             "强行卸载汉化可能破环游戏文件，是否继续卸载？（Y/N）:"},
        {"restore of an update under entries added since",
         restore,
         added_over_update,
         {update},
         {},
         "远征手册文件既不是英文原版，也不是已安装的汉化，这可能是由于游戏已经更新。"
         "远征手册英文备份文件MD5校验失败，这可能是由于游戏版本不同，或是备份文件损坏造成的。"
         "还原该备份将替换该文件，是否继续卸载？（Y/N）:"},
        {"restore of a Chinese backup",
         restore,
         std::nullopt,
         {installed},
         {},
         "要还原的远征手册备份文件是汉化版本，不是英文原版，还原后远征手册仍是中文。是否继续卸载？（Y/N）:"},
        {"restore of a backup of 0 bytes", restore, update, {""}, {}, "", core::failure_code::backup_damaged},
        {"restore of a backup that is no ZIP",
         restore,
         std::nullopt,
         {game.english, "no ZIP"},
         {},
         "",
         core::failure_code::backup_damaged},
        {"restore without a backup", restore, installed, {}, {}, "", core::failure_code::game_file_unavailable},
    };
    const std::map<std::string, std::string> clean = contents_of(game.path());
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const auto put = [&](const fs::path& name, const std::optional<std::string>& bytes) {
            if (bytes == folder) {
                fs::create_directory(game / name);
            } else if (bytes) {
                write_file(game / name, *bytes);
            }
        };
        for (const auto& [name, bytes] : clean) {
            if (bytes != "<folder>") write_file(game / name, bytes);
        }
        fs::remove(game / "TechnicalManual/package.nw");
        put("TechnicalManual/package.nw", r.archive);
        for (std::size_t i = 0; i < r.backups.size(); ++i) {
            const bool newest = i + 1 == r.backups.size();
            put(newest ? "TechnicalManual/package.nw.bak" : "TechnicalManual/package.nw.bak." + std::to_string(i + 1),
                r.backups[i]);
        }
        for (const char* name : r.players_files) put(name, std::string(name) == "temp" ? folder : "the player's");
        const std::map<std::string, std::string> before = contents_of(game.path());

        const run_result result = run(game, r.function, "n\n");
        EXPECT_EQ(r.refused, result.failure);
        EXPECT_EQ(gate_progress + r.question, result.printed);
        if (!r.refused) {
            EXPECT_EQ(app::function_outcome::declined, result.outcome);
        }
        EXPECT_EQ(before, contents_of(game.path())) << "something changed";

        for (const char* name :
             {"TechnicalManual/package.nw.bak", "TechnicalManual/package.nw.bak.1", "temp", "book.zip"}) {
            fs::remove_all(game / name);
        }
    }
}

// A restore over a damaged archive asks nothing: the damaged file is no
// game update, and the backup takes its place.
TEST(run_function, restore_over_a_damaged_archive_asks_nothing) {
    sample_game game;
    ASSERT_EQ(std::nullopt, run(game, app::installer_function::install_manual).failure);
    write_file(game / "TechnicalManual/package.nw", "");
    const run_result r = run(game, app::installer_function::restore_manual);
    EXPECT_EQ(std::nullopt, r.failure);
    EXPECT_EQ(gate_progress, r.printed);
    EXPECT_EQ(game.english, read_file(game / "TechnicalManual/package.nw"));
}

// Only a regular file is opened: a pipe in the archive's place would block
// the reading for ever.
TEST(run_function, archive_that_is_no_regular_file_is_refused) {
    sample_game game;
    fs::remove(game / "TechnicalManual/package.nw");
    if (!make_pipe(game / "TechnicalManual/package.nw")) GTEST_SKIP() << "no named pipes here";
    EXPECT_EQ(core::failure_code::game_file_unavailable, run(game, app::installer_function::install_manual).failure);
    EXPECT_FALSE(fs::exists(game / "TechnicalManual/package.nw.bak"));
}

// While another installer holds the game folder, every function fails at
// once and changes nothing.
TEST(run_function, second_installer_in_the_same_folder_is_refused) {
    scoped_temp_folder folder;
    fs::create_directories(folder / "Data");
    write_file(folder / asset_file, make_asset(100).bytes);
    const platform::io_result<std::unique_ptr<platform::folder_lock>> first =
        folder.files().lock_folder(core::game_folder::lock());
    ASSERT_TRUE(first);
    for (auto function : {app::installer_function::install_text, app::installer_function::restore_text,
                          app::installer_function::install_manual, app::installer_function::restore_manual}) {
        const run_result r = run(folder, function, "y\n");
        EXPECT_EQ(core::failure_code::game_file_unavailable, r.failure);
        EXPECT_EQ("", r.printed);
    }
    EXPECT_EQ(make_asset(100).bytes, read_file(folder / asset_file));
}

TEST(run_function, lock_is_let_go_after_each_function_and_leaves_no_file) {
    scoped_temp_folder folder;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // No asset: the function fails after taking the lock.
        EXPECT_EQ(core::failure_code::game_file_unavailable,
                  run(folder, app::installer_function::install_text).failure);
        EXPECT_TRUE(folder.files().lock_folder(core::game_folder::lock())) << "run " << attempt;
    }
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

// A game update of the manual is never lost, nor is the English original:
// an install over the update keeps it as the newest backup, above the
// English one; a restore gives the update back, the next one the English.
TEST(run_function, game_update_then_install_again_then_restores_give_the_update_and_the_english_back) {
    sample_game game;
    const fs::path archive = game / "TechnicalManual/package.nw";
    const fs::path backup = game / "TechnicalManual/package.nw.bak";
    const fs::path older = game / "TechnicalManual/package.nw.bak.1";
    ASSERT_EQ(std::nullopt, run(game, app::installer_function::install_manual).failure);
    EXPECT_EQ(game.english, read_file(backup));

    write_file(archive, game.english);  // the game's update, over the translation
    const std::string updated = update_archive(archive);
    EXPECT_EQ(manual::archive_kind::other,
              app::game_state(game.files(), false, payload::embedded_payloads()).manual_files().archive);

    const run_result again = run(game, app::installer_function::install_manual, "y\n");
    ASSERT_EQ(std::nullopt, again.failure);
    EXPECT_EQ(0u, again.printed.find(gate_progress + install_question));
    EXPECT_EQ(updated, read_file(backup)) << "the newest backup is the updated archive";
    EXPECT_EQ(game.english, read_file(older)) << "the English original below it";
    EXPECT_EQ(manual::archive_kind::translation_installed,
              app::game_state(game.files(), false, payload::embedded_payloads()).manual_files().archive);

    // The backup is no longer the English original the gate knows: asked.
    const run_result restored = run(game, app::installer_function::restore_manual, "y\n");
    ASSERT_EQ(std::nullopt, restored.failure);
    EXPECT_EQ(app::function_outcome::completed, restored.outcome);
    EXPECT_EQ(updated, read_file(archive));
    EXPECT_FALSE(fs::exists(backup));
    // The update would be replaced: asked again.
    const run_result english = run(game, app::installer_function::restore_manual, "y\n");
    ASSERT_EQ(std::nullopt, english.failure);
    EXPECT_EQ(gate_progress + updated_archive_question, english.printed);
    EXPECT_EQ(game.english, read_file(archive));
    EXPECT_FALSE(fs::exists(older));
}

// A restore over a game update asks first; declined, nothing changes.
TEST(run_function, restore_over_a_game_update_asks_once_and_declined_changes_nothing) {
    sample_game game;
    ASSERT_EQ(std::nullopt, run(game, app::installer_function::install_manual).failure);
    write_file(game / "TechnicalManual/package.nw", game.english);
    const std::string updated = update_archive(game / "TechnicalManual/package.nw");

    for (const char* input : {"n\n", ""}) {
        SCOPED_TRACE(input);
        const run_result r = run(game, app::installer_function::restore_manual, input);
        EXPECT_EQ(std::nullopt, r.failure);
        EXPECT_EQ(app::function_outcome::declined, r.outcome);
        EXPECT_EQ(gate_progress + updated_archive_question, r.printed) << "one question";
        EXPECT_EQ(updated, read_file(game / "TechnicalManual/package.nw"));
        EXPECT_EQ(game.english, read_file(game / "TechnicalManual/package.nw.bak"));
    }
    const run_result r = run(game, app::installer_function::restore_manual, "y\n");
    EXPECT_EQ(std::nullopt, r.failure);
    EXPECT_EQ(game.english, read_file(game / "TechnicalManual/package.nw"));
}

// A restore over the installed translation, with the English backup, asks
// nothing.
TEST(run_function, restore_over_the_translation_asks_nothing) {
    sample_game game;
    ASSERT_EQ(std::nullopt, run(game, app::installer_function::install_manual).failure);
    const run_result r = run(game, app::installer_function::restore_manual);
    EXPECT_EQ(std::nullopt, r.failure);
    EXPECT_EQ(gate_progress, r.printed);
    EXPECT_EQ(game.english, read_file(game / "TechnicalManual/package.nw"));
}

namespace {

std::string status_line_of_text(const scoped_temp_folder& folder) {
    std::ostringstream out;
    app::report_status(folder.files(), false, payload::embedded_payloads(), out);
    return out.str().substr(0, out.str().find('\n'));
}

std::string rows_text(std::size_t translated, std::size_t rows) {
    return std::to_string(translated) + " / " + std::to_string(rows);
}

// Every byte outside [start, start + length) of after is before's.
void expect_only_the_text_changed(const std::string& before, const std::string& after, std::uint64_t start,
                                  std::uint64_t length) {
    ASSERT_EQ(before.size(), after.size());
    const std::size_t from = static_cast<std::size_t>(start), to = static_cast<std::size_t>(start + length);
    EXPECT_TRUE(before.substr(0, from) == after.substr(0, from)) << "bytes before the text changed";
    EXPECT_TRUE(before.substr(to) == after.substr(to)) << "bytes after the text changed";
}

const fs::path text_backup = core::game_folder::text_backup();

}  // namespace

// Genuine files of later game versions: rows reworded, added, removed,
// renumbered, quoted with commas, quotes and line ends, blank lines and a
// byte-order mark, tables longer and shorter than the packaged one, an
// older release of the translation and another language. Status, install,
// status, restore, status: the installed rows are exactly the rule's (an
// independent writer of the rule made them), nothing outside the English
// text changes, and the restore gives the updated file back byte for byte.
TEST(run_function, game_text_across_game_updates) {
    for (const update_asset& asset : update_assets()) {
        SCOPED_TRACE(asset.file.filename().string());
        scoped_temp_folder folder;
        fs::create_directories(folder / "Data");
        const std::string original = read_file(asset.file);
        write_file(folder / asset_file, original);
        const std::string game_version =
            asset.translated > 0 ? "游戏文本：其他版本的游戏文本（可能是游戏已经更新），本汉化可翻译其中 " +
                                       rows_text(asset.translated, asset.rows) + " 行"
                                 : "游戏文本：其他文本（没有一行与本汉化所对应的英文相同，可能是其他汉化或其他语言）";
        EXPECT_EQ(status_line_of_text(folder), game_version);

        const run_result installed = run(folder, app::installer_function::install_text);
        if (asset.outcome == "refused") {
            EXPECT_EQ(installed.failure, core::failure_code::table_too_long);
            EXPECT_TRUE(read_file(folder / asset_file) == original) << "the file was changed";
            EXPECT_FALSE(fs::exists(folder / text_backup));
            continue;
        }
        ASSERT_EQ(installed.failure, std::nullopt);
        const std::string patched = read_file(folder / asset_file);
        expect_only_the_text_changed(original, patched, asset.text_start, asset.text_length);
        EXPECT_TRUE(patched.substr(static_cast<std::size_t>(asset.text_start),
                                   static_cast<std::size_t>(asset.text_length)) == asset.installed())
            << "the installed rows are not the rule's";
        EXPECT_TRUE(read_file(folder / text_backup) == original.substr(static_cast<std::size_t>(asset.text_start),
                                                                       static_cast<std::size_t>(asset.text_length)))
            << "the backup is not the game's text";
        if (asset.outcome == "merged") {
            EXPECT_NE(installed.printed.find("已翻译 " + rows_text(asset.translated, asset.rows) + " 行"),
                      std::string::npos)
                << installed.printed;
            EXPECT_EQ(installed.printed.find("略去") != std::string::npos, asset.left_out > 0);
            EXPECT_EQ(status_line_of_text(folder), "游戏文本：已安装汉化（已翻译 " +
                                                       rows_text(asset.translated, asset.rows) +
                                                       " 行），安装前的游戏文本已备份，还原游戏英文时会将其放回");
        } else {
            EXPECT_EQ(status_line_of_text(folder),
                      "游戏文本：已安装汉化，安装前的游戏文本已备份，还原游戏英文时会将其放回");
        }
        EXPECT_EQ(run(folder, app::installer_function::install_text).failure, std::nullopt);
        EXPECT_TRUE(read_file(folder / asset_file) == patched) << "installing twice is installing once";

        const run_result restored = run(folder, app::installer_function::restore_text);
        ASSERT_EQ(restored.failure, std::nullopt);
        EXPECT_EQ(restored.outcome, app::function_outcome::completed) << "nothing to ask";
        EXPECT_TRUE(read_file(folder / asset_file) == original) << "the update was not given back";
        EXPECT_FALSE(fs::exists(folder / text_backup));
        EXPECT_EQ(status_line_of_text(folder), game_version);
    }
}

// Records an install could take for the game's text, in genuine files:
// nothing outside the string table's text is ever written.
TEST(run_function, game_text_only_where_the_record_holds_the_table) {
    for (const record_asset& asset : record_assets()) {
        SCOPED_TRACE(asset.file.filename().string());
        scoped_temp_folder folder;
        fs::create_directories(folder / "Data");
        const std::string original = read_file(asset.file);
        write_file(folder / asset_file, original);
        const run_result installed = run(folder, app::installer_function::install_text);
        if (asset.text_length == 0) {
            const bool stretched = asset.kind == "stretched";
            EXPECT_EQ(status_line_of_text(folder),
                      stretched
                          ? "游戏文本：英文文本记录超出了它在游戏文件中的位置，或与其他内容重叠（游戏文件可能已损坏），"
                            "不能安装汉化"
                          : "游戏文本：英文文本记录中没有文本表（可能是游戏版本不同或游戏文件已损坏），不能安装汉化");
            const core::failure_code code =
                stretched ? core::failure_code::text_record_missing : core::failure_code::no_string_table;
            EXPECT_EQ(installed.failure, code);
            EXPECT_EQ(run(folder, app::installer_function::restore_text).failure, code);
            EXPECT_TRUE(read_file(folder / asset_file) == original) << "the file was changed";
            continue;
        }
        ASSERT_EQ(installed.failure, std::nullopt);
        expect_only_the_text_changed(original, read_file(folder / asset_file), asset.text_start, asset.text_length);
        EXPECT_EQ(status_line_of_text(folder), "游戏文本：已安装汉化");
        ASSERT_EQ(run(folder, app::installer_function::restore_text).failure, std::nullopt);
        EXPECT_TRUE(read_file(folder / asset_file) == original);
    }
}

namespace {

// The sample game's English table reworded as a game update would, one
// text each: it still fits the sample's record.
std::string sample_update(const std::string& from, const std::string& to) {
    std::string table(*payload::embedded_payloads().bytes_of(payload::payload_id::english_table));
    table.replace(table.find("," + from + ","), from.size() + 2, "," + to + ",");
    table.resize(table.find_last_not_of('\0') + 1);
    return table;
}

// The record of the sample game (its text holds exactly the English table).
struct sample_text {
    explicit sample_text(const sample_game& game) : game_(game) {
        const std::string english(*payload::embedded_payloads().bytes_of(payload::payload_id::english_table));
        const std::string asset = read_file(game / asset_file);
        start = asset.find(english);
        length = english.size();
    }
    // What a game update, or the store's repair, writes into the record.
    void put(const std::string& table) const {
        std::string asset = read_file(game_ / asset_file);
        asset.replace(start, length, table + std::string(length - table.size(), '\0'));
        write_file(game_ / asset_file, asset);
    }
    const sample_game& game_;
    std::size_t start = 0, length = 0;
};

const std::string text_restore_question =
    "游戏文本既不是英文原版，也不是已安装的汉化，这可能是由于游戏已经更新。"
    "还原英文将用汉化包中的英文文本替换它，是否继续？（Y/N）:";

}  // namespace

// A backup made for one version of the game is never put into another: the
// game updated again after an install, or put back to its first version by
// the store, the install and the restore follow what the record holds now.
TEST(run_function, a_stale_text_backup_is_never_put_back) {
    const std::string v2 = sample_update("Options", "Settings");
    const std::string v3 = sample_update("Quit to Desktop", "Quit to the Desktop");
    {
        SCOPED_TRACE("the game updated again after an install");
        sample_game game;
        const sample_text record(game);
        record.put(v2);
        ASSERT_EQ(run(game, app::installer_function::install_text).failure, std::nullopt);
        record.put(v3);
        const std::string game_v3 = read_file(game / asset_file);
        EXPECT_EQ(status_line_of_text(game),
                  "游戏文本：其他版本的游戏文本（可能是游戏已经更新），本汉化可翻译其中 236 / 237 行");

        // The restore does not know this version: it asks, and declined it
        // changes nothing.
        for (const char* input : {"n\n", ""}) {
            const run_result declined = run(game, app::installer_function::restore_text, input);
            EXPECT_EQ(declined.outcome, app::function_outcome::declined);
            EXPECT_EQ(declined.printed.substr(declined.printed.size() - text_restore_question.size()),
                      text_restore_question);
            EXPECT_TRUE(read_file(game / asset_file) == game_v3);
        }
        // The install keeps the new version instead, and the restore gives
        // it back.
        ASSERT_EQ(run(game, app::installer_function::install_text).failure, std::nullopt);
        EXPECT_TRUE(read_file(game / text_backup) == v3 + std::string(record.length - v3.size(), '\0'));
        ASSERT_EQ(run(game, app::installer_function::restore_text).failure, std::nullopt);
        EXPECT_TRUE(read_file(game / asset_file) == game_v3);
        EXPECT_FALSE(fs::exists(game / text_backup));
    }
    {
        SCOPED_TRACE("the game put back to its first version");
        sample_game game;
        const std::string original = read_file(game / asset_file);
        const sample_text record(game);
        record.put(v2);
        ASSERT_EQ(run(game, app::installer_function::install_text).failure, std::nullopt);
        write_file(game / asset_file, original);  // the store's repair
        EXPECT_EQ(status_line_of_text(game), "游戏文本：英文原版");
        const run_result restored = run(game, app::installer_function::restore_text);
        ASSERT_EQ(restored.failure, std::nullopt);
        EXPECT_TRUE(read_file(game / asset_file) == original) << "the backup of the update was put back";
        ASSERT_EQ(run(game, app::installer_function::install_text).failure, std::nullopt);
        EXPECT_FALSE(fs::exists(game / text_backup)) << "the stale backup stays behind the English original";
        ASSERT_EQ(run(game, app::installer_function::restore_text).failure, std::nullopt);
        EXPECT_TRUE(read_file(game / asset_file) == original);
    }
    {
        SCOPED_TRACE("asked, the restore writes the packaged English table");
        sample_game game;
        const std::string original = read_file(game / asset_file);
        sample_text(game).put(v3);
        const run_result restored = run(game, app::installer_function::restore_text, "y\n");
        ASSERT_EQ(restored.failure, std::nullopt);
        EXPECT_EQ(restored.outcome, app::function_outcome::completed);
        EXPECT_TRUE(read_file(game / asset_file) == original);
    }
}
