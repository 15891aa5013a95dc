#include "textpatch/game_text.h"

#include "core/game_folder.h"
#include "core/io_failure.h"
#include "textpatch/string_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>
#include <vector>

namespace textpatch {

namespace {

using core::game_folder;

// The region is read in blocks of this size, so that a record of
// gigabytes costs no more memory than a small one; a block stays in the
// processor's cache while every text is compared with it.
constexpr std::size_t block_size = std::size_t(1) << 18;

core::failure unreadable(const platform::io_error& error) {
    return core::failure_of(core::failure_code::game_file_unavailable, error);
}

// The first and the last byte of part that is not zero, if any.
struct nonzero_span {
    std::optional<std::size_t> first, last;
};

nonzero_span nonzero_bytes(std::string_view part) {
    static const std::array<char, 1 << 16> zeros{};
    bool all_zero = true;
    for (std::size_t at = 0; at < part.size() && all_zero; at += zeros.size()) {
        const std::size_t piece = std::min(zeros.size(), part.size() - at);
        all_zero = std::memcmp(part.data() + at, zeros.data(), piece) == 0;
    }
    if (all_zero) return {};
    return {part.find_first_not_of('\0'), part.find_last_not_of('\0')};
}

// Follows the region, block by block, against one text padded with zero
// bytes to the region's length: the first and the last byte where the two
// differ. The region holds the text where they never differ, and it holds
// the start of one text and the rest of another, as a write that stopped
// at some byte leaves it, where the first difference from the one lies
// after the last difference from the other.
class text_match {
public:
    text_match(std::string_view text, std::uint64_t region_length) : text_(text), length_(region_length) {}

    void take(std::string_view block, std::uint64_t at, const nonzero_span& zeros_from_text_end) {
        const std::size_t overlap =
            at < text_.size() ? static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), text_.size() - at)) : 0;
        if (overlap > 0) {
            const char* wanted = text_.data() + at;
            if (std::memcmp(block.data(), wanted, overlap) != 0) {
                const auto forward = std::mismatch(block.begin(), block.begin() + overlap, wanted);
                note(at + static_cast<std::uint64_t>(forward.first - block.begin()));
                std::size_t back = overlap;
                while (block[back - 1] == wanted[back - 1]) --back;
                note(at + back - 1);
            }
        }
        if (overlap < block.size()) {
            // Past the text: zeros only. The span of the block's own tail is
            // the caller's to find once for every text that ends before it.
            const nonzero_span tail = overlap == 0 ? zeros_from_text_end : nonzero_bytes(block.substr(overlap));
            if (tail.first) {
                note(at + overlap + *tail.first);
                note(at + overlap + *tail.last);
            }
        }
    }

    bool fits() const { return text_.size() <= length_; }
    bool holds() const { return fits() && !first_; }
    // Bytes from the region's start that are this text's.
    std::uint64_t prefix() const { return first_ ? *first_ : length_; }
    // Bytes up to the region's end that are this text's, counted from the start.
    std::uint64_t suffix_start() const { return last_ ? *last_ + 1 : 0; }

private:
    void note(std::uint64_t at) {
        if (!first_) first_ = at;
        last_ = at;
    }

    std::string_view text_;
    std::uint64_t length_;
    std::optional<std::uint64_t> first_, last_;
};

// Whether the region is one text up to some byte and another after it.
bool spliced(const text_match& before, const text_match& after) {
    return before.fits() && after.fits() && before.prefix() >= after.suffix_start();
}

// The packaged tables read as tables and the translation's index, made
// the first time they are needed: a record that holds the English original
// needs neither.
class packaged_translation {
public:
    explicit packaged_translation(const packaged_tables& tables) : tables_(tables) {}

    const translation_index& index() {
        if (!index_) {
            const std::string_view header = header_of(tables_.english);
            english_ = parse_string_table(tables_.english, header);
            chinese_ = parse_string_table(tables_.chinese, header);
            if (!english_) english_.emplace();
            if (!chinese_) chinese_.emplace();
            index_.emplace(*english_, *chinese_);
        }
        return *index_;
    }

private:
    const packaged_tables& tables_;
    std::optional<string_table> english_, chinese_;
    std::optional<translation_index> index_;
};

// What an install writes over a text whose table (if it is one) is table:
// the translation merged into it where some of its rows are covered, the
// packaged Chinese table otherwise; nothing where that does not fit. Sets
// covered to the rows the translation covers.
std::optional<install_text> install_over(const std::optional<string_table>& table, const packaged_tables& tables,
                                         packaged_translation& translation, std::uint64_t room, std::size_t& covered) {
    covered = 0;
    if (table) {
        const table_translation rows(*table, translation.index());
        covered = rows.translated();
        if (covered > 0) {
            std::optional<merged_table> merged = rows.merge(room);
            if (!merged) return std::nullopt;
            return install_text{std::move(merged->bytes), true, merged->translated, merged->rows, merged->left_out};
        }
    }
    if (tables.chinese.size() > room) return std::nullopt;
    return install_text{std::string(tables.chinese)};
}

// The text backup, where it can be this record's: a regular file as long
// as the record. Sets present when anything stands at its name.
platform::io_result<std::optional<std::string>> read_backup(platform::file_system& files, std::uint64_t region_length,
                                                            bool& present) {
    const platform::io_result<platform::entry_kind> kind = files.inspect(game_folder::text_backup());
    if (!kind) return kind.error();
    present = *kind != platform::entry_kind::absent;
    if (*kind != platform::entry_kind::file || region_length > largest_held_record) return std::optional<std::string>();
    platform::io_result<std::unique_ptr<platform::readable_file>> file =
        files.open_for_reading(game_folder::text_backup());
    if (!file) return file.error();
    const platform::io_result<std::uint64_t> size = (*file)->size();
    if (!size) return size.error();
    if (*size != region_length) return std::optional<std::string>();
    std::string bytes(static_cast<std::size_t>(region_length), '\0');
    const platform::io_result<std::size_t> got = platform::read_at(**file, 0, bytes.data(), bytes.size());
    if (!got) return got.error();
    if (*got != bytes.size()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(bytes));
}

}  // namespace

game_text read_game_text(platform::file_system& files, const packaged_tables& tables) {
    game_text found;
    const std::filesystem::path asset = game_folder::asset();
    // A read that fails, or a file that ends inside the region (it is not
    // what it was when the region was found), makes the text unreadable.
    const auto unreadable_because = [&](const std::optional<platform::io_error>& error) {
        found.kind = text_kind::unreadable;
        found.refusal = unreadable(
            error.value_or(platform::io_error{platform::operation::read, asset, platform::error_kind::io_error}));
        return std::move(found);
    };
    const platform::io_result<platform::entry_kind> kind = files.inspect(asset);
    if (!kind) return unreadable_because(kind.error());
    if (*kind == platform::entry_kind::absent) {
        // Nothing to work on: every function ends as an open that found no
        // file ends.
        found.refusal = unreadable({platform::operation::open_reading, asset, platform::error_kind::not_found,
                                    platform::system_code_for(platform::error_kind::not_found)});
        return found;
    }

    // Only a regular file is opened: a pipe would block the open and a
    // device such as /dev/zero would never end the scan.
    platform::io_result<std::unique_ptr<platform::readable_file>> file = files.open_for_reading(asset);
    if (!file) return unreadable_because(file.error());
    std::ostringstream lines;
    const platform::io_result<location> located = locate_text_region(**file, lines, header_of(tables.english));
    found.located = lines.str();
    if (!located) return unreadable_because(located.error());
    if (!located->region) {
        const std::string detail =
            located->why_missing.empty() ? std::string() : platform::path_text(asset) + "：" + located->why_missing;
        switch (located->missing) {
        case missing_record::no_record: found.kind = text_kind::no_record; break;
        case missing_record::no_table: found.kind = text_kind::no_table; break;
        case missing_record::unsafe: found.kind = text_kind::unsafe_record; break;
        }
        found.refusal = core::failure{found.kind == text_kind::no_table ? core::failure_code::no_string_table
                                                                        : core::failure_code::text_record_missing,
                                      detail};
        return found;
    }
    const text_region region = *located->region;
    found.region = region;
    found.chinese_fits = tables.chinese.size() <= region.length;
    found.english_fits = tables.english.size() <= region.length;

    // The backup, and what an install writes over it.
    packaged_translation translation(tables);
    platform::io_result<std::optional<std::string>> backup = read_backup(files, region.length, found.backup_present);
    if (!backup) return unreadable_because(backup.error());
    std::optional<install_text> over_backup;
    const std::string_view header = header_of(tables.english);
    if (*backup) {
        std::size_t covered = 0;  // of the backup's table; the status asks for the record's
        over_backup = install_over(parse_string_table(**backup, header), tables, translation, region.length, covered);
    }

    // The record, block by block, against every text it may hold.
    text_match english_text(tables.english, region.length);
    text_match chinese_text(tables.chinese, region.length);
    std::optional<text_match> backup_text, over_backup_text;
    if (*backup) backup_text.emplace(**backup, region.length);
    if (over_backup) over_backup_text.emplace(over_backup->bytes, region.length);
    const std::size_t block_length = static_cast<std::size_t>(std::min<std::uint64_t>(region.length, block_size));
    const std::unique_ptr<char[]> block(new char[block_length]);
    if (const platform::io_status sought = (*file)->seek(region.start); !sought)
        return unreadable_because(sought.error());
    for (std::uint64_t at = 0; at < region.length;) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(region.length - at, block_length));
        const platform::io_result<std::size_t> got = (*file)->read(block.get(), wanted);
        if (!got) return unreadable_because(got.error());
        if (*got == 0) return unreadable_because(std::nullopt);
        const std::string_view bytes(block.get(), *got);
        const nonzero_span zeros = nonzero_bytes(bytes);
        english_text.take(bytes, at, zeros);
        chinese_text.take(bytes, at, zeros);
        if (backup_text) backup_text->take(bytes, at, zeros);
        if (over_backup_text) over_backup_text->take(bytes, at, zeros);
        at += *got;
    }

    // The backup is this record's where the record holds what an install
    // wrote over it, or the backup itself, or a write between the two.
    if (backup_text) {
        const bool installed = chinese_text.holds() || (over_backup_text && over_backup_text->holds());
        bool between = backup_text->holds();
        for (const text_match* written : {&chinese_text, over_backup_text ? &*over_backup_text : nullptr}) {
            if (written != nullptr && (spliced(*written, *backup_text) || spliced(*backup_text, *written))) {
                between = true;
            }
        }
        if (installed || between) {
            found.backup = std::move(*backup);
            found.over_backup = std::move(over_backup);
        }
    }

    if (english_text.holds()) {
        found.kind = text_kind::english_original;
        return found;
    }
    if (chinese_text.holds() || (found.over_backup && over_backup_text->holds())) {
        found.kind = text_kind::translation_installed;
        found.merged_installed = !chinese_text.holds() && found.over_backup->merged;
        return found;
    }
    std::vector<const text_match*> texts{&english_text, &chinese_text};
    if (found.backup) texts.push_back(&*backup_text);
    if (found.over_backup) texts.push_back(&*over_backup_text);
    // The backup itself is the game's own text, no write stopped half way.
    const bool is_backup = found.backup && backup_text->holds();
    for (const text_match* before : texts) {
        for (const text_match* after : texts) {
            if (!is_backup && before != after && spliced(*before, *after)) {
                found.kind = text_kind::interrupted;
                return found;
            }
        }
    }

    // None of the installer's texts: the game's own, or something else,
    // read whole now.
    if (region.length > largest_held_record) {
        found.kind = text_kind::other_content;
        return found;
    }
    std::string record(static_cast<std::size_t>(region.length), '\0');
    const platform::io_result<std::size_t> read = platform::read_at(**file, region.start, record.data(), record.size());
    if (!read) return unreadable_because(read.error());
    if (*read != record.size()) return unreadable_because(std::nullopt);
    const std::optional<string_table> table = parse_string_table(record, header);
    found.kind = table ? text_kind::other_version : text_kind::other_content;
    found.table_rows = table ? table->rows.size() : 0;
    found.over_record = install_over(table, tables, translation, region.length, found.covered_rows);
    found.record = std::move(record);
    return found;
}

}  // namespace textpatch
