#include "app/unattended.h"

#include "app/dry_run.h"
#include "app/failure_messages.h"
#include "app/menu.h"
#include "app/run.h"
#include "app/status.h"
#include "core/failure.h"

namespace app {

namespace {

// Reports a failure without the key wait of the interactive run; which
// file and why, when known, follow on standard error.
int report(const core::failure& failure, std::ostream& out, std::ostream& errors) {
    out << failure_message(failure.code) << "\n" << std::flush;
    if (!failure.detail.empty()) errors << failure.detail << "\n" << std::flush;
    return exit_failed;
}

// Runs one part of a run with arguments and returns its exit status: a
// failure of the installer's own is reported with its message, anything
// else thrown as the interactive run reports it, without the key wait.
template <typename Part>
int guarded(std::ostream& out, std::ostream& errors, Part&& part) {
    try {
        return part();
    } catch (const core::failure& failure) {
        return report(failure, out, errors);
    } catch (...) {
        const std::string message = unexpected_failure_message();
        out.clear();
        out << "\n" << message << "\n" << std::flush;
        return exit_failed;
    }
}

int run_status(platform::file_system& files, const payload::payload_source& payloads, std::ostream& out,
               std::ostream& errors) {
    return guarded(out, errors, [&] {
        report_status(files, detect_developer_mode(files), payloads, out);
        return exit_done;
    });
}

}  // namespace

int status_after_output(int status, const std::optional<platform::io_error>& output_lost,
                        const std::optional<platform::io_error>& errors_lost, std::ostream& errors) {
    if (output_lost) errors << "无法写出输出：" << platform::describe(*output_lost) << "\n" << std::flush;
    return output_lost || errors_lost ? exit_failed : status;
}

void require_game_folder(platform::file_system& files, const core::game_folder& game) {
    // Read, not only looked at: a folder that cannot be read is no game
    // folder either, and the system says why in the same words it would.
    const platform::io_status readable = files.check_folder(".");
    if (!readable) {
        platform::io_error error = readable.error();
        error.path = game.root();
        core::fail(core::failure_code::game_file_unavailable, platform::describe(error));
    }
}

int run_function_unattended(installer_function function, const invocation& invocation, const core::game_folder& game,
                            platform::file_system& files, platform::process_runner& processes,
                            const payload::payload_source& payloads, std::istream& in, std::ostream& out,
                            std::ostream& errors) {
    return guarded(out, errors, [&] {
        const bool developer_mode = detect_developer_mode(files);
        if (developer_mode && !entry_of(function).developer) {
            errors << "内部测试模式下（游戏文件夹中有zelttest）不能使用该命令。\n" << std::flush;
            return exit_usage;
        }
        const function_context context{game, files, processes, payloads, developer_mode, in, out, invocation.go_on};
        if (invocation.dry_run) {
            // The plan alone: no lock, no question, nothing written.
            const function_plan plan = plan_function(function, context);
            describe(plan, out);
            out << std::flush;
            return plan.refusal ? exit_failed : exit_done;
        }
        if (run_function(function, context) == function_outcome::declined) {
            // The question's line is still open unless the answer was given.
            if (!invocation.go_on) out << "\n" << std::flush;
            return exit_declined;
        }
        out << "\n完成！\n" << std::flush;
        return exit_done;
    });
}

int run_with_arguments(
    const std::vector<std::filesystem::path>& arguments, const file_system_opener& open_files,
    platform::process_runner& processes, const payload::payload_source& payloads, std::istream& in, std::ostream& out,
    std::ostream& errors,
    const std::function<int(const core::game_folder& game, platform::file_system& files, bool music)>& interactive) {
    const std::variant<invocation, usage_error> parsed = parse_command_line(arguments);
    if (const usage_error* error = std::get_if<usage_error>(&parsed)) {
        errors << error->message << "\n" << std::flush;
        return exit_usage;
    }
    const invocation& asked = std::get<invocation>(parsed);
    switch (asked.what) {
    case command::help: out << help_text() << std::flush; return exit_done;
    case command::version:
        out << "《Varnholt》ZELT简体中文汉化包-" << version_text << "\n" << std::flush;
        return exit_done;
    default: break;
    }
    // The one game folder of the run: every name the installer uses is
    // resolved against it; the process's current folder stays as it was.
    const core::game_folder game(asked.game_folder.value_or("."));
    std::unique_ptr<platform::file_system> files;
    const int opened = guarded(out, errors, [&] {
        files = open_files(game);
        if (asked.game_folder) require_game_folder(*files, game);
        return exit_done;
    });
    if (opened != exit_done) return opened;
    switch (asked.what) {
    case command::status: return run_status(*files, payloads, out, errors);
    case command::function:
        return run_function_unattended(asked.function, asked, game, *files, processes, payloads, in, out, errors);
    default: return interactive(game, *files, asked.music);
    }
}

}  // namespace app
