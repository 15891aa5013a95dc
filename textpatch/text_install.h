// Overwrites the English text region of Data\sharedassets0.assets in place
// with a table, zero-filling the rest of the region, and makes it durable.
#pragma once

#include "platform/file_system.h"
#include "textpatch/locator.h"

#include <memory>
#include <string_view>

namespace textpatch {

// Opens the asset file for update in place: never created, never
// truncated, never through a link at its name. Throws core::failure
// game_file_unavailable when it cannot.
std::unique_ptr<platform::updatable_file> open_asset_for_update(platform::file_system& files);

// Writes the table at the region's start, zero-fills the region up to its
// end, flushes and closes the file. The table must fit the region. A failed
// seek, write, flush or close is game_file_unavailable.
void write_text_region(platform::updatable_file& asset, const text_region& region, std::string_view table);

// Reads the region back: game_file_unavailable unless it holds the table
// and zero bytes after it.
void check_written(platform::file_system& files, const text_region& region, std::string_view table);

}  // namespace textpatch
