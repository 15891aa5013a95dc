// Files in memory: bytes read as a file (the payloads the executable
// carries), and a whole folder held in memory for the tests and benchmarks
// of the features (Ninja's VirtualFileSystem, LevelDB's memenv), which then
// need no disk.
#pragma once

#include "platform/file_system.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Bytes in memory as a readable_file. The bytes are not copied and must
// outlive the file. A seek past the end is allowed, as on a disk file;
// reading there gives 0 bytes. Nothing fails.
class memory_file : public readable_file {
public:
    explicit memory_file(std::string_view bytes) : bytes_(bytes) {}
    io_result<std::size_t> read(char* buffer, std::size_t size) override {
        if (position_ >= bytes_.size()) return std::size_t(0);
        const std::size_t length = std::min(size, static_cast<std::size_t>(bytes_.size() - position_));
        std::memcpy(buffer, bytes_.data() + position_, length);
        position_ += length;
        return length;
    }
    io_status seek(std::uint64_t offset) override {
        position_ = offset;
        return {};
    }
    io_result<std::uint64_t> size() override { return std::uint64_t(bytes_.size()); }

private:
    std::string_view bytes_;
    std::uint64_t position_ = 0;
};

// A game folder in memory. It keeps the seam's contract as the system's
// file systems keep it where the features depend on it, and the contract
// tests (tests/unit/file_system_test.cpp) hold it to that: a name where
// nothing stands, links (followed for reading, refused for every deletion,
// write, replace and copy over them, as the Windows build refuses them),
// replace in one step, trees removed whole, regular files only, the lock
// held once, and errors that name the path as the caller gave it, with the
// system's code for what the system would refuse (not found, access denied,
// in use). A name is relative to the folder ("." is the folder itself);
// folders must exist before anything is put in them. Every change is
// durable at once, and no other program holds a file (check_unshared is
// always fine, as on POSIX). Files opened stay usable after their name is
// replaced or removed, as on POSIX.
class memory_file_system : public file_system {
public:
    io_result<entry_kind> inspect(const std::filesystem::path& path) override;
    io_result<std::unique_ptr<readable_file>> open_for_reading(const std::filesystem::path& path) override;
    io_result<std::unique_ptr<updatable_file>> open_for_update(const std::filesystem::path& path) override;
    io_status create_file(const std::filesystem::path& path, std::string_view bytes, bool program = false) override;
    io_status copy_file(const std::filesystem::path& from, const std::filesystem::path& to) override;
    io_status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) override;
    io_status remove_file(const std::filesystem::path& path) override;
    io_status remove_tree(const std::filesystem::path& path) override;
    io_status flush(const std::filesystem::path& path) override;
    io_status check_folder(const std::filesystem::path& folder) override;
    io_status check_unshared(const std::filesystem::path& path) override;
    // The lock goes with the object it gives, which must not outlive this
    // file system.
    io_result<std::unique_ptr<folder_lock>> lock_folder(const std::filesystem::path& lock_file) override;

    // --- Putting things in place and looking at them, as a test does --------
    // Each makes the folders above the name and replaces what stood there.

    void add_folder(const std::filesystem::path& path);
    void add_file(const std::filesystem::path& path, std::string bytes);
    // A link at path to target, which is relative to the link's folder; it
    // may lead nowhere.
    void add_link(const std::filesystem::path& path, const std::filesystem::path& target);
    // Something that is neither file nor folder: a pipe, a device.
    void add_other(const std::filesystem::path& path);
    // An entry no one may delete, replace or write (access denied), as a
    // file a system keeps locked; it stays readable.
    void set_locked(const std::filesystem::path& path, bool locked);

    // A file's bytes; nothing where no file stands (a link is not followed).
    std::optional<std::string> bytes_of(const std::filesystem::path& path) const;
    // Every name in the folder, each folder's entries after it, with '/'
    // between names and after each folder's: "Data/", "Data/asset".
    std::vector<std::string> names() const;

private:
    struct entry {
        entry_kind kind = entry_kind::folder;
        std::shared_ptr<std::string> bytes;  // a file's
        std::filesystem::path target;        // a link's
        bool locked = false;
    };

    const entry* find(const std::string& key) const;
    std::string resolved(std::string key) const;
    io_result<std::shared_ptr<std::string>> file_for_reading(const std::filesystem::path& path, operation what) const;
    io_status new_file_allowed(const std::filesystem::path& path, operation what) const;
    io_status remove_tree_at(const std::string& key, const std::filesystem::path& path);
    void add(const std::filesystem::path& path, entry added);

    std::map<std::string, entry> entries_;  // by name, "." (the folder itself) left out
    bool locked_ = false;
};

}  // namespace platform
