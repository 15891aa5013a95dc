// The write loop both systems share: whatever part of a buffer each call
// of the system takes, everything is written once and in order, and a call
// that fails or takes nothing ends it.
#include "platform/system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(write_all_units, writes_everything_in_order_or_names_the_call_that_stopped) {
    constexpr int stalled = 1000;
    constexpr int broken = 5;
    struct row {
        const char* what;
        std::vector<platform::write_step> script;  // each call's answer, taking at most what it is given
        int code;
        std::string written;
    } rows[] = {
        {"all at once", {{100, 0}}, 0, "0123456789"},
        {"a part at a time", {{3, 0}, {1, 0}, {100, 0}}, 0, "0123456789"},
        {"a call that fails", {{4, 0}, {0, broken}}, broken, "0123"},
        {"a call that takes nothing", {{4, 0}, {0, 0}}, stalled, "0123"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string data = "0123456789";
        std::string written;
        std::size_t calls = 0;
        const int code =
            platform::write_all_units(data.data(), data.size(), stalled, [&](const char* part, std::size_t left) {
                platform::write_step step = r.script.at(calls++);
                if (step.taken > left) step.taken = left;
                written.append(part, step.code == 0 ? step.taken : 0);
                return step;
            });
        EXPECT_EQ(r.code, code);
        EXPECT_EQ(r.written, written);
        EXPECT_EQ(r.script.size(), calls) << "one call too many or too few";
    }
    EXPECT_EQ(0, platform::write_all_units(static_cast<const char*>(nullptr), 0, stalled,
                                           [](const char*, std::size_t) {
                                               return platform::write_step{0, broken};
                                           }))
        << "nothing to write calls nothing";
}
