#include "textpatch/string_table.h"

#include "fuzz/string_table_properties.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

const std::string header = "NumberId,StringId,Text,CharacterId,FabricEventString,FabricFilePath";

std::string table(const std::string& rows) { return header + "\r\n" + rows; }

}  // namespace

// What is a table: the header line, whole records of six fields with their
// quoting, then zero bytes only.
TEST(string_table, reads_whole_csv_records) {
    const struct row {
        const char* what;
        std::string text;
        std::optional<std::size_t> rows;  // none: no table
        std::string second_text;          // the raw Text field of the second row, where there is one
    } rows[] = {
        {"plain rows", table("1,ID_A,One,,,\r\n2,ID_B,Two,,,\r\n"), 2, "Two"},
        {"a last row without its line end", table("1,ID_A,One,,,\r\n2,ID_B,Two,,,"), 2, "Two"},
        {"line feeds alone", header + "\n1,ID_A,One,,,\n2,ID_B,Two,,,\n", 2, "Two"},
        {"the zero tail", table("1,ID_A,One,,,\r\n2,ID_B,Two,,,\r\n") + std::string(9, '\0'), 2, "Two"},
        {"a comma, doubled quotes and line ends inside quotes",
         table("1,ID_A,One,,,\r\n2,ID_B,\"Two, \"\"2\"\"\r\nand more\",PIP,,\r\n"), 2,
         "\"Two, \"\"2\"\"\r\nand more\""},
        {"a blank line between rows", table("1,ID_A,One,,,\r\n\r\n2,ID_B,Two,,,\r\n"), 3, ""},
        {"a byte-order mark", "\xEF\xBB\xBF" + table("1,ID_A,One,,,\r\n2,ID_B,Two,,,\r\n"), 2, "Two"},
        {"the header alone", table(""), 0, ""},
        {"another header", "Id,Text\r\n1,One\r\n", std::nullopt, ""},
        {"the header without its line end", header, std::nullopt, ""},
        {"a row of five fields", table("1,ID_A,One,,\r\n"), std::nullopt, ""},
        {"a row of seven fields", table("1,ID_A,One,,,,\r\n"), std::nullopt, ""},
        {"a quote left open", table("1,ID_A,\"One,,,\r\n"), std::nullopt, ""},
        {"a quote inside a bare field", table("1,ID_A,O\"ne,,,\r\n"), std::nullopt, ""},
        {"text after a closing quote", table("1,ID_A,\"One\"x,,,\r\n"), std::nullopt, ""},
        {"a zero byte inside the table", table("1,ID_A,O\0ne,,,\r\n"s), std::nullopt, ""},
        {"a row cut short before the zeros", table("1,ID_A,One,,,\r\n2,ID_B,Tw") + "\0\0"s, std::nullopt, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::optional<textpatch::string_table> found = textpatch::parse_string_table(r.text, header);
        ASSERT_EQ(found.has_value(), r.rows.has_value());
        if (!found) continue;
        EXPECT_EQ(found->rows.size(), *r.rows);
        std::string joined(found->header);
        for (const textpatch::table_row& row : found->rows) joined += row.bytes;
        EXPECT_EQ(joined, r.text.substr(0, r.text.find_last_not_of('\0') + 1)) << "the records are the table's bytes";
        if (*r.rows >= 2) {
            EXPECT_EQ(found->rows[1].text, r.second_text);
        }
    }
}

TEST(string_table, field_values) {
    EXPECT_EQ(textpatch::field_value("One"), "One");
    EXPECT_EQ(textpatch::field_value("\"One, two\""), "One, two");
    EXPECT_EQ(textpatch::field_value("\"say \"\"hi\"\"\""), "say \"hi\"");
    EXPECT_EQ(textpatch::field_value("\"\"\"\""), "\"");
    EXPECT_EQ(textpatch::field_value(""), "");
}

// A row is translated only while its English is the one the translation was
// made for; everything else of the row, and its place, stay the game's.
TEST(string_table, translates_only_rows_whose_english_is_unchanged) {
    const std::string english = table(
        "1,ID_START,Start,,,\r\n2,ID_OPTIONS,Options,,,\r\n3,ID_QUOTE,\"Say \"\"hi\"\", then go\",PIP,ev,f.ogg\r\n"
        "4,ID_VOICE,Voice line,,,\r\n");
    const std::string chinese = table(
        "1,ID_START,\xE5\xBC\x80\xE5\xA7\x8B,,,\r\n2,ID_OPTIONS,\xE9\x80\x89\xE9\xA1\xB9,,,\r\n"
        "3,ID_QUOTE,\"\xE8\xAF\xB4\"\"\xE4\xBD\xA0\xE5\xA5\xBD\"\"\",PIP,ev,f.ogg");
    // The game after an update: rows renumbered, one reworded, one added,
    // one whose translation is left out of the Chinese table, and one
    // quoted differently from ours but with the same text.
    const std::string game = table(
        "10,ID_NEW,Brand new,,,\r\n11,ID_START,Start,,,\r\n12,ID_OPTIONS,Settings,,,\r\n"
        "13,ID_QUOTE,\"Say \"\"hi\"\", then go\",PIP,ev2,g.ogg\n14,ID_VOICE,Voice line,,,");
    const textpatch::string_table english_table = *textpatch::parse_string_table(english, header);
    const textpatch::string_table chinese_table = *textpatch::parse_string_table(chinese, header);
    const textpatch::translation_index index(english_table, chinese_table);
    const textpatch::string_table game_table = *textpatch::parse_string_table(game, header);
    const textpatch::table_translation translation(game_table, index);
    EXPECT_EQ(translation.translated(), 2u);

    const std::string all = table(
        "10,ID_NEW,Brand new,,,\r\n11,ID_START,\xE5\xBC\x80\xE5\xA7\x8B,,,\r\n12,ID_OPTIONS,Settings,,,\r\n"
        "13,ID_QUOTE,\"\xE8\xAF\xB4\"\"\xE4\xBD\xA0\xE5\xA5\xBD\"\"\",PIP,ev2,g.ogg\n14,ID_VOICE,Voice line,,,");
    const std::optional<textpatch::merged_table> roomy = translation.merge(1000);
    ASSERT_TRUE(roomy);
    EXPECT_EQ(roomy->bytes, all);
    EXPECT_EQ(roomy->translated, 2u);
    EXPECT_EQ(roomy->rows, 5u);
    EXPECT_EQ(roomy->left_out, 0u);
    EXPECT_EQ(translation.merge(all.size())->bytes, all) << "exactly the room";

    // One byte less: the untranslated rows make room, the translated ones stay.
    const std::string translated_only = table(
        "11,ID_START,\xE5\xBC\x80\xE5\xA7\x8B,,,\r\n"
        "13,ID_QUOTE,\"\xE8\xAF\xB4\"\"\xE4\xBD\xA0\xE5\xA5\xBD\"\"\",PIP,ev2,g.ogg\n");
    const std::optional<textpatch::merged_table> tight = translation.merge(all.size() - 1);
    ASSERT_TRUE(tight);
    EXPECT_EQ(tight->bytes, translated_only);
    EXPECT_EQ(tight->left_out, 3u);
    EXPECT_FALSE(translation.merge(translated_only.size() - 1)) << "nothing fits";
}

// The fuzz target's seed corpus, through the normal build: every seed keeps
// the properties the fuzz target checks.
TEST(string_table, replays_the_fuzz_corpus) {
    expect_corpus_keeps_its_properties(VARNHOLT_STRING_TABLE_FUZZ_CORPUS,
                                       [](const std::string& input) { return string_table_problem(input); });
}
