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
#include <string_view>
#include <vector>

namespace manual {

// One entry of a central directory.
struct zip_entry {
    // The name's bytes as stored, each '\' turned into '/': archivers on
    // Windows may store either separator.
    std::string name;
    std::uint32_t crc32 = 0;
    std::uint64_t size = 0;  // uncompressed
    bool folder = false;     // the name ends with '/'
    // The stored name held a '\': an archiver that reads it as a plain
    // character (the Linux one always) adds a page of the same name beside
    // it instead of replacing it.
    bool backslashes = false;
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

// The central directory of an archive, held whole: a backup and the
// archive are compared entry by entry. An entry takes its name and 16
// bytes, so even tens of thousands of them are a few megabytes.
struct zip_listing {
    std::uint64_t size = 0;  // the file's
    bool complete = false;   // the scan's result was complete
    std::vector<zip_entry> entries;
};

// Reads the listing of the archive in file; the error of the first read
// that fails.
platform::io_result<zip_listing> read_zip_listing(platform::readable_file& file);

// Whether the listing can serve as a page archive: complete, with a file
// entry, and no file named twice with different contents.
bool usable_pages(const zip_listing& pages);

// Whether archive holds every file entry of pages under its name, with its
// size and CRC-32; where archive names a page more than once, every entry of
// that name must match, since a reader of the archive may take any of them.
bool holds_pages(const zip_listing& archive, const zip_listing& pages);

// Whether every file entry of archive is either a page or an entry of base
// (name, size and CRC-32): the pages over base, and nothing else.
bool only_pages_over(const zip_listing& archive, const zip_listing& pages, const zip_listing& base);

// Whether the two hold the same file entries outside the folder, each as
// often: they differ only in what lies under folder ("book/").
bool same_outside(const zip_listing& first, const zip_listing& second, std::string_view folder);

// The first name listed more than once, folders included; empty when none
// is.
std::string first_duplicate_name(const zip_listing& listing);

// The names of the pages that archive stores with '\' (as the page
// archive spells them).
std::vector<std::string> pages_named_with_backslashes(const zip_listing& archive, const zip_listing& pages);

}  // namespace manual
