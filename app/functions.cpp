#include "app/functions.h"

#include "app/game_state.h"
#include "core/failure.h"
#include "integrity/gate.h"
#include "integrity/md5.h"
#include "manual/manual.h"
#include "payload/payload.h"
#include "textpatch/text_install.h"

namespace app {

namespace {

using core::game_folder;

void install_packaged_table(platform::file_system& files, payload::payload_id id, std::ostream& out) {
    std::optional<std::string_view> table = payload::bytes_of(id);
    if (!table) core::fail(core::failure_code::payload_unavailable);
    textpatch::install_table(files, *table, out);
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

[[noreturn]] void refuse(const manual::refusal& refused) { core::fail(refused.code, refused.detail); }

function_outcome install_manual(const function_context& context) {
    // Developer mode trusts the translators' own files: nothing is asked,
    // so no check is announced.
    if (!context.developer_mode) integrity::announce_check(context.out);
    game_state state(context.files, context.developer_mode);
    const manual::install_plan plan = manual::plan_install(state.manual_files(), context.developer_mode);
    if (plan.refused) refuse(*plan.refused);
    if (declined_at(plan.question, context)) return function_outcome::declined;
    const manual::file_digest digest = [&](const std::filesystem::path& file) {
        return integrity::digest_of_file(context.files, file);
    };
    manual::install(plan, context.files, context.processes, context.game, digest, context.out);
    return function_outcome::completed;
}

function_outcome restore_manual(const function_context& context) {
    integrity::announce_check(context.out);
    game_state state(context.files, context.developer_mode);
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
    case installer_function::install_text:
        if (context.developer_mode) {
            textpatch::install_developer_table(context.files, game_folder::developer_table(), context.out);
        } else {
            install_packaged_table(context.files, payload::payload_id::chinese_table, context.out);
        }
        return function_outcome::completed;
    case installer_function::restore_text:
        install_packaged_table(context.files, payload::payload_id::english_table, context.out);
        return function_outcome::completed;
    case installer_function::install_manual: return install_manual(context);
    case installer_function::restore_manual: return restore_manual(context);
    }
    return function_outcome::completed;
}

}  // namespace app
