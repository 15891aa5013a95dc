#include "textpatch/locator.h"

#include "platform/file_stream.h"
#include "textpatch/serialized_file.h"
#include "textpatch/string_table.h"

#include <charconv>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace textpatch {

block_reader::block_reader(std::istream& in, std::size_t block_size)
    : in_(in), buffer_(block_size == 0 ? 1 : block_size), cursor_(buffer_.data()), end_(buffer_.data()) {}

bool block_reader::refill() {
    base_ += static_cast<std::uint64_t>(end_ - buffer_.data());
    cursor_ = end_ = buffer_.data();
    // A large read goes straight from the file into the block; a short one
    // means the end of the stream (or a read error, which counts the same).
    in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    const std::streamsize got = in_.gcount();
    if (got <= 0) return false;
    end_ = buffer_.data() + got;
    return true;
}

namespace {

// Where a match of a pattern whose first two bytes are first and second can
// start in [p, e): the first i with p[i] = first and p[i + 1] = second, or
// the last byte, whose successor lies in the next block and is left to the
// caller. On random bytes the pair turns up once in 64 KiB, so the scan runs
// without stopping, where stopping at every first byte (every 256 bytes, one
// memchr call each) cost more than reading the file.
inline const unsigned char* find_pair(const unsigned char* p, const unsigned char* e, unsigned char first,
                                      unsigned char second) {
#if defined(__SSE2__)
    const __m128i f = _mm_set1_epi8(static_cast<char>(first));
    const __m128i s = _mm_set1_epi8(static_cast<char>(second));
    auto pairs = [&](const unsigned char* at) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
        return _mm_and_si128(_mm_cmpeq_epi8(here, f), _mm_cmpeq_epi8(next, s));
    };
    while (e - p > 64) {  // 64 bytes and the successor of the last
        const __m128i a = pairs(p), b = pairs(p + 16), c = pairs(p + 32), d = pairs(p + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) {
            const std::uint64_t mask = static_cast<std::uint64_t>(_mm_movemask_epi8(a)) |
                                       static_cast<std::uint64_t>(_mm_movemask_epi8(b)) << 16 |
                                       static_cast<std::uint64_t>(_mm_movemask_epi8(c)) << 32 |
                                       static_cast<std::uint64_t>(_mm_movemask_epi8(d)) << 48;
            return p + __builtin_ctzll(mask);
        }
        p += 64;
    }
#endif
    while (e - p > 1) {
        const void* hit = std::memchr(p, first, static_cast<std::size_t>(e - p - 1));
        if (hit == nullptr) return e - 1;
        p = static_cast<const unsigned char*>(hit);
        if (p[1] == second) return p;
        ++p;
    }
    return p;
}

}  // namespace

std::vector<std::uint32_t> prefix_table(std::string_view pattern) {
    const std::size_t n = pattern.size();
    std::vector<std::uint32_t> table(n, 0);
    std::size_t i = 1;
    std::uint32_t k = 0;
    while (i < n) {
        if (pattern[i] == pattern[k]) {
            table[i++] = ++k;
        } else if (k > 0) {
            k = table[k - 1];
        } else {
            table[i++] = 0;
        }
    }
    return table;
}

std::optional<std::uint64_t> stream_search(block_reader& in, std::string_view pattern) {
    const std::size_t n = pattern.size();
    if (n == 0) return 0;
    const std::vector<std::uint32_t> table = prefix_table(pattern);
    const auto* wanted = reinterpret_cast<const unsigned char*>(pattern.data());
    const std::uint64_t origin = in.position();
    std::size_t j = 0;  // pattern bytes matched so far; carried across blocks
    for (;;) {
        const auto* p = reinterpret_cast<const unsigned char*>(in.next());
        const auto* e = reinterpret_cast<const unsigned char*>(in.limit());
        while (p != e) {
            if (j == 0) {
                // Nothing matched yet: jump to where a match can start. No
                // match begins in the bytes passed over, so the search still
                // finds the first occurrence.
                if (n == 1) {
                    p = static_cast<const unsigned char*>(std::memchr(p, wanted[0], static_cast<std::size_t>(e - p)));
                    if (p == nullptr) break;
                } else {
                    p = find_pair(p, e, wanted[0], wanted[1]);
                }
            }
            const unsigned char x = *p;
            while (j > 0 && x != wanted[j]) j = table[j - 1];
            if (x == wanted[j]) ++j;
            ++p;
            if (j == n) {
                in.consume(reinterpret_cast<const char*>(p));
                return in.position() - n - origin;
            }
        }
        in.consume(in.limit());
        if (!in.refill()) return std::nullopt;
    }
}

std::optional<scanned_names> scan_for_names(std::istream& in, const std::function<void(std::uint64_t)>& on_english,
                                            std::size_t block_size) {
    block_reader reader(in, block_size);
    const std::optional<std::uint64_t> english = stream_search(reader, "English");
    if (!english) return std::nullopt;
    on_english(*english);
    // Counted from the byte after "English".
    const std::optional<std::uint64_t> french = stream_search(reader, "French");
    if (!french) return std::nullopt;
    return scanned_names{*english, *english + 7 + *french};
}

namespace {

std::string hex_digits(std::uint64_t value) {
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits, value, 16);
    return std::string(digits, result.ptr);
}

void print_start(std::ostream& out, std::uint64_t start) {
    out << "找到文本起始点：0x" << hex_digits(start) << "\n" << std::flush;
}

void print_length(std::ostream& out, std::uint64_t length) {
    out << "找到文本长度：0x" << hex_digits(length) << "\n" << std::flush;
}

// Layout from the first byte of "English": the name (7), one pad byte, the
// text's length field (4), then the text. After the text come the record's
// padding (up to 7 bytes, to the next multiple of 8) and the next record's
// name length (4), then "French".
constexpr std::uint64_t text_offset = 12;
constexpr std::uint64_t length_field_offset = 8;
constexpr std::uint64_t least_gap = 4;
constexpr std::uint64_t most_gap = 4 + 7;

platform::io_result<std::optional<std::uint32_t>> length_field(platform::readable_file& file, std::uint64_t at) {
    unsigned char bytes[4];
    const platform::io_result<std::size_t> got =
        platform::read_at(file, at, reinterpret_cast<char*>(bytes), sizeof bytes);
    if (!got) return got.error();
    if (*got != sizeof bytes) return std::optional<std::uint32_t>();
    return std::optional<std::uint32_t>(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                                        std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24);
}

// The scan of a file the installer cannot read by its structure.
platform::io_result<location> locate_by_scan(platform::readable_file& file, std::ostream& out, std::size_t block_size) {
    const platform::io_status rewound = file.seek(0);
    if (!rewound) return rewound.error();
    platform::file_input in(file);
    const std::optional<scanned_names> names = scan_for_names(
        in, [&](std::uint64_t english) { print_start(out, english + text_offset); }, block_size);
    if (in.error()) return *in.error();
    if (!names) return location{};
    const std::uint64_t start = names->english + text_offset;
    const platform::io_result<std::optional<std::uint32_t>> length =
        length_field(file, names->english + length_field_offset);
    if (!length) return length.error();
    // "French" too close to "English" leaves no room for a record at all.
    if (!*length || names->french < start) return location{};
    const std::uint64_t text_end = start + **length;
    // The record's own length must end its text where the next record
    // begins, give or take its padding: otherwise the names found are not
    // the record's (a stray "English" before it, another record between
    // the two), and writing the region would change what is not the text.
    if (names->french < text_end + least_gap || names->french > text_end + most_gap) {
        const std::uint64_t scanned = names->french >= start + 9 ? names->french - 9 - start : 0;
        return location{std::nullopt, "文本记录的长度字段（0x" + hex_digits(**length) + "）与找到的文本段长度（0x" +
                                          hex_digits(scanned) + "）不符，因此不能确定文本段的位置。"};
    }
    const text_region region{start, **length};
    print_length(out, region.length);
    return location{region, {}};
}

// Whether the text at start, of length bytes, begins with the header line.
platform::io_result<bool> holds_table(platform::readable_file& file, std::uint64_t start, std::uint64_t length,
                                      std::string_view header) {
    if (header.empty()) return true;
    // The header, a byte-order mark before it, its line end after it.
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(length, header.size() + 5)), '\0');
    const platform::io_result<std::size_t> got = platform::read_at(file, start, head.data(), head.size());
    if (!got) return got.error();
    head.resize(*got);
    return starts_with_header(head, header);
}

std::string no_table_reason() { return "其中名为English的文本记录不是文本表（为空，或不以表头开始）。"; }

}  // namespace

platform::io_result<location> locate_text_region(platform::readable_file& file, std::ostream& out,
                                                 std::string_view header, std::size_t block_size) {
    // The scan of a large file takes a while: show the notice before it.
    out << "正在定位文本字段位置，这可能需要较长时间，请坐和放宽^_^\n" << std::flush;
    const platform::io_result<structure_search> structure = find_text_asset(file, "English");
    if (!structure) return structure.error();
    switch (structure->result) {
    case structure_reading::found:
        // The record is the first TextAsset "English" that holds a string
        // table: another one (subtitles, say) is not the game's text.
        for (const text_asset& record : structure->records) {
            const platform::io_result<bool> table = holds_table(file, record.text_start, record.text_length, header);
            if (!table) return table.error();
            if (!*table) continue;
            // Written as its length field says, a record that runs into
            // another object would change that object.
            if (!record.inside_object) {
                return location{std::nullopt,
                                "其中名为English的文本记录的长度字段（0x" + hex_digits(record.text_length) +
                                    "）超出了该记录本身，因此不能写入。",
                                missing_record::unsafe};
            }
            if (record.overlaps) {
                return location{std::nullopt, "其中名为English的文本记录与文件中的其他对象重叠，因此不能写入。",
                                missing_record::unsafe};
            }
            const text_region region{record.text_start, record.text_length};
            print_start(out, region.start);
            print_length(out, region.length);
            return location{region, {}};
        }
        return location{std::nullopt, no_table_reason(), missing_record::no_table};
    case structure_reading::no_record:
        return location{std::nullopt, "其中没有名为English的文本记录（Unity序列化文件格式" +
                                          std::to_string(structure->format) + "）。"};
    case structure_reading::not_understood: break;
    }
    platform::io_result<location> scanned = locate_by_scan(file, out, block_size);
    if (!scanned || !scanned->region) return scanned;
    const platform::io_result<bool> table = holds_table(file, scanned->region->start, scanned->region->length, header);
    if (!table) return table.error();
    if (!*table) return location{std::nullopt, no_table_reason(), missing_record::no_table};
    return scanned;
}

}  // namespace textpatch
