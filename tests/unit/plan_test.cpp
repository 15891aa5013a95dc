/*
 * Checks plan_install and plan_restore, which decide from a manual_files description of the game
 * folder, without touching a file, whether an install or restore is refused, what it asks, and
 * where the archive and backups go. Helpers build those descriptions: stack_of lays out the
 * numbered backups, files_with adds the archive kind and a digest, and detail_about formats the
 * path-and-reason text that refusals carry. Each test runs rows through one planner. It compares
 * the refusal code and detail, the question text, and the keeping, move or put-back fields.
 */
#include "manual/plan.h"

#include "core/game_folder.h"
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using core::failure_code;
using core::game_folder;
using manual::archive_kind;
using manual::backup_kind;
using keeping = manual::archive_keeping;

// The question an install asks when the archive is not the English original; rows that expect a
// question compare against it whole.
const std::string install_question =
    "远征手册文件MD5校验失败，这可能是由于游戏版本不同，或是已经安装了汉化包引起的。"
    "强行安装可能破环游戏文件，是否继续安装？（Y/N）:";
// Opening sentence of a restore question when the archive is neither English nor the installed
// translation; the tests join it to the sentences that follow.
const std::string archive_changed = "远征手册文件既不是英文原版，也不是已安装的汉化，这可能是由于游戏已经更新。";
// Sentence used when the newest backup is not the English original.
const std::string backup_not_english =
    "远征手册英文备份文件MD5校验失败，这可能是由于游戏版本不同，或是备份文件损坏造成的。";
// Closes the restore question when the backup is the only thing in doubt.
const std::string backup_forced = "强行卸载汉化可能破环游戏文件，是否继续卸载？（Y/N）:";

// The stack as game_state finds it: package.nw.bak.1, .2, ... and the last
// one at package.nw.bak, or, where a restore took package.nw.bak, every
// one under its number.
std::vector<manual::backup_file> stack_of(std::vector<backup_kind> kinds, bool newest_at_bak = true) {
    // Index i goes to older_backup(i + 1), except the last one when newest_at_bak. So
    // {english_original, other} gives older_backup(1) then backup(), and with newest_at_bak false,
    // older_backup(1) then older_backup(2).
    std::vector<manual::backup_file> stack;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const bool newest = i + 1 == kinds.size();
        manual::backup_file backup{
            newest && newest_at_bak ? game_folder::backup() : game_folder::older_backup(static_cast<int>(i + 1)),
            kinds[i]};
        // A damaged backup gets damage::empty, which refusals report as the file being empty.
        if (kinds[i] == backup_kind::damaged) backup.damage = {manual::damage::empty};
        stack.push_back(backup);
    }
    return stack;
}

manual::manual_files files_with(archive_kind archive, std::vector<backup_kind> backups) {
    manual::manual_files files;
    files.archive = archive;
    // Only a present, undamaged archive has a digest; the install test expects the plan to carry
    // this value unchanged, or none.
    if (archive != archive_kind::absent && archive != archive_kind::damaged) files.archive_digest = "DIGEST";
    files.backups = stack_of(std::move(backups));
    return files;
}

std::string detail_about(const fs::path& path, const std::string& why) {
    // Path, full-width colon, reason and full stop: the form that refusal details take.
    return platform::path_text(path) + "：" + why + "。";
}

}  // namespace

// Whether an install keeps the archive as the newest backup, and where the
// newest one goes first: every archive an install replaces is kept, unless
// the newest backup already holds what a restore must give back.
TEST(plan_install, keeps_every_archive_it_replaces_on_top_of_the_stack) {
    // Rows where the newest backup stays where it is.
    const std::optional<fs::path> none;
    // Where the newest backup must make way, it moves to older_backup(n), n being the stack size.
    // One damaged backup goes to older_backup(1); of two backups, the newest goes to
    // older_backup(2).
    const struct row {
        const char* what;
        manual::manual_files files;
        bool developer_mode;
        keeping kept;
        std::optional<fs::path> newest_moved_to;
        bool asks;
    } rows[] = {
        {"the first install", files_with(archive_kind::english_original, {}), false, keeping::backed_up, none, false},
        {"again over the translation", files_with(archive_kind::translation_installed, {backup_kind::english_original}),
         false, keeping::installed_over_newest, none, true},
        {"the translation with no backup", files_with(archive_kind::translation_installed, {}), false,
         keeping::backed_up, none, true},
        {"the translation over a damaged backup",
         files_with(archive_kind::translation_installed, {backup_kind::damaged}), false, keeping::backed_up,
         game_folder::older_backup(1), true},
        {"entries added since the install",
         files_with(archive_kind::translation_changed, {backup_kind::english_original}), false, keeping::backed_up,
         game_folder::older_backup(1), true},
        {"a game update over two backups",
         files_with(archive_kind::other, {backup_kind::english_original, backup_kind::other}), false,
         keeping::backed_up, game_folder::older_backup(2), true},
        {"the English over another backup", files_with(archive_kind::english_original, {backup_kind::other}), false,
         keeping::backed_up, game_folder::older_backup(1), false},
        {"developer mode asks nothing", files_with(archive_kind::other, {}), true, keeping::backed_up, none, false},
        {"developer mode without an archive", files_with(archive_kind::absent, {}), true, keeping::no_archive, none,
         false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const manual::install_plan plan = manual::plan_install(r.files, r.developer_mode);
        // None of these rows is refused, so the remaining fields are the plan's real choices.
        ASSERT_FALSE(plan.refused);
        EXPECT_EQ(r.kept, plan.keeping);
        EXPECT_EQ(r.newest_moved_to, plan.newest_moved_to);
        // Rows that ask nothing expect an empty question.
        EXPECT_EQ(r.asks ? install_question : "", plan.question);
        EXPECT_EQ(r.files.archive_digest, plan.archive_digest);
    }
}

// The archive stays out of the stack where the newest backup is readable and
// already holds it: byte for byte, or (developer mode) the same outside
// book/, a translators' earlier draft over it. Where the newest backup is
// after a restore under its number, the archive takes package.nw.bak and
// nothing moves.
TEST(plan_install, keeps_no_second_copy_of_the_newest_backup) {
    manual::manual_files identical = files_with(archive_kind::other, {backup_kind::other});
    identical.identical_to_newest_backup = true;
    // An archive byte-identical to a readable newest backup is not stacked again.
    EXPECT_EQ(keeping::same_as_newest, manual::plan_install(identical, false).keeping);
    manual::manual_files identical_but_damaged = identical;
    // A damaged newest backup cannot count as holding the archive, so the archive is backed up
    // though flagged identical.
    identical_but_damaged.backups = stack_of({backup_kind::damaged});
    EXPECT_EQ(keeping::backed_up, manual::plan_install(identical_but_damaged, false).keeping);

    manual::manual_files draft = files_with(archive_kind::other, {backup_kind::english_original});
    draft.draft_over_newest_backup = true;
    EXPECT_EQ(keeping::draft_over_newest, manual::plan_install(draft, true).keeping) << "a draft in developer mode";
    EXPECT_EQ(keeping::backed_up, manual::plan_install(draft, false).keeping) << "the same outside developer mode";

    manual::manual_files popped = files_with(archive_kind::other, {});
    // The only backup sits under number 1, leaving package.nw.bak free.
    popped.backups = stack_of({backup_kind::english_original}, false);
    const manual::install_plan plan = manual::plan_install(popped, false);
    EXPECT_EQ(keeping::backed_up, plan.keeping);
    // With package.nw.bak free, nothing has to move.
    EXPECT_EQ(std::nullopt, plan.newest_moved_to);
}

// What an install refuses, before anything is asked or changed, with the
// file and why.
TEST(plan_install, refuses_what_it_cannot_install_over) {
    manual::manual_files damaged = files_with(archive_kind::damaged, {backup_kind::english_original});
    // The damage names the entry, and the detail quotes that name.
    damaged.archive_damage = {manual::damage::duplicate_name, "book/index.html"};
    manual::manual_files backslashes = files_with(archive_kind::english_original, {});
    // Two pages; the detail gives the count and shows the first with backslashes.
    backslashes.pages_named_with_backslashes = {"book/css/manual.css", "book/index.html"};
    manual::manual_files players = files_with(archive_kind::english_original, {});
    // Several names at the working names are joined in one detail by an enumeration comma.
    players.players_files = {"book.zip", "temp"};
    manual::manual_files folder_at_backup = files_with(archive_kind::other, {});
    // The entry at package.nw.bak is not a file, so it counts as a working name already taken.
    folder_at_backup.backups = {{game_folder::backup(), backup_kind::damaged, {manual::damage::not_a_file}}};
    const platform::error_kind missing = platform::error_kind::not_found;
    const struct row {
        const char* what;
        manual::manual_files files;
        failure_code code;
        std::string detail;
    } rows[] = {
        {"no archive", files_with(archive_kind::absent, {}), failure_code::game_file_unavailable,
         platform::describe(
             {platform::operation::open_reading, game_folder::archive(), missing, platform::system_code_for(missing)})},
        {"a damaged archive", damaged, failure_code::archive_damaged,
         detail_about(game_folder::archive(), "其中的文件名“book/index.html”重复")},
        {"pages named with '\\'", backslashes, failure_code::pages_named_with_backslashes,
         detail_about(game_folder::archive(), "有2个页面的名称用反斜杠分隔，例如“book\\css\\manual.css”")},
        {"the player's files at the working names", players, failure_code::working_name_taken,
         "book.zip、temp：不是本程序创建的，请将其移到别处。"},
        {"a folder at package.nw.bak", folder_at_backup, failure_code::working_name_taken,
         platform::path_text(game_folder::backup()) + "：不是本程序创建的，请将其移到别处。"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const manual::install_plan plan = manual::plan_install(r.files, false);
        ASSERT_TRUE(plan.refused);
        EXPECT_EQ(r.code, plan.refused->code);
        EXPECT_EQ(r.detail, plan.refused->detail);
        // Refusal comes before any question, so the question stays empty.
        EXPECT_EQ("", plan.question);
    }
}

// The one question of a restore names what calls for it: the archive, the
// backup, or both, and how many backups there are when there are more.
TEST(plan_restore, asks_one_question_naming_the_archive_and_the_backup) {
    // Sentence added when the stack holds more than one backup.
    const std::string two = "共有2份备份，本次还原的是最新的一份 package.nw.bak。";
    // The first three rows ask nothing: the archive is the translation, damaged or absent, and the
    // newest backup is English.
    const struct row {
        const char* what;
        manual::manual_files files;
        std::string question;
    } rows[] = {
        {"the translation over the English",
         files_with(archive_kind::translation_installed, {backup_kind::english_original}), ""},
        {"a damaged archive over the English", files_with(archive_kind::damaged, {backup_kind::english_original}), ""},
        {"no archive, the English", files_with(archive_kind::absent, {backup_kind::english_original}), ""},
        {"a game update", files_with(archive_kind::other, {backup_kind::english_original}),
         archive_changed + "还原英文备份将替换该文件，是否继续卸载？（Y/N）:"},
        {"entries added since the install",
         files_with(archive_kind::translation_changed, {backup_kind::english_original}),
         archive_changed + "还原英文备份将替换该文件，是否继续卸载？（Y/N）:"},
        {"a game update over two backups",
         files_with(archive_kind::other, {backup_kind::other, backup_kind::english_original}),
         archive_changed + two + "还原英文备份将替换该文件，是否继续卸载？（Y/N）:"},
        {"a backup that is not the English", files_with(archive_kind::translation_installed, {backup_kind::other}),
         backup_not_english + backup_forced},
        {"an update above the English",
         files_with(archive_kind::translation_installed, {backup_kind::english_original, backup_kind::other}),
         backup_not_english + two + backup_forced},
        {"a game update, and a backup that is not the English", files_with(archive_kind::other, {backup_kind::other}),
         archive_changed + backup_not_english + "还原该备份将替换该文件，是否继续卸载？（Y/N）:"},
        {"a Chinese backup", files_with(archive_kind::absent, {backup_kind::translation}),
         "要还原的远征手册备份文件是汉化版本，不是英文原版，还原后远征手册仍是中文。是否继续卸载？（Y/N）:"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const manual::restore_plan plan = manual::plan_restore(r.files);
        ASSERT_FALSE(plan.refused);
        EXPECT_EQ(r.question, plan.question);
        // In every row, the backup put back is the last one in the stack.
        EXPECT_EQ(r.files.backups.back().name, plan.put_back);
    }
}

TEST(plan_restore, puts_back_the_newest_backup_whatever_its_name) {
    manual::manual_files files = files_with(archive_kind::translation_installed, {});
    // Two English backups under numbers 1 and 2, and none at package.nw.bak.
    files.backups = stack_of({backup_kind::english_original, backup_kind::english_original}, false);
    files.leftovers = {"temp", game_folder::run_mark()};
    const manual::restore_plan plan = manual::plan_restore(files);
    // The newest is chosen by its place in the stack, not by its name.
    EXPECT_EQ(game_folder::older_backup(2), plan.put_back);
    // Leftovers pass through to the plan unchanged.
    EXPECT_EQ(files.leftovers, plan.leftovers);
}

// A restore without a backup, or of a damaged one, is refused before
// anything is asked or changed.
TEST(plan_restore, refuses_without_a_backup_it_can_put_back) {
    const platform::error_kind missing = platform::error_kind::not_found;
    // With no backups at all, the refusal reads as if opening package.nw.bak had found nothing.
    const manual::restore_plan none = manual::plan_restore(files_with(archive_kind::translation_installed, {}));
    ASSERT_TRUE(none.refused);
    EXPECT_EQ(failure_code::game_file_unavailable, none.refused->code);
    EXPECT_EQ(platform::describe({platform::operation::open_reading, game_folder::backup(), missing,
                                  platform::system_code_for(missing)}),
              none.refused->detail);

    const manual::restore_plan damaged =
        manual::plan_restore(files_with(archive_kind::other, {backup_kind::english_original, backup_kind::damaged}));
    ASSERT_TRUE(damaged.refused);
    EXPECT_EQ(failure_code::backup_damaged, damaged.refused->code);
    // The damage::empty set by stack_of becomes the empty-file reason.
    EXPECT_EQ(detail_about(game_folder::backup(), "文件是空的"), damaged.refused->detail);
    EXPECT_EQ("", damaged.question);
}
