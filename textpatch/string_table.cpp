#include "textpatch/string_table.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace textpatch {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Columns of the game's tables, by their place in the header.
constexpr std::size_t string_id_column = 1;
constexpr std::size_t text_column = 2;

std::size_t columns_of(std::string_view header) {
    std::size_t count = 1;
    for (const char c : header) count += c == ',' ? 1 : 0;
    return count;
}

// The bytes that may end a bare field.
constexpr auto ends_bare_field = [] {
    std::array<bool, 256> ends{};
    for (const unsigned char c : {',', '"', '\r', '\n'}) ends[c] = true;
    return ends;
}();

// The first byte in [p, e) that may end a bare field, or e. A table's text
// fields run to a hundred bytes and more: they are passed over sixteen
// bytes at a time where the processor can.
const char* bare_field_end(const char* p, const char* e) {
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(','), quote = _mm_set1_epi8('"'), cr = _mm_set1_epi8('\r'),
                  lf = _mm_set1_epi8('\n');
    while (e - p >= 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(here, comma), _mm_cmpeq_epi8(here, quote)),
                                           _mm_or_si128(_mm_cmpeq_epi8(here, cr), _mm_cmpeq_epi8(here, lf)));
        const int mask = _mm_movemask_epi8(found);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p != e && !ends_bare_field[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

// Where a line end starts at position at: its length (1 or 2), or 0.
std::size_t line_end_at(std::string_view text, std::size_t at) {
    if (at < text.size() && text[at] == '\n') return 1;
    if (at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n') return 2;
    return 0;
}

// The fields of one record that the tables are read for.
struct record_fields {
    std::size_t count = 0;
    std::string_view string_id, text;
};

// Reads one record from p, up to e, and moves p past it and its line end.
// False when it is no record: a quoted field left open, a quote followed by
// anything but a separator, a quote inside a bare field.
bool read_record(const char*& p, const char* e, record_fields& record) {
    record = record_fields{};
    for (;;) {
        const char* start = p;
        if (p != e && *p == '"') {
            for (++p;;) {
                p = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(e - p)));
                if (p == nullptr) return false;
                if (p + 1 != e && p[1] == '"') {
                    p += 2;
                    continue;
                }
                ++p;
                break;
            }
        } else {
            // A bare field ends at a comma or a line end; a lone carriage
            // return is part of it.
            for (;;) {
                p = bare_field_end(p, e);
                if (p != e && *p == '\r' && (p + 1 == e || p[1] != '\n')) {
                    ++p;
                    continue;
                }
                break;
            }
            if (p != e && *p == '"') return false;
        }
        const std::string_view field(start, static_cast<std::size_t>(p - start));
        if (record.count == string_id_column) record.string_id = field;
        if (record.count == text_column) record.text = field;
        ++record.count;
        if (p == e) break;
        if (*p == ',') {
            ++p;
            continue;
        }
        if (*p == '\r') ++p;
        if (p == e || *p != '\n') return false;
        ++p;
        break;
    }
    return true;
}

}  // namespace

std::string_view header_of(std::string_view table) {
    std::string_view line = table.substr(0, table.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, byte_order_mark.size()) == byte_order_mark) line.remove_prefix(byte_order_mark.size());
    return line;
}

bool starts_with_header(std::string_view text, std::string_view header) {
    if (text.substr(0, byte_order_mark.size()) == byte_order_mark) text.remove_prefix(byte_order_mark.size());
    return text.substr(0, header.size()) == header && line_end_at(text, header.size()) != 0;
}

std::optional<string_table> parse_string_table(std::string_view text, std::string_view header) {
    if (!starts_with_header(text, header)) return std::nullopt;
    // The zero tail: the record's bytes after the table. A zero byte before
    // it is no text of a table.
    const std::size_t last = text.find_last_not_of('\0');
    text = text.substr(0, last + 1);
    if (text.find('\0') != std::string_view::npos) return std::nullopt;

    string_table table;
    table.length = text.size();
    std::size_t at = text.find('\n') + 1;
    table.header = text.substr(0, at);
    const std::size_t columns = columns_of(header);
    std::size_t lines = 1;
    for (const char *p = text.data(), *e = text.data() + text.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)))) != nullptr; ++p) {
        ++lines;
    }
    table.rows.reserve(lines);
    const char* const end = text.data() + text.size();
    record_fields record;
    for (const char* p = text.data() + at; p != end;) {
        const char* start = p;
        if (!read_record(p, end, record)) return std::nullopt;
        const std::string_view bytes(start, static_cast<std::size_t>(p - start));
        // A line with nothing on it is a row of its own, which nothing matches.
        const bool blank = record.count == 1 && (bytes == "\n" || bytes == "\r\n" || bytes.empty());
        if (!blank && record.count != columns) return std::nullopt;
        table.rows.push_back(blank ? table_row{bytes, {}, {}} : table_row{bytes, record.string_id, record.text});
    }
    return table;
}

std::string field_value(std::string_view raw) {
    if (raw.size() < 2 || raw.front() != '"') return std::string(raw);
    raw = raw.substr(1, raw.size() - 2);
    std::string value;
    value.reserve(raw.size());
    // Each doubled quote stands for one.
    for (std::size_t quote; (quote = raw.find("\"\"")) != std::string_view::npos; raw.remove_prefix(quote + 2)) {
        value.append(raw.substr(0, quote + 1));
    }
    value.append(raw);
    return value;
}

namespace {

bool quoted(std::string_view raw) { return !raw.empty() && raw.front() == '"'; }

// Whether two raw fields hold the same value. Where both are quoted, or
// neither is, a value has one way of being written only.
bool same_value(std::string_view a, std::string_view b) {
    if (quoted(a) == quoted(b)) return a == b;
    return field_value(a) == field_value(b);
}

}  // namespace

namespace {

// FNV-1a: StringIds are short, and any spread will do.
std::size_t hash_of(std::string_view id) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : id) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return static_cast<std::size_t>(hash ^ hash >> 32);
}

}  // namespace

translation_index::translation_index(const string_table& english, const string_table& chinese) {
    std::size_t capacity = 16;
    while (capacity < 2 * chinese.rows.size()) capacity *= 2;
    slots_.resize(capacity);
    const std::size_t mask = capacity - 1;
    const auto key = [&](std::string_view raw) -> std::string_view {
        if (!quoted(raw)) return raw;
        return id_values_.emplace_back(field_value(raw));
    };
    for (const table_row& row : chinese.rows) {
        if (row.string_id.empty()) continue;
        const std::string_view id = key(row.string_id);
        for (std::size_t at = hash_of(id) & mask;; at = (at + 1) & mask) {
            slot& here = slots_[at];
            if (here.id.empty()) here = slot{id, row.text, {}, false};
            if (here.id == id) break;
        }
    }
    for (const table_row& row : english.rows) {
        if (row.string_id.empty()) continue;
        std::string value;
        std::string_view id = row.string_id;
        if (quoted(id)) id = value = field_value(id);
        slot* found = find(id);
        if (found != nullptr && !found->has_english) {
            found->english = row.text;
            found->has_english = true;
        }
    }
}

translation_index::slot* translation_index::find(std::string_view id) {
    return const_cast<slot*>(static_cast<const translation_index*>(this)->find(id));
}

const translation_index::slot* translation_index::find(std::string_view id) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash_of(id) & mask;; at = (at + 1) & mask) {
        const slot& here = slots_[at];
        if (here.id.empty()) return nullptr;
        if (here.id == id) return &here;
    }
}

std::optional<std::string_view> translation_index::translation_for(const table_row& row) const {
    if (row.string_id.empty()) return std::nullopt;  // a blank line
    std::string value;
    std::string_view id = row.string_id;
    if (quoted(id)) {
        value = field_value(id);
        id = value;
    }
    const slot* found = id.empty() ? nullptr : find(id);
    if (found == nullptr || !found->has_english || !same_value(found->english, row.text)) return std::nullopt;
    return found->chinese;
}

table_translation::table_translation(const string_table& game, const translation_index& index) : game_(game) {
    translations_.reserve(game.rows.size());
    for (const table_row& row : game.rows) {
        translations_.push_back(index.translation_for(row));
        translated_ += translations_.back() ? 1 : 0;
    }
}

std::optional<merged_table> table_translation::merge(std::uint64_t room) const {
    for (const bool keep_untranslated : {true, false}) {
        merged_table merged;
        merged.rows = game_.rows.size();
        merged.translated = translated_;
        merged.bytes.reserve(game_.length);
        merged.bytes += game_.header;
        for (std::size_t i = 0; i < game_.rows.size(); ++i) {
            const table_row& row = game_.rows[i];
            if (!translations_[i]) {
                if (keep_untranslated) {
                    merged.bytes += row.bytes;
                } else {
                    ++merged.left_out;
                }
                continue;
            }
            // The game's row around its Text field, the translation in it.
            const std::size_t text_at = static_cast<std::size_t>(row.text.data() - row.bytes.data());
            merged.bytes += row.bytes.substr(0, text_at);
            merged.bytes += *translations_[i];
            merged.bytes += row.bytes.substr(text_at + row.text.size());
        }
        if (merged.bytes.size() <= room) return merged;
    }
    return std::nullopt;
}

}  // namespace textpatch
