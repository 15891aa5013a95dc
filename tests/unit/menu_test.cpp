/*
 * Checks how the installer's menu reads a choice and draws its screen, driving both through string
 * streams so every byte read and written can be compared. Each choice row feeds one input to
 * read_menu_choice, then checks three things: the function chosen (none at end of input), how many
 * invalid-key replies were written, and which characters were left unread. The screen tests call
 * show_menu with the embedded payloads. The normal screen must show the banner, the credits and
 * the prompt, and the developer screen the notice and the reduced menu.
 */
#include "app/menu.h"
#include "app/settings.h"
#include "payload/payload.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>

namespace {

using app::installer_function;

// The exact reply written for each rejected line; the output checks count it and require that
// nothing else is printed.
const std::string invalid_key = "\t无效的选项，请重新选择：";

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Each search resumes one byte past the last hit, so overlapping matches are each counted.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

TEST(read_menu_choice, answers_invalid_keys_and_drops_the_rest_of_their_line) {
    struct row {
        const char* input;
        bool developer_mode;
        std::optional<installer_function> function;  // none: end of input
        std::size_t invalid;
        const char* pending;
    };
    // In "x 1\n2\n" the x is rejected and the rest of its line, " 1", is dropped, so 2 is read
    // next. In developer mode 2 and 4 are rejected before 3 is taken. Blank lines are skipped
    // without a reply.
    const row rows[] = {
        {"1\n", false, installer_function::install_text, 0, "\n"},
        {"\n   \n\t\n2\n", false, installer_function::restore_text, 0, "\n"},
        {" 3\n", false, installer_function::install_manual, 0, "\n"},
        {"55\n4\n", false, installer_function::restore_manual, 1, "\n"},
        {"１\n1\n", false, installer_function::install_text, 1, "\n"},  // two GBK bytes, one answer
        {"3y\n", false, installer_function::install_manual, 0, "y\n"},  // the rest is for the question
        {"x 1\n2\n", false, installer_function::restore_text, 1, "\n"},
        {"2\n4\n3\n", true, installer_function::install_manual, 2, "\n"},
        {"", false, std::nullopt, 0, ""},
        {"   \n\n", false, std::nullopt, 0, ""},
        {"abc\n", false, std::nullopt, 1, ""},
        {"9", false, std::nullopt, 1, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.input);
        std::istringstream in(r.input);
        std::ostringstream out;
        EXPECT_EQ(r.function, app::read_menu_choice(in, out, r.developer_mode));
        EXPECT_EQ(r.invalid, occurrences(out.str(), invalid_key));
        // Output no longer than the replies alone means no echo or other text is written while
        // reading.
        EXPECT_EQ(invalid_key.size() * r.invalid, out.str().size());
        // Resets whatever state the read left on the stream before the remaining characters are
        // collected.
        in.clear();
        std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(r.pending, rest);
    }
}

TEST(show_menu, normal_screen_prints_every_third_banner_block_and_ends_with_the_prompt) {
    std::ostringstream out;
    app::show_menu(out, false, payload::embedded_payloads());
    const std::string banner = read_file(VARNHOLT_PAYLOAD_DIR "/banner.txt");
    // The block arithmetic below depends on this exact size.
    ASSERT_EQ(6861u, banner.size());
    std::string printed;
    for (std::size_t i = 0; i < banner.size(); ++i) {
        // Blocks of 121 bytes are kept when their index is a multiple of 3. The 6861 bytes form 57
        // blocks, the last only 85 bytes long, and blocks 0, 3, ..., 54 give 19 × 121 = 2299
        // bytes.
        if ((i / 121) % 3 == 0) printed += banner[i];
    }
    EXPECT_EQ(2299u, printed.size());
    const std::string screen = out.str();
    EXPECT_EQ(printed, screen.substr(0, printed.size()));
    const std::string credits = std::string("\t\t策划：") + app::settings.planners[0] + " \n";
    EXPECT_NE(std::string::npos, screen.find(credits));
    const std::string prompt = "\t键入相应的选项编号并回车：";
    EXPECT_EQ(prompt, screen.substr(screen.size() - prompt.size()));
}

TEST(show_menu, developer_screen_shows_only_the_notice_and_the_reduced_menu) {
    std::ostringstream out;
    app::show_menu(out, true, payload::embedded_payloads());
    const std::string screen = out.str();
    // The notice must start the developer screen, at position 0.
    EXPECT_EQ(0u, screen.find("检测到\"zelttest\"文件夹，安装程序以内部测试模式启动。\n"));
    const std::string menu =
        "\n\n\t请选择功能：\n\t\t1.安装游戏汉化\n\t\t2.(不可用)\n\t\t3.安装远征手册汉化\n\t\t4.(不可用)\n";
    EXPECT_EQ(menu, screen.substr(screen.size() - menu.size()));
    EXPECT_EQ(std::string::npos, screen.find("键入相应的选项编号并回车"));
}
