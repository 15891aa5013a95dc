// Overwrites the English text region of Data\sharedassets0.assets in place
// with a string table, zero-filling the rest of the region, and tells what
// the region holds.
#pragma once

#include "platform/file_system.h"
#include "textpatch/locator.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace textpatch {

// Installs a packaged table (the Chinese or the English one) and makes it
// durable: flushed to the disk and read back. Throws core::failure, with
// the file and the system's reason where there is one:
// game_file_unavailable when the asset file is not a regular file, is a
// link, or cannot be opened, read, written, flushed, closed or read back as
// written; text_record_missing (with a detail line saying why, where there
// is more to say than that no record name was found) when its region is not
// found; table_too_long (with both sizes) when the region is too small for
// the table; table_holds_record_name when the table holds the name
// "French", which would end a scanned region inside it at the next install.
// Nothing is written in any of the last three cases.
void install_table(platform::file_system& files, std::string_view table, std::ostream& out);

// Developer mode's install: converts the translators' table at csv_path in
// memory and installs it like a packaged table. A table that is not a
// regular file or cannot be opened or read is game_file_unavailable, and one
// without a row (empty, the header alone, lines not ended by a line feed)
// is developer_table_empty, naming it: a table without rows never replaces
// the game's text with blanks.
void install_developer_table(platform::file_system& files, const std::filesystem::path& csv_path, std::ostream& out);

// What the region holds, against the two packaged tables.
enum class region_content {
    first_table,   // the first table, then zero bytes only
    second_table,  // the second table, then zero bytes only
    damaged,       // zero bytes only, or one of the tables beyond its first line but not whole
    other,         // anything else: another version of the game, another translation
};

// What the asset file holds where an install writes.
enum class text_reading { found, no_asset, no_text_record };
struct text_inspection {
    text_reading result;
    region_content content = region_content::other;  // when found
};

// Locates the region without printing anything and compares it, block by
// block, with the two tables. Throws core::failure game_file_unavailable
// when the asset file is there but is not a regular file or cannot be read.
text_inspection inspect_text_region(platform::file_system& files, std::string_view first_table,
                                    std::string_view second_table);

// The steps of an install.
// Opens the asset file for reading, locates the region (printing the
// locator's lines) and closes the file again.
text_region locate_asset_region(platform::file_system& files, std::ostream& out);
// Opens the asset file for update in place: never created, never
// truncated, never through a link at its name.
std::unique_ptr<platform::updatable_file> open_asset_for_update(platform::file_system& files);
// Writes the table at the region's start, zero-fills the region up to its
// end, flushes and closes the file. A table longer than the region is
// refused with table_too_long, one that holds "French" with
// table_holds_record_name (naming table_file, the table's file where there
// is one), before anything is written; a failed seek, write, flush or close
// is game_file_unavailable.
void write_text_region(platform::updatable_file& asset, const text_region& region, std::string_view table,
                       const std::filesystem::path& table_file = {});

}  // namespace textpatch
