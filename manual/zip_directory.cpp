#include "manual/zip_directory.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace manual {

namespace {

using platform::io_result;
using platform::io_status;
using platform::read_at;
using platform::readable_file;

constexpr std::uint32_t end_signature = 0x06054b50;
constexpr std::uint32_t zip64_end_signature = 0x06064b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
constexpr std::uint32_t central_signature = 0x02014b50;
constexpr std::uint16_t zip64_extra_id = 0x0001;

constexpr std::size_t end_size = 22;
constexpr std::size_t longest_comment = 0xFFFF;
constexpr std::size_t zip64_locator_size = 20;
constexpr std::size_t zip64_end_size = 56;
// The ZIP64 end record's own size field counts from after itself.
constexpr std::size_t zip64_end_lead = 12;
constexpr std::size_t central_size = 46;
constexpr std::size_t local_header_size = 30;
constexpr std::size_t block_size = std::size_t(1) << 16;
// A 32-bit size or offset of this value stands for one in the ZIP64 extra
// field.
constexpr std::uint32_t in_zip64_extra = 0xFFFFFFFF;

std::uint16_t u16(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::uint32_t u32(const char* bytes) { return u16(bytes) | std::uint32_t(u16(bytes + 2)) << 16; }

std::uint64_t u64(const char* bytes) { return u32(bytes) | std::uint64_t(u32(bytes + 4)) << 32; }

struct directory_location {
    std::uint64_t offset;
    std::uint64_t size;
    std::uint64_t entries;
};

using found_location = std::optional<directory_location>;

// The directory must end where the end records begin: a record that names
// any other place is not the one of this file's directory.
found_location checked(directory_location location, std::uint64_t records_begin) {
    if (location.offset > records_begin || records_begin - location.offset != location.size) return std::nullopt;
    return location;
}

// The directory a ZIP64 locator at locator_position leads to, through the
// ZIP64 end record that must run from where it points up to the locator.
io_result<found_location> read_zip64_end(readable_file& file, std::uint64_t locator_position, const char* locator) {
    const std::uint64_t record_position = u64(locator + 8);
    // One disk: the record on disk 0 of 1 (some writers count 0 disks).
    if (u32(locator + 4) != 0 || u32(locator + 16) > 1) return found_location();
    if (record_position > locator_position || locator_position - record_position < zip64_end_size) {
        return found_location();
    }
    char record[zip64_end_size];
    const io_result<std::size_t> got = read_at(file, record_position, record, sizeof record);
    if (!got) return got.error();
    if (*got != sizeof record || u32(record) != zip64_end_signature) return found_location();
    if (u64(record + 4) != locator_position - record_position - zip64_end_lead) return found_location();
    if (u32(record + 16) != 0 || u32(record + 20) != 0 || u64(record + 24) != u64(record + 32)) {
        return found_location();
    }
    return checked({u64(record + 48), u64(record + 40), u64(record + 32)}, record_position);
}

// The directory an end record at position names, when its fields agree
// with the file.
io_result<found_location> read_end(readable_file& file, std::uint64_t position, std::uint64_t file_size,
                                   const char* record) {
    if (u16(record + 20) != file_size - position - end_size) return found_location();
    if (position >= zip64_locator_size) {
        char locator[zip64_locator_size];
        const io_result<std::size_t> got = read_at(file, position - zip64_locator_size, locator, sizeof locator);
        if (!got) return got.error();
        if (*got == sizeof locator && u32(locator) == zip64_locator_signature) {
            // The ZIP64 record counts then; the classic fields may hold
            // only 0xFF.. stand-ins for its values.
            return read_zip64_end(file, position - zip64_locator_size, locator);
        }
    }
    if (u16(record + 4) != 0 || u16(record + 6) != 0 || u16(record + 8) != u16(record + 10)) {
        return found_location();
    }
    return checked({u32(record + 16), u32(record + 12), u16(record + 10)}, position);
}

// Searches the end record backwards from the end of the file, over the
// longest comment it may carry.
io_result<found_location> locate_directory(readable_file& file, std::uint64_t file_size) {
    if (file_size < end_size) return found_location();
    const std::uint64_t tail_start = file_size - std::min<std::uint64_t>(file_size, end_size + longest_comment);
    std::vector<char> tail(static_cast<std::size_t>(file_size - tail_start));
    const io_result<std::size_t> got = read_at(file, tail_start, tail.data(), tail.size());
    if (!got) return got.error();
    if (*got != tail.size()) return found_location();  // shorter than its size said
    for (std::size_t at = tail.size() - end_size + 1; at-- > 0;) {
        if (u32(&tail[at]) != end_signature) continue;
        io_result<found_location> location = read_end(file, tail_start + at, file_size, &tail[at]);
        if (!location || *location) return location;
    }
    return found_location();
}

// The central directory read forward in blocks, never past its end. The
// file stands at the directory's start.
class directory_reader {
public:
    directory_reader(readable_file& file, std::uint64_t size)
        : file_(file), unread_(size), buffer_(static_cast<std::size_t>(std::min<std::uint64_t>(size, block_size))) {}

    // Copies the next size bytes into out, or passes over them for a null
    // out. False when the directory, or the file, ends first.
    io_result<bool> take(char* out, std::size_t size) {
        while (size > 0) {
            if (next_ == end_) {
                const io_result<bool> filled = fill();
                if (!filled || !*filled) return filled;
            }
            const std::size_t length = std::min(size, end_ - next_);
            if (out) {
                std::memcpy(out, buffer_.data() + next_, length);
                out += length;
            }
            next_ += length;
            size -= length;
        }
        return true;
    }

    bool at_end() const { return unread_ == 0 && next_ == end_; }

private:
    io_result<bool> fill() {
        if (unread_ == 0) return false;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(unread_, buffer_.size()));
        const io_result<std::size_t> got = file_.read(buffer_.data(), want);
        if (!got) return got.error();
        // A file that ends before the directory it had room for has changed
        // under the reader.
        if (*got == 0) return false;
        next_ = 0;
        end_ = std::min(*got, want);
        unread_ -= end_;
        return true;
    }

    readable_file& file_;
    std::uint64_t unread_;
    std::vector<char> buffer_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
};

// Puts the 64-bit values of the ZIP64 extra field in place of the 32-bit
// ones that stand for them, in the field's order. False when one is
// missing.
bool apply_zip64_extra(std::string_view extra, std::uint64_t& size, std::uint64_t& compressed,
                       std::uint64_t& local_offset) {
    while (extra.size() >= 4) {
        const std::uint16_t id = u16(extra.data());
        const std::size_t length = u16(extra.data() + 2);
        extra.remove_prefix(4);
        if (length > extra.size()) return false;
        if (id == zip64_extra_id) {
            std::string_view field = extra.substr(0, length);
            for (std::uint64_t* value : {&size, &compressed, &local_offset}) {
                if (*value != in_zip64_extra) continue;
                if (field.size() < 8) return false;
                *value = u64(field.data());
                field.remove_prefix(8);
            }
            return true;
        }
        extra.remove_prefix(length);
    }
    return false;
}

// Reads the next entry into entry (extra is its scratch room). False when
// it is malformed: cut short, without its signature, or with data that
// would not fit before the directory.
io_result<bool> read_entry(directory_reader& reader, std::uint64_t directory_offset, zip_entry& entry,
                           std::string& extra) {
    char header[central_size];
    io_result<bool> taken = reader.take(header, sizeof header);
    if (!taken || !*taken) return taken;
    if (u32(header) != central_signature) return false;
    entry.name.resize(u16(header + 28));
    extra.resize(u16(header + 30));
    taken = reader.take(entry.name.data(), entry.name.size());
    if (taken && *taken) taken = reader.take(extra.data(), extra.size());
    if (taken && *taken) taken = reader.take(nullptr, u16(header + 32));  // the comment
    if (!taken || !*taken) return taken;

    std::uint64_t size = u32(header + 24);
    std::uint64_t compressed = u32(header + 20);
    std::uint64_t local_offset = u32(header + 42);
    if ((size == in_zip64_extra || compressed == in_zip64_extra || local_offset == in_zip64_extra) &&
        !apply_zip64_extra(extra, size, compressed, local_offset)) {
        return false;
    }
    // The local header and the data come before the directory.
    if (local_offset > directory_offset || directory_offset - local_offset < local_header_size ||
        directory_offset - local_offset - local_header_size < compressed) {
        return false;
    }
    std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
    entry.crc32 = u32(header + 16);
    entry.size = size;
    entry.folder = !entry.name.empty() && entry.name.back() == '/';
    return true;
}

}  // namespace

io_result<zip_scan> scan_zip_directory(readable_file& file, const std::function<void(const zip_entry&)>& visit) {
    const io_result<std::uint64_t> file_size = file.size();
    if (!file_size) return file_size.error();
    const io_result<found_location> location = locate_directory(file, *file_size);
    if (!location) return location.error();
    if (!*location) return zip_scan::not_a_zip;
    const directory_location& directory = **location;

    const io_status sought = file.seek(directory.offset);
    if (!sought) return sought.error();
    directory_reader reader(file, directory.size);
    zip_entry entry;
    std::string extra;
    for (std::uint64_t i = 0; i < directory.entries; ++i) {
        const io_result<bool> read = read_entry(reader, directory.offset, entry, extra);
        if (!read) return read.error();
        if (!*read) return zip_scan::not_a_zip;
        visit(entry);
    }
    return reader.at_end() ? zip_scan::complete : zip_scan::not_a_zip;
}

io_result<pages_presence> find_pages(readable_file& archive, readable_file& pages) {
    struct page {
        std::uint32_t crc32;
        std::uint64_t size;
        bool matched = false;
        bool differs = false;
    };
    std::map<std::string, page> wanted;
    bool conflicting = false;
    const io_result<zip_scan> pages_scan = scan_zip_directory(pages, [&](const zip_entry& entry) {
        if (entry.folder) return;
        const auto [at, added] = wanted.try_emplace(entry.name, page{entry.crc32, entry.size});
        if (!added && (at->second.crc32 != entry.crc32 || at->second.size != entry.size)) conflicting = true;
    });
    if (!pages_scan) return pages_scan.error();
    if (*pages_scan != zip_scan::complete || wanted.empty() || conflicting) return pages_presence::pages_not_zip;

    const io_result<zip_scan> archive_scan = scan_zip_directory(archive, [&](const zip_entry& entry) {
        if (entry.folder) return;
        const auto at = wanted.find(entry.name);
        if (at == wanted.end()) return;
        page& found = at->second;
        if (found.crc32 == entry.crc32 && found.size == entry.size) {
            found.matched = true;
        } else {
            found.differs = true;
        }
    });
    if (!archive_scan) return archive_scan.error();
    if (*archive_scan != zip_scan::complete) return pages_presence::archive_not_zip;
    const bool all_match = std::all_of(wanted.begin(), wanted.end(),
                                       [](const auto& named) { return named.second.matched && !named.second.differs; });
    return all_match ? pages_presence::present : pages_presence::absent;
}

}  // namespace manual
