/*
 * Builds small ZIP archives of stored entries byte by byte and checks the manual module's readers
 * against them: the directory scan, the page search, the held listing and its comparisons.
 * make_zip returns the bytes together with the offset of each record, so a test can overwrite one
 * field with set and expect the scan to refuse the archive. faulty_file wraps the bytes to give
 * short reads, fail one chosen call and note any seek beyond the end. scan turns each entry the
 * reader reports into a text line, and line_of turns each written entry into the line the reader
 * should give, so writer and reader compare as vectors of strings.
 */
#include "manual/zip_directory.h"
#include "fuzz/zip_directory_properties.h"
#include "platform/file_system.h"
#include "platform/memory_file_system.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using manual::pages_presence;
using manual::zip_scan;
using namespace std::string_literals;

// --- A writer of small archives of stored entries ---------------------------

std::uint32_t crc32_of(std::string_view bytes) {
    // Bitwise CRC-32 with the reflected polynomial: the register starts at all ones and is
    // inverted at the end, as ZIP stores it.
    std::uint32_t crc = 0xFFFFFFFF;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        // Shift binds tighter than ^. 0 - (crc & 1) is all ones when the low bit is set and zero
        // otherwise, so the polynomial is applied only after shifting out a 1, without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// Appends the low `bytes` bytes of value, little-endian: put(out, 0x0314, 2) appends 0x14 then
// 0x03. Higher bytes are dropped without notice, so 0x10000 written with width 2 becomes 0.
void put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> 8 * i & 0xFF);
}

// Overwrites a little-endian field of a built archive.
void set(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
    // Writes in place through operator[], so at + width must lie inside bytes.
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> 8 * i & 0xFF);
}

// Every entry is written uncompressed, so both of its sizes are bytes.size().
struct stored {
    std::string name;
    std::string bytes;
    // What the directory says, where it is not the bytes' own.
    std::optional<std::uint32_t> crc32 = std::nullopt;
    // With crc32 set, the headers carry that value instead of the real one, which lets a test pair
    // one entry's bytes with another entry's CRC.
    std::uint32_t directory_crc32() const { return crc32.value_or(crc32_of(bytes)); }
};

// Options for the whole archive; the comment is written after the classic end record.
struct layout {
    std::string comment;
    // ZIP64 end records, and every size and offset in ZIP64 extra fields.
    bool zip64 = false;
};

// An archive and where its records begin, so a test can spoil one field.
struct test_zip {
    std::string bytes;
    std::size_t directory = 0;  // the first central header
    // Both ZIP64 offsets stay 0 unless layout.zip64 is set.
    std::size_t zip64_end = 0;
    std::size_t zip64_locator = 0;
    std::size_t end = 0;  // the classic end record
};

// Writes every local header with its data, then the central directory, then the ZIP64 end record
// and locator when asked, then the classic end record and comment. The local offsets must be known
// before the central headers that point back to them.
test_zip make_zip(const std::vector<stored>& entries, const layout& options = {}) {
    // In ZIP, an all-ones 32-bit size or offset tells the reader to take the real value from the
    // ZIP64 extra field or the ZIP64 end record.
    constexpr std::uint32_t stand_in = 0xFFFFFFFF;
    const bool zip64 = options.zip64;
    test_zip zip;
    std::string& out = zip.bytes;
    std::vector<std::size_t> offsets;
    for (const stored& entry : entries) {
        // Noted before the header is written, so it is the header's own start, which the central
        // header or its ZIP64 extra field later points to.
        offsets.push_back(out.size());
        put(out, 0x04034b50, 4);
        // 45 is the version ZIP64 needs and 10 is the plain minimum.
        put(out, zip64 ? 45 : 10, 2);  // version needed
        put(out, 0, 2);                // flags
        put(out, 0, 2);                // stored
        put(out, 0, 2);                // time
        put(out, 0x21, 2);             // 1980-01-01
        put(out, entry.directory_crc32(), 4);
        put(out, zip64 ? stand_in : entry.bytes.size(), 4);
        put(out, zip64 ? stand_in : entry.bytes.size(), 4);
        put(out, entry.name.size(), 2);
        // A local ZIP64 extra field of 20 bytes: a 2-byte tag, a 2-byte length and two 8-byte
        // sizes.
        put(out, zip64 ? 20 : 0, 2);
        out += entry.name;
        if (zip64) {
            // Tag 1 marks the ZIP64 extended-information field, and the 16 that follows is its
            // data length.
            put(out, 1, 2);
            put(out, 16, 2);
            put(out, entry.bytes.size(), 8);
            put(out, entry.bytes.size(), 8);
        }
        out += entry.bytes;
    }
    zip.directory = out.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const stored& entry = entries[i];
        put(out, 0x02014b50, 4);
        // The low byte 0x14 is version 20; the high byte 3 is the host.
        put(out, 0x0314, 2);  // made on Unix
        put(out, zip64 ? 45 : 10, 2);
        put(out, 0, 2);
        put(out, 0, 2);
        put(out, 0, 2);
        put(out, 0x21, 2);
        put(out, entry.directory_crc32(), 4);
        put(out, zip64 ? stand_in : entry.bytes.size(), 4);
        put(out, zip64 ? stand_in : entry.bytes.size(), 4);
        put(out, entry.name.size(), 2);
        // 28 bytes is 4 of tag and length plus 24 of data: both sizes and the local header offset.
        put(out, zip64 ? 28 : 0, 2);
        put(out, 0, 2);  // comment
        put(out, 0, 2);  // disk
        put(out, 0, 2);  // internal attributes
        // The external attributes hold the Unix mode 0100644 (a regular file, rw-r--r--) in their
        // high 16 bits.
        put(out, 0100644u << 16, 4);
        put(out, zip64 ? stand_in : offsets[i], 4);
        out += entry.name;
        if (zip64) {
            put(out, 1, 2);
            put(out, 24, 2);
            put(out, entry.bytes.size(), 8);
            put(out, entry.bytes.size(), 8);
            put(out, offsets[i], 8);
        }
    }
    // Counted after the last central header and before any ZIP64 record. For pages, each header is
    // 46 fixed bytes plus the name: 3 × 46 + 5 + 15 + 17 = 175.
    const std::size_t directory_size = out.size() - zip.directory;
    if (zip64) {
        zip.zip64_end = out.size();
        put(out, 0x06064b50, 4);
        // 44 is the record's length after its signature and this 8-byte field: 2 + 2 + 4 + 4 + 8 +
        // 8 + 8 + 8.
        put(out, 44, 8);
        put(out, 45, 2);
        put(out, 45, 2);
        put(out, 0, 4);
        put(out, 0, 4);
        // Entries on this disk, then in total, then the directory's size and its offset.
        put(out, entries.size(), 8);
        put(out, entries.size(), 8);
        put(out, directory_size, 8);
        put(out, zip.directory, 8);
        zip.zip64_locator = out.size();
        // The locator names disk 0 as the one holding the ZIP64 end record, gives that record's
        // offset and counts 1 disk in all.
        put(out, 0x07064b50, 4);
        put(out, 0, 4);
        put(out, zip.zip64_end, 8);
        put(out, 1, 4);
    }
    zip.end = out.size();
    put(out, 0x06054b50, 4);
    put(out, 0, 2);
    put(out, 0, 2);
    // In a ZIP64 archive, the 0xFFFF counts and all-ones size and offset send the reader to the
    // ZIP64 end record.
    put(out, zip64 ? 0xFFFF : entries.size(), 2);
    put(out, zip64 ? 0xFFFF : entries.size(), 2);
    put(out, zip64 ? stand_in : directory_size, 4);
    put(out, zip64 ? stand_in : zip.directory, 4);
    // A 16-bit length, so a comment longer than 0xFFFF bytes would be misrecorded; the longest
    // comment in the tests is exactly 0xFFFF.
    put(out, options.comment.size(), 2);
    out += options.comment;
    return zip;
}

// --- Reading it back --------------------------------------------------------

// An entry as one line, for listings that show what differs.
std::string line_of(const std::string& name, std::uint32_t crc32, std::uint64_t size, bool folder) {
    // Wide enough for a space, 8 hex digits, a space, 20 decimal digits and the terminator. A
    // folder's line drops the numbers, so a folder's size and CRC are never compared.
    char numbers[40];
    std::snprintf(numbers, sizeof numbers, " %08x %llu", static_cast<unsigned>(crc32),
                  static_cast<unsigned long long>(size));
    return name + (folder ? " (folder)" : numbers);
}

// What the reader gives for an entry of the writer.
std::string line_of(const stored& entry) {
    // The tests expect the reader to turn '\' into '/' and to treat a name ending in '/' after
    // that change as a folder, so "book\\" lists as "book/ (folder)".
    std::string name = entry.name;
    std::replace(name.begin(), name.end(), '\\', '/');
    return line_of(name, entry.directory_crc32(), entry.bytes.size(), !name.empty() && name.back() == '/');
}

struct listing {
    std::optional<zip_scan> result;  // nothing when the scan failed
    std::optional<platform::io_error> error;
    std::vector<std::string> lines;
};

// Exactly one of result and error is set. The lines gathered before a failure are kept but are not
// checked.
listing scan(platform::readable_file& file) {
    listing out;
    const platform::io_result<zip_scan> result = manual::scan_zip_directory(file, [&](const manual::zip_entry& entry) {
        out.lines.push_back(line_of(entry.name, entry.crc32, entry.size, entry.folder));
    });
    if (result) {
        out.result = *result;
    } else {
        out.error = result.error();
    }
    return out;
}

listing scan(std::string_view bytes) {
    platform::memory_file file(bytes);
    return scan(file);
}

// A file over bytes in memory that gives at most a few bytes a read, counts
// the calls made to it, fails the one it is told to, and notes a seek past
// its end.
class faulty_file : public platform::readable_file {
public:
    // With the default of 7 bytes a read, even a 4-byte signature can straddle two reads, and a
    // 46-byte central header takes 7 reads.
    explicit faulty_file(std::string_view bytes, std::size_t most_per_read = 7)
        : bytes_(bytes), size_(bytes.size()), most_per_read_(most_per_read) {}
    // Calls are numbered from 1 across read, seek and size. The default of 0 never matches,
    // because calls_ is at least 1 when it is compared.
    void fail_call(std::size_t n) { fail_at_ = n; }
    std::optional<platform::operation> failed() const { return failed_; }
    bool sought_past_end() const { return sought_past_end_; }

    platform::io_result<std::size_t> read(char* buffer, std::size_t size) override {
        if (fails(platform::operation::read)) return error();
        // Hands out at most most_per_read_ bytes even when more remain, so the reader must loop on
        // short reads.
        return bytes_.read(buffer, std::min(size, most_per_read_));
    }
    platform::io_status seek(std::uint64_t offset) override {
        if (fails(platform::operation::read)) return error();
        // Only a seek beyond the last byte is noted; seeking exactly to the end is allowed.
        if (offset > size_) sought_past_end_ = true;
        return bytes_.seek(offset);
    }
    platform::io_result<std::uint64_t> size() override {
        if (fails(platform::operation::size)) return error();
        return bytes_.size();
    }

private:
    // Every call is counted, the failing one included. Only call number fail_at_ fails, and later
    // calls succeed again.
    bool fails(platform::operation what) {
        if (++calls_ != fail_at_) return false;
        failed_ = what;
        return true;
    }
    // The fixed path lets a test check that the reader passes the file's error on unchanged.
    platform::io_error error() const {
        return {*failed_, "TechnicalManual\\package.nw", platform::error_kind::io_error,
                platform::system_code_for(platform::error_kind::io_error)};
    }

    platform::memory_file bytes_;
    std::uint64_t size_;
    bool sought_past_end_ = false;
    std::size_t most_per_read_;
    std::size_t calls_ = 0;
    std::size_t fail_at_ = 0;
    std::optional<platform::operation> failed_;
};

// --- Fixtures ---------------------------------------------------------------

const std::vector<stored> pages = {
    {"book/", ""},
    {"book/index.html", "<h1>\xE6\x89\x8B\xE5\x86\x8C</h1>"},
    {"book/img/hull.png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s},
};

std::vector<std::string> lines_of(const std::vector<stored>& entries) {
    std::vector<std::string> lines;
    for (const stored& entry : entries) lines.push_back(line_of(entry));
    return lines;
}

// Names of 28 to 31 bytes make central headers of about 77 bytes, so 4000 entries give roughly 300
// KB of directory. Each content is i*i as text, so sizes and CRCs vary.
std::vector<stored> many_entries(std::size_t count) {
    std::vector<stored> entries;
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back({"book/chapters/section-" + std::to_string(i) + ".html", std::to_string(i * i)});
    }
    return entries;
}

// An end record of an empty archive whose comment runs to the end of the
// file: a record-like run of bytes inside a real comment.
std::string fake_end_record() {
    // 22 bytes, the length of a classic end record: the signature, then zero counts, size, offset
    // and comment length. At the file's end it looks like a complete record of an empty archive,
    // so the reader must keep the real one that precedes it.
    std::string record;
    put(record, 0x06054b50, 4);
    return record + std::string(18, '\0');
}

}  // namespace

TEST(zip_directory, lists_every_entry_in_order) {
    struct listing_case {
        const char* what;
        std::vector<stored> entries;
        layout options;
    };
    std::string signatures;
    while (signatures.size() + 4 <= 0xFFFF) signatures += "PK\5\6";
    signatures += "PK\5";
    const listing_case cases[] = {
        {"an archive", pages, {}},
        {"an empty archive", {}, {}},
        {"an archive comment", pages, {"Varnholt manual, 2020"}},
        {"a comment holding the end record's signature", pages, {"PK\5\6 begins an end record"}},
        {"a comment ending in a whole end record", pages, {"see: " + fake_end_record()}},
        {"the longest comment, all signatures", pages, {signatures}},
        {"ZIP64 records and extra fields", pages, {"", true}},
        {"ZIP64 and a comment", pages, {"PK\5\6PK\6\7", true}},
        {"'\\' between the folders", {{"book\\", ""}, {"book\\img\\hull.png", "png"}}, {}},
        {"the longest name, across two read blocks", {{std::string(0xFFFF, 'n'), "x"}, {"book/next", "y"}}, {}},
        {"a directory of many read blocks", many_entries(4000), {}},
        {"a ZIP64 directory of many read blocks", many_entries(4000), {"", true}},
    };
    for (const listing_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is scanned twice, whole and in 7-byte reads, and both must list the same
        // entries in the written order.
        const std::string bytes = make_zip(c.entries, c.options).bytes;
        const listing found = scan(bytes);
        EXPECT_EQ(zip_scan::complete, found.result);
        EXPECT_EQ(lines_of(c.entries), found.lines);
        // The same through reads that stop short.
        faulty_file trickle(bytes);
        const listing trickled = scan(trickle);
        EXPECT_EQ(zip_scan::complete, trickled.result);
        EXPECT_EQ(found.lines, trickled.lines);
    }
}

// Damaged and made-up directories: none is taken for an archive, and none
// is read outside the file or without bound.
TEST(zip_directory, malformed_directories_are_not_zips) {
    const test_zip zip = make_zip(pages);
    const test_zip zip64 = make_zip(pages, {"", true});
    // The ZIP64 extra field of the first central header.
    const std::size_t zip64_extra = zip64.directory + 46 + pages[0].name.size();
    const auto spoiled = [](const test_zip& original, std::size_t at, std::uint64_t value, int width) {
        std::string bytes = original.bytes;
        set(bytes, at, value, width);
        return bytes;
    };
    // Classic end record fields: +4 disk, +6 directory disk, +8 and +10 entry counts, +12 size,
    // +16 offset, +20 comment length. Both counts change together, so the cases differ from the
    // directory only, not from each other.
    std::string count_too_high = spoiled(zip, zip.end + 8, 4, 2);
    set(count_too_high, zip.end + 10, 4, 2);
    std::string count_too_low = spoiled(zip, zip.end + 8, 2, 2);
    set(count_too_low, zip.end + 10, 2, 2);
    // The ZIP64 end record keeps its counts at +24 and +32, its size at +40 and its offset at +48.
    std::string zip64_count_too_high = spoiled(zip64, zip64.zip64_end + 24, 4, 8);
    set(zip64_count_too_high, zip64.zip64_end + 32, 4, 8);
    // Both counts at 2^64 - 1 and in agreement, so the reader must bound the count by the
    // directory's size instead of looping or reserving by it.
    std::string zip64_count_unbounded = spoiled(zip64, zip64.zip64_end + 24, ~0ull, 8);
    set(zip64_count_unbounded, zip64.zip64_end + 32, ~0ull, 8);

    // In "data running into the directory", the first local header is 30 bytes plus the 5-byte
    // name, so its data starts at 35, and a size of directory - 29 ends at directory + 6.
    struct malformed_case {
        const char* what;
        std::string bytes;
    };
    // One case a line reads best as a table.
    // clang-format off
    const malformed_case cases[] = {
        {"no bytes", ""},
        {"shorter than an end record", "PK\5\6"s + std::string(17, '\0')},
        {"text", "The manual is not an archive."},
        {"local headers without a directory", zip.bytes.substr(0, zip.directory)},
        {"the end record cut short", zip.bytes.substr(0, zip.bytes.size() - 1)},
        {"a byte after the end record", zip.bytes + "x"},
        {"a comment longer than the file", spoiled(zip, zip.end + 20, 1, 2)},
        {"the directory cut short", zip.bytes.substr(0, zip.end - 1) + zip.bytes.substr(zip.end)},
        {"more entries than the directory holds", count_too_high},
        {"fewer entries than the directory holds", count_too_low},
        {"entry counts that disagree", spoiled(zip, zip.end + 8, 2, 2)},
        {"more entries than the directory's bytes could hold", spoiled(zip, zip.end + 10, 0xFFFF, 2)},
        {"a directory size too large", spoiled(zip, zip.end + 12, zip.end - zip.directory + 1, 4)},
        {"a directory size too small", spoiled(zip, zip.end + 12, zip.end - zip.directory - 1, 4)},
        {"a directory offset beyond the file", spoiled(zip, zip.end + 16, 0xFFFFFF00, 4)},
        {"a directory on another disk", spoiled(zip, zip.end + 6, 1, 2)},
        {"an end record on another disk", spoiled(zip, zip.end + 4, 1, 2)},
        {"a central header without its signature", spoiled(zip, zip.directory, 0x04034b50, 4)},
        {"a name running past the directory", spoiled(zip, zip.directory + 28, 0xFFFF, 2)},
        {"an extra field running past the directory", spoiled(zip, zip.directory + 30, 0xFFFF, 2)},
        {"a comment running past the directory", spoiled(zip, zip.directory + 32, 0xFFFF, 2)},
        {"a local header where the directory is", spoiled(zip, zip.directory + 42, zip.directory, 4)},
        {"data running into the directory", spoiled(zip, zip.directory + 20, zip.directory - 29, 4)},
        {"a ZIP64 locator pointing past the file", spoiled(zip64, zip64.zip64_locator + 8, 1ull << 40, 8)},
        {"a ZIP64 locator pointing into the record", spoiled(zip64, zip64.zip64_locator + 8, zip64.zip64_end + 4, 8)},
        {"a ZIP64 locator on another disk", spoiled(zip64, zip64.zip64_locator + 4, 1, 4)},
        {"a ZIP64 record that stops short of the locator", spoiled(zip64, zip64.zip64_end + 4, 40, 8)},
        {"more ZIP64 entries than the directory holds", zip64_count_too_high},
        {"ZIP64 entry counts that disagree", spoiled(zip64, zip64.zip64_end + 24, 2, 8)},
        {"a ZIP64 count of 2^64 - 1", zip64_count_unbounded},
        {"a ZIP64 directory size too large", spoiled(zip64, zip64.zip64_end + 40, 1ull << 62, 8)},
        {"a ZIP64 directory offset beyond the file", spoiled(zip64, zip64.zip64_end + 48, 1ull << 62, 8)},
        {"no ZIP64 extra field for the values it stands for", spoiled(zip64, zip64_extra, 0x000A, 2)},
        {"a ZIP64 extra field too short for them", spoiled(zip64, zip64_extra + 2, 16, 2)},
        {"a ZIP64 extra field running past the extra block", spoiled(zip64, zip64_extra + 2, 200, 2)},
        {"a ZIP64 local header offset beyond the directory", spoiled(zip64, zip64_extra + 20, 1ull << 62, 8)},
        {"a ZIP64 compressed size running into the directory", spoiled(zip64, zip64_extra + 12, ~0ull, 8)},
    };
    // clang-format on
    for (const malformed_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reads of up to 1 MiB, so these cases test the bounds, not short reads.
        faulty_file file(c.bytes, 1 << 20);
        EXPECT_EQ(zip_scan::not_a_zip, scan(file).result);
        EXPECT_FALSE(file.sought_past_end());
    }
}

// Whichever call to the file fails, its error is the scan's answer.
TEST(zip_directory, a_failed_call_is_the_error) {
    // A small plain archive and a ZIP64 one with 40 entries and a comment, so the ZIP64 path and
    // the comment search each get their own calls.
    const std::string archives[] = {make_zip(pages).bytes, make_zip(many_entries(40), {"comment", true}).bytes};
    for (const std::string& bytes : archives) {
        SCOPED_TRACE(bytes.size());
        // Each call number is failed in turn until a scan makes fewer calls than that number. That
        // scan, failing nothing, must then be complete, which ends the loop.
        for (std::size_t call = 1;; ++call) {
            faulty_file file(bytes);
            file.fail_call(call);
            const listing found = scan(file);
            if (!file.failed()) {
                EXPECT_EQ(zip_scan::complete, found.result);
                break;
            }
            SCOPED_TRACE(call);
            ASSERT_TRUE(found.error);
            EXPECT_EQ(*file.failed(), found.error->what);
            EXPECT_EQ("TechnicalManual\\package.nw", found.error->path);
        }
    }
}

TEST(zip_directory, pages_are_found_by_name_size_and_crc) {
    const std::string page_archive = make_zip(pages).bytes;
    const stored& index = pages[1];
    const stored& hull = pages[2];
    const stored& folder = pages[0];
    // "Book/index.html": the same name, differing in case only.
    std::string other_case = index.name;
    other_case[0] = 'B';
    std::string same_length = index.bytes;
    // Same length and different bytes, so only the CRC tells this page from the real one.
    same_length.back() = '!';
    struct presence_case {
        const char* what;
        std::string archive;
        pages_presence expected;
    };
    // One case a line reads best as a table.
    // clang-format off
    const presence_case cases[] = {
        {"the pages themselves", page_archive, pages_presence::present},
        {"the pages among other entries, in another order",
         make_zip({{"package.json", "{}"}, hull, {"book/en.html", "en"}, folder, index}).bytes, pages_presence::present},
        {"the pages without their folder entry", make_zip({index, hull}).bytes, pages_presence::present},
        {"the pages under '\\' names",
         make_zip({{"book\\index.html", index.bytes}, {"book\\img\\hull.png", hull.bytes}}).bytes,
         pages_presence::present},
        {"the pages in a ZIP64 archive with a comment", make_zip(pages, {"PK\5\6", true}).bytes,
         pages_presence::present},
        {"a page with other bytes of its length", make_zip({{index.name, same_length}, hull}).bytes,
         pages_presence::absent},
        {"a page of another length with its CRC-32",
         make_zip({{index.name, index.bytes + "!", index.directory_crc32()}, hull}).bytes, pages_presence::absent},
        {"a page missing", make_zip({folder, hull}).bytes, pages_presence::absent},
        {"a page's name in other case", make_zip({{other_case, index.bytes}, hull}).bytes, pages_presence::absent},
        {"a page's name as a folder", make_zip({{index.name + "/", ""}, hull}).bytes, pages_presence::absent},
        {"a page twice, once out of date", make_zip({index, hull, {index.name, "old"}}).bytes,
         pages_presence::absent},
        {"a page twice, the same both times", make_zip({index, hull, index}).bytes, pages_presence::present},
        {"an empty archive", make_zip({}).bytes, pages_presence::absent},
        {"a damaged archive", page_archive.substr(0, page_archive.size() - 1), pages_presence::archive_not_zip},
        {"no archive at all", "", pages_presence::archive_not_zip},
    };
    // clang-format on
    for (const presence_case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::memory_file archive(c.archive);
        platform::memory_file pages_file(page_archive);
        // The manual's archive comes first and the page archive second. A damaged archive is an
        // answer, not an error, so the result is always ok here.
        const platform::io_result<pages_presence> found = manual::find_pages(archive, pages_file);
        ASSERT_TRUE(found.ok());
        EXPECT_EQ(c.expected, *found);
    }
}

// Page archives that prove nothing are refused before the manual archive
// is read: here it would fail at its first call.
TEST(zip_directory, page_archives_that_prove_nothing) {
    const std::string page_archive = make_zip(pages).bytes;
    const stored& index = pages[1];
    struct pages_case {
        const char* what;
        std::string bytes;
    };
    const pages_case cases[] = {
        {"no bytes", ""},
        {"text", "<h1>not an archive</h1>"},
        {"a damaged archive", page_archive.substr(0, page_archive.size() - 1)},
        {"an empty archive", make_zip({}).bytes},
        {"folders only", make_zip({{"book/", ""}, {"book/img/", ""}}).bytes},
        {"one name with two contents", make_zip({index, {index.name, "other"}}).bytes},
    };
    for (const pages_case& c : cases) {
        SCOPED_TRACE(c.what);
        faulty_file archive(page_archive);
        // The manual's archive fails at its first call, so pages_not_zip can only come from
        // judging the page archive before the other file is touched.
        archive.fail_call(1);
        platform::memory_file pages_file(c.bytes);
        const platform::io_result<pages_presence> found = manual::find_pages(archive, pages_file);
        ASSERT_TRUE(found.ok());
        EXPECT_EQ(pages_presence::pages_not_zip, *found);
    }
}

// The listing the manual's state is told by: held whole, compared entry
// by entry with the pages and with the newest backup.
TEST(zip_directory, listings_compare_entry_by_entry) {
    // Each listing is read from a freshly built archive in memory.
    const auto listing = [](const std::vector<stored>& entries) {
        const std::string bytes = make_zip(entries).bytes;
        platform::memory_file file(bytes);
        const platform::io_result<manual::zip_listing> read = manual::read_zip_listing(file);
        EXPECT_TRUE(read.ok());
        return *read;
    };
    const stored& index = pages[1];
    const stored& hull = pages[2];
    const stored english_index{index.name, "<h1>Manual</h1>"};
    const stored package{"package.json", "{}"};
    const manual::zip_listing page_listing = listing(pages);
    const manual::zip_listing english = listing({english_index, hull, package});

    EXPECT_TRUE(manual::usable_pages(page_listing));
    // A listing of folders only holds no pages to use.
    EXPECT_FALSE(manual::usable_pages(listing({{"book/", ""}})));

    struct comparison {
        const char* what;
        std::vector<stored> archive;
        bool only_pages_over_english;
        bool same_as_english_outside_book;
    };
    // clang-format off
    const comparison cases[] = {
        {"the pages over the English", {pages[0], index, hull, package}, true, true},
        {"the English itself", {english_index, hull, package}, true, true},
        {"the pages and a new chapter", {index, hull, package, {"book/05.html", "new"}}, false, true},
        {"the pages and a changed package.json", {index, hull, {"package.json", "{\"mod\": 1}"}}, false, false},
        {"the pages without package.json", {index, hull}, true, false},
        {"an older release of a page", {{index.name, "<h1>old</h1>"}, hull, package}, false, true},
    };
    // clang-format on
    for (const comparison& c : cases) {
        SCOPED_TRACE(c.what);
        const manual::zip_listing archive = listing(c.archive);
        EXPECT_EQ(c.only_pages_over_english, manual::only_pages_over(archive, page_listing, english));
        EXPECT_EQ(c.same_as_english_outside_book, manual::same_outside(archive, english, "book/"));
    }

    // A name listed twice, with '\' or '/', and pages named with '\'.
    EXPECT_EQ("", manual::first_duplicate_name(english));
    EXPECT_EQ(index.name, manual::first_duplicate_name(listing({index, hull, index})));
    const manual::zip_listing mixed = listing({{"book\\index.html", "en"}, {"book/index.html", "zh"}});
    // Names are compared after '\' becomes '/', so "book\\index.html" and "book/index.html" are
    // one name, reported with '/'.
    EXPECT_EQ(index.name, manual::first_duplicate_name(mixed));
    const manual::zip_listing windows = listing({{"book\\index.html", "en"}, {"book\\notes.html", "n"}, package});
    // Only names written with '\' that are also page names are listed, in '/' form;
    // "book\\notes.html" is no page, so it is left out.
    EXPECT_EQ(std::vector<std::string>{index.name}, manual::pages_named_with_backslashes(windows, page_listing));
    EXPECT_EQ(std::vector<std::string>{}, manual::pages_named_with_backslashes(english, page_listing));
}

TEST(zip_directory, a_failed_call_in_either_archive_is_the_error) {
    const std::string page_archive = make_zip(pages).bytes;
    // The manual holds 100 entries and none of the pages, so a run in which no call fails ends in
    // absent.
    const std::string manual_archive = make_zip(many_entries(100), {"", true}).bytes;
    for (const bool in_pages : {true, false}) {
        SCOPED_TRACE(in_pages ? "in the page archive" : "in the manual archive");
        // As above, each call is failed in turn until one is never reached. Any failure, in either
        // file, must make the whole result an error.
        for (std::size_t call = 1;; ++call) {
            faulty_file pages_file(page_archive);
            faulty_file archive(manual_archive);
            (in_pages ? pages_file : archive).fail_call(call);
            const platform::io_result<pages_presence> found = manual::find_pages(archive, pages_file);
            if (!(in_pages ? pages_file : archive).failed()) {
                ASSERT_TRUE(found.ok());
                EXPECT_EQ(pages_presence::absent, *found);
                break;
            }
            SCOPED_TRACE(call);
            EXPECT_FALSE(found.ok());
        }
    }
}

// The page archive the build carries, as the build's ZIP writer makes it,
// read from the disk: found in itself, and not in the sample game's English
// manual, which has the same names with other contents.
TEST(zip_directory, finds_the_built_page_archive) {
    // Paths are taken relative to the working directory; the build supplies VARNHOLT_BOOK_ZIP and
    // VARNHOLT_DEMO_GAME.
    const std::unique_ptr<platform::file_system> system = platform::make_system_file_system(".");
    platform::file_system& files = *system;
    const auto open = [&](const std::filesystem::path& path) {
        platform::io_result<std::unique_ptr<platform::readable_file>> file = files.open_for_reading(path);
        EXPECT_TRUE(file.ok()) << path;
        // A file that did not open gives nullptr, which the ASSERT below turns into a stop.
        return file.ok() ? std::move(*file) : nullptr;
    };
    const std::unique_ptr<platform::readable_file> book = open(VARNHOLT_BOOK_ZIP);
    // Each readable_file keeps its own position, so the archive that is both arguments below is
    // opened twice.
    const std::unique_ptr<platform::readable_file> book_again = open(VARNHOLT_BOOK_ZIP);
    const std::unique_ptr<platform::readable_file> english =
        open(std::filesystem::path(VARNHOLT_DEMO_GAME) / "TechnicalManual" / "package.nw");
    ASSERT_TRUE(book && book_again && english);

    const listing book_listing = scan(*book);
    EXPECT_EQ(zip_scan::complete, book_listing.result);
    EXPECT_FALSE(book_listing.lines.empty());
    // rfind with position 0 returns 0 only when the line starts with "book/", so every entry must
    // lie under that folder.
    for (const std::string& line : book_listing.lines) EXPECT_EQ(0u, line.rfind("book/", 0)) << line;

    const platform::io_result<pages_presence> in_itself = manual::find_pages(*book_again, *book);
    ASSERT_TRUE(in_itself.ok());
    EXPECT_EQ(pages_presence::present, *in_itself);
    const platform::io_result<pages_presence> in_english = manual::find_pages(*english, *book);
    ASSERT_TRUE(in_english.ok());
    EXPECT_EQ(pages_presence::absent, *in_english);

    // The same bytes in memory, as the executable carries them.
    const std::string bytes = read_file(VARNHOLT_BOOK_ZIP);
    platform::memory_file carried(bytes);
    // The page archive as a memory_file, read from the same bytes as the file on disk, must give
    // the same answer.
    const platform::io_result<pages_presence> carried_in_file = manual::find_pages(*book, carried);
    ASSERT_TRUE(carried_in_file.ok());
    EXPECT_EQ(pages_presence::present, *carried_in_file);
}

// The fuzz target's seed corpus, through the normal build: every seed keeps
// the properties the fuzz target checks.
TEST(zip_directory, replays_the_fuzz_corpus) {
    // Every seed must give no problem from zip_input_problem, the check the fuzz target makes.
    expect_corpus_keeps_its_properties(VARNHOLT_ZIP_FUZZ_CORPUS, zip_input_problem);
}
