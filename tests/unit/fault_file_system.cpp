/*
 * Wraps a file system and process runner so that every call, including each call on a file it
 * opened, passes through count: one shared counter that, at the armed call, returns an error or
 * throws simulated_crash before the real call runs. Alongside, durable_ keeps for each file with
 * unflushed changes the bytes it held at its last flush; writes, creates, copies, replaces,
 * removals and flushes keep that record current, and lose_unflushed writes those bytes back after
 * a crash.
 */
#include "fault_file_system.h"

#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using platform::io_error;
using platform::io_result;
using platform::io_status;
using platform::operation;

// An open file whose every call is counted by the file system that opened it.
class counted_file : public platform::updatable_file {
public:
    // A file opened for reading; updating_ stays empty, and file() reads through reading_.
    counted_file(fault_file_system& owner, fs::path path, std::unique_ptr<platform::readable_file> reading)
        : owner_(owner), path_(std::move(path)), reading_(std::move(reading)) {}
    // A file opened for update; this one pointer serves both reads and writes.
    counted_file(fault_file_system& owner, fs::path path, std::unique_ptr<platform::updatable_file> updating)
        : owner_(owner), path_(std::move(path)), updating_(std::move(updating)) {}

    io_result<std::size_t> read(char* buffer, std::size_t size) override {
        if (auto error = owner_.count(operation::read, path_)) return *error;
        return file().read(buffer, size);
    }
    // A seek is counted as a read.
    io_status seek(std::uint64_t offset) override {
        if (auto error = owner_.count(operation::read, path_)) return *error;
        return file().seek(offset);
    }
    io_result<std::uint64_t> size() override {
        if (auto error = owner_.count(operation::size, path_)) return *error;
        return file().size();
    }
    io_status write(const char* data, std::size_t size) override {
        if (auto error = owner_.count(operation::write, path_)) return *error;
        // Taken after the count and before the write, so the record holds the bytes from before
        // this write.
        owner_.will_change(path_);
        return updating_->write(data, size);
    }
    io_status flush() override {
        if (auto error = owner_.count(operation::flush, path_)) return *error;
        io_status flushed = updating_->flush();
        // Only a flush that succeeded makes the file's writes durable.
        if (flushed) owner_.flushed(path_);
        return flushed;
    }
    io_status close() override {
        // Closing makes nothing durable; the record stays until a flush.
        if (auto error = owner_.count(operation::close, path_)) return *error;
        return updating_->close();
    }

private:
    platform::readable_file& file() { return updating_ ? *updating_ : *reading_; }

    fault_file_system& owner_;
    fs::path path_;
    std::unique_ptr<platform::readable_file> reading_;
    std::unique_ptr<platform::updatable_file> updating_;
};

// The whole file as bytes; a file that cannot be opened gives an empty string.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

const char* operation_name(platform::operation what) {
    switch (what) {
    case operation::inspect: return "inspect";
    case operation::open_reading: return "open for reading";
    case operation::open_update: return "open for update";
    case operation::read: return "read";
    case operation::write: return "write";
    case operation::size: return "size";
    case operation::copy: return "copy";
    case operation::create: return "create";
    case operation::replace: return "replace";
    case operation::remove: return "remove";
    case operation::remove_tree: return "remove tree";
    case operation::flush: return "flush";
    case operation::close: return "close";
    case operation::lock: return "lock";
    case operation::check_folder: return "check folder";
    case operation::check_unshared: return "check unshared";
    case operation::run: return "run";
    }
    return "?";
}

void fault_file_system::arm(std::size_t n, fault what, platform::error_kind kind) {
    // Counted from now: with 10 calls made, n of 1 fires at call 11, the next one. With n of 0 the
    // armed number is one already passed, so no call reaches it.
    armed_ = calls_ + n;
    fault_ = what;
    kind_ = kind;
    // Cleared so that fired() and fired_call() speak only of this arming.
    fired_ = false;
    fired_call_.clear();
}

std::optional<io_error> fault_file_system::count(operation what, const fs::path& path) {
    ++calls_;
    // The counter moves on every call, armed or not, so calls() counts them all; 0 in armed_ means
    // nothing is armed.
    if (armed_ == 0 || calls_ != armed_) return std::nullopt;
    // Disarmed at once, so each arming fails only one call.
    armed_ = 0;
    fired_ = true;
    // Recorded before a crash throws, so the test can still read which call it was.
    fired_call_ = std::string(operation_name(what)) + " " + path.string();
    if (fault_ == fault::crash) throw simulated_crash{};
    // The error carries the system code the platform gives for the kind, as a real failure of that
    // kind would.
    return io_error{what, path, kind_, platform::system_code_for(kind_)};
}

// Joined to the folder and normalized, so different spellings of one file share one record.
std::string fault_file_system::key(const fs::path& path) const { return (folder_ / path).lexically_normal().string(); }

void fault_file_system::will_change(const fs::path& path) {
    const std::string name = key(path);
    // Only the first change since a flush is recorded: flushed as A, then written as B and C, a
    // crash gives back A.
    if (durable_.count(name) == 0) durable_[name] = contents(name);
}

void fault_file_system::flushed(const fs::path& path) { durable_.erase(key(path)); }

void fault_file_system::lose_unflushed() {
    for (const auto& [name, bytes] : durable_) {
        std::error_code error;
        // Anything no longer a regular file is skipped, so nothing is written through a link or
        // into a folder, and a missing file is not made anew.
        if (!fs::is_regular_file(fs::symlink_status(name, error))) continue;
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    durable_.clear();
}

io_result<std::unique_ptr<platform::readable_file>> fault_file_system::open_for_reading(const fs::path& path) {
    // Counted before the real open, so an armed open fails without touching the file.
    if (auto error = count(operation::open_reading, path)) return *error;
    io_result<std::unique_ptr<platform::readable_file>> file = file_system_wrapper::open_for_reading(path);
    if (!file) return file.error();
    // Wrapped so that the file's own calls count on the same counter.
    return std::unique_ptr<platform::readable_file>(std::make_unique<counted_file>(*this, path, std::move(*file)));
}

io_result<std::unique_ptr<platform::updatable_file>> fault_file_system::open_for_update(const fs::path& path) {
    if (auto error = count(operation::open_update, path)) return *error;
    io_result<std::unique_ptr<platform::updatable_file>> file = file_system_wrapper::open_for_update(path);
    if (!file) return file.error();
    return std::unique_ptr<platform::updatable_file>(std::make_unique<counted_file>(*this, path, std::move(*file)));
}

io_status fault_file_system::create_file(const fs::path& path, std::string_view bytes, bool program) {
    if (auto error = count(operation::create, path)) return *error;
    io_status created = file_system_wrapper::create_file(path, bytes, program);
    // Until it is flushed, a new file may come back empty after a crash.
    if (created && durable_.count(key(path)) == 0) durable_[key(path)] = "";
    return created;
}

io_status fault_file_system::copy_file(const fs::path& from, const fs::path& to) {
    // Counted under the source's path; the new copy, like a new file, may come back empty after a
    // crash.
    if (auto error = count(operation::copy, from)) return *error;
    io_status copied = file_system_wrapper::copy_file(from, to);
    if (copied && durable_.count(key(to)) == 0) durable_[key(to)] = "";
    return copied;
}

io_status fault_file_system::replace_file(const fs::path& from, const fs::path& to) {
    if (auto error = count(operation::replace, to)) return *error;
    io_status replaced = file_system_wrapper::replace_file(from, to);
    if (replaced) {
        // The rename is durable; the bytes it moved are only as durable as
        // their last flush.
        const auto pending = durable_.find(key(from));
        // If the source had a record A and the target one B, the target now has A and the source
        // none; if the source had none, the target has none either, since the bytes moved were
        // already flushed.
        durable_.erase(key(to));
        if (pending != durable_.end()) {
            durable_[key(to)] = pending->second;
            durable_.erase(pending);
        }
    }
    return replaced;
}

io_status fault_file_system::remove_file(const fs::path& path) {
    if (auto error = count(operation::remove, path)) return *error;
    io_status removed = file_system_wrapper::remove_file(path);
    // Dropped, so a file made later at the same name starts with no old record.
    if (removed) durable_.erase(key(path));
    return removed;
}

io_status fault_file_system::remove_tree(const fs::path& path) {
    if (auto error = count(operation::remove_tree, path)) return *error;
    io_status removed = file_system_wrapper::remove_tree(path);
    if (removed) {
        // Every record whose key begins with the tree's key is dropped, the tree's own files among
        // them.
        const std::string prefix = key(path);
        for (auto it = durable_.begin(); it != durable_.end();) {
            it = it->first.rfind(prefix, 0) == 0 ? durable_.erase(it) : std::next(it);
        }
    }
    return removed;
}

io_status fault_file_system::flush(const fs::path& path) {
    if (auto error = count(operation::flush, path)) return *error;
    io_status flushed_now = file_system_wrapper::flush(path);
    // A flushed folder or file clears the record kept under its key.
    if (flushed_now) flushed(path);
    return flushed_now;
}
