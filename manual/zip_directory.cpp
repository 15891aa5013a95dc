#include "manual/zip_directory.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <tuple>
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
    entry.backslashes = entry.name.find('\\') != std::string::npos;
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

io_result<zip_listing> read_zip_listing(readable_file& file) {
    zip_listing listing;
    const io_result<std::uint64_t> size = file.size();
    if (!size) return size.error();
    listing.size = *size;
    const io_result<zip_scan> scan =
        scan_zip_directory(file, [&](const zip_entry& entry) { listing.entries.push_back(entry); });
    if (!scan) return scan.error();
    listing.complete = *scan == zip_scan::complete;
    return listing;
}

bool usable_pages(const zip_listing& pages) {
    if (!pages.complete) return false;
    std::map<std::string_view, const zip_entry*> seen;
    for (const zip_entry& entry : pages.entries) {
        if (entry.folder) continue;
        const auto [at, added] = seen.try_emplace(entry.name, &entry);
        if (!added && (at->second->crc32 != entry.crc32 || at->second->size != entry.size)) return false;
    }
    return !seen.empty();
}

namespace {

bool same_content(const zip_entry& first, const zip_entry& second) {
    return first.crc32 == second.crc32 && first.size == second.size;
}

// The file entries of a listing by name; the first of a name stands for
// it.
std::map<std::string_view, const zip_entry*> files_by_name(const zip_listing& listing) {
    std::map<std::string_view, const zip_entry*> files;
    for (const zip_entry& entry : listing.entries) {
        if (!entry.folder) files.try_emplace(entry.name, &entry);
    }
    return files;
}

}  // namespace

bool holds_pages(const zip_listing& archive, const zip_listing& pages) {
    struct page {
        const zip_entry* entry;
        bool matched = false;
        bool differs = false;
    };
    std::map<std::string_view, page> wanted;
    for (const auto& [name, entry] : files_by_name(pages)) wanted.emplace(name, page{entry});
    for (const zip_entry& entry : archive.entries) {
        if (entry.folder) continue;
        const auto at = wanted.find(entry.name);
        if (at == wanted.end()) continue;
        (same_content(*at->second.entry, entry) ? at->second.matched : at->second.differs) = true;
    }
    return std::all_of(wanted.begin(), wanted.end(),
                       [](const auto& named) { return named.second.matched && !named.second.differs; });
}

bool only_pages_over(const zip_listing& archive, const zip_listing& pages, const zip_listing& base) {
    const std::map<std::string_view, const zip_entry*> page_files = files_by_name(pages);
    std::multimap<std::string_view, const zip_entry*> base_files;
    for (const zip_entry& entry : base.entries) {
        if (!entry.folder) base_files.emplace(entry.name, &entry);
    }
    return std::all_of(archive.entries.begin(), archive.entries.end(), [&](const zip_entry& entry) {
        if (entry.folder) return true;
        const auto page = page_files.find(entry.name);
        if (page != page_files.end() && same_content(*page->second, entry)) return true;
        const auto [first, last] = base_files.equal_range(entry.name);
        return std::any_of(first, last, [&](const auto& named) { return same_content(*named.second, entry); });
    });
}

bool same_outside(const zip_listing& first, const zip_listing& second, std::string_view folder) {
    using content = std::tuple<std::string_view, std::uint32_t, std::uint64_t>;
    const auto outside = [&](const zip_listing& listing) {
        std::multiset<content> files;
        for (const zip_entry& entry : listing.entries) {
            if (!entry.folder && entry.name.compare(0, folder.size(), folder) != 0) {
                files.emplace(entry.name, entry.crc32, entry.size);
            }
        }
        return files;
    };
    return outside(first) == outside(second);
}

std::string first_duplicate_name(const zip_listing& listing) {
    std::set<std::string_view> seen;
    for (const zip_entry& entry : listing.entries) {
        if (!seen.insert(entry.name).second) return entry.name;
    }
    return {};
}

std::vector<std::string> pages_named_with_backslashes(const zip_listing& archive, const zip_listing& pages) {
    const std::map<std::string_view, const zip_entry*> page_files = files_by_name(pages);
    std::set<std::string> found;
    for (const zip_entry& entry : archive.entries) {
        if (!entry.folder && entry.backslashes && page_files.count(entry.name)) found.insert(entry.name);
    }
    return std::vector<std::string>(found.begin(), found.end());
}

io_result<pages_presence> find_pages(readable_file& archive, readable_file& pages) {
    const io_result<zip_listing> page_listing = read_zip_listing(pages);
    if (!page_listing) return page_listing.error();
    if (!usable_pages(*page_listing)) return pages_presence::pages_not_zip;
    const io_result<zip_listing> archive_listing = read_zip_listing(archive);
    if (!archive_listing) return archive_listing.error();
    if (!archive_listing->complete) return pages_presence::archive_not_zip;
    return holds_pages(*archive_listing, *page_listing) ? pages_presence::present : pages_presence::absent;
}

}  // namespace manual
