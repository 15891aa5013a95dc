/*
 * Checks parse_command_line against tables of argument lists, each row naming the invocation or
 * the exact usage error it must yield, and checks that the help text names every command, option
 * and exit status. describe folds a parsed result into one short line, so a whole invocation is
 * compared with one EXPECT_EQ and a failing row prints the expected and actual lines side by side.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using app::command;
using app::installer_function;

// The words as UTF-8, which every system takes for a path.
std::vector<std::filesystem::path> words(std::initializer_list<const char*> list) {
    std::vector<std::filesystem::path> paths;
    // u8path reads each literal as UTF-8, so the Chinese rows give the same path on Windows, where
    // a path is wide, as on POSIX.
    for (const char* word : list) paths.push_back(std::filesystem::u8path(word));
    return paths;
}

// The invocation in a few words, for comparing rows.
std::string describe(const std::variant<app::invocation, app::usage_error>& parsed) {
    if (const auto* error = std::get_if<app::usage_error>(&parsed)) return "usage error: " + error->message;
    const app::invocation& i = std::get<app::invocation>(parsed);
    std::ostringstream text;
    // Indexed by the command's value, so these names are right only while their order follows
    // command's enumerators.
    const char* commands[] = {"interactive", "status", "help", "version", "function"};
    text << commands[static_cast<int>(i.what)];
    // A function is printed as its number; the rows show install-text as 0 through restore-manual
    // as 3.
    if (i.what == command::function) text << " " << static_cast<int>(i.function);
    // u8string keeps a non-ASCII folder comparable with the u8 literals of the rows.
    if (i.game_folder) text << " in " << i.game_folder->u8string();
    if (!i.music) text << " silent";
    // go_on is three-way: absent prints nothing, --yes prints yes and --no prints no.
    if (i.go_on) text << (*i.go_on ? " yes" : " no");
    if (i.dry_run) text << " dry run";
    return text.str();
}

}  // namespace

// The rows pin precedence: help or version replaces any command, --help before --version gives
// help, a word after --game is the folder even when it looks like an option, and --dry-run is kept
// beside --help.
TEST(parse_command_line, commands_and_options) {
    struct row {
        std::vector<std::filesystem::path> arguments;
        std::string expected;
    } rows[] = {
        {words({}), "interactive"},
        {words({"--no-music"}), "interactive silent"},
        {words({"--game", "/games/Varnholt"}), "interactive in /games/Varnholt"},
        {words({"status"}), "status"},
        {words({"install-text"}), "function 0"},
        {words({"restore-text"}), "function 1"},
        {words({"install-manual", "--yes"}), "function 2 yes"},
        {words({"--no", "restore-manual", "--game", u8"带 空格"}), u8"function 3 in 带 空格 no"},
        {words({"status", "--help"}), "help"},
        {words({"-h"}), "help"},
        {words({"--version", "install-text"}), "version"},
        {words({"--help", "--version"}), "help"},
        {words({"--game", "./--no-music"}), "interactive in ./--no-music"},  // a folder may be named so
        {words({"--game", u8"–游戏"}), u8"interactive in –游戏"},            // an en dash is no option
        {words({"restore-text", "--dry-run"}), "function 1 dry run"},
        {words({"--dry-run", "--yes", "install-manual"}), "function 2 yes dry run"},
        {words({"--dry-run", "--help"}), "help dry run"},
    };
    // EXPECT rather than ASSERT, so every row is tried even after one fails.
    for (const row& r : rows) EXPECT_EQ(r.expected, describe(app::parse_command_line(r.arguments)));
}

// Every message is one line ending in the same pointer to --help; a word that is not ASCII is left
// out of the message rather than echoed, and a repeated option is named by its long name even when
// given as -h.
TEST(parse_command_line, usage_errors_name_the_problem_in_one_line) {
    struct row {
        std::vector<std::filesystem::path> arguments;
        std::string message;
    } rows[] = {
        {words({"bogus"}), "未知的命令：bogus（用法见 --help）"},
        {words({"--bogus"}), "未知的选项：--bogus（用法见 --help）"},
        {words({"-x", "status"}), "未知的选项：-x（用法见 --help）"},
        {words({u8"安装"}), "未知的命令（用法见 --help）"},
        {words({"--game"}), "--game 后面需要游戏文件夹（用法见 --help）"},
        {words({"status", "--game", ""}), "--game 后面需要游戏文件夹（用法见 --help）"},
        {words({"--game", "", "install-text"}), "--game 后面需要游戏文件夹（用法见 --help）"},
        {words({"--yes", "--no", "install-manual"}), "--yes 与 --no 不能同时使用（用法见 --help）"},
        {words({"status", "install-text"}), "只能给出一个命令（用法见 --help）"},
        {words({"STATUS"}), "未知的命令：STATUS（用法见 --help）"},
        // Each option at most once, under either of its names.
        {words({"--game", "A", "--game", "B"}), "选项 --game 只能给出一次（用法见 --help）"},
        {words({"--yes", "--yes", "install-manual"}), "选项 --yes 只能给出一次（用法见 --help）"},
        {words({"status", "--no", "--no"}), "选项 --no 只能给出一次（用法见 --help）"},
        {words({"--no-music", "--no-music"}), "选项 --no-music 只能给出一次（用法见 --help）"},
        {words({"--help", "--help"}), "选项 --help 只能给出一次（用法见 --help）"},
        {words({"-h", "--help"}), "选项 --help 只能给出一次（用法见 --help）"},
        {words({"--version", "status", "--version"}), "选项 --version 只能给出一次（用法见 --help）"},
        // An option where --game's folder should be: the folder was forgotten.
        {words({"install-manual", "--game", "--yes"}), "--game 后面需要游戏文件夹，而不是选项 --yes（用法见 --help）"},
        {words({"--game", "--game", "A"}), "--game 后面需要游戏文件夹，而不是选项 --game（用法见 --help）"},
        {words({"--game", "-"}), "--game 后面需要游戏文件夹，而不是选项 -（用法见 --help）"},
        {words({"--game", u8"-游戏"}), "--game 后面需要游戏文件夹，而不是选项（用法见 --help）"},
        // A dry run tells what a function would do.
        {words({"--dry-run"}), "--dry-run 只能与安装或还原的命令一起使用（用法见 --help）"},
        {words({"status", "--dry-run"}), "--dry-run 只能与安装或还原的命令一起使用（用法见 --help）"},
        {words({"--dry-run", "install-text", "--dry-run"}), "选项 --dry-run 只能给出一次（用法见 --help）"},
    };
    for (const row& r : rows) {
        // describe prefixes every usage error, so a row that parses without error fails here and
        // shows what it parsed.
        EXPECT_EQ("usage error: " + r.message, describe(app::parse_command_line(r.arguments)));
    }
}

TEST(help_text, names_every_command_option_and_exit_status) {
    const std::string help = app::help_text();
    // The exit statuses are looked for with two spaces on each side, so a digit elsewhere in the
    // text does not count.
    for (const char* word :
         {"status", "install-text", "restore-text", "install-manual", "restore-manual", "--game", "--yes", "--no",
          "--no-music", "--dry-run", "--help", "--version", "  0  ", "  1  ", "  2  ", "  3  "}) {
        // The streamed word says which one is missing.
        EXPECT_NE(std::string::npos, help.find(word)) << word;
    }
    // The text must end in a newline, so it can be printed as it is.
    EXPECT_EQ('\n', help.back());
}
