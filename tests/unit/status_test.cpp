#include "app/status.h"

#include "core/game_folder.h"
#include "payload/payload.h"
#include "test_support.h"
#include "textpatch/game_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string_view table(payload::payload_id id) { return *payload::bytes_of(id); }

// A scratch copy of the sample game folder, its English text found.
struct sample_game : scoped_temp_folder {
    sample_game() {
        fs::copy(VARNHOLT_DEMO_GAME, path(), fs::copy_options::recursive);
        text = textpatch::read_game_text(
                   files(), {table(payload::payload_id::english_table), table(payload::payload_id::chinese_table)})
                   .region;
        english_archive = read_file(*this / "TechnicalManual/package.nw");
    }
    // The English text replaced by bytes, zero bytes after them.
    void put_text(const std::string& bytes) const {
        std::string asset = read_file(*this / asset_file);
        std::string region = bytes.substr(0, static_cast<std::size_t>(text.length));
        region.resize(static_cast<std::size_t>(text.length), '\0');
        asset.replace(static_cast<std::size_t>(text.start), region.size(), region);
        write_file(*this / asset_file, asset);
    }
    textpatch::text_region text{};
    std::string english_archive;
};

std::vector<std::string> status_of(const sample_game& game) {
    std::ostringstream out;
    app::report_status(game.files(), false, out);
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

// Each state of the game text in its own words.
TEST(status, tells_each_state_of_the_text) {
    const std::string chinese(table(payload::payload_id::chinese_table));
    const std::string english(table(payload::payload_id::english_table));
    const std::string header = english.substr(0, english.find('\n') + 1);
    std::string update = english;
    update.replace(update.find(",Options,"), 9, ",Settings,");
    update.resize(update.find_last_not_of('\0') + 1);
    const fs::path backup = core::game_folder::text_backup();
    const struct row {
        const char* what;
        std::function<void(const sample_game&)> make;
        std::string line;
    } rows[] = {
        {"as the game ships it", [](const sample_game&) {}, "游戏文本：英文原版"},
        {"the translation", [&](const sample_game& game) { game.put_text(chinese); }, "游戏文本：已安装汉化"},
        {"the translation over a backed-up text",
         [&](const sample_game& game) {
             game.put_text(chinese);
             write_file(game / backup, update + std::string(game.text.length - update.size(), '\0'));
         },
         "游戏文本：已安装汉化，安装前的游戏文本已备份，还原游戏英文时会将其放回"},
        {"an install cut short",
         [&](const sample_game& game) { game.put_text(chinese.substr(0, 5000) + english.substr(5000)); },
         "游戏文本：文本段不完整（可能是安装被中断），请重新安装汉化或还原英文"},
        {"a game update", [&](const sample_game& game) { game.put_text(update); },
         "游戏文本：其他版本的游戏文本（可能是游戏已经更新），本汉化可翻译其中 236 / 237 行"},
        {"another translation", [&](const sample_game& game) { game.put_text(header + "1,ID_A,Hallo,,,\r\n"); },
         "游戏文本：其他文本（没有一行与本汉化所对应的英文相同，可能是其他汉化或其他语言）"},
        {"the header, then no table", [&](const sample_game& game) { game.put_text(header + "\"open"); },
         "游戏文本：其他内容（不是文本表）"},
        {"zero bytes only", [](const sample_game& game) { game.put_text(""); },
         "游戏文本：英文文本记录中没有文本表（可能是游戏版本不同或游戏文件已损坏），不能安装汉化"},
        {"no record", [](const sample_game& game) { write_file(game / asset_file, "no record here"); },
         "游戏文本：未找到文本段（可能是游戏版本不同或游戏文件已损坏）"},
        {"no asset file", [](const sample_game& game) { fs::remove(game / asset_file); },
         "游戏文本：未找到游戏文件 " + platform::path_text(core::game_folder::asset())},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        sample_game game;
        r.make(game);
        const std::vector<std::string> lines = status_of(game);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], r.line);
    }
}

// Each state of the manual in its own words, and a third line while the
// working files of an interrupted run are there.
TEST(status, tells_each_state_of_the_manual) {
    const std::string pages = read_file(VARNHOLT_BOOK_ZIP);  // an archive holding every page
    const std::string other = "a game update, another translation, or damage";
    const struct row {
        const char* what;
        std::optional<std::string> archive;  // "english": the English original
        std::optional<std::string> backup;
        const char* line;
    } rows[] = {
        {"as the game ships it", "english", std::nullopt, "远征手册：英文原版"},
        {"the translation, the English backup", pages, "english", "远征手册：已安装汉化，英文备份完好"},
        {"the translation, no backup", pages, std::nullopt, "远征手册：已安装汉化，但英文备份缺失"},
        {"the translation, another backup", pages, other,
         "远征手册：已安装汉化，但英文备份不是英文原版（可能来自游戏更新，或已损坏）"},
        {"another archive, no backup", other, std::nullopt,
         "远征手册：其他内容（可能是其他游戏版本，或英文备份缺失或已损坏）"},
        {"another archive, a backup", other, "english",
         "远征手册：其他内容（可能是游戏更新或其他汉化），另有英文备份，还原前会先询问"},
        {"no archive, a backup", std::nullopt, "english",
         "远征手册：未找到 TechnicalManual\\package.nw，但英文备份仍在，还原远征手册英文可将其放回"},
        {"nothing", std::nullopt, std::nullopt, "远征手册：未找到 TechnicalManual\\package.nw"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        sample_game game;
        auto put = [&](const char* name, const std::optional<std::string>& bytes) {
            fs::remove(game / name);
            if (bytes) write_file(game / name, *bytes == "english" ? game.english_archive : *bytes);
        };
        put("TechnicalManual/package.nw", r.archive);
        put("TechnicalManual/package.nw.bak", r.backup);
        const std::vector<std::string> lines = status_of(game);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], r.line);
    }
}

TEST(status, names_the_working_files_of_an_interrupted_run) {
    for (const char* name : {"7za.exe", "book.zip", "temp", "TechnicalManual/package.nw.bak.tmp"}) {
        SCOPED_TRACE(name);
        sample_game game;
        if (std::string(name) == "temp") {
            fs::create_directory(game / name);
        } else {
            write_file(game / name, "left");
        }
        const std::vector<std::string> lines = status_of(game);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[2], "临时文件：上次运行被中断，留下了临时文件；再次安装或还原远征手册时会将其清除");
    }
    sample_game game;
    write_file(game / "zelt.log", "");  // what a finished install leaves
    EXPECT_EQ(status_of(game).size(), 2u);
}
