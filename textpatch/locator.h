// Finds the English text region of the game's asset file: through the
// file's own structure where it is a serialized file the installer reads,
// otherwise by one forward scan for the record names "English" and "French",
// checked against the record's own length field.
#pragma once

#include "platform/file_system.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace textpatch {

// The bytes of the asset file that an install owns: the English record's
// text, as long as the record's length field says.
struct text_region {
    std::uint64_t start;  // absolute offset of the first byte
    std::uint64_t length;
};

// Reads a stream forward in large blocks and hands the bytes out in order.
// Successive searches share one reader, so a search starts on the byte right
// after the previous match even when that byte is already in the block.
// The stream itself runs ahead of the reader by at most one block; it is
// never repositioned and no byte is read from it twice.
class block_reader {
public:
    static constexpr std::size_t default_block_size = std::size_t(1) << 18;

    explicit block_reader(std::istream& in, std::size_t block_size = default_block_size);
    block_reader(const block_reader&) = delete;
    block_reader& operator=(const block_reader&) = delete;

    // The unconsumed bytes of the current block: [next, limit).
    const char* next() const { return cursor_; }
    const char* limit() const { return end_; }
    // Marks the bytes before p as consumed; p lies in [next(), limit()].
    void consume(const char* p) { cursor_ = p; }
    // Drops what is left of the block and reads the next one. False when the
    // stream has no more bytes (its end, or a read error).
    bool refill();
    // Absolute offset of next() from where the stream stood at construction.
    std::uint64_t position() const { return base_ + static_cast<std::uint64_t>(cursor_ - buffer_.data()); }

private:
    std::istream& in_;
    std::vector<char> buffer_;
    const char* cursor_;
    const char* end_;
    std::uint64_t base_ = 0;
};

// Knuth-Morris-Pratt failure function: entry i is the length of the longest
// proper prefix of pattern[0..i] that is also its suffix.
std::vector<std::uint32_t> prefix_table(std::string_view pattern);

// Offset of the first occurrence of pattern, counted from the reader's
// position at the call; the reader is left just past the match. Nothing when
// the stream ends first. One forward pass: no byte is read from the stream
// twice and the stream is never repositioned.
std::optional<std::uint64_t> stream_search(block_reader& in, std::string_view pattern);

// Where a scan found the names: the first "English", and the first
// "French" after it, both as absolute offsets.
struct scanned_names {
    std::uint64_t english;
    std::uint64_t french;
};

// Scans the stream once, forward, for "English" and then "French"; calls
// on_english with its offset as soon as it is found. Nothing when a name is
// missing.
std::optional<scanned_names> scan_for_names(std::istream& in, const std::function<void(std::uint64_t)>& on_english,
                                            std::size_t block_size = block_reader::default_block_size);

// Why a locate found no region to write.
enum class missing_record {
    no_record,  // no English text record at all
    no_table,   // English text records, but none holding a string table
    unsafe,     // the record runs past itself or shares bytes with another object
};

// What a locate found: the region, or, where there is none, why (one line
// of GBK text for the player, without the file's name; empty when no
// record name was found at all).
struct location {
    std::optional<text_region> region;
    std::string why_missing;
    missing_record missing = missing_record::no_record;
};

// Prints the progress line, then the region's start and length (lower-case
// hexadecimal) as each is found, and returns the region:
// - in a serialized file the installer reads: the text of the first
//   TextAsset "English" of the object table whose text begins with the
//   header line, whatever other objects hold; a record whose text runs
//   past its object, or whose object overlaps another, is no region
//   (unsafe);
// - otherwise: from 12 bytes after the first "English" to 9 bytes before
//   the next "French", which must agree with the record's length field at
//   8 bytes after "English" (little-endian) up to the record's padding:
//   the region is then the text as the length field gives it, and it must
//   begin with the header line.
// An empty header takes any text. A read that fails is the error.
platform::io_result<location> locate_text_region(platform::readable_file& file, std::ostream& out,
                                                 std::string_view header = {},
                                                 std::size_t block_size = block_reader::default_block_size);

}  // namespace textpatch
