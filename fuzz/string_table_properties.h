// What reading a game table and applying the translation to it must
// satisfy, whatever the table's bytes: checked by the fuzz target on each
// generated input and by the corpus replay test.
#pragma once

#include "textpatch/string_table.h"

#include <string>
#include <string_view>

// A small translation: two rows whose English the input may hold.
inline const std::string fuzz_english =
    "NumberId,StringId,Text,CharacterId,FabricEventString,FabricFilePath\r\n"
    "1,ID_A,Start,,,\r\n2,ID_B,\"Say \"\"hi\"\", then go\",PIP,,\r\n3,ID_C,Quit,,,\r\n";
inline const std::string fuzz_chinese =
    "NumberId,StringId,Text,CharacterId,FabricEventString,FabricFilePath\r\n"
    "1,ID_A,\xE5\xBC\x80\xE5\xA7\x8B,,,\r\n2,ID_B,\"\xE8\xAF\xB4\"\"\xE4\xBD\xA0\xE5\xA5\xBD\"\"\",PIP,,";

// Nothing, or what went wrong.
inline const char* string_table_problem(std::string_view input) {
    const std::string_view header = textpatch::header_of(fuzz_english);
    const std::optional<textpatch::string_table> table = textpatch::parse_string_table(input, header);
    if (!table) return nullptr;
    // The records are the input's bytes, in order, up to the zero tail.
    std::string joined(table->header);
    for (const textpatch::table_row& row : table->rows) joined += row.bytes;
    if (joined != input.substr(0, table->length)) return "the records are not the table's bytes";
    if (input.substr(table->length).find_first_not_of('\0') != std::string_view::npos) {
        return "bytes other than zeros after the table";
    }

    const textpatch::string_table english = *textpatch::parse_string_table(fuzz_english, header);
    const textpatch::string_table chinese = *textpatch::parse_string_table(fuzz_chinese, header);
    const textpatch::translation_index index(english, chinese);
    const textpatch::table_translation translation(*table, index);
    if (translation.translated() > table->rows.size()) return "more rows translated than the table has";
    for (const std::size_t room : {input.size(), input.size() / 2}) {
        const std::optional<textpatch::merged_table> merged = translation.merge(room);
        if (!merged) continue;
        if (merged->bytes.size() > room) return "a merged table longer than its room";
        // What is written is a table again, of the rows kept, and reading it
        // finds every translated row translated once more: nothing else of
        // the game's table changed.
        const std::optional<textpatch::string_table> again = textpatch::parse_string_table(merged->bytes, header);
        if (!again) return "the merged table is no table";
        if (again->rows.size() != table->rows.size() - merged->left_out) return "rows lost or added by the merge";
        if (merged->translated != translation.translated()) return "the merge translated another number of rows";
    }
    return nullptr;
}
