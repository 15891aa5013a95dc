// The game's string tables as CSV records, and the one rule by which the
// translation is applied to a table of another game version: a row is
// translated only while its English source is the one the translation was
// made from (gettext's rule for a translation whose source changed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace textpatch {

// One record of a table. Every view points into the table's text.
struct table_row {
    std::string_view bytes;      // the record as the table holds it, its line end included
    std::string_view string_id;  // the StringId field, raw (as written, quotes included)
    std::string_view text;       // the Text field, raw
};

struct string_table {
    std::string_view header;  // the header line with its line end (and a byte-order mark before it)
    std::vector<table_row> rows;
    std::size_t length = 0;  // bytes up to the zero tail
};

// Whether text starts with the header line (after an optional UTF-8
// byte-order mark), followed by its line end. header is the line without
// its line end.
bool starts_with_header(std::string_view text, std::string_view header);

// The header line of a table: its first line, without the line end.
std::string_view header_of(std::string_view table);

// Reads text as a string table: the header line, then whole CSV records of
// as many fields as the header has (quoted fields, doubled quotes, line
// ends inside quotes; blank lines are kept as rows of their own), then zero
// bytes only. The last record may lack its line end. Nothing when text is
// anything else: a field left open, a record of another width, a zero byte
// inside the table.
std::optional<string_table> parse_string_table(std::string_view text, std::string_view header);

// A field's value: without its quotes, a doubled quote taken as one.
std::string field_value(std::string_view raw);

// The packaged pair of tables the translation is made of, indexed by
// StringId: the English source of each row and its translation.
class translation_index {
public:
    // Both tables must be string tables with the same header, and outlive
    // the index; a row whose StringId comes twice counts by its first record.
    translation_index(const string_table& english, const string_table& chinese);
    translation_index(const translation_index&) = delete;
    translation_index& operator=(const translation_index&) = delete;

    // The translation's raw Text field for a row of a game table, where the
    // row's StringId has an English source equal to the row's Text and a
    // translation; nothing otherwise.
    std::optional<std::string_view> translation_for(const table_row& row) const;

private:
    // One slot a StringId: its English and its Chinese raw Text field, all
    // viewing the tables, which outlive the index. Open addressing over a
    // power of two: the real tables have thousands of rows, and each row of
    // a game table is looked up once.
    // Only StringIds the Chinese table has take a slot: a row without a
    // translation is never looked for further.
    struct slot {
        std::string_view id;  // empty: a free slot
        std::string_view chinese;
        std::string_view english;
        bool has_english = false;
    };
    slot* find(std::string_view id);
    const slot* find(std::string_view id) const;

    std::vector<slot> slots_;
    std::deque<std::string> id_values_;  // the values of quoted StringIds, which slots view
};

// A game table with the translation applied row by row.
struct merged_table {
    std::string bytes;
    std::size_t translated = 0;  // rows whose Text is the translation
    std::size_t rows = 0;        // rows of the game's table
    std::size_t left_out = 0;    // untranslated rows left out for room
};

// The translation of each row of a game table, looked up once. Both the
// table and the index outlive it.
class table_translation {
public:
    table_translation(const string_table& game, const translation_index& index);

    // How many rows of the game's table are translated.
    std::size_t translated() const { return translated_; }

    // Each row of the game's table, in its order: translated where the
    // index has a translation for it (the game's row with its Text field
    // replaced, every other field and the line end as the game has them),
    // the game's own row otherwise. Where the whole table would be longer
    // than room, the rows without a translation are left out, as the
    // packaged Chinese table leaves out what it does not translate. Nothing
    // when even that does not fit.
    std::optional<merged_table> merge(std::uint64_t room) const;

private:
    const string_table& game_;
    std::vector<std::optional<std::string_view>> translations_;
    std::size_t translated_ = 0;
};

}  // namespace textpatch
