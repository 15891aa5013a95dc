// The POSIX console: text for a terminal is converted to the terminal's
// encoding without ever putting a locale in force, since the music thread
// is running by the time the first line is written.
#include "platform/platform.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

std::atomic<int> locales_put_in_force{0};

}  // namespace

// Every call in this program that puts a locale in force is counted, then
// done by the C library's own setlocale.
extern "C" char* setlocale(int category, const char* locale) {
    using setlocale_function = char* (*)(int, const char*);
    static const auto real = reinterpret_cast<setlocale_function>(::dlsym(RTLD_NEXT, "setlocale"));
    if (locale != nullptr) ++locales_put_in_force;
    return real(category, locale);
}

namespace {

// A terminal of its own on standard output while it lasts; what the
// program writes there comes out of master.
class scoped_terminal_output {
public:
    scoped_terminal_output() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        if (terminal < 0) return;
        saved_ = ::dup(STDOUT_FILENO);
        ::dup2(terminal, STDOUT_FILENO);
        ::close(terminal);
    }
    ~scoped_terminal_output() {
        if (saved_ >= 0) {
            ::dup2(saved_, STDOUT_FILENO);
            ::close(saved_);
        }
        if (master >= 0) ::close(master);
    }
    scoped_terminal_output(const scoped_terminal_output&) = delete;
    scoped_terminal_output& operator=(const scoped_terminal_output&) = delete;
    bool ready() const { return saved_ >= 0; }
    std::string read_some() const {
        char buffer[256];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
    }

    int master = -1;

private:
    int saved_ = -1;
};

}  // namespace

// The terminal's encoding is read before any thread starts (in
// prepare_standard_streams, which main runs first), and then a write to the
// terminal puts no locale in force, not even for a moment.
TEST(write_console, converts_for_the_terminal_without_putting_a_locale_in_force) {
    const scoped_environment_variable all("LC_ALL", "C.UTF-8");
    const std::string gbk = "\xBA\xBA\xBB\xAF";  // "汉化"
    bool written = false;
    int changes = 0;
    std::string shown;
    {
        // The test's own output waits until the terminal is gone.
        scoped_terminal_output terminal;
        if (!terminal.ready()) GTEST_SKIP() << "no terminal to be had here";
        platform::prepare_standard_streams();
        const int before = locales_put_in_force;
        written = platform::write_console(platform::console_stream::output, gbk.data(), gbk.size()).ok();
        changes = locales_put_in_force - before;
        shown = terminal.read_some();
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(0, changes) << "a locale was put in force while writing";
    EXPECT_EQ("\xE6\xB1\x89\xE5\x8C\x96", shown) << "the text in the terminal's UTF-8";
}
