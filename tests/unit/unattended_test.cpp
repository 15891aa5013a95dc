#include "app/unattended.h"

#include "platform/memory_file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>

namespace {

// A game folder in memory whose first look at a file or a folder throws
// what the row gives: something outside the installer's own failures.
class throwing_file_system : public platform::file_system_wrapper {
public:
    explicit throwing_file_system(std::function<void()> thrower)
        : file_system_wrapper(folder_), thrower_(std::move(thrower)) {}
    platform::io_result<platform::entry_kind> inspect(const std::filesystem::path& path) override {
        thrower_();
        return file_system_wrapper::inspect(path);
    }
    platform::io_status check_folder(const std::filesystem::path& folder) override {
        thrower_();
        return file_system_wrapper::check_folder(folder);
    }

private:
    platform::memory_file_system folder_;
    std::function<void()> thrower_;
};

struct int_thrown {};

}  // namespace

// Whatever a run with arguments meets, it ends: a failure it did not
// foresee is reported as the interactive run reports it, with status 1,
// whatever was thrown.
TEST(run_with_arguments, anything_thrown_is_reported_as_an_unexpected_failure_with_status_1) {
    struct row {
        const char* what;
        std::function<void()> thrower;
        std::string told;
    } rows[] = {
        {"a library's exception", [] { throw std::runtime_error("broken"); }, "broken"},
        {"something that is no exception", [] { throw int_thrown{}; }, "未知"},
        {"a number", [] { throw 42; }, "未知"},
    };
    const char* const commands[][3] = {
        {"status", nullptr, nullptr}, {"install-text", nullptr, nullptr}, {"restore-manual", "--game", "Varnholt"}};
    for (const row& r : rows) {
        for (const auto& words : commands) {
            SCOPED_TRACE(std::string(r.what) + ", " + words[0]);
            std::vector<std::filesystem::path> arguments;
            for (const char* word : words) {
                if (word != nullptr) arguments.emplace_back(word);
            }
            std::istringstream in;
            std::ostringstream out;
            std::ostringstream errors;
            const app::file_system_opener open = [&](const core::game_folder&) {
                return std::unique_ptr<platform::file_system>(std::make_unique<throwing_file_system>(r.thrower));
            };
            int status = -1;
            EXPECT_NO_THROW(status = app::run_with_arguments(
                                arguments, open, platform::system_process_runner(), payload::embedded_payloads(), in,
                                out, errors, [](const core::game_folder&, platform::file_system&, bool) { return 0; }));
            EXPECT_EQ(1, status);
            EXPECT_EQ("\n汉化包安装程序发生了意外的错误：" + r.told + "\n", out.str());
            EXPECT_EQ("", errors.str());
        }
    }
}
