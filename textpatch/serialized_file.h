// Finds a text record of the game's asset file through the file's own
// structure: a Unity serialized file's header, type list and object table,
// as structure-aware asset tools read it. No byte of the objects is taken
// for a record because it happens to spell a name.
#pragma once

#include "platform/file_system.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace textpatch {

// Where a TextAsset's text lies in the file.
struct text_asset {
    std::uint64_t text_start;   // absolute offset of the text's first byte
    std::uint64_t text_length;  // as the record's own length field gives it
    // Whether the text, as long as its length field says, ends inside its
    // own object, and whether the object shares bytes with another one: a
    // record that fails either is no place to write.
    bool inside_object = true;
    bool overlaps = false;
};

enum class structure_reading {
    found,           // the records, in `records`
    no_record,       // a serialized file this reader reads, without such a record
    not_understood,  // not a serialized file, or a format or a table it does not read
};

struct structure_search {
    structure_reading result;
    std::vector<text_asset> records;  // in the object table's order
    std::uint32_t format = 0;         // the serialized-file format, where one was read
};

// Reads the header (formats 9 to 22, either byte order), the type list
// (with or without type trees) and the object table, and returns every
// TextAsset (class 49) in the table whose name is exactly name, in the
// table's order. Reads the header, the metadata and the named records'
// heads only, never the whole file. Every count and offset is checked
// against the file's real size (not the size its header states, which
// editing tools leave stale): a file that does not hold together is
// not_understood, never a crash or a read outside it. A read that fails is
// the error.
platform::io_result<structure_search> find_text_asset(platform::readable_file& file, std::string_view name);

}  // namespace textpatch
