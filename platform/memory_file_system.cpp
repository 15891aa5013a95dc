/*
 * Implements the in-memory folder. key_of turns each name into a relative key with '/' between
 * names, and that key indexes entries_, a sorted map whose entries hold a kind, shared bytes, a
 * link target and a locked flag. Reading follows links through resolved. Update, replace and
 * removal look only at the name itself and refuse links there. Open files share an entry's bytes
 * through shared_ptr, so their writes show in the folder and outlive the name. Errors come from
 * system_says, which carries the system's code, or from refusal.
 */
#include "platform/memory_file_system.h"

#include "platform/system.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// The key of the folder itself; entries_ never holds it, so find answers it with a static folder
// entry.
constexpr char root[] = ".";

// A name as the folder keeps it: relative, '/' between names, no "." or
// "..", the folder itself ".".
std::string key_of(const fs::path& path) {
    // lexically_normal folds ".", ".." and doubled slashes, so "Data/./a/../b/" becomes "Data/b/",
    // and the loop then trims it to "Data/b"; an empty path normalises to empty and becomes root.
    std::string key = path.lexically_normal().generic_u8string();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key.empty() ? root : key;
}

std::string parent_of(const std::string& key) {
    // "Data/b" has the parent "Data"; a key with no slash, such as "asset", has root as its
    // parent.
    const std::string::size_type slash = key.rfind('/');
    return slash == std::string::npos ? root : key.substr(0, slash);
}

// What the system would answer, with its own code for the kind.
io_error system_says(operation what, const fs::path& path, error_kind kind) {
    // The code from system_code_for makes the error match what a disk folder would give for that
    // kind.
    return io_error{what, path, kind, system_code_for(kind)};
}

// A file opened from the folder: it shares the bytes with the name it was
// opened at, and keeps them when that name goes.
class open_file : public updatable_file {
public:
    // Each open_file has its own position over bytes shared with the entry, so two opens of one
    // name see each other's writes.
    explicit open_file(std::shared_ptr<std::string> bytes) : bytes_(std::move(bytes)) {}

    io_result<std::size_t> read(char* buffer, std::size_t size) override {
        // A position at or past the end, for example after a seek, reads 0 bytes rather than
        // failing.
        if (position_ >= bytes_->size()) return std::size_t(0);
        // With 10 bytes, position 7 and a 5-byte buffer, this copies 3 bytes.
        const std::size_t length = std::min(size, static_cast<std::size_t>(bytes_->size() - position_));
        bytes_->copy(buffer, length, static_cast<std::size_t>(position_));
        position_ += length;
        return length;
    }
    io_status seek(std::uint64_t offset) override {
        // Any offset is accepted; a read there gives 0 bytes, and a write there fills the gap.
        position_ = offset;
        return {};
    }
    io_result<std::uint64_t> size() override { return std::uint64_t(bytes_->size()); }
    io_status write(const char* data, std::size_t size) override {
        const std::size_t at = static_cast<std::size_t>(position_);
        // Writing past the end grows the string and zero-fills any gap: 4 bytes, seek 6, write 2
        // gives 8 bytes, with bytes 4 and 5 zero.
        if (bytes_->size() < at + size) bytes_->resize(at + size, '\0');
        bytes_->replace(at, size, data, size);
        position_ += size;
        return {};
    }
    // Nothing is buffered, so flush and close have nothing to do.
    io_status flush() override { return {}; }
    io_status close() override { return {}; }

private:
    std::shared_ptr<std::string> bytes_;
    std::uint64_t position_ = 0;
};

class memory_lock : public folder_lock {
public:
    // held_ refers to the file system's locked_. Constructing the lock sets it and destroying the
    // lock clears it, so the lock must be destroyed before the file system.
    explicit memory_lock(bool& held) : held_(held) { held_ = true; }
    ~memory_lock() override { held_ = false; }

private:
    bool& held_;
};

}  // namespace

const memory_file_system::entry* memory_file_system::find(const std::string& key) const {
    // A default entry is an unlocked folder, which stands for root.
    static const entry folder;
    if (key == root) return &folder;
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
}

// The name a link at key leads to, links followed; key itself when no link
// stands there.
std::string memory_file_system::resolved(std::string key) const {
    // At most 40 links are followed. On a loop the key reached is still a link, and callers then
    // refuse it as not a file or folder.
    for (int hops = 0; hops < 40; ++hops) {
        const entry* at = find(key);
        if (at == nullptr || at->kind != entry_kind::link) return key;
        // A relative target is joined to the link's folder, so a link "Data/cur" to "v2/a" leads
        // to "Data/v2/a".
        key = key_of(at->target.is_absolute() ? at->target : fs::u8path(parent_of(key)) / at->target);
    }
    return key;
}

io_result<std::shared_ptr<std::string>> memory_file_system::file_for_reading(const fs::path& path,
                                                                             operation what) const {
    // Links are followed, but the error names the path as the caller gave it.
    const entry* at = find(resolved(key_of(path)));
    if (at == nullptr) return system_says(what, path, error_kind::not_found);
    if (at->kind != entry_kind::file) return refusal(what, path, error_kind::not_regular);
    // The shared bytes themselves are returned, not a copy.
    return at->bytes;
}

io_status memory_file_system::new_file_allowed(const fs::path& path, operation what) const {
    const std::string key = key_of(path);
    // Root has no parent, so a new file at "." fails as not found.
    const entry* folder = key == root ? nullptr : find(parent_of(key));
    if (folder == nullptr || folder->kind != entry_kind::folder) return system_says(what, path, error_kind::not_found);
    // Any entry counts, including a link that leads nowhere, because find is given the name
    // unresolved.
    if (find(key) != nullptr) return refusal(what, path, error_kind::other);  // the name is taken
    return {};
}

io_result<entry_kind> memory_file_system::inspect(const fs::path& path) {
    // Links are not followed; a link reports its own kind.
    const entry* at = find(key_of(path));
    return at == nullptr ? entry_kind::absent : at->kind;
}

io_result<std::unique_ptr<readable_file>> memory_file_system::open_for_reading(const fs::path& path) {
    io_result<std::shared_ptr<std::string>> bytes = file_for_reading(path, operation::open_reading);
    if (!bytes) return bytes.error();
    return std::unique_ptr<readable_file>(std::make_unique<open_file>(*bytes));
}

io_result<std::unique_ptr<updatable_file>> memory_file_system::open_for_update(const fs::path& path) {
    // The name is looked up unresolved, so a link here is refused rather than followed.
    const entry* at = find(key_of(path));
    if (at == nullptr) return system_says(operation::open_update, path, error_kind::not_found);
    if (at->kind == entry_kind::link) return refusal(operation::open_update, path, error_kind::link_refused);
    if (at->kind != entry_kind::file) return refusal(operation::open_update, path, error_kind::not_regular);
    if (at->locked) return system_says(operation::open_update, path, error_kind::access_denied);
    return std::unique_ptr<updatable_file>(std::make_unique<open_file>(at->bytes));
}

// The program flag is ignored.
io_status memory_file_system::create_file(const fs::path& path, std::string_view bytes, bool) {
    const io_status allowed = new_file_allowed(path, operation::create);
    if (!allowed) return allowed;
    add_file(path, std::string(bytes));
    return {};
}

io_status memory_file_system::copy_file(const fs::path& from, const fs::path& to) {
    io_result<std::shared_ptr<std::string>> bytes = file_for_reading(from, operation::copy);
    if (!bytes) return bytes.error();
    const io_status allowed = new_file_allowed(to, operation::create);
    if (!allowed) return allowed;
    // The empty target is made first so the copy streams into its shared bytes; finish_new_file
    // gets the copy's status and an erasure of the new name.
    add_file(to, "");
    open_file source(*bytes);
    // This find cannot be null, since add_file has just put the name in place.
    open_file target(find(key_of(to))->bytes);
    return finish_new_file(target, copy_contents(source, target, from), [&] { entries_.erase(key_of(to)); });
}

io_status memory_file_system::replace_file(const fs::path& from, const fs::path& to) {
    const std::string source = key_of(from);
    const std::string target = key_of(to);
    const entry* moved = find(source);
    if (moved == nullptr) return system_says(operation::replace, from, error_kind::not_found);
    if (moved->kind == entry_kind::link) return refusal(operation::replace, from, error_kind::link_refused);
    if (moved->kind != entry_kind::file) return refusal(operation::replace, from, error_kind::not_regular);
    if (moved->locked) return system_says(operation::replace, from, error_kind::access_denied);
    const entry* folder = target == root ? nullptr : find(parent_of(target));
    if (folder == nullptr || folder->kind != entry_kind::folder) {
        return system_says(operation::replace, to, error_kind::not_found);
    }
    if (const entry* replaced = find(target)) {
        if (replaced->kind == entry_kind::link) return refusal(operation::replace, to, error_kind::link_refused);
        if (replaced->kind != entry_kind::file) return refusal(operation::replace, to, error_kind::not_regular);
        if (replaced->locked) return system_says(operation::replace, to, error_kind::access_denied);
    }
    // After normalisation both names are one entry, and every check has passed, so nothing moves.
    if (source == target) return {};
    // The entry is copied with its shared bytes, so open files of either name keep their bytes
    // after the source name is erased.
    entries_[target] = entries_[source];
    entries_.erase(source);
    return {};
}

io_status memory_file_system::remove_file(const fs::path& path) {
    const std::string key = key_of(path);
    const entry* at = find(key);
    // Removing a name where nothing stands succeeds.
    if (at == nullptr) return {};
    if (at->kind == entry_kind::link) return refusal(operation::remove, path, error_kind::link_refused);
    if (at->kind == entry_kind::folder) return refusal(operation::remove, path, error_kind::not_regular);
    if (at->locked) return system_says(operation::remove, path, error_kind::access_denied);
    entries_.erase(key);
    return {};
}

io_status memory_file_system::remove_tree_at(const std::string& key, const fs::path& path) {
    const entry* at = find(key);
    if (at == nullptr) return {};
    if (at->kind == entry_kind::link) return refusal(operation::remove_tree, path, error_kind::link_refused);
    if (at->kind == entry_kind::folder) {
        // Every key lies under root; under any other folder, the keys inside begin with "key/".
        const std::string prefix = key == root ? "" : key + "/";
        std::vector<std::string> inner;
        // In sorted order everything below the prefix forms one run from lower_bound. Only direct
        // children are collected: "Data/" takes "Data/a" but not "Data/a/b". They are gathered
        // first so erasing never disturbs the scan.
        for (auto it = entries_.lower_bound(prefix); it != entries_.end() && it->first.rfind(prefix, 0) == 0; ++it) {
            if (it->first.find('/', prefix.size()) == std::string::npos)
                inner.push_back(it->first.substr(prefix.size()));
        }
        for (const std::string& name : inner) {
            const io_status removed = remove_tree_at(prefix + name, path / fs::u8path(name));
            // Removal stops at the first failure, and what was already removed stays gone.
            if (!removed) return removed;
        }
    }
    // A locked folder is checked after its contents, so its unlocked contents are already removed
    // when access denied returns. at stays valid because erasing other map entries leaves it
    // untouched.
    if (at->locked) return system_says(operation::remove_tree, path, error_kind::access_denied);
    // Root is never erased; removing "." only empties it.
    if (key != root) entries_.erase(key);
    return {};
}

io_status memory_file_system::remove_tree(const fs::path& path) { return remove_tree_at(key_of(path), path); }

io_status memory_file_system::flush(const fs::path& path) {
    // Changes are durable at once, so flush only checks that the name, links followed, exists.
    if (find(resolved(key_of(path))) == nullptr) return system_says(operation::flush, path, error_kind::not_found);
    return {};
}

io_status memory_file_system::check_folder(const fs::path& folder) {
    const entry* at = find(resolved(key_of(folder)));
    if (at == nullptr || at->kind != entry_kind::folder) {
        return system_says(operation::check_folder, folder, error_kind::not_found);
    }
    return {};
}

io_status memory_file_system::check_unshared(const fs::path&) { return {}; }

io_result<std::unique_ptr<folder_lock>> memory_file_system::lock_folder(const fs::path& lock_file) {
    // The lock is held once; a second attempt reports in use until the first lock object is
    // destroyed.
    if (locked_) return system_says(operation::lock, lock_file, error_kind::in_use);
    return std::unique_ptr<folder_lock>(std::make_unique<memory_lock>(locked_));
}

void memory_file_system::add(const fs::path& path, entry added) {
    const std::string key = key_of(path);
    // The folder itself cannot be replaced.
    if (key == root) return;
    // Walking up makes any missing folder and turns anything else in the way into an empty folder,
    // so adding "a/b" over a file "a" makes "a" a folder.
    for (std::string folder = parent_of(key); folder != root; folder = parent_of(folder)) {
        entry& above = entries_[folder];
        if (above.kind != entry_kind::folder) above = entry{};
    }
    entries_[key] = std::move(added);
}

void memory_file_system::add_folder(const fs::path& path) { add(path, entry{}); }

void memory_file_system::add_file(const fs::path& path, std::string bytes) {
    // Fresh bytes are made each time, so files opened at a replaced entry keep the old bytes.
    add(path, entry{entry_kind::file, std::make_shared<std::string>(std::move(bytes)), {}, false});
}

void memory_file_system::add_link(const fs::path& path, const fs::path& target) {
    add(path, entry{entry_kind::link, nullptr, target, false});
}

void memory_file_system::add_other(const fs::path& path) { add(path, entry{entry_kind::other, nullptr, {}, false}); }

void memory_file_system::set_locked(const fs::path& path, bool locked) {
    const auto at = entries_.find(key_of(path));
    // Names not in the map, root included, are ignored.
    if (at != entries_.end()) at->second.locked = locked;
}

std::optional<std::string> memory_file_system::bytes_of(const fs::path& path) const {
    const entry* at = find(key_of(path));
    if (at == nullptr || at->kind != entry_kind::file) return std::nullopt;
    // The caller gets a copy of the bytes.
    return *at->bytes;
}

std::vector<std::string> memory_file_system::names() const {
    std::vector<std::string> listed;
    // Names come in the map's key order, each folder marked by a trailing '/'.
    for (const auto& [key, at] : entries_) listed.push_back(at.kind == entry_kind::folder ? key + "/" : key);
    return listed;
}

}  // namespace platform
