// What every locate of the English text must satisfy, whatever the bytes of
// the asset file: checked by the fuzz target on each generated input and by
// the corpus replay test.
#pragma once

#include "platform/memory_file_system.h"
#include "textpatch/locator.h"
#include "textpatch/serialized_file.h"

#include <sstream>
#include <string_view>

// Nothing, or what went wrong: a region found must lie inside the file,
// and one found through the object table must be the record's text.
inline const char* text_locator_problem(std::string_view bytes) {
    platform::memory_file file(bytes);
    std::ostringstream printed;
    const platform::io_result<textpatch::location> located = textpatch::locate_text_region(file, printed);
    if (!located) return "a read of bytes in memory failed";
    platform::memory_file again(bytes);
    const platform::io_result<textpatch::structure_search> structure = textpatch::find_text_asset(again, "English");
    if (!structure) return "a read of bytes in memory failed";
    if (structure->result == textpatch::structure_reading::found) {
        for (const textpatch::text_asset& record : structure->records) {
            if (record.inside_object &&
                (record.text_start > bytes.size() || record.text_length > bytes.size() - record.text_start)) {
                return "a record's text outside the file";
            }
        }
        // Without a header to look for, the record is the first of them,
        // and it is written only where it keeps to its own object.
        const textpatch::text_asset& record = structure->records.front();
        const bool writable = record.inside_object && !record.overlaps;
        if (writable != located->region.has_value()) return "a record written that is not its own, or one refused";
        if (located->region &&
            (located->region->start != record.text_start || located->region->length != record.text_length)) {
            return "the locate differs from the record the object table names";
        }
    }
    if (located->region) {
        const textpatch::text_region& region = *located->region;
        if (region.start > bytes.size() || region.length > bytes.size() - region.start) {
            return "a region outside the file";
        }
        if (printed.str().find("找到文本长度") == std::string::npos) return "a region without its printed length";
    }
    return nullptr;
}
