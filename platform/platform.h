// The seam between the installer and the operating system, in the
// installer's own terms. Everything that differs between Windows and POSIX
// lives behind these declarations; platform_win32.cpp and platform_posix.cpp
// implement them. Nothing here knows about failure codes: each call answers
// with a value and the caller decides what a refusal means to the player.
#pragma once

#include "platform/file_system.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// --- The console ------------------------------------------------------------
// Dressing requests are never checked: a console that refuses one simply
// keeps its old look.

// Shows the executable's icon (resource 120) on the console window.
void show_console_icon();
void set_console_title(std::u16string_view title);
void size_console(short columns, short rows);
void clear_console();
// Waits for one key press, without echo and without a prompt.
void wait_for_key();
void pause_for(unsigned milliseconds);

// --- Time -------------------------------------------------------------------

// The time a loop that waits goes by: the system's, or a test's, in which
// no one really waits.
class time_source {
public:
    virtual ~time_source() = default;
    // Steady time since some fixed start: it never goes back.
    virtual std::chrono::milliseconds now() = 0;
    // Returns once the duration has passed.
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

// The system's steady time; one serves every thread of the run.
time_source& system_time();

// --- Standard streams --------------------------------------------------------

// Run first, before anything opens a file or starts a thread. Each of
// standard input, output and error the installer was started without is
// opened on the null device, so that no file opened later (the tune, the
// sound library's, the asset) takes its place and is read as keys or
// written as output. On POSIX a reader that goes away no longer ends the
// process: the write fails, and the run goes on to its end; and the
// terminal's encoding is read from the locale here, once for the run.
void prepare_standard_streams();

// The single sink of console text, standard output or standard error. The
// bytes are GBK; a console or terminal that expects another encoding gets
// them converted, anything else (a pipe, a file) gets them unchanged. A
// stream that did not take every byte (a reader gone, a full disk) answers
// the system's reason, with an empty path; what it did not take is lost.
enum class console_stream { output, error };
io_status write_console(console_stream stream, const char* gbk, std::size_t size);

// The arguments the program was started with, after its own name, as the
// system gives them: from the wide command line on Windows, so that a
// folder's name keeps every character.
std::vector<std::filesystem::path> program_arguments(int argc, char** argv);

// --- Payloads ---------------------------------------------------------------

// The bytes of the payload with this id, where they lie in the running
// executable; they stay valid until the process ends. Nothing when the
// payload is missing or empty.
std::optional<std::string_view> payload_bytes(std::uint16_t id);

// --- Music --------------------------------------------------------------------

// Plays one MIDI tune. Every call may be refused silently: a player that
// could not open its tune stays quiet and never reports an end.
class tune_player {
public:
    virtual ~tune_player() = default;
    // Opens the tune file; false when it cannot be played.
    virtual bool open(const std::filesystem::path& tune_file) = 0;
    // Starts the tune from its beginning.
    virtual void play_from_start() = 0;
    // True only when the player says for certain that the tune has played to
    // its end.
    virtual bool has_ended() = 0;
    // Stops the tune and lets go of the file.
    virtual void close() = 0;
};

// The system's tune player.
std::unique_ptr<tune_player> make_tune_player();

// The folder for temporary files, as the environment names it, unchanged;
// nothing when the environment names none.
std::optional<std::filesystem::path> temp_folder();

}  // namespace platform
