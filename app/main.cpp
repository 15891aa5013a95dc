/*
 * Routes both standard streams through console buffers for the whole of main. With no arguments it
 * starts the interactive installer on the current folder, with music. Any arguments go to
 * app::run_with_arguments, which may call back into run_interactive. The interactive path sets up
 * the console, builds the music system, and runs the installer with the real console, process
 * runner and embedded payloads.
 */
#include "app/console_stream.h"
#include "app/menu.h"
#include "app/run.h"
#include "app/unattended.h"
#include "music/music.h"
#include "payload/payload.h"
#include "platform/file_system.h"
#include "platform/platform.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// Puts a stream's buffer back when main ends.
class stream_buffer_swap {
public:
    // rdbuf(buffer) returns the buffer it replaces, which is kept here so the destructor can put
    // it back.
    stream_buffer_swap(std::ostream& stream, std::streambuf* buffer)
        : stream_(stream), previous_(stream.rdbuf(buffer)) {}
    ~stream_buffer_swap() {
        // Flushed before the swap back, so text still held in the console buffer is written
        // through it.
        stream_.flush();
        stream_.rdbuf(previous_);
    }

private:
    std::ostream& stream_;
    std::streambuf* previous_;
};

int run_interactive(const core::game_folder& game, platform::file_system& files, bool with_music) {
    platform::show_console_icon();
    platform::set_console_title(std::u16string(u"《Varnholt》ZELT简体中文汉化包-") + app::version_text_wide);
    const music::music_system music_system = music::installer_music_system(payload::embedded_payloads());
    // For the end-to-end tests only: hundreds of runs in a row skip the
    // dedication's pause.
    const bool skip_pause = std::getenv("VARNHOLT_TEST_SKIP_PAUSE") != nullptr;
    const app::run_hooks hooks{game,
                               files,
                               platform::system_process_runner(),
                               payload::embedded_payloads(),
                               std::cin,
                               std::cout,
                               skip_pause ? std::function<void(unsigned)>([](unsigned) {}) : platform::pause_for,
                               platform::clear_console,
                               platform::wait_for_key,
                               [&](std::atomic<bool>& playing) {
                                   // With music off, the hook returns at once.
                                   if (with_music) music::play_loop(playing, music_system);
                               }};
    return app::run_installer(hooks);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a file, so that no file of the run stands where
    // a missing standard stream would be.
    platform::prepare_standard_streams();
    // The buffers are declared before the swaps, so they are destroyed after them and still exist
    // while the swaps flush and restore.
    app::console_buffer output(platform::console_stream::output);
    app::console_buffer errors(platform::console_stream::error);
    const stream_buffer_swap output_swap(std::cout, &output);
    const stream_buffer_swap errors_swap(std::cerr, &errors);
    const std::vector<std::filesystem::path> arguments = platform::program_arguments(argc, argv);
    if (arguments.empty()) {
        const core::game_folder game(".");
        return run_interactive(game, *platform::make_system_file_system(game.root()), true);
    }
    const app::file_system_opener open_files = [](const core::game_folder& game) {
        return platform::make_system_file_system(game.root());
    };
    bool interactive = false;
    const int status = app::run_with_arguments(
        arguments, open_files, platform::system_process_runner(), payload::embedded_payloads(), std::cin, std::cout,
        std::cerr, [&](const core::game_folder& game, platform::file_system& files, bool music) {
            interactive = true;
            return run_interactive(game, files, music);
        });
    // The interactive run keeps its screens and statuses, whatever the
    // console took of them.
    if (interactive) return status;
    // Flushed here so any write failure is recorded in the buffers before status_after_output asks
    // them; a lost stream turns the status into exit_failed.
    std::cout.flush();
    std::cerr.flush();
    return app::status_after_output(status, output.failure(), errors.failure(), std::cerr);
}
