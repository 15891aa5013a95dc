// What every locate of the English text must satisfy, whatever the bytes of
// the asset file: checked by the fuzz target on each generated input and by
// the corpus replay test.
#pragma once

#include "textpatch/locator.h"
#include "textpatch/serialized_file.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string_view>

// The bytes of an asset file, read through the file system's interface.
class fuzz_asset_file : public platform::readable_file {
public:
    explicit fuzz_asset_file(std::string_view bytes) : bytes_(bytes) {}
    platform::io_result<std::size_t> read(char* buffer, std::size_t size) override {
        const std::size_t n = position_ < bytes_.size() ? std::min(size, bytes_.size() - position_) : 0;
        if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return n;
    }
    platform::io_status seek(std::uint64_t offset) override {
        position_ = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_.size() + 1));
        return {};
    }
    platform::io_result<std::uint64_t> size() override { return std::uint64_t(bytes_.size()); }

private:
    std::string_view bytes_;
    std::size_t position_ = 0;
};

// Nothing, or what went wrong: a region found must lie inside the file,
// and one found through the object table must be the record's text.
inline const char* text_locator_problem(std::string_view bytes) {
    fuzz_asset_file file(bytes);
    std::ostringstream printed;
    const platform::io_result<textpatch::location> located = textpatch::locate_text_region(file, printed);
    if (!located) return "a read of bytes in memory failed";
    fuzz_asset_file again(bytes);
    const platform::io_result<textpatch::structure_search> structure = textpatch::find_text_asset(again, "English");
    if (!structure) return "a read of bytes in memory failed";
    if (structure->result == textpatch::structure_reading::found) {
        for (const textpatch::text_asset& record : structure->records) {
            if (record.inside_object &&
                (record.text_start > bytes.size() || record.text_length > bytes.size() - record.text_start)) {
                return "a record's text outside the file";
            }
        }
        // Without a header to look for, the record is the first of them,
        // and it is written only where it keeps to its own object.
        const textpatch::text_asset& record = structure->records.front();
        const bool writable = record.inside_object && !record.overlaps;
        if (writable != located->region.has_value()) return "a record written that is not its own, or one refused";
        if (located->region &&
            (located->region->start != record.text_start || located->region->length != record.text_length)) {
            return "the locate differs from the record the object table names";
        }
    }
    if (located->region) {
        const textpatch::text_region& region = *located->region;
        if (region.start > bytes.size() || region.length > bytes.size() - region.start) {
            return "a region outside the file";
        }
        if (printed.str().find("找到文本长度") == std::string::npos) return "a region without its printed length";
    }
    return nullptr;
}
