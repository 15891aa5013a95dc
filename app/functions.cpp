/*
 * Runs the installer functions in two stages. plan_function reads the game folder through
 * game_state and fills a function_plan; carry_out then prints the plan's opening, throws its
 * refusal or asks its question, and applies the work. plan_text and plan_manual choose the planner
 * from the function and developer mode, and a core::failure thrown while reading becomes the
 * plan's refusal with empty work. apply_work and changed_files are visitors over the plan's work
 * variant: one does the work and the other lists the files it touches. run_function takes the
 * folder lock before planning and holds it through carry_out.
 */
#include "app/functions.h"

#include "app/game_state.h"
#include "app/status.h"
#include "core/io_failure.h"
#include "integrity/gate.h"
#include "integrity/md5.h"
#include "manual/manual.h"

#include <sstream>

namespace app {

namespace {

using core::game_folder;

// A payload that cannot be had ends the planning through core::fail, and plan_function's handler
// turns it into the refusal.
std::string_view packaged(const function_context& context, payload::payload_id id) {
    const std::optional<std::string_view> table = context.payloads.bytes_of(id);
    if (!table) core::fail(core::failure_code::payload_unavailable);
    return *table;
}

// Both tables are fetched whether the function installs or restores, English first.
textpatch::packaged_tables packaged_tables(const function_context& context) {
    return {packaged(context, payload::payload_id::english_table),
            packaged(context, payload::payload_id::chinese_table)};
}

// Turns --yes or --no into a decision. With neither given, the result is nullopt, which leaves ask
// to read the answer from in.
std::optional<integrity::decision> given_answer(const function_context& context) {
    if (!context.go_on) return std::nullopt;
    return *context.go_on ? integrity::decision::go_on : integrity::decision::declined;
}

// The line the manual's functions print before they look at the archive: a
// large one takes a moment.
std::string check_notice() {
    // The notice is written into a string so it is stored in the plan's opening. It is printed by
    // carry_out rather than while planning, so a dry run does not print it.
    std::ostringstream notice;
    integrity::announce_check(notice);
    return notice.str();
}

// The planners, one a function: each reads through game_state and decides.

void plan_text(function_plan& plan, game_state& state, const function_context& context) {
    const textpatch::game_text& text = state.text();
    plan.opening = text.located;
    plan.found = "游戏文本：" + text_status(text);
    // restore_text always uses the packaged tables. An install in developer mode reads the
    // developer table file through the context's file system; any other install uses the packaged
    // tables.
    textpatch::text_plan work =
        plan.function == installer_function::restore_text ? textpatch::plan_restore(text, packaged_tables(context))
        : context.developer_mode
            ? textpatch::plan_developer_install(text, context.files, game_folder::developer_table())
            : textpatch::plan_install(text, packaged_tables(context));
    plan.refusal = work.refusal;
    // A text plan without a question stores "", and declined_at treats that as no question.
    plan.question = work.question.value_or("");
    plan.work = std::move(work);
}

template <typename Plan>
void take_manual_plan(function_plan& plan, Plan work) {
    // The manual's refusal is turned into a core::failure with the same code and detail, so the
    // refusal has one type for both kinds of work.
    if (work.refused) plan.refusal = core::failure{work.refused->code, work.refused->detail};
    plan.question = work.question;
    plan.work = std::move(work);
}

void plan_manual(function_plan& plan, game_state& state, const function_context& context) {
    // Developer mode trusts the translators' own files: nothing is asked,
    // so no check is announced.
    const bool install = plan.function == installer_function::install_manual;
    // A restore always announces the check; an install announces it only outside developer mode.
    if (!install || !context.developer_mode) plan.opening = check_notice();
    const manual::manual_files& files = state.manual_files();
    plan.found = "远征手册：" + manual_status(state);
    if (install) {
        take_manual_plan(plan, manual::plan_install(files, context.developer_mode));
    } else {
        take_manual_plan(plan, manual::plan_restore(files));
    }
}

// An empty question is never asked and never declines. Otherwise, only a declined answer stops the
// run.
bool declined_at(const std::string& question, const function_context& context) {
    return !question.empty() &&
           integrity::ask(question, context.in, context.out, given_answer(context)) == integrity::decision::declined;
}

// The work of a plan, carried out; every kind of work once.
struct apply_work {
    const function_context& context;

    void operator()(const std::monostate&) const {}
    void operator()(const textpatch::text_plan& work) const { textpatch::apply(work, context.files, context.out); }
    void operator()(const manual::install_plan& work) const {
        // The digest is passed as a callable, so manual::install reads files for their MD5 through
        // the same file system as everything else.
        const manual::file_digest digest = [this](const std::filesystem::path& file) {
            return integrity::digest_of_file(context.files, file);
        };
        manual::install(work, context.files, context.processes, context.game, digest, context.payloads, context.out);
    }
    void operator()(const manual::restore_plan& work) const { manual::restore(work, context.files); }
};

// The files each kind of work changes.
struct changed_files {
    std::vector<std::filesystem::path> operator()(const std::monostate&) const { return {}; }
    std::vector<std::filesystem::path> operator()(const textpatch::text_plan& work) const {
        std::vector<std::filesystem::path> files{game_folder::asset()};
        // The text backup is changed only when it is made, removed or put back; none and keep
        // leave it as it is.
        if (work.backup != textpatch::backup_step::none && work.backup != textpatch::backup_step::keep) {
            files.push_back(game_folder::text_backup());
        }
        return files;
    }
    std::vector<std::filesystem::path> operator()(const manual::install_plan& work) const {
        std::vector<std::filesystem::path> files{game_folder::archive(), game_folder::log()};
        // The newest backup changes only when the archive is copied over it. A renamed older
        // backup and deleted leftovers are changes too.
        if (work.keeping == manual::archive_keeping::backed_up) files.push_back(game_folder::backup());
        if (work.newest_moved_to) files.push_back(*work.newest_moved_to);
        files.insert(files.end(), work.leftovers.begin(), work.leftovers.end());
        return files;
    }
    std::vector<std::filesystem::path> operator()(const manual::restore_plan& work) const {
        std::vector<std::filesystem::path> files{game_folder::archive(), work.put_back, game_folder::log()};
        files.insert(files.end(), work.leftovers.begin(), work.leftovers.end());
        return files;
    }
};

}  // namespace

// A value that matches no entry falls back to the table's first entry, install_text.
const function_entry& entry_of(installer_function function) {
    for (const function_entry& entry : function_table) {
        if (entry.function == function) return entry;
    }
    return function_table.front();
}

function_plan plan_function(installer_function function, const function_context& context) {
    // Every field starts value-initialised, and work starts as std::monostate.
    function_plan plan{function, {}, {}, {}, {}, {}};
    try {
        // game_state is built inside the try block, so a read that fails while it is constructed
        // also becomes the refusal.
        game_state state(context.files, context.developer_mode, context.payloads);
        switch (function) {
        case installer_function::install_text:
        case installer_function::restore_text: plan_text(plan, state, context); break;
        case installer_function::install_manual:
        case installer_function::restore_manual: plan_manual(plan, state, context); break;
        }
    } catch (const core::failure& failure) {
        // What cannot be read is told after what was already printed.
        plan.refusal = failure;
        // The question and work a planner may have set before throwing are dropped, while found
        // and opening are kept. carry_out then prints the opening and throws, and asks nothing.
        plan.question.clear();
        plan.work = std::monostate{};
    }
    return plan;
}

function_outcome carry_out(const function_plan& plan, const function_context& context) {
    // The flush puts the opening on the console before the question waits for input or the refusal
    // is thrown.
    context.out << plan.opening << std::flush;
    // The refusal is thrown before the question, so a refused plan never asks.
    if (plan.refusal) throw *plan.refusal;
    if (declined_at(plan.question, context)) return function_outcome::declined;
    std::visit(apply_work{context}, plan.work);
    return function_outcome::completed;
}

std::vector<std::filesystem::path> planned_changes(const function_plan& plan) {
    // A refused plan changes nothing, whatever its work holds.
    if (plan.refusal) return {};
    return std::visit(changed_files{}, plan.work);
}

function_outcome run_function(installer_function function, const function_context& context) {
    // One installer at a time in a game folder: a second one would write
    // the same files at the same moment.
    const platform::io_result<std::unique_ptr<platform::folder_lock>> lock =
        context.files.lock_folder(game_folder::lock());
    if (!lock) core::fail(core::failure_code::game_file_unavailable, lock.error());
    return carry_out(plan_function(function, context), context);
}

}  // namespace app
