#include "textpatch/serialized_file.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace textpatch {

namespace {

constexpr std::uint32_t oldest_format = 9;
constexpr std::uint32_t newest_format = 22;
constexpr std::int32_t text_asset_class = 49;
constexpr std::int32_t mono_behaviour_class = 114;
// A file lists a few hundred types at most; more is a file that does not
// hold together, not a reason to allocate.
constexpr std::int64_t most_types = 1 << 16;
// Legacy type trees nest a few levels; far deeper is damage.
constexpr int deepest_tree = 64;

// Reads the file forward from a position up to a limit, in blocks, in the
// file's byte order. The first thing that does not fit ends the reading:
// malformed() then tells the file does not hold together, error() that a
// read failed. Every later read answers nothing.
class metadata_reader {
public:
    metadata_reader(platform::readable_file& file, std::uint64_t position, std::uint64_t limit)
        : file_(file), position_(position), limit_(limit) {}

    void set_big_endian(bool big) { big_endian_ = big; }
    std::uint64_t position() const { return position_; }
    bool failed() const { return malformed_ || error_.has_value(); }
    bool malformed() const { return malformed_; }
    const std::optional<platform::io_error>& error() const { return error_; }

    // Bytes into out; false (and nothing more read) when they are not there.
    bool bytes(void* out, std::size_t size) {
        auto* into = static_cast<unsigned char*>(out);
        if (failed()) return false;
        if (limit_ - position_ < size) return stop();
        while (size > 0) {
            if (position_ < buffer_start_ || position_ >= buffer_start_ + buffer_.size()) {
                if (!fill()) return false;
            }
            const std::size_t at = static_cast<std::size_t>(position_ - buffer_start_);
            const std::size_t take = std::min(size, buffer_.size() - at);
            std::memcpy(into, buffer_.data() + at, take);
            into += take;
            size -= take;
            position_ += take;
        }
        return true;
    }

    bool skip(std::uint64_t size) {
        if (failed()) return false;
        if (limit_ - position_ < size) return stop();
        position_ += size;
        return true;
    }

    // To the next multiple of 4, counted from the file's start.
    bool align() { return skip((4 - position_ % 4) % 4); }

    std::optional<std::uint64_t> unsigned_of(std::size_t size) {
        unsigned char raw[8];
        if (!bytes(raw, size)) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t from = big_endian_ ? i : size - 1 - i;
            value = value << 8 | raw[from];
        }
        return value;
    }
    std::optional<std::uint32_t> u32() {
        const auto value = unsigned_of(4);
        return value ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*value)) : std::nullopt;
    }
    std::optional<std::int32_t> i32() {
        const auto value = unsigned_of(4);
        return value ? std::optional<std::int32_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(*value)))
                     : std::nullopt;
    }
    std::optional<std::uint64_t> u64() { return unsigned_of(8); }

    // A count of items of at least item_size bytes each that must still
    // fit before the limit.
    std::optional<std::int64_t> count(std::uint64_t item_size) {
        const std::optional<std::int32_t> value = i32();
        if (!value) return std::nullopt;
        if (*value < 0 || static_cast<std::uint64_t>(*value) * item_size > limit_ - position_) {
            stop();
            return std::nullopt;
        }
        return *value;
    }

    // A NUL-terminated string, skipped.
    bool skip_string() {
        for (;;) {
            char c;
            if (!bytes(&c, 1)) return false;
            if (c == '\0') return true;
        }
    }

    bool stop() {
        malformed_ = true;
        return false;
    }

private:
    bool fill() {
        buffer_.resize(block_size);
        buffer_start_ = position_;
        const std::uint64_t wanted = std::min<std::uint64_t>(block_size, limit_ - position_);
        const platform::io_result<std::size_t> got = platform::read_at(
            file_, position_, reinterpret_cast<char*>(buffer_.data()), static_cast<std::size_t>(wanted));
        if (!got) {
            error_ = got.error();
            return false;
        }
        buffer_.resize(*got);
        // The file ended before its own header said it would.
        if (*got == 0) return stop();
        return true;
    }

    static constexpr std::size_t block_size = std::size_t(1) << 16;
    platform::readable_file& file_;
    std::uint64_t position_;
    std::uint64_t limit_;
    bool big_endian_ = false;
    std::vector<unsigned char> buffer_;
    std::uint64_t buffer_start_ = 0;
    bool malformed_ = false;
    std::optional<platform::io_error> error_;
};

struct header {
    std::uint32_t format;
    std::uint64_t metadata_start;
    std::uint64_t metadata_size;
    std::uint64_t data_offset;
    bool big_endian;
};

// The header, always big-endian; nothing when the file is no serialized
// file of a format read here.
std::optional<header> read_header(metadata_reader& in, std::uint64_t file_size) {
    in.set_big_endian(true);
    const auto metadata_size = in.u32();
    const auto file_size_32 = in.u32();
    const auto format = in.u32();
    const auto data_offset_32 = in.u32();
    unsigned char endian[4];
    if (!in.bytes(endian, 4) || !metadata_size || !file_size_32 || !format || !data_offset_32) return std::nullopt;
    if (*format < oldest_format || *format > newest_format || endian[0] > 1) return std::nullopt;
    header result{*format, 20, *metadata_size, *data_offset_32, endian[0] == 1};
    std::uint64_t declared_size = *file_size_32;
    if (*format >= 22) {
        const auto large_metadata_size = in.u32();
        const auto large_file_size = in.u64();
        const auto large_data_offset = in.u64();
        if (!large_metadata_size || !large_file_size || !large_data_offset || !in.skip(8)) return std::nullopt;
        result.metadata_start = 48;
        result.metadata_size = *large_metadata_size;
        declared_size = *large_file_size;
        result.data_offset = *large_data_offset;
    }
    // The places it states must lie in the file as it is. The file size the
    // header states is not one of them: editing tools leave it stale, and
    // every offset is checked against the real size anyway.
    (void)declared_size;
    if (result.metadata_size == 0 || result.metadata_start + result.metadata_size > result.data_offset ||
        result.data_offset > file_size) {
        return std::nullopt;
    }
    return result;
}

// A legacy type tree (formats 9 and 11): each node its type and name, five
// numbers and its children.
bool skip_legacy_tree(metadata_reader& in, int depth) {
    if (depth > deepest_tree) return in.stop();
    if (!in.skip_string() || !in.skip_string() || !in.skip(5 * 4)) return false;
    const std::optional<std::int64_t> children = in.count(2 + 6 * 4);
    if (!children) return false;
    for (std::int64_t i = 0; i < *children; ++i) {
        if (!skip_legacy_tree(in, depth + 1)) return false;
    }
    return true;
}

// One entry of the type list; its class ID, or nothing.
std::optional<std::int32_t> read_type(metadata_reader& in, std::uint32_t format, bool type_trees) {
    const std::optional<std::int32_t> class_id = in.i32();
    if (!class_id) return std::nullopt;
    if (format >= 16 && !in.skip(1)) return std::nullopt;  // stripped
    if (format >= 17 && !in.skip(2)) return std::nullopt;  // script type index
    if (format >= 13) {
        const bool script = format < 16 ? *class_id < 0 : *class_id == mono_behaviour_class;
        if (!in.skip(script ? 32 : 16)) return std::nullopt;  // script ID and type hash
    }
    if (type_trees) {
        if (format == 10 || format >= 12) {
            const std::optional<std::int64_t> nodes = in.count(format >= 19 ? 32 : 24);
            const std::optional<std::int64_t> strings = nodes ? in.count(1) : std::nullopt;
            if (!strings || !in.skip(static_cast<std::uint64_t>(*nodes) * (format >= 19 ? 32 : 24)) ||
                !in.skip(static_cast<std::uint64_t>(*strings))) {
                return std::nullopt;
            }
        } else if (!skip_legacy_tree(in, 0)) {
            return std::nullopt;
        }
        if (format >= 21) {
            const std::optional<std::int64_t> dependencies = in.count(4);
            if (!dependencies || !in.skip(static_cast<std::uint64_t>(*dependencies) * 4)) return std::nullopt;
        }
    }
    return class_id;
}

struct object_place {
    std::uint64_t start;
    std::uint64_t size;
    bool text_asset;
};

// The objects of the object table, in its order; nothing when the table
// does not hold together.
std::optional<std::vector<object_place>> objects_of(metadata_reader& in, const header& head, std::uint64_t file_size) {
    const std::uint32_t format = head.format;
    in.set_big_endian(head.big_endian);
    if (!in.skip_string() || !in.skip(4)) return std::nullopt;  // Unity's version, target platform
    bool type_trees = true;
    if (format >= 13) {
        unsigned char enabled;
        if (!in.bytes(&enabled, 1)) return std::nullopt;
        type_trees = enabled != 0;
    }
    const std::optional<std::int64_t> type_count = in.count(4);
    if (!type_count || *type_count > most_types) return std::nullopt;
    std::vector<std::int32_t> classes;
    classes.reserve(static_cast<std::size_t>(*type_count));
    for (std::int64_t i = 0; i < *type_count; ++i) {
        const std::optional<std::int32_t> class_id = read_type(in, format, type_trees);
        if (!class_id) return std::nullopt;
        classes.push_back(*class_id);
    }
    bool long_ids = false;
    if (format < 14) {
        const std::optional<std::int32_t> big_ids = in.i32();
        if (!big_ids) return std::nullopt;
        long_ids = *big_ids != 0;
    }

    const std::uint64_t entry_size = format >= 14 ? 20 : 16;
    const std::optional<std::int64_t> object_count = in.count(entry_size);
    if (!object_count) return std::nullopt;
    std::vector<object_place> found;
    for (std::int64_t i = 0; i < *object_count; ++i) {
        if (format >= 14) {
            if (!in.align() || !in.skip(8)) return std::nullopt;
        } else if (!in.skip(long_ids ? 8 : 4)) {
            return std::nullopt;
        }
        const std::optional<std::uint64_t> start = in.unsigned_of(format >= 22 ? 8 : 4);
        const std::optional<std::uint32_t> size = in.u32();
        const std::optional<std::int32_t> type = in.i32();
        if (!start || !size || !type) return std::nullopt;
        std::int32_t class_id = *type;
        if (format < 16) {
            const auto listed_class = in.unsigned_of(2);
            if (!listed_class) return std::nullopt;
            class_id = static_cast<std::int32_t>(*listed_class);
        }
        // From format 16 on, the type field is the type's place in the list.
        if (format >= 16) {
            if (*type < 0 || *type >= static_cast<std::int64_t>(classes.size())) return std::nullopt;
            class_id = classes[static_cast<std::size_t>(*type)];
        }
        // Script type index (11 to 16) or the destroyed flag (before 11);
        // the stripped flag (15 and 16).
        if (format < 17 && !in.skip(2)) return std::nullopt;
        if ((format == 15 || format == 16) && !in.skip(1)) return std::nullopt;

        const std::uint64_t absolute = head.data_offset + *start;
        if (*start > file_size || absolute < head.data_offset || absolute > file_size || *size > file_size - absolute) {
            return std::nullopt;
        }
        found.push_back({absolute, *size, class_id == text_asset_class});
    }
    return found;
}

std::uint32_t number_of(const unsigned char* bytes, bool big_endian) {
    return big_endian
               ? std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3]
               : std::uint32_t(bytes[3]) << 24 | std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[1]) << 8 |
                     bytes[0];
}

// The record's text, when the object is a TextAsset of that name: its name
// (a length, the bytes, padding to 4), then the text's length and bytes.
platform::io_result<std::optional<text_asset>> text_of(platform::readable_file& file, const object_place& object,
                                                       std::string_view name, bool big_endian) {
    const std::uint64_t name_field = 4 + (name.size() + 3) / 4 * 4;
    if (object.size < name_field + 4) return std::optional<text_asset>();
    std::vector<unsigned char> head(static_cast<std::size_t>(name_field + 4));
    const platform::io_result<std::size_t> read =
        platform::read_at(file, object.start, reinterpret_cast<char*>(head.data()), head.size());
    if (!read) return read.error();
    if (*read != head.size() || number_of(head.data(), big_endian) != name.size() ||
        std::memcmp(head.data() + 4, name.data(), name.size()) != 0) {
        return std::optional<text_asset>();
    }
    const std::uint64_t length = number_of(head.data() + name_field, big_endian);
    text_asset record{object.start + name_field + 4, length, length <= object.size - name_field - 4, false};
    return std::optional<text_asset>(record);
}

// Whether the object shares a byte with any other object of the table.
bool overlaps_another(const std::vector<object_place>& objects, std::size_t which) {
    const object_place& mine = objects[which];
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const object_place& other = objects[i];
        if (i == which || other.size == 0 || mine.size == 0) continue;
        if (other.start < mine.start + mine.size && mine.start < other.start + other.size) return true;
    }
    return false;
}

}  // namespace

platform::io_result<structure_search> find_text_asset(platform::readable_file& file, std::string_view name) {
    const platform::io_result<std::uint64_t> size = file.size();
    if (!size) return size.error();
    metadata_reader header_in(file, 0, *size);
    const std::optional<header> head = read_header(header_in, *size);
    if (header_in.error()) return *header_in.error();
    if (!head) return structure_search{structure_reading::not_understood};

    metadata_reader in(file, head->metadata_start, head->metadata_start + head->metadata_size);
    const std::optional<std::vector<object_place>> objects = objects_of(in, *head, *size);
    if (in.error()) return *in.error();
    if (!objects) return structure_search{structure_reading::not_understood, {}, head->format};
    structure_search found{structure_reading::no_record, {}, head->format};
    for (std::size_t i = 0; i < objects->size(); ++i) {
        if (!(*objects)[i].text_asset) continue;
        platform::io_result<std::optional<text_asset>> record = text_of(file, (*objects)[i], name, head->big_endian);
        if (!record) return record.error();
        if (!*record) continue;
        (*record)->overlaps = overlaps_another(*objects, i);
        found.records.push_back(**record);
        found.result = structure_reading::found;
    }
    return found;
}

}  // namespace textpatch
