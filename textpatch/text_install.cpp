#include "textpatch/text_install.h"

#include "core/failure.h"
#include "core/game_folder.h"
#include "platform/file_stream.h"
#include "textpatch/table_conversion.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <vector>

namespace textpatch {

namespace {

// Writes, reads and comparisons go in blocks of this size, so that a
// region of gigabytes costs no more memory than a small one.
constexpr std::size_t block_size = std::size_t(1) << 21;

std::filesystem::path asset_path() { return core::game_folder::asset(); }

[[noreturn]] void fail(core::failure_code code, const platform::io_error& error) {
    core::fail(code, platform::describe(error));
}

void require(const platform::io_status& status) {
    if (!status) fail(core::failure_code::game_file_unavailable, status.error());
}

// Only a regular file is opened: a pipe would block the open and a device
// such as /dev/zero would never end the scan.
std::unique_ptr<platform::readable_file> open_for_reading(platform::file_system& files,
                                                          const std::filesystem::path& path) {
    platform::io_result<std::unique_ptr<platform::readable_file>> file = files.open_for_reading(path);
    if (!file) fail(core::failure_code::game_file_unavailable, file.error());
    return std::move(*file);
}

location locate(platform::readable_file& file, std::ostream& out) {
    platform::io_result<location> found = locate_text_region(file, out);
    if (!found) fail(core::failure_code::game_file_unavailable, found.error());
    return std::move(*found);
}

// Reads the region block by block and hands each block to take, in order.
// A file that ends inside the region does not hold it: the file is not
// what it was when the region was found.
template <typename Take>
void read_region(platform::readable_file& file, const text_region& region, Take&& take) {
    require(file.seek(region.start));
    std::vector<char> block(static_cast<std::size_t>(std::min<std::uint64_t>(region.length, block_size)));
    for (std::uint64_t left = region.length; left > 0;) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        const platform::io_result<std::size_t> got = file.read(block.data(), wanted);
        require(got.status());
        if (*got == 0) {
            fail(core::failure_code::game_file_unavailable,
                 {platform::operation::read, asset_path(), platform::error_kind::io_error});
        }
        take(std::string_view(block.data(), *got));
        left -= *got;
    }
}

// Follows a region, block by block, against one table: how far the table
// matches from the region's start, and whether everything after it is zero.
class table_match {
public:
    explicit table_match(std::string_view table) : table_(table), first_line_(first_line_length(table)) {}

    void take(std::string_view block, std::uint64_t at) {
        if (at < table_.size()) {
            const std::size_t overlap =
                static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), table_.size() - at));
            if (matched_ == at) {
                const auto differs = std::mismatch(block.begin(), block.begin() + overlap, table_.begin() + at);
                matched_ += static_cast<std::uint64_t>(differs.first - block.begin());
            }
            block.remove_prefix(overlap);
        }
        if (block.find_first_not_of('\0') != std::string_view::npos) zeros_after_ = false;
    }

    // The whole table, then zero bytes only.
    bool holds(std::uint64_t region_length) const {
        return region_length >= table_.size() && matched_ == table_.size() && zeros_after_;
    }
    // The table beyond its first line (the header every table shares), but
    // not as an install leaves it, in a region the table fits: an install
    // that stopped part way.
    bool holds_in_part(std::uint64_t region_length) const {
        return region_length >= table_.size() && matched_ > first_line_ && !holds(region_length);
    }

private:
    static std::uint64_t first_line_length(std::string_view table) {
        const std::size_t end = table.find('\n');
        return end == std::string_view::npos ? table.size() : end + 1;
    }

    std::string_view table_;
    std::uint64_t first_line_;
    std::uint64_t matched_ = 0;
    bool zeros_after_ = true;
};

// Read back as written before the run says it is done.
void check_written(platform::file_system& files, const text_region& region, std::string_view table) {
    const std::unique_ptr<platform::readable_file> file = open_for_reading(files, asset_path());
    table_match match(table);
    std::uint64_t at = 0;
    read_region(*file, region, [&](std::string_view block) {
        match.take(block, at);
        at += block.size();
    });
    if (!match.holds(region.length)) core::fail(core::failure_code::game_file_unavailable);
}

}  // namespace

text_region locate_asset_region(platform::file_system& files, std::ostream& out) {
    const std::unique_ptr<platform::readable_file> file = open_for_reading(files, asset_path());
    const location found = locate(*file, out);
    if (!found.region) {
        core::fail(
            core::failure_code::text_record_missing,
            found.why_missing.empty() ? std::string() : platform::path_text(asset_path()) + "：" + found.why_missing);
    }
    return *found.region;
}

std::unique_ptr<platform::updatable_file> open_asset_for_update(platform::file_system& files) {
    platform::io_result<std::unique_ptr<platform::updatable_file>> asset = files.open_for_update(asset_path());
    if (!asset) fail(core::failure_code::game_file_unavailable, asset.error());
    return std::move(*asset);
}

void write_text_region(platform::updatable_file& asset, const text_region& region, std::string_view table,
                       const std::filesystem::path& table_file) {
    // A table that does not fit would run over the bytes after the region:
    // the asset file is not the one the table was made for. A table that
    // holds the next record's name would end a scanned region inside itself
    // at the next install, and no install could find it whole again.
    if (table.size() > region.length) {
        core::fail(core::failure_code::table_too_long, platform::path_text(asset_path()) + "：汉化文本有 " +
                                                           std::to_string(table.size()) + " 字节，文本段只有 " +
                                                           std::to_string(region.length) + " 字节。");
    }
    if (table.find("French") != std::string_view::npos) {
        core::fail(core::failure_code::table_holds_record_name,
                   (table_file.empty() ? std::string("汉化包中的文本表") : platform::path_text(table_file) + "：文本") +
                       "中含有“French”。");
    }
    const std::uint64_t fill = region.length - table.size();

    require(asset.seek(region.start));
    require(asset.write(table.data(), table.size()));
    // The rest of the region becomes zero bytes, in pieces of one block.
    const std::vector<char> zeros(static_cast<std::size_t>(std::min<std::uint64_t>(fill, block_size)), '\0');
    for (std::uint64_t left = fill; left > 0;) {
        const std::uint64_t piece = std::min<std::uint64_t>(left, zeros.size());
        require(asset.write(zeros.data(), static_cast<std::size_t>(piece)));
        left -= piece;
    }
    // On the disk before the run says it is done; a full disk may show only
    // in the flush or the close.
    require(asset.flush());
    require(asset.close());
}

text_inspection inspect_text_region(platform::file_system& files, std::string_view first_table,
                                    std::string_view second_table) {
    const platform::io_result<platform::entry_kind> kind = files.inspect(asset_path());
    if (!kind) fail(core::failure_code::game_file_unavailable, kind.error());
    if (*kind == platform::entry_kind::absent) return {text_reading::no_asset};
    const std::unique_ptr<platform::readable_file> file = open_for_reading(files, asset_path());
    std::ostringstream quiet;
    const location found = locate(*file, quiet);
    if (!found.region) return {text_reading::no_text_record};

    const text_region& region = *found.region;
    table_match first(first_table);
    table_match second(second_table);
    bool zeros_only = true;
    std::uint64_t at = 0;
    read_region(*file, region, [&](std::string_view block) {
        first.take(block, at);
        second.take(block, at);
        if (zeros_only && block.find_first_not_of('\0') != std::string_view::npos) zeros_only = false;
        at += block.size();
    });
    if (first.holds(region.length)) return {text_reading::found, region_content::first_table};
    if (second.holds(region.length)) return {text_reading::found, region_content::second_table};
    if (zeros_only || first.holds_in_part(region.length) || second.holds_in_part(region.length)) {
        return {text_reading::found, region_content::damaged};
    }
    return {text_reading::found, region_content::other};
}

void install_table(platform::file_system& files, std::string_view table, std::ostream& out) {
    const text_region region = locate_asset_region(files, out);
    const std::unique_ptr<platform::updatable_file> asset = open_asset_for_update(files);
    write_text_region(*asset, region, table);
    check_written(files, region, table);
}

void install_developer_table(platform::file_system& files, const std::filesystem::path& csv_path, std::ostream& out) {
    const text_region region = locate_asset_region(files, out);
    const std::unique_ptr<platform::updatable_file> asset = open_asset_for_update(files);

    const std::unique_ptr<platform::readable_file> csv_file = open_for_reading(files, csv_path);
    platform::file_input csv(*csv_file);
    std::ostringstream converted;
    convert_developer_table(csv, converted);
    // A read that failed part way (a device error) would install a
    // truncated table.
    if (csv.error()) fail(core::failure_code::game_file_unavailable, *csv.error());

    const std::string table = converted.str();
    // Only the header line: installed, every text of the game would be
    // blank.
    if (table.find('\n') + 1 == table.size()) {
        core::fail(core::failure_code::developer_table_empty, platform::path_text(csv_path) + "：没有任何文本行。");
    }
    write_text_region(*asset, region, table, csv_path);
    check_written(files, region, table);
}

}  // namespace textpatch
