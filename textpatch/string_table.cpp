#include "textpatch/string_table.h"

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

// Where a line end starts at position at: its length (1 or 2), or 0.
std::size_t line_end_at(std::string_view text, std::size_t at) {
    if (at < text.size() && text[at] == '\n') return 1;
    if (at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n') return 2;
    return 0;
}

// Reads one record from at; its fields' raw bytes. Nothing when it is no
// record: a quoted field left open, a quote followed by anything but a
// separator, a zero byte.
std::optional<std::vector<std::string_view>> read_record(std::string_view text, std::size_t& at) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t start = at;
        if (at < text.size() && text[at] == '"') {
            ++at;
            for (;;) {
                const std::size_t quote = text.find('"', at);
                if (quote == std::string_view::npos) return std::nullopt;
                if (quote + 1 < text.size() && text[quote + 1] == '"') {
                    at = quote + 2;
                    continue;
                }
                at = quote + 1;
                break;
            }
        } else {
            while (at < text.size() && text[at] != ',' && text[at] != '"' && line_end_at(text, at) == 0) ++at;
            if (at < text.size() && text[at] == '"') return std::nullopt;
        }
        const std::string_view field = text.substr(start, at - start);
        if (field.find('\0') != std::string_view::npos) return std::nullopt;
        fields.push_back(field);
        if (at == text.size()) return fields;
        if (text[at] == ',') {
            ++at;
            continue;
        }
        const std::size_t end = line_end_at(text, at);
        if (end == 0) return std::nullopt;
        at += end;
        return fields;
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
    // The zero tail: the record's bytes after the table.
    const std::size_t last = text.find_last_not_of('\0');
    text = text.substr(0, last + 1);

    string_table table;
    table.length = text.size();
    std::size_t at = text.find('\n') + 1;
    table.header = text.substr(0, at);
    const std::size_t columns = columns_of(header);
    while (at < text.size()) {
        const std::size_t start = at;
        const std::optional<std::vector<std::string_view>> fields = read_record(text, at);
        if (!fields) return std::nullopt;
        const bool blank = fields->size() == 1 && fields->front().empty();
        if (!blank && fields->size() != columns) return std::nullopt;
        table_row row{text.substr(start, at - start), {}, {}};
        if (!blank) {
            row.string_id = (*fields)[string_id_column];
            row.text = (*fields)[text_column];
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
    for (std::size_t i = 0; i < raw.size(); ++i) {
        value += raw[i];
        if (raw[i] == '"' && i + 1 < raw.size() && raw[i + 1] == '"') ++i;
    }
    return value;
}

translation_index::translation_index(const string_table& english, const string_table& chinese) {
    for (const table_row& row : english.rows) {
        if (!row.string_id.empty()) english_.emplace(field_value(row.string_id), field_value(row.text));
    }
    for (const table_row& row : chinese.rows) {
        if (!row.string_id.empty()) chinese_.emplace(field_value(row.string_id), row.text);
    }
}

std::optional<std::string_view> translation_index::translation_for(const table_row& row) const {
    if (row.string_id.empty()) return std::nullopt;  // a blank line
    const std::string id = field_value(row.string_id);
    const auto source = english_.find(id);
    if (source == english_.end() || source->second != field_value(row.text)) return std::nullopt;
    const auto translation = chinese_.find(id);
    if (translation == chinese_.end()) return std::nullopt;
    return translation->second;
}

std::size_t translated_rows(const string_table& game, const translation_index& index) {
    std::size_t count = 0;
    for (const table_row& row : game.rows) count += index.translation_for(row) ? 1 : 0;
    return count;
}

std::optional<merged_table> merge_translation(const string_table& game, const translation_index& index,
                                              std::uint64_t room) {
    // Each row once: its translation, if any, is looked up a single time.
    std::vector<std::optional<std::string_view>> translations;
    translations.reserve(game.rows.size());
    for (const table_row& row : game.rows) translations.push_back(index.translation_for(row));

    for (const bool keep_untranslated : {true, false}) {
        merged_table merged;
        merged.rows = game.rows.size();
        merged.bytes.reserve(game.length);
        merged.bytes += game.header;
        for (std::size_t i = 0; i < game.rows.size(); ++i) {
            const table_row& row = game.rows[i];
            if (!translations[i]) {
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
            merged.bytes += *translations[i];
            merged.bytes += row.bytes.substr(text_at + row.text.size());
            ++merged.translated;
        }
        if (merged.bytes.size() <= room) return merged;
    }
    return std::nullopt;
}

}  // namespace textpatch
