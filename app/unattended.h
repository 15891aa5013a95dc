// A run with arguments: a command for scripts, --help, --version, or the
// interactive run with options.
#pragma once

#include "app/command_line.h"
#include "core/game_folder.h"
#include "platform/file_system.h"

#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace app {

// The file system of a game folder, as the run opens it.
using file_system_opener = std::function<std::unique_ptr<platform::file_system>(const core::game_folder&)>;

// Runs what the arguments ask for and returns the exit status (see
// help_text). Usage errors go to errors; everything else to out, as the
// interactive run prints it. A command runs on the game folder (--game or
// the current folder) without screens, key waits or music;
// interactive(game, files, music) runs the interactive installer on the
// game folder's file system.
int run_with_arguments(
    const std::vector<std::filesystem::path>& arguments, const file_system_opener& open_files,
    platform::process_runner& processes, const payload::payload_source& payloads, std::istream& in, std::ostream& out,
    std::ostream& errors,
    const std::function<int(const core::game_folder& game, platform::file_system& files, bool music)>& interactive);

// Runs one function unattended on the game folder and returns the exit
// status: done, failed (with the failure's message), declined at the
// integrity question, or a usage error for a function that developer mode
// does not offer.
int run_function_unattended(installer_function function, const invocation& invocation, const core::game_folder& game,
                            platform::file_system& files, platform::process_runner& processes,
                            const payload::payload_source& payloads, std::istream& in, std::ostream& out,
                            std::ostream& errors);

// The exit status of a run with arguments once all its text has gone to
// the streams: status, or exit_failed when standard output or standard
// error lost some of it (a reader gone, a full disk), since a script cannot
// go by text it never got. A loss of standard output is said in one line on
// errors, with the system's reason.
int status_after_output(int status, const std::optional<platform::io_error>& output_lost,
                        const std::optional<platform::io_error>& errors_lost, std::ostream& errors);

// Whether the game folder is a folder that can be read; the failure
// (game_file_unavailable, naming the folder) when it is not.
void require_game_folder(platform::file_system& files, const core::game_folder& game);

}  // namespace app
