/*
 * Tests app::detect_developer_mode and app::run_installer, driving the installer through a
 * fake_console that feeds a string as input and records its output. Each pause, clear and key wait
 * becomes a text event in order. The pause event also records how much output was written by then,
 * which lets a test check what was printed before the pause. The music hook spins until the run
 * clears its flag, so music_saw_stop shows the run stopped the music on every path: end of input,
 * a reported failure, or an exception thrown from a hook.
 */
#include "app/run.h"
#include "app/failure_messages.h"
#include "payload/payload.h"
#include "platform/memory_file_system.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Records what a run did with its console and its music, in a game folder
// in memory.
struct fake_console {
    platform::memory_file_system files;
    core::game_folder game;
    std::istringstream in;
    std::ostringstream out;
    std::vector<std::string> events;
    bool music_saw_stop = false;

    // The given text becomes the run's whole input, so an empty string means end of input at the
    // first read.
    explicit fake_console(std::string input) : in(std::move(input)) {}

    // The lambdas capture this, so the fake_console must outlive the hooks and any run that uses
    // them.
    app::run_hooks hooks() {
        return app::run_hooks{
            game,
            files,
            platform::system_process_runner(),
            payload::embedded_payloads(),
            in,
            out,
            [this](unsigned ms) {
                // Example: a 6500 ms pause taken when 100 bytes had been written gives "pause 6500
                // after 100".
                events.push_back("pause " + std::to_string(ms) + " after " + std::to_string(out.str().size()));
            },
            [this] { events.push_back("clear"); },
            [this] { events.push_back("wait for key"); },
            [this](std::atomic<bool>& playing) {
                while (playing) std::this_thread::yield();
                // Set only after the loop sees playing false, so it stays false unless the run
                // clears the flag.
                music_saw_stop = true;
            }};
    }
};

}  // namespace

TEST(detect_developer_mode, any_entry_named_zelttest_counts) {
    // Each kind of entry is added alone to its own empty file system.
    struct row {
        const char* what;
        std::function<void(platform::memory_file_system&)> make;
    } rows[] = {
        {"a folder", [](platform::memory_file_system& files) { files.add_folder("zelttest"); }},
        {"a file", [](platform::memory_file_system& files) { files.add_file("zelttest", ""); }},
        {"a link to a folder",
         [](platform::memory_file_system& files) {
             files.add_folder("elsewhere");
             files.add_link("zelttest", "elsewhere");
         }},
        {"a link to nowhere", [](platform::memory_file_system& files) { files.add_link("zelttest", "nowhere"); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        platform::memory_file_system files;
        // Checked on the empty file system first, so the later true comes only from the entry just
        // made.
        EXPECT_FALSE(app::detect_developer_mode(files));
        r.make(files);
        EXPECT_TRUE(app::detect_developer_mode(files));
    }
}

TEST(run_installer, dedication_stays_before_the_clear_and_end_of_input_changes_nothing) {
    fake_console console("");
    EXPECT_EQ(0, app::run_installer(console.hooks()));
    const std::string out = console.out.str();
    const std::string dedication = app::dedication_line();
    // Position 0: the dedication is the first thing written.
    EXPECT_EQ(0u, out.find(dedication));
    EXPECT_EQ(std::string(12, '\n') + "\t\t\t谨以此纪念参与汉化的ZELT故人：", dedication.substr(0, 15 + 30));
    // The pause came exactly when the dedication was all of the output, and the clear followed it.
    const std::vector<std::string> expected = {"pause 6500 after " + std::to_string(dedication.size()), "clear"};
    EXPECT_EQ(expected, console.events) << "no key wait at the end of input";
    EXPECT_TRUE(console.music_saw_stop);
    EXPECT_EQ("\n", out.substr(out.size() - 1));
    // With no input, nothing was created in the game folder.
    EXPECT_TRUE(console.files.names().empty());
}

TEST(run_installer, failure_reports_its_code_waits_for_a_key_and_ends_with_status_1) {
    fake_console console("1\n");  // no Data folder: key 1 cannot open the asset file
    EXPECT_EQ(1, app::run_installer(console.hooks()));
    const std::string tail = app::failure_message(core::failure_code::game_file_unavailable) + "\n按任意键退出程序……";
    const std::string out = console.out.str();
    // The output ends with the failure message, then the exit prompt.
    EXPECT_EQ(tail, out.substr(out.size() - tail.size()));
    EXPECT_EQ("wait for key", console.events.back());
    EXPECT_TRUE(console.music_saw_stop);
}

TEST(run_installer, unexpected_failure_is_reported_and_the_music_stopped) {
    fake_console console("");
    app::run_hooks hooks = console.hooks();
    // The first pause throws, so the exception leaves the run from inside a hook.
    hooks.pause = [](unsigned) { throw std::runtime_error("sleep broke"); };
    EXPECT_EQ(1, app::run_installer(hooks));
    // The reported text includes the exception's what() string.
    EXPECT_NE(std::string::npos, console.out.str().find("汉化包安装程序发生了意外的错误：sleep broke"));
    EXPECT_EQ("wait for key", console.events.back());
    EXPECT_TRUE(console.music_saw_stop);
}
