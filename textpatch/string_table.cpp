#include "textpatch/string_table.h"

#include <algorithm>
#include <array>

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

// Where a line end starts at position at: its length (1 or 2), or 0.
std::size_t line_end_at(std::string_view text, std::size_t at) {
    if (at < text.size() && text[at] == '\n') return 1;
    if (at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n') return 2;
    return 0;
}

// Reads one record from at; its fields' raw bytes. Nothing when it is no
// record: a quoted field left open, a quote followed by anything but a
// separator, a zero byte.
bool read_record(std::string_view text, std::size_t& at, std::vector<std::string_view>& fields) {
    fields.clear();
    for (;;) {
        const std::size_t start = at;
        if (at < text.size() && text[at] == '"') {
            ++at;
            for (;;) {
                const std::size_t quote = text.find('"', at);
                if (quote == std::string_view::npos) return false;
                if (quote + 1 < text.size() && text[quote + 1] == '"') {
                    at = quote + 2;
                    continue;
                }
                at = quote + 1;
                break;
            }
        } else {
            // A bare field ends at a comma or a line end; a lone carriage
            // return is part of it, a quote makes it no field at all.
            for (;;) {
                while (at < text.size() && !ends_bare_field[static_cast<unsigned char>(text[at])]) ++at;
                if (at < text.size() && text[at] == '\r' && line_end_at(text, at) == 0) {
                    ++at;
                    continue;
                }
                break;
            }
            if (at < text.size() && text[at] == '"') return false;
        }
        fields.push_back(text.substr(start, at - start));
        if (at == text.size()) return true;
        if (text[at] == ',') {
            ++at;
            continue;
        }
        const std::size_t end = line_end_at(text, at);
        if (end == 0) return false;
        at += end;
        return true;
    }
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
    std::vector<std::string_view> fields;
    table.rows.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    while (at < text.size()) {
        const std::size_t start = at;
        if (!read_record(text, at, fields)) return std::nullopt;
        const bool blank = fields.size() == 1 && fields.front().empty();
        if (!blank && fields.size() != columns) return std::nullopt;
        table_row row{text.substr(start, at - start), {}, {}};
        if (!blank) {
            row.string_id = fields[string_id_column];
            row.text = fields[text_column];
        }
        table.rows.push_back(row);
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

translation_index::translation_index(const string_table& english, const string_table& chinese) {
    // Room for every row at once: the real tables have thousands.
    english_.reserve(english.rows.size());
    chinese_.reserve(chinese.rows.size());
    const auto key = [&](std::string_view raw) -> std::string_view {
        if (!quoted(raw)) return raw;
        return id_values_.emplace_back(field_value(raw));
    };
    for (const table_row& row : english.rows) {
        if (!row.string_id.empty()) english_.emplace(key(row.string_id), row.text);
    }
    for (const table_row& row : chinese.rows) {
        if (!row.string_id.empty()) chinese_.emplace(key(row.string_id), row.text);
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
    const auto source = english_.find(id);
    if (source == english_.end() || !same_value(source->second, row.text)) return std::nullopt;
    const auto translation = chinese_.find(id);
    if (translation == chinese_.end()) return std::nullopt;
    return translation->second;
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
