// What every directory scan and page comparison must satisfy, whatever the
// bytes: checked by the fuzz target on each generated input and by the
// corpus replay test.
#pragma once

#include "manual/zip_directory.h"
#include "platform/memory_file_system.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

// One input as two archives: the first two bytes (little-endian) give the
// page archive's length, the page archive follows and the manual archive is
// the rest. A length beyond the input takes all of it.
struct zip_fuzz_input {
    std::string_view pages;
    std::string_view archive;
};

inline zip_fuzz_input split_zip_fuzz_input(std::string_view input) {
    if (input.size() < 2) return {{}, input};
    const std::size_t length =
        static_cast<unsigned char>(input[0]) | static_cast<std::size_t>(static_cast<unsigned char>(input[1])) << 8;
    const std::string_view rest = input.substr(2);
    return {rest.substr(0, length), rest.substr(std::min(length, rest.size()))};
}

struct zip_fuzz_scan {
    manual::zip_scan result = manual::zip_scan::not_a_zip;
    std::vector<std::tuple<std::string, std::uint32_t, std::uint64_t>> files;  // name, CRC-32, size
    const char* problem = nullptr;
};

inline zip_fuzz_scan scan_zip_fuzz_input(std::string_view bytes) {
    // Every entry takes at least its 46-byte header in the directory.
    constexpr std::size_t central_header_size = 46;
    zip_fuzz_scan scan;
    std::size_t entries = 0;
    platform::memory_file file(bytes);
    const platform::io_result<manual::zip_scan> result =
        manual::scan_zip_directory(file, [&](const manual::zip_entry& entry) {
            ++entries;
            if (entry.name.find('\\') != std::string::npos) scan.problem = "a name keeps a '\\'";
            if (entry.name.size() > 0xFFFF) scan.problem = "a name longer than its 16-bit length";
            if (entry.folder != (!entry.name.empty() && entry.name.back() == '/')) {
                scan.problem = "folder does not follow the name's final '/'";
            }
            if (!entry.folder) scan.files.emplace_back(entry.name, entry.crc32, entry.size);
        });
    if (!result) {
        scan.problem = "a scan of bytes in memory failed";
        return scan;
    }
    if (entries > bytes.size() / central_header_size) scan.problem = "more entries than the bytes could hold";
    scan.result = *result;
    return scan;
}

// Null when scanning each half of the input and looking for the page
// archive's files in the manual archive (and in itself) behave, otherwise
// what went wrong.
inline const char* zip_input_problem(std::string_view input) {
    using manual::pages_presence;
    const zip_fuzz_input halves = split_zip_fuzz_input(input);
    const zip_fuzz_scan pages = scan_zip_fuzz_input(halves.pages);
    const zip_fuzz_scan archive = scan_zip_fuzz_input(halves.archive);
    if (pages.problem) return pages.problem;
    if (archive.problem) return archive.problem;

    platform::memory_file pages_file(halves.pages);
    platform::memory_file archive_file(halves.archive);
    const platform::io_result<pages_presence> found = manual::find_pages(archive_file, pages_file);
    if (!found) return "a comparison of bytes in memory failed";
    const bool pages_usable = pages.result == manual::zip_scan::complete && !pages.files.empty();
    if (!pages_usable && *found != pages_presence::pages_not_zip) return "unusable pages not reported";
    if (*found == pages_presence::archive_not_zip && archive.result == manual::zip_scan::complete) {
        return "a complete archive reported as not a ZIP";
    }
    if (*found == pages_presence::present) {
        for (const auto& page : pages.files) {
            if (std::find(archive.files.begin(), archive.files.end(), page) == archive.files.end()) {
                return "present, though a page is not in the archive";
            }
        }
    }

    platform::memory_file pages_again(halves.pages);
    const platform::io_result<pages_presence> in_itself = manual::find_pages(pages_again, pages_file);
    if (!in_itself) return "a comparison of bytes in memory failed";
    if (*in_itself != (pages_usable && *found != pages_presence::pages_not_zip ? pages_presence::present
                                                                               : pages_presence::pages_not_zip)) {
        return "the pages are not found in themselves";
    }
    return nullptr;
}
