#include "app/functions.h"

#include "app/game_state.h"
#include "app/settings.h"
#include "core/failure.h"
#include "integrity/gate.h"
#include "manual/manual.h"
#include "payload/payload.h"
#include "textpatch/text_plan.h"

namespace app {

namespace {

using core::game_folder;

constexpr char install_question[] =
    "远征手册文件MD5校验失败，这可能是由于游戏版本不同，或是已经安装了汉化包引起的。"
    "强行安装可能破环游戏文件，是否继续安装？（Y/N）:";
constexpr char restore_question[] =
    "远征手册英文备份文件MD5校验失败，这可能是由于游戏版本不同，或是备份文件损坏造成的。"
    "强行卸载汉化可能破环游戏文件，是否继续卸载？（Y/N）:";
constexpr char updated_archive_question[] =
    "远征手册文件既不是英文原版，也不是已安装的汉化，这可能是由于游戏已经更新。"
    "还原英文备份将替换该文件，是否继续卸载？（Y/N）:";

std::string_view packaged(payload::payload_id id) {
    const std::optional<std::string_view> table = payload::bytes_of(id);
    if (!table) core::fail(core::failure_code::payload_unavailable);
    return *table;
}

textpatch::packaged_tables packaged_tables() {
    return {packaged(payload::payload_id::english_table), packaged(payload::payload_id::chinese_table)};
}

std::optional<integrity::decision> given_answer(const function_context& context) {
    if (!context.go_on) return std::nullopt;
    return *context.go_on ? integrity::decision::go_on : integrity::decision::declined;
}

// Prints the plan's located lines, fails with its refusal, asks its
// question, and carries it out.
function_outcome carry_out(const textpatch::text_plan& plan, const function_context& context) {
    context.out << plan.located << std::flush;
    if (plan.refusal) throw *plan.refusal;
    if (plan.question && integrity::ask(*plan.question, context.in, context.out, given_answer(context)) ==
                             integrity::decision::declined) {
        return function_outcome::declined;
    }
    textpatch::apply(plan, context.files, context.out);
    return function_outcome::completed;
}

function_outcome install_text(const function_context& context) {
    game_state state(context.files, context.developer_mode);
    if (context.developer_mode) {
        return carry_out(textpatch::plan_developer_install(state.text(), context.files, game_folder::developer_table()),
                         context);
    }
    return carry_out(textpatch::plan_install(state.text(), packaged_tables()), context);
}

function_outcome restore_text(const function_context& context) {
    game_state state(context.files, context.developer_mode);
    return carry_out(textpatch::plan_restore(state.text(), packaged_tables()), context);
}

// Whether the backup that is there stays: where the archive already holds
// the installed translation, the backup is what was there before it; where
// both are the English original, it is the same file. Anything else (a game
// update, another translation) is what a restore must give back, so the
// backup is made anew from it.
bool keep_backup(game_state& state, bool archive_is_english_original) {
    if (!state.backup_present()) return false;
    if (archive_is_english_original) return state.backup() == backup_state::english_original;
    return state.archive_holds_translation();
}

function_outcome install_manual(const function_context& context) {
    game_state state(context.files, context.developer_mode);
    manual::install_options options;
    options.developer_mode = context.developer_mode;
    if (context.developer_mode) {
        // Developer mode trusts the translators' own files: nothing is
        // checked, and nothing asked.
        options.keep_backup = keep_backup(state, false);
    } else {
        const integrity::decision decision =
            integrity::check_file(context.files, game_folder::archive(), settings.manual_digest, install_question,
                                  context.in, context.out, given_answer(context));
        if (decision == integrity::decision::declined) return function_outcome::declined;
        options.keep_backup = keep_backup(state, decision == integrity::decision::matches);
    }
    manual::install(context.files, context.processes, context.game, options, context.out);
    return function_outcome::completed;
}

function_outcome restore_manual(const function_context& context) {
    game_state state(context.files, context.developer_mode);
    integrity::announce_check(context.out);
    // A backup that cannot be read ends the restore before anything else.
    const bool backup_is_original = state.is_english_original(game_folder::backup());
    const archive_state archive = state.archive();
    const char* question = nullptr;
    if (archive == archive_state::other) {
        question = updated_archive_question;
    } else if (!backup_is_original) {
        question = restore_question;
    }
    if (question != nullptr &&
        integrity::ask(question, context.in, context.out, given_answer(context)) == integrity::decision::declined) {
        return function_outcome::declined;
    }
    manual::restore(context.files);
    return function_outcome::completed;
}

}  // namespace

bool offered_in_developer_mode(installer_function function) {
    return function == installer_function::install_text || function == installer_function::install_manual;
}

function_outcome run_function(installer_function function, const function_context& context) {
    // One installer at a time in a game folder: a second one would write
    // the same files at the same moment.
    const platform::io_result<std::unique_ptr<platform::folder_lock>> lock =
        context.files.lock_folder(game_folder::lock());
    if (!lock) core::fail(core::failure_code::game_file_unavailable, platform::describe(lock.error()));
    switch (function) {
    case installer_function::install_text: return install_text(context);
    case installer_function::restore_text: return restore_text(context);
    case installer_function::install_manual: return install_manual(context);
    case installer_function::restore_manual: return restore_manual(context);
    }
    return function_outcome::completed;
}

}  // namespace app
