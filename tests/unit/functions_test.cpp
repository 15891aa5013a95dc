#include "app/functions.h"

#include "app/game_state.h"
#include "platform/file_system.h"
#include "test_support.h"

#include <gtest/gtest.h>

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
    const app::function_context context{game, folder.files(), processes(), developer_mode, in, out};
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

TEST(run_function, gate_decides_for_the_manual_functions) {
    scoped_temp_folder folder;
    fs::create_directory(folder / "TechnicalManual");
    write_file(folder / "TechnicalManual/package.nw", "not the English archive");
    write_file(folder / "TechnicalManual/package.nw.bak", "not the English archive");
    for (auto function : {app::installer_function::install_manual, app::installer_function::restore_manual}) {
        const run_result r = run(folder, function, "n\n");
        EXPECT_EQ(std::nullopt, r.failure);
        EXPECT_EQ(app::function_outcome::declined, r.outcome);
        EXPECT_EQ(0u, r.printed.find(gate_progress));
    }
    EXPECT_EQ("not the English archive", read_file(folder / "TechnicalManual/package.nw"));
    EXPECT_TRUE(fs::exists(folder / "TechnicalManual/package.nw.bak"));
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

// A game update of the manual is never lost: an install over it backs up
// the updated archive, and the restore gives that back.
TEST(run_function, game_update_then_install_again_then_restore_gives_the_update_back) {
    sample_game game;
    const fs::path archive = game / "TechnicalManual/package.nw";
    const fs::path backup = game / "TechnicalManual/package.nw.bak";
    ASSERT_EQ(std::nullopt, run(game, app::installer_function::install_manual).failure);
    EXPECT_EQ(game.english, read_file(backup));

    write_file(archive, game.english);  // the game's update, over the translation
    const std::string updated = update_archive(archive);
    app::game_state state(game.files(), false);
    EXPECT_EQ(app::archive_state::other, state.archive());

    const run_result again = run(game, app::installer_function::install_manual, "y\n");
    ASSERT_EQ(std::nullopt, again.failure);
    EXPECT_EQ(0u, again.printed.find(gate_progress + install_question));
    EXPECT_EQ(updated, read_file(backup)) << "the backup is the updated archive";
    EXPECT_EQ(app::archive_state::translation_installed, app::game_state(game.files(), false).archive());

    // The backup is no longer the English original the gate knows: asked.
    const run_result restored = run(game, app::installer_function::restore_manual, "y\n");
    ASSERT_EQ(std::nullopt, restored.failure);
    EXPECT_EQ(app::function_outcome::completed, restored.outcome);
    EXPECT_EQ(updated, read_file(archive));
    EXPECT_FALSE(fs::exists(backup));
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
