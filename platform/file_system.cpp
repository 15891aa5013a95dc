// The part of the file-system seam that is the same on every system,
// written once over the system's primitives (platform/system.h): the
// system's file system of a folder, its open files, the new file that is
// complete or not there, and the error told to the player.
#include "platform/file_system.h"

#include "platform/system.h"

#include <optional>
#include <system_error>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

// The installer's own words where the system has none: for its own
// refusals, which carry no system code. A link is its own refusal also
// where the system stopped at the link because the installer asked it to
// (the code system_code_for gives for a refused link).
const char* own_reason(const io_error& error) {
    if (error.kind == error_kind::link_refused &&
        (error.system_code == 0 || error.system_code == system_code_for(error_kind::link_refused))) {
        return "是一个链接，安装程序不会经由链接写入或删除。";
    }
    if (error.system_code != 0) return nullptr;
    switch (error.kind) {
    case error_kind::not_regular: return "不是普通文件。";
    case error_kind::in_use: return "正被其他程序使用。";
    default: return "操作失败。";
    }
}

// A file the system opened, named in its errors as the caller named it.
class system_file : public updatable_file {
public:
    system_file(native_file file, fs::path name) : file_(file), name_(std::move(name)) {}
    ~system_file() override {
        if (open_) close_native(file_);
    }
    system_file(const system_file&) = delete;
    system_file& operator=(const system_file&) = delete;

    io_result<std::size_t> read(char* buffer, std::size_t size) override {
        std::size_t got = 0;
        if (const int code = read_some(file_, buffer, size, got)) return system_error(operation::read, name_, code);
        return got;
    }
    io_status seek(std::uint64_t offset) override { return answer(operation::read, seek_to(file_, offset)); }
    io_result<std::uint64_t> size() override {
        std::uint64_t size = 0;
        if (const int code = size_of(file_, size)) return system_error(operation::size, name_, code);
        return size;
    }
    io_status write(const char* data, std::size_t size) override {
        return answer(operation::write, write_whole(file_, data, size));
    }
    io_status flush() override { return answer(operation::flush, flush_data(file_)); }
    io_status close() override {
        open_ = false;
        return answer(operation::close, close_native(file_));
    }

private:
    io_status answer(operation what, int code) const {
        if (code != 0) return system_error(what, name_, code);
        return {};
    }

    native_file file_;
    fs::path name_;
    bool open_ = true;
};

bool is_separator(fs::path::value_type c) { return c == '/' || c == fs::path::preferred_separator; }

// Where the names inside folder begin in path, which is folder itself or a
// name inside it; nothing otherwise.
std::optional<std::size_t> inner_names(const fs::path& path, const fs::path& folder) {
    const fs::path::string_type& whole = folder.native();
    const fs::path::string_type& named = path.native();
    if (named.size() < whole.size() || named.compare(0, whole.size(), whole) != 0) return std::nullopt;
    if (named.size() == whole.size()) return named.size();
    if (!whole.empty() && is_separator(whole.back())) return whole.size();
    if (is_separator(named[whole.size()])) return whole.size() + 1;
    return std::nullopt;
}

bool within(const fs::path& path, const fs::path& folder) { return inner_names(path, folder).has_value(); }

// The game folder's files: every name resolved against the folder, made
// absolute once, and every error named as the caller named it.
class system_file_system : public file_system {
public:
    explicit system_file_system(const fs::path& folder) : given_(folder), folder_(absolute_path(folder)) {}

    io_result<entry_kind> inspect(const fs::path& path) override { return named(inspect_entry(at(path)), path); }

    io_result<std::unique_ptr<readable_file>> open_for_reading(const fs::path& path) override {
        io_result<native_file> file = open_existing(at(path), open_purpose::reading, operation::open_reading);
        if (!file) return named(file.error(), path);
        return std::unique_ptr<readable_file>(std::make_unique<system_file>(*file, path));
    }

    io_result<std::unique_ptr<updatable_file>> open_for_update(const fs::path& path) override {
        io_result<native_file> file = open_existing(at(path), open_purpose::updating, operation::open_update);
        if (!file) return named(file.error(), path);
        return std::unique_ptr<updatable_file>(std::make_unique<system_file>(*file, path));
    }

    io_status create_file(const fs::path& path, std::string_view bytes, bool program) override {
        const fs::path full = at(path);
        io_result<native_file> made = create_new(full, program);
        if (!made) return named(made.error(), path);
        system_file file(*made, path);
        return finish_new_file(file, file.write(bytes.data(), bytes.size()), [&] { (void)remove_entry(full); });
    }

    io_status copy_file(const fs::path& from, const fs::path& to) override {
        io_result<native_file> opened = open_existing(at(from), open_purpose::copying, operation::copy);
        if (!opened) return named(opened.error(), from);
        system_file source(*opened, from);
        const fs::path full = at(to);
        io_result<native_file> made = create_new(full, false);
        if (!made) return named(made.error(), to);
        system_file target(*made, to);
        return finish_new_file(target, copy_contents(source, target, from), [&] { (void)remove_entry(full); });
    }

    io_status replace_file(const fs::path& from, const fs::path& to) override {
        return named(replace_entry(at(from), at(to)), from, &to);
    }

    io_status remove_file(const fs::path& path) override { return named(remove_entry(at(path)), path); }
    io_status remove_tree(const fs::path& path) override { return named(remove_tree_entry(at(path)), path); }
    io_status flush(const fs::path& path) override { return named(flush_entry(at(path)), path); }
    io_status check_folder(const fs::path& folder) override { return named(check_folder_entry(at(folder)), folder); }
    io_status check_unshared(const fs::path& path) override { return named(check_entry_unshared(at(path)), path); }

    io_result<std::unique_ptr<folder_lock>> lock_folder(const fs::path& lock_file) override {
        return named(lock_folder_at(folder_, at(lock_file)), lock_file);
    }

private:
    // Where a name is: in the game folder, unless it is absolute.
    fs::path at(const fs::path& path) const { return path.is_absolute() ? path : folder_ / path; }

    // The error of a call about path (and other), named as the caller named
    // it: one of the paths, or a name inside it; another entry of the folder
    // (the folder a rename changed) by its name in the folder, and the
    // folder itself as the caller of make_system_file_system named it.
    io_error named(io_error error, const fs::path& path, const fs::path* other = nullptr) const {
        for (const fs::path* given : {&path, other}) {
            if (given != nullptr && within(error.path, at(*given)))
                return as_given(std::move(error), at(*given), *given);
        }
        if (error.path.native() == folder_.native()) {
            error.path = given_;
            return error;
        }
        return as_given(std::move(error), folder_, {});
    }
    template <typename Result>
    Result named(Result result, const fs::path& path, const fs::path* other = nullptr) const {
        if (result.ok()) return result;
        return Result(named(result.error(), path, other));
    }

    fs::path given_;   // the folder as the caller named it
    fs::path folder_;  // the same, absolute
};

}  // namespace

fs::path absolute_path(const fs::path& path) {
    std::error_code error;
    fs::path full = fs::absolute(path, error);
    return error ? path : full;
}

io_error as_given(io_error error, const fs::path& full, const fs::path& given) {
    const std::optional<std::size_t> inner = inner_names(error.path, full);
    if (!inner) return error;
    const fs::path::string_type rest = error.path.native().substr(*inner);
    error.path = rest.empty() ? given : given / rest;
    return error;
}

io_status copy_contents(readable_file& source, updatable_file& target, const fs::path& from) {
    const io_result<std::uint64_t> size = source.size();
    if (!size) return size.error();
    std::vector<char> buffer(std::size_t(1) << 20);
    std::uint64_t copied = 0;
    for (;;) {
        const io_result<std::size_t> got = source.read(buffer.data(), buffer.size());
        if (!got) return got.error();
        if (*got == 0) break;
        const io_status written = target.write(buffer.data(), *got);
        if (!written) return written;
        copied += *got;
    }
    // A file that changed size while it was copied is being written by
    // someone else: the copy is not the file.
    if (copied != *size) return refusal(operation::copy, from, error_kind::in_use);
    return {};
}

io_status finish_new_file(updatable_file& file, io_status written, const std::function<void()>& discard) {
    const io_status closed = file.close();
    if (written.ok() && !closed.ok()) written = closed;
    if (!written.ok()) discard();
    return written;
}

std::unique_ptr<file_system> make_system_file_system(const fs::path& folder) {
    return std::make_unique<system_file_system>(folder);
}

std::string describe(const io_error& error) {
    const char* own = own_reason(error);
    const std::string reason = own != nullptr ? std::string(own) : system_reason(error.system_code);
    if (error.path.empty()) return reason;  // a stream, not a file
    return path_text(error.path) + "：" + reason;
}

}  // namespace platform
