#include "app/functions.h"

#include "app/game_state.h"
#include "core/failure.h"
#include "integrity/gate.h"
#include "integrity/md5.h"
#include "manual/manual.h"
#include "payload/payload.h"
#include "textpatch/text_plan.h"

namespace app {

namespace {

using core::game_folder;

std::string_view packaged(const function_context& context, payload::payload_id id) {
    const std::optional<std::string_view> table = context.payloads.bytes_of(id);
    if (!table) core::fail(core::failure_code::payload_unavailable);
    return *table;
}

textpatch::packaged_tables packaged_tables(const function_context& context) {
    return {packaged(context, payload::payload_id::english_table),
            packaged(context, payload::payload_id::chinese_table)};
}

std::optional<integrity::decision> given_answer(const function_context& context) {
    if (!context.go_on) return std::nullopt;
    return *context.go_on ? integrity::decision::go_on : integrity::decision::declined;
}

// The plan's question, where it has one; declined ends the function with
// nothing changed.
bool declined_at(const std::string& question, const function_context& context) {
    return !question.empty() &&
           integrity::ask(question, context.in, context.out, given_answer(context)) == integrity::decision::declined;
}

// Prints the plan's located lines, fails with its refusal, asks its
// question, and carries it out.
function_outcome carry_out(const textpatch::text_plan& plan, const function_context& context) {
    context.out << plan.located << std::flush;
    if (plan.refusal) throw *plan.refusal;
    if (plan.question && declined_at(*plan.question, context)) return function_outcome::declined;
    textpatch::apply(plan, context.files, context.out);
    return function_outcome::completed;
}

function_outcome install_text(const function_context& context) {
    game_state state(context.files, context.developer_mode, context.payloads);
    if (context.developer_mode) {
        return carry_out(textpatch::plan_developer_install(state.text(), context.files, game_folder::developer_table()),
                         context);
    }
    return carry_out(textpatch::plan_install(state.text(), packaged_tables(context)), context);
}

function_outcome restore_text(const function_context& context) {
    game_state state(context.files, context.developer_mode, context.payloads);
    return carry_out(textpatch::plan_restore(state.text(), packaged_tables(context)), context);
}

[[noreturn]] void refuse(const manual::refusal& refused) { core::fail(refused.code, refused.detail); }

function_outcome install_manual(const function_context& context) {
    // Developer mode trusts the translators' own files: nothing is asked,
    // so no check is announced.
    if (!context.developer_mode) integrity::announce_check(context.out);
    game_state state(context.files, context.developer_mode, context.payloads);
    const manual::install_plan plan = manual::plan_install(state.manual_files(), context.developer_mode);
    if (plan.refused) refuse(*plan.refused);
    if (declined_at(plan.question, context)) return function_outcome::declined;
    const manual::file_digest digest = [&](const std::filesystem::path& file) {
        return integrity::digest_of_file(context.files, file);
    };
    manual::install(plan, context.files, context.processes, context.game, digest, context.payloads, context.out);
    return function_outcome::completed;
}

function_outcome restore_manual(const function_context& context) {
    integrity::announce_check(context.out);
    game_state state(context.files, context.developer_mode, context.payloads);
    const manual::restore_plan plan = manual::plan_restore(state.manual_files());
    if (plan.refused) refuse(*plan.refused);
    if (declined_at(plan.question, context)) return function_outcome::declined;
    manual::restore(plan, context.files);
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
