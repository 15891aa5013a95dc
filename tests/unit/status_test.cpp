/*
 * Checks the lines app::report_status writes for a scratch copy of the sample game folder.
 * sample_game copies the folder and locates the English text region with the two embedded tables.
 * put_text can then overwrite that region in place, and status_of returns the report split into
 * lines. The first line describes the game text and the second the manual archive with its backup
 * stack. Extra lines appear only for working files left behind. manual_archives builds the ZIP
 * variants the manual rows install at TechnicalManual/package.nw and its backup names.
 */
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

// Dereferences the lookup directly, so each id used here must be among the embedded payloads.
std::string_view table(payload::payload_id id) { return *payload::embedded_payloads().bytes_of(id); }

// A scratch copy of the sample game folder, its English text found.
struct sample_game : scoped_temp_folder {
    sample_game() {
        // The copy goes into the scratch folder, leaving the sample folder untouched for the next
        // test.
        fs::copy(VARNHOLT_DEMO_GAME, path(), fs::copy_options::recursive);
        // The region is found in the unaltered copy; put_text later writes over that same start
        // and length.
        text = textpatch::read_game_text(
                   files(), {table(payload::payload_id::english_table), table(payload::payload_id::chinese_table)})
                   .region;
        // The English archive is read before any row replaces it, so rows can write it back.
        english_archive = read_file(*this / "TechnicalManual/package.nw");
    }
    // The English text replaced by bytes, zero bytes after them.
    void put_text(const std::string& bytes) const {
        std::string asset = read_file(*this / asset_file);
        // Bytes beyond the region are dropped, so the text never grows past its record.
        std::string region = bytes.substr(0, static_cast<std::size_t>(text.length));
        // Example: a 30-byte text in a 100-byte region becomes the 30 bytes and then 70 zero
        // bytes.
        region.resize(static_cast<std::size_t>(text.length), '\0');
        // The replacement is exactly region-sized, so the asset file keeps its length and every
        // offset after the text.
        asset.replace(static_cast<std::size_t>(text.start), region.size(), region);
        write_file(*this / asset_file, asset);
    }
    textpatch::text_region text{};
    std::string english_archive;
};

// Each call makes a fresh report, so status_of can be called again after the folder changes.
std::vector<std::string> status_of(const sample_game& game) {
    std::ostringstream out;
    app::report_status(game.files(), false, payload::embedded_payloads(), out);
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    // getline splits on line feeds, and a final newline adds no empty line.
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
    // ",Options," is 9 bytes and ",Settings," is 10, so exactly one row's English changes and the
    // table grows by one byte.
    update.replace(update.find(",Options,"), 9, ",Settings,");
    // Trailing zeros are trimmed so that the padding put_text adds is the only padding.
    update.resize(update.find_last_not_of('\0') + 1);
    // A path relative to the game folder, joined with the game when written.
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
             // The backup is padded with zeros to the region's length; this needs update to be no
             // longer than the region.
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
    // A fresh game per row, so no row sees another's changes.
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        sample_game game;
        r.make(game);
        const std::vector<std::string> lines = status_of(game);
        // Two lines: the text line and the manual line, with no working-files line.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], r.line);
    }
}

// The manual's archives a status is asked about, made from the sample
// game's English archive and the page archive with the host's ZIP writer.
struct manual_archives {
    // All variants are written into an "archives" subfolder of the game, apart from the
    // TechnicalManual files the test replaces.
    explicit manual_archives(const sample_game& game) : folder(game / "archives") {
        fs::create_directory(folder);
        const fs::path english = game / "TechnicalManual/package.nw";
        const fs::path pages = VARNHOLT_BOOK_ZIP;
        installed = make("installed", {english, pages});
        // The English archive with one chapter added, standing in for an updated game.
        update = make("update", {english}, {{"book/chapters/05-update.html", "<p>New</p>"}});
        // Merges the update file just written at folder / "update", so update must be made before
        // this line.
        installed_over_update = make("installed over the update", {folder / "update", pages});
        // An install with one more entry than the translation brings.
        installed_and_added = make("installed and added", {english, pages}, {{"package.json", "{\"mod\": 1}"}});
        // Two entries, then the second one's name spelled as the first's.
        duplicated = make("duplicated", {english}, {{"book/twice-a.html", "a"}, {"book/twice-b.html", "b"}});
        // Offset 6 is the 'b' of "twice-b", and every occurrence is rewritten, so the archive
        // names book/twice-a.html twice. Each rewrite removes one match, so the loop ends.
        for (std::size_t at; (at = duplicated.find("twice-b")) != std::string::npos;) duplicated[at + 6] = 'a';
    }
    std::string make(const std::string& name, const std::vector<fs::path>& sources,
                     const std::vector<std::pair<std::string, std::string>>& added = {}) const {
        // The archive is written at folder / name, and its bytes are returned for the rows to
        // place.
        return write_merged_zip(folder / name, sources, added);
    }
    fs::path folder;
    std::string installed, update, installed_over_update, installed_and_added, duplicated;
};

// Each state of the manual in its own words: what the archive is, and each
// backup of the stack by its name and what it is.
TEST(status, tells_each_state_of_the_manual) {
    sample_game game;
    const manual_archives made(game);
    const std::string english = game.english_archive;
    const std::string pages = read_file(VARNHOLT_BOOK_ZIP);  // an archive holding every page
    const std::string not_a_zip = "a damaged copy";
    // A marker value: put creates a directory at the name instead of writing these bytes.
    const std::string folder = "<folder>";
    const struct row {
        const char* what;
        // nullopt leaves no archive at all; an empty string writes a file of 0 bytes.
        std::optional<std::string> archive;
        std::vector<std::string> backups;  // package.nw.bak.1, .2, ..., and the last at package.nw.bak
        std::string line;
    } rows[] = {
        {"as the game ships it", english, {}, "远征手册：英文原版"},
        {"the translation, the English backup", made.installed, {english}, "远征手册：已安装汉化，英文备份完好"},
        {"the translation, no backup", pages, {}, "远征手册：已安装汉化，但英文备份缺失"},
        {"the translation, another backup",
         made.installed_over_update,
         {made.update},
         "远征手册：已安装汉化，但英文备份不是英文原版（可能来自游戏更新，或已损坏）"},
        {"another archive, no backup",
         made.update,
         {},
         "远征手册：其他内容（可能是其他游戏版本，或英文备份缺失或已损坏）"},
        {"another archive, a backup",
         made.update,
         {english},
         "远征手册：其他内容（可能是游戏更新或其他汉化），另有英文备份，还原前会先询问"},
        {"no archive, a backup",
         std::nullopt,
         {english},
         "远征手册：未找到 " + platform::path_text(core::game_folder::archive()) +
             "，但英文备份仍在，还原远征手册英文可将其放回"},
        {"nothing", std::nullopt, {}, "远征手册：未找到 " + platform::path_text(core::game_folder::archive())},
        // The stack, and what the old lines called an English backup.
        {"the translation over an update over the English",
         made.installed_over_update,
         {english, made.update},
         "远征手册：已安装汉化；共有2份备份（由旧到新）：package.nw.bak.1 是英文原版，package.nw.bak 是其他内容；"
         "还原时先放回最新的一份"},
        {"an entry added after the install",
         made.installed_and_added,
         {english},
         "远征手册：已安装汉化，但安装后又有内容被加入或改动（可能来自游戏更新或模组），还原前会先询问；"
         "备份 package.nw.bak 是英文原版"},
        {"an archive of 0 bytes",
         "",
         {english},
         "远征手册：文件已损坏（文件是空的），游戏自带的文件校验可以将其修复；备份 package.nw.bak 是英文原版"},
        {"an archive that names a file twice",
         made.duplicated,
         {english},
         "远征手册：文件已损坏（其中的文件名“book/twice-a.html”重复），游戏自带的文件校验可以将其修复；"
         "备份 package.nw.bak 是英文原版"},
        {"the English, an empty backup",
         english,
         {""},
         "远征手册：英文原版；备份 package.nw.bak 已损坏（文件是空的），不能用来还原"},
        {"no archive, a Chinese backup",
         std::nullopt,
         {made.installed},
         "远征手册：未找到 " + platform::path_text(core::game_folder::archive()) + "；备份 package.nw.bak 是汉化版本"},
        {"an update, a damaged backup over the English",
         made.update,
         {english, not_a_zip},
         "远征手册：其他内容（可能是游戏更新或其他汉化）；共有2份备份（由旧到新）：package.nw.bak.1 是英文原版，"
         "package.nw.bak 已损坏（不是完整的ZIP压缩包）；最新的一份已损坏，不能用来还原"},
        {"a folder at the backup's name",
         english,
         {folder},
         "远征手册：英文原版；备份 package.nw.bak 已损坏（不是普通文件），不能用来还原"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Whatever is at the name is removed first, so a file or folder from an earlier row never
        // survives.
        const auto put = [&](const fs::path& name, const std::optional<std::string>& bytes) {
            fs::remove_all(game / name);
            if (bytes == folder) {
                fs::create_directory(game / name);
            } else if (bytes) {
                write_file(game / name, *bytes);
            }
        };
        put("TechnicalManual/package.nw", r.archive);
        // All backup slots are cleared for every row, because the rows share one game folder.
        for (int number = 1; number <= 2; ++number) put("TechnicalManual/package.nw.bak." + std::to_string(number), {});
        put("TechnicalManual/package.nw.bak", {});
        // Backups go oldest first. With two, the first goes to package.nw.bak.1 and the last to
        // package.nw.bak; with one, it goes straight to package.nw.bak.
        for (std::size_t i = 0; i < r.backups.size(); ++i) {
            const bool newest = i + 1 == r.backups.size();
            put(newest ? "TechnicalManual/package.nw.bak" : "TechnicalManual/package.nw.bak." + std::to_string(i + 1),
                r.backups[i]);
        }
        const std::vector<std::string> lines = status_of(game);
        ASSERT_EQ(lines.size(), 2u);
        // Only the manual line is checked here; the text line is the English original throughout.
        EXPECT_EQ(lines[1], r.line);
    }
}

// After a restore the one below the newest backup is the newest under its
// own number: status names it so, and the old line for one English backup
// still holds.
TEST(status, names_the_newest_backup_where_a_restore_left_it) {
    sample_game game;
    const manual_archives made(game);
    // No package.nw.bak exists, so package.nw.bak.1 is the newest backup and holds the English.
    write_file(game / "TechnicalManual/package.nw", made.update);
    write_file(game / "TechnicalManual/package.nw.bak.1", game.english_archive);
    EXPECT_EQ(status_of(game).at(1), "远征手册：其他内容（可能是游戏更新或其他汉化），另有英文备份，还原前会先询问");
    // Adding package.nw.bak.2 makes it the newest, and status names both numbered backups from
    // oldest to newest.
    write_file(game / "TechnicalManual/package.nw.bak.2", made.installed);
    EXPECT_EQ(status_of(game).at(1),
              "远征手册：其他内容（可能是游戏更新或其他汉化），还原前会先询问；共有2份备份（由旧到新）："
              "package.nw.bak.1 是英文原版，package.nw.bak.2 是汉化版本；还原时先放回最新的一份");
}

// A third line while the working files of an interrupted run are there
// (the run's mark with them, or a partial copy, which is always the
// installer's); files at those names without the mark are the player's,
// and status says so instead.
TEST(status, names_the_working_files_of_an_interrupted_run_and_the_players_own) {
    const std::string interrupted = "临时文件：上次运行被中断，留下了临时文件；再次安装或还原远征手册时会将其清除";
    const struct row {
        std::vector<const char*> names;
        std::vector<std::string> lines;
    } rows[] = {
        {{"7za.exe", "zelt.work"}, {interrupted}},
        {{"book.zip", "zelt.work"}, {interrupted}},
        {{"temp", "zelt.work"}, {interrupted}},
        {{"zelt.work"}, {interrupted}},
        {{"TechnicalManual/package.nw.bak.tmp"}, {interrupted}},
        {{"temp"}, {"临时文件：temp 不是本程序创建的，安装远征手册汉化前请将其移到别处"}},
        {{"book.zip", "temp", "TechnicalManual/package.nw.tmp"},
         {interrupted, "临时文件：book.zip、temp 不是本程序创建的，安装远征手册汉化前请将其移到别处"}},
        {{"zelt.log"}, {}},  // what a finished install leaves
    };
    // A fresh game per row, so the names from one row never stay for the next.
    for (const row& r : rows) {
        sample_game game;
        std::string trace;
        for (const char* name : r.names) {
            trace += std::string(name) + " ";
            // "temp" is made as a directory; every other name is a file holding "left".
            if (std::string(name) == "temp") {
                fs::create_directory(game / name);
            } else {
                write_file(game / name, "left");
            }
        }
        // The trace lists the row's names, because the row has no description of its own.
        SCOPED_TRACE(trace);
        const std::vector<std::string> lines = status_of(game);
        // Two lines always come first, and the extra lines expected for the row follow them.
        ASSERT_EQ(lines.size(), 2 + r.lines.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), r.lines);
    }
}
