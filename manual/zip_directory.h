// The central directory of a ZIP archive, read without unpacking anything,
// and whether the manual archive holds the translated pages: the installer
// tells by content, not by the archive's date or size, whether an install
// took.
#pragma once

#include "platform/file_system.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace manual {

// One entry of a central directory.
struct zip_entry {
    // The name's bytes as stored, each '\' turned into '/': archivers on
    // Windows may store either separator.
    std::string name;
    std::uint32_t crc32 = 0;
    std::uint64_t size = 0;  // uncompressed
    bool folder = false;     // the name ends with '/'
};

enum class zip_scan { complete, not_a_zip };

// Reads the central directory of the ZIP archive in file and calls visit for
// each entry, in the directory's order. It holds one entry and a bounded
// read buffer at a time, never the whole directory: a manual archive may be
// gigabytes with tens of thousands of entries.
//
// The end-of-central-directory record is the last one within the final
// 65,535 + 22 bytes whose comment reaches exactly to the end of the file and
// whose directory ends where the end records begin (ZIP64 records
// included), so a record-like run of bytes in a comment is passed over.
// Returns complete when the directory holds exactly the number of entries
// and bytes its end record gives; not_a_zip when there is no such record,
// when the archive spans several disks, or when the directory or an entry in
// it is malformed or lies outside the file. Archives with data before the
// ZIP whose offsets do not count it are not_a_zip. visit may have seen
// entries before a malformed one is found, so a caller that concludes from
// all of them waits for complete. The error of the first seek, size or read
// that fails; the exceptions of visit pass through.
platform::io_result<zip_scan> scan_zip_directory(platform::readable_file& file,
                                                 const std::function<void(const zip_entry&)>& visit);

enum class pages_presence { present, absent, archive_not_zip, pages_not_zip };

// Whether every file entry of the page archive pages (its folder entries
// aside) is in archive under the same name with the same uncompressed size
// and CRC-32; archive may hold other entries too. pages is read first:
// pages_not_zip, without reading archive, when it is not a ZIP, holds no
// file entry (an empty page archive proves nothing) or names one file twice
// with different contents. Then archive_not_zip, present, or absent. Where
// archive names a page more than once, every entry of that name must match,
// since a reader of the archive may take any of them. The error of the
// first read that fails, in either file.
platform::io_result<pages_presence> find_pages(platform::readable_file& archive, platform::readable_file& pages);

}  // namespace manual
