#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace app {

namespace {

enum class option { game, yes, no, dry_run, no_music, help, version };

// Every option: its word (and another spelling), the value it takes and its
// line in the help. A repeated option is told by its place here.
struct option_entry {
    const char* word;
    const char* other_word;  // or nullptr
    option which;
    const char* value;  // what follows it, as the help names it; "" for none
    const char* help;
};

constexpr option_entry option_table[] = {
    {"--game", nullptr, option::game, "文件夹", "在该游戏文件夹中运行，而不是当前文件夹"},
    {"--yes", nullptr, option::yes, "", "需要确认时继续（例如MD5校验失败时）"},
    {"--no", nullptr, option::no, "", "需要确认时放弃（两者都未给出且没有输入时也放弃）"},
    {"--dry-run", nullptr, option::dry_run, "", "只显示将会备份、改动和询问什么，不改动任何文件"},
    {"--no-music", nullptr, option::no_music, "", "不播放背景音乐"},
    {"--help", "-h", option::help, "", "显示本说明"},
    {"--version", nullptr, option::version, "", "显示版本"},
};
constexpr std::size_t option_count = sizeof option_table / sizeof option_table[0];

constexpr char see_help[] = "（用法见 --help）";

// An argument as ASCII text, or nothing when it holds anything else: every
// command and option is ASCII, so such an argument is neither.
std::optional<std::string> ascii_of(const std::filesystem::path& argument) {
    std::string text;
    for (auto c : argument.native()) {
        // Unsigned: a byte of a multibyte character is no ASCII either.
        const auto code = static_cast<std::make_unsigned_t<std::filesystem::path::value_type>>(c);
        if (code == 0 || code >= 0x80) return std::nullopt;
        text += static_cast<char>(code);
    }
    return text;
}

usage_error unknown(const char* kind, const std::optional<std::string>& argument) {
    return usage_error{std::string("未知的") + kind + (argument ? "：" + *argument : std::string()) + see_help};
}

// Whether an argument is written as an option: it begins with '-'. Such a
// word where a value should stand is the next option, its value forgotten,
// not a value; a folder of that name is given as ./-name.
bool looks_like_option(const std::filesystem::path& argument) {
    return !argument.empty() && argument.native().front() == '-';
}

// Applies one option; the next argument is taken for --game's folder.
std::optional<usage_error> apply_option(option which, invocation& result,
                                        std::vector<std::filesystem::path>::const_iterator& next,
                                        std::vector<std::filesystem::path>::const_iterator end) {
    switch (which) {
    case option::game:
        // An empty name is no folder either: it would mean the current
        // folder to one call of the system and nothing to another.
        if (next == end || next->empty()) return usage_error{std::string("--game 后面需要游戏文件夹") + see_help};
        if (looks_like_option(*next)) {
            const std::optional<std::string> word = ascii_of(*next);
            return usage_error{std::string("--game 后面需要游戏文件夹，而不是选项") + (word ? " " + *word : "") +
                               see_help};
        }
        result.game_folder = *next++;
        break;
    case option::no_music: result.music = false; break;
    case option::dry_run: result.dry_run = true; break;
    case option::yes:
    case option::no: {
        const bool go_on = which == option::yes;
        if (result.go_on && *result.go_on != go_on) {
            return usage_error{std::string("--yes 与 --no 不能同时使用") + see_help};
        }
        result.go_on = go_on;
        break;
    }
    case option::help: result.what = command::help; break;
    case option::version:
        if (result.what != command::help) result.what = command::version;
        break;
    }
    return std::nullopt;
}

}  // namespace

std::variant<invocation, usage_error> parse_command_line(const std::vector<std::filesystem::path>& arguments) {
    invocation result;
    std::optional<command> given;  // the command word, if any
    // Each option at most once: a second --game would silently win over
    // the first, and a repeated one is more likely a slip than meant.
    std::array<bool, option_count> seen{};
    for (auto next = arguments.begin(); next != arguments.end();) {
        const std::optional<std::string> word = ascii_of(*next++);
        if (word && word->rfind("-", 0) == 0) {
            std::size_t found = option_count;
            for (std::size_t i = 0; i < option_count; ++i) {
                const option_entry& entry = option_table[i];
                if (*word == entry.word || (entry.other_word != nullptr && *word == entry.other_word)) found = i;
            }
            if (found == option_count) return unknown("选项", word);
            if (seen[found])
                return usage_error{std::string("选项 ") + option_table[found].word + " 只能给出一次" + see_help};
            seen[found] = true;
            if (std::optional<usage_error> error =
                    apply_option(option_table[found].which, result, next, arguments.end())) {
                return *error;
            }
            continue;
        }
        std::optional<command> what;
        if (word && *word == "status") what = command::status;
        for (const function_entry& entry : function_table) {
            if (word && *word == entry.word) {
                what = command::function;
                result.function = entry.function;
            }
        }
        if (!what) return unknown("命令", word);
        if (given) return usage_error{std::string("只能给出一个命令") + see_help};
        given = what;
    }
    // --help and --version win over everything else; a command word comes next.
    if (result.what == command::interactive && given) result.what = *given;
    // A dry run tells what a function would do; nothing else changes
    // anything to begin with.
    if (result.dry_run && (result.what == command::interactive || result.what == command::status)) {
        return usage_error{std::string("--dry-run 只能与安装或还原的命令一起使用") + see_help};
    }
    return result;
}

std::string help_text() {
    // Each word padded to the column the descriptions start in (GBK takes
    // as many bytes as the console takes columns).
    const auto line = [](std::string word, const char* description) {
        word.resize(std::max<std::size_t>(word.size() + 1, 16), ' ');
        return "  " + word + description + "\n";
    };
    std::string text = "用法：" VARNHOLT_PROGRAM_NAME " [命令] [选项]\n\n不带参数运行时进入交互式菜单。\n\n命令：\n";
    text += line("status", "显示游戏文件夹中文本与远征手册的当前状态，不做任何修改");
    for (const function_entry& entry : function_table) text += line(entry.word, entry.title);
    text += "\n选项：\n";
    for (const option_entry& entry : option_table) {
        std::string word = entry.other_word != nullptr ? std::string(entry.other_word) + ", " + entry.word : entry.word;
        if (*entry.value != '\0') word += std::string(" ") + entry.value;
        text += line(word, entry.help);
    }
    return text +
           "\n"
           "退出状态：\n"
           "  0  完成（或无需操作）\n"
           "  1  失败，并显示原因（--dry-run：功能将会失败）\n"
           "  2  命令或选项有误\n"
           "  3  在需要确认的提问处放弃\n";
}

}  // namespace app
