// What the game's text is now: the English text record of
// Data\sharedassets0.assets and the text backup beside it, read and told
// apart by content, without changing anything. The plans of the text
// functions (text_plan.h) and the status start from here.
#pragma once

#include "core/failure.h"
#include "platform/file_system.h"
#include "textpatch/locator.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace textpatch {

// The tables the installer carries.
struct packaged_tables {
    std::string_view english;
    std::string_view chinese;
};

enum class text_kind {
    english_original,       // the packaged English table, then zero bytes
    translation_installed,  // what an install writes, then zero bytes
    interrupted,            // an install or restore that stopped at some byte: one text up to it, another after
    other_version,          // a string table that is none of these (another game version, another translation)
    other_content,          // a text that begins with the header line but is no whole table
    no_table,               // English text records, none of which holds a string table
    unsafe_record,          // the record runs past its object, or its object overlaps another
    no_record,              // no English text record
    no_asset,               // no Data\sharedassets0.assets
    unreadable,             // the asset or the text backup cannot be read
};

// What an install writes over a text (without the zero fill).
struct install_text {
    std::string bytes;
    bool merged = false;         // the translation applied row by row; otherwise the packaged Chinese table
    std::size_t translated = 0;  // rows translated, of
    std::size_t rows = 0;        // the rows of the text's table
    std::size_t left_out = 0;    // untranslated rows left out for room
};

// Records longer than this are not held in memory: such a text is no
// table of this game (the real one is under 2 MB), and it is only ever
// compared with the tables block by block.
inline constexpr std::uint64_t largest_held_record = std::uint64_t(32) << 20;

struct game_text {
    text_kind kind = text_kind::no_asset;
    // The locator's lines, as an install prints them before it writes.
    std::string located;
    // Why no function can write the record (every kind from no_table on):
    // the failure, with its detail line.
    std::optional<core::failure> refusal;
    text_region region{};
    // The record's bytes, where they are none of the installer's texts and
    // no longer than largest_held_record.
    std::optional<std::string> record;
    // other_version: the rows of its table that the translation covers.
    std::size_t covered_rows = 0;
    std::size_t table_rows = 0;

    // The text backup: whether anything stands at its name, and, where it is
    // this record's (the record holds what an install wrote over it, or a
    // write between the two, or the backup itself), its bytes and what an
    // install writes over them.
    bool backup_present = false;
    std::optional<std::string> backup;
    std::optional<install_text> over_backup;
    // translation_installed: whether the record holds the translation merged
    // into the backed-up text (rather than the packaged table).
    bool merged_installed = false;
    // What an install writes over the record itself (other_version,
    // other_content), where it fits.
    std::optional<install_text> over_record;
    // Whether the packaged tables fit the record.
    bool chinese_fits = false;
    bool english_fits = false;
};

// Reads the record and the backup and tells what they are. Never throws
// for the game's files: a file that cannot be read is the kind unreadable,
// with the failure (game_file_unavailable, naming the file) in refusal.
game_text read_game_text(platform::file_system& files, const packaged_tables& tables);

}  // namespace textpatch
