#include "textpatch/text_install.h"

#include "core/failure.h"
#include "core/game_folder.h"
#include "core/io_failure.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace textpatch {

namespace {

// Writes, reads and comparisons go in blocks of this size, so that a
// region of gigabytes costs no more memory than a small one.
constexpr std::size_t block_size = std::size_t(1) << 18;

// Zero bytes to write and compare with, a block at a time.
const char* zero_block() {
    static const std::vector<char> zeros(block_size, '\0');
    return zeros.data();
}

[[noreturn]] void fail(const platform::io_error& error) {
    core::fail(core::failure_code::game_file_unavailable, error);
}

void require(const platform::io_status& status) {
    if (!status) fail(status.error());
}

}  // namespace

std::unique_ptr<platform::updatable_file> open_asset_for_update(platform::file_system& files) {
    platform::io_result<std::unique_ptr<platform::updatable_file>> asset =
        files.open_for_update(core::game_folder::asset());
    if (!asset) fail(asset.error());
    return std::move(*asset);
}

void write_text_region(platform::updatable_file& asset, const text_region& region, std::string_view table) {
    const std::uint64_t fill = region.length - std::min<std::uint64_t>(table.size(), region.length);
    require(asset.seek(region.start));
    require(asset.write(table.data(), table.size()));
    // The rest of the region becomes zero bytes, in pieces of one block.
    for (std::uint64_t left = fill; left > 0;) {
        const std::uint64_t piece = std::min<std::uint64_t>(left, block_size);
        require(asset.write(zero_block(), static_cast<std::size_t>(piece)));
        left -= piece;
    }
    // On the disk before the run says it is done; a full disk may show only
    // in the flush or the close.
    require(asset.flush());
    require(asset.close());
}

void check_written(platform::file_system& files, const text_region& region, std::string_view table) {
    platform::io_result<std::unique_ptr<platform::readable_file>> file =
        files.open_for_reading(core::game_folder::asset());
    if (!file) fail(file.error());
    require((*file)->seek(region.start));
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(region.length, block_size));
    const std::unique_ptr<char[]> block(new char[size]);
    bool same = true;
    for (std::uint64_t at = 0; at < region.length && same;) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(region.length - at, size));
        const platform::io_result<std::size_t> got = (*file)->read(block.get(), wanted);
        require(got.status());
        // A file that ends inside the region is not the one written.
        if (*got == 0) fail({platform::operation::read, core::game_folder::asset(), platform::error_kind::io_error});
        const std::size_t of_table =
            at < table.size() ? static_cast<std::size_t>(std::min<std::uint64_t>(*got, table.size() - at)) : 0;
        same = std::memcmp(block.get(), table.data() + std::min<std::uint64_t>(at, table.size()), of_table) == 0 &&
               std::memcmp(block.get() + of_table, zero_block(), *got - of_table) == 0;
        at += *got;
    }
    if (!same) core::fail(core::failure_code::game_file_unavailable);
}

}  // namespace textpatch
