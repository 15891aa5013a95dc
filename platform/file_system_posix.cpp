// POSIX side of the file-system and process seam: descriptors opened
// without following a link at the name, trees removed through the folder's
// own descriptor, and programs started with fork and exec.
#include "platform/file_system.h"

#include "platform/system_posix.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace platform {

namespace {

namespace fs = std::filesystem;

int open_retrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

class descriptor_file : public updatable_file {
public:
    descriptor_file(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
    ~descriptor_file() override {
        if (fd_ >= 0) ::close(fd_);
    }

    io_result<std::size_t> read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, size);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) return system_error(operation::read, path_);
        }
    }

    io_status seek(std::uint64_t offset) override {
        if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return system_error(operation::read, path_);
        return {};
    }

    io_result<std::uint64_t> size() override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) return system_error(operation::size, path_);
        return static_cast<std::uint64_t>(info.st_size);
    }

    io_status write(const char* data, std::size_t size) override {
        if (!write_all(fd_, data, size)) return system_error(operation::write, path_);
        return {};
    }

    io_status flush() override {
        if (::fsync(fd_) != 0) return system_error(operation::flush, path_);
        return {};
    }

    io_status close() override {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) return system_error(operation::close, path_);
        return {};
    }

private:
    int fd_;
    fs::path path_;
};

// Opens without blocking on a pipe, then takes regular files only and puts
// the descriptor back to blocking reads.
// name is where the file is, path how the caller named it.
io_result<int> open_regular(const fs::path& name, const fs::path& path, int flags, operation what) {
    const int fd = open_retrying(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return system_error(what, path);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        return system_error(what, path, code);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return refusal(what, path, error_kind::not_regular);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

io_result<int> create_new(const fs::path& name, const fs::path& path, bool program) {
    const int fd =
        open_retrying(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, program ? 0755 : 0644);
    if (fd < 0) return system_error(operation::create, path);
    return fd;
}

// Closes a new file (at name) after its bytes; on any failure the file goes
// again.
io_status finish_new_file(int fd, const fs::path& name, const fs::path& path, io_status written) {
    if (::close(fd) != 0 && written.ok() && errno != EINTR) written = system_error(operation::close, path);
    if (!written.ok()) ::unlink(name.c_str());
    return written;
}

fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

io_status flush_entry(const fs::path& name, const fs::path& path) {
    const int fd = open_retrying(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return system_error(operation::flush, path);
    const bool flushed = ::fsync(fd) == 0;
    const int code = errno;
    ::close(fd);
    if (!flushed) return system_error(operation::flush, path, code);
    return {};
}

// The names in an open folder's listing, "." and ".." left out, read from
// where the listing stands to its end (path names the folder for errors).
io_result<std::vector<std::string>> names_in(DIR* folder, const fs::path& path) {
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) break;
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    if (errno != 0) return system_error(operation::list, path);
    return names;
}

io_status empty_folder(int fd, const fs::path& path);

// Deletes the entry name of the open folder folder_fd (inner for errors):
// a folder with everything in it, anything else (a link too) itself.
io_status remove_entry_at(int folder_fd, const char* name, const fs::path& inner) {
    struct stat info {};
    if (::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (is_missing(errno)) return {};
        return system_error(operation::remove_tree, inner);
    }
    if (!S_ISDIR(info.st_mode)) {
        if (::unlinkat(folder_fd, name, 0) != 0 && !is_missing(errno)) {
            return system_error(operation::remove_tree, inner);
        }
        return {};
    }
    const int inner_fd = ::openat(folder_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner_fd < 0) return system_error(operation::remove_tree, inner);
    io_status emptied = empty_folder(inner_fd, inner);
    if (!emptied.ok()) return emptied;
    if (::unlinkat(folder_fd, name, AT_REMOVEDIR) != 0) return system_error(operation::remove_tree, inner);
    return {};
}

// Deletes everything inside the open folder fd (named path for errors),
// never following a link: each entry is reached through its folder's
// descriptor, so a link swapped in meanwhile is removed, not walked into.
// The folder's names are read to the end before any of them goes (a
// listing read while its folder changes may skip an entry, however the
// system orders it); then it is read again, which normally finds it empty
// and otherwise finds what appeared meanwhile. Each entry is listed once.
io_status empty_folder(int fd, const fs::path& path) {
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
        const int code = errno;
        ::close(fd);
        return system_error(operation::list, path, code);
    }
    io_status result;
    for (;;) {
        const io_result<std::vector<std::string>> names = names_in(folder, path);
        if (!names) {
            result = names.error();
            break;
        }
        if (names->empty()) break;
        for (const std::string& name : *names) {
            result = remove_entry_at(::dirfd(folder), name.c_str(), path / name);
            if (!result.ok()) break;
        }
        if (!result.ok()) break;
        ::rewinddir(folder);
    }
    ::closedir(folder);
    return result;
}

// The folder is locked through an open descriptor of it. The descriptor is
// inherited by the programs the installer starts, so a program that
// outlives a killed installer still keeps a second installer out.
class descriptor_lock : public folder_lock {
public:
    explicit descriptor_lock(int fd) : fd_(fd) {}
    ~descriptor_lock() override { ::close(fd_); }

private:
    int fd_;
};

class posix_file_system : public file_system {
public:
    explicit posix_file_system(fs::path folder) : folder_(std::move(folder)) {}

    io_result<entry_kind> inspect(const fs::path& path) override {
        struct stat info {};
        if (::lstat(at(path).c_str(), &info) != 0) {
            if (is_missing(errno)) return entry_kind::absent;
            return system_error(operation::inspect, path);
        }
        if (S_ISLNK(info.st_mode)) return entry_kind::link;
        if (S_ISDIR(info.st_mode)) return entry_kind::folder;
        if (S_ISREG(info.st_mode)) return entry_kind::file;
        return entry_kind::other;
    }

    io_result<std::unique_ptr<readable_file>> open_for_reading(const fs::path& path) override {
        io_result<int> fd = open_regular(at(path), path, O_RDONLY, operation::open_reading);
        if (!fd) return fd.error();
        return std::unique_ptr<readable_file>(std::make_unique<descriptor_file>(*fd, path));
    }

    io_result<std::unique_ptr<updatable_file>> open_for_update(const fs::path& path) override {
        io_result<int> fd = open_regular(at(path), path, O_RDWR | O_NOFOLLOW, operation::open_update);
        if (!fd) return fd.error();
        return std::unique_ptr<updatable_file>(std::make_unique<descriptor_file>(*fd, path));
    }

    io_status create_file(const fs::path& path, std::string_view bytes, bool program) override {
        io_result<int> fd = create_new(at(path), path, program);
        if (!fd) return fd.error();
        io_status written;
        if (!write_all(*fd, bytes.data(), bytes.size())) written = system_error(operation::write, path);
        return finish_new_file(*fd, at(path), path, written);
    }

    io_status copy_file(const fs::path& from, const fs::path& to) override {
        io_result<int> source = open_regular(at(from), from, O_RDONLY, operation::copy);
        if (!source) return source.error();
        struct stat info {};
        ::fstat(*source, &info);
        io_result<int> target = create_new(at(to), to, false);
        if (!target) {
            ::close(*source);
            return target.error();
        }
        std::vector<char> buffer(std::size_t(1) << 20);
        std::uint64_t copied = 0;
        io_status written;
        for (;;) {
            const ssize_t n = ::read(*source, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                written = system_error(operation::copy, from);
                break;
            }
            if (n == 0) break;
            if (!write_all(*target, buffer.data(), static_cast<std::size_t>(n))) {
                written = system_error(operation::write, to);
                break;
            }
            copied += static_cast<std::uint64_t>(n);
        }
        ::close(*source);
        // A file that changed size while it was copied is being written by
        // someone else: the copy is not the file.
        if (written.ok() && copied != static_cast<std::uint64_t>(info.st_size)) {
            written = refusal(operation::copy, from, error_kind::in_use);
        }
        return finish_new_file(*target, at(to), to, written);
    }

    io_status replace_file(const fs::path& from, const fs::path& to) override {
        if (::rename(at(from).c_str(), at(to).c_str()) != 0) return system_error(operation::replace, to);
        // The rename is a change of the folders' entries: flushed with it.
        io_status flushed = flush_entry(at(folder_of(to)), folder_of(to));
        if (flushed.ok() && folder_of(from) != folder_of(to))
            flushed = flush_entry(at(folder_of(from)), folder_of(from));
        return flushed;
    }

    io_result<removal> remove_file(const fs::path& path) override {
        struct stat info {};
        const fs::path name = at(path);
        if (::lstat(name.c_str(), &info) != 0) {
            if (is_missing(errno)) return removal::was_absent;
            return system_error(operation::remove, path);
        }
        if (S_ISDIR(info.st_mode)) return refusal(operation::remove, path, error_kind::not_regular);
        if (::unlink(name.c_str()) != 0) {
            if (is_missing(errno)) return removal::was_absent;
            return system_error(operation::remove, path);
        }
        return removal::removed;
    }

    io_result<removal> remove_tree(const fs::path& path) override {
        struct stat info {};
        const fs::path name = at(path);
        if (::lstat(name.c_str(), &info) != 0) {
            if (is_missing(errno)) return removal::was_absent;
            return system_error(operation::remove_tree, path);
        }
        if (!S_ISDIR(info.st_mode)) return remove_file(path);
        const int fd = open_retrying(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return system_error(operation::remove_tree, path);
        io_status emptied = empty_folder(fd, path);
        if (!emptied.ok()) return emptied.error();
        if (::rmdir(name.c_str()) != 0) return system_error(operation::remove_tree, path);
        return removal::removed;
    }

    io_status flush(const fs::path& path) override { return flush_entry(at(path), path); }

    io_result<std::vector<std::string>> list(const fs::path& folder) override {
        const int fd = open_retrying(at(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return system_error(operation::list, folder);
        DIR* entries = ::fdopendir(fd);
        if (entries == nullptr) {
            const int code = errno;
            ::close(fd);
            return system_error(operation::list, folder, code);
        }
        io_result<std::vector<std::string>> names = names_in(entries, folder);
        ::closedir(entries);
        return names;
    }

    io_status check_unshared(const fs::path&) override { return {}; }

    io_result<std::unique_ptr<folder_lock>> lock_folder(const fs::path&) override {
        // The folder itself is locked, so no file is left behind. Without
        // close-on-exec: the programs the installer starts hold it too.
        const int fd = open_retrying(folder_.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return system_error(operation::lock, folder_);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            return system_error(operation::lock, folder_, code);
        }
        return std::unique_ptr<folder_lock>(std::make_unique<descriptor_lock>(fd));
    }

private:
    // Where a name is: in the game folder, unless it is absolute.
    fs::path at(const fs::path& path) const { return path.is_absolute() ? path : folder_ / path; }

    fs::path folder_;
};

class fork_process_runner : public process_runner {
public:
    io_result<int> run(const process_request& request) override {
        // The log is opened here, so that a log that cannot be had is this
        // installer's failure, not a silent one of the child's.
        const fs::path log_name = request.folder / request.error_log;
        const int log = open_retrying(log_name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (log < 0) return system_error(operation::run, request.error_log);
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) {
            const int code = errno;
            ::close(log);
            return system_error(operation::run, request.program, code);
        }
        const std::string program = (request.folder / request.program).string();
        std::vector<std::string> words{program};
        words.insert(words.end(), request.arguments.begin(), request.arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::string folder = request.folder.string();

        const pid_t installer = ::getpid();
        const pid_t child = ::fork();
        if (child < 0) {
            const int code = errno;
            ::close(log);
            ::close(report[0]);
            ::close(report[1]);
            return system_error(operation::run, request.program, code);
        }
        if (child == 0) {
#if defined(__linux__)
            // The program ends with the installer, however the installer ends.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != installer) ::_exit(127);
#endif
            // An ignored signal stays ignored across exec: the program
            // gets SIGPIPE as programs expect it, not as the installer keeps it.
            struct sigaction default_action {};
            default_action.sa_handler = SIG_DFL;
            ::sigaction(SIGPIPE, &default_action, nullptr);
            int code = 0;
            if (::dup2(log, STDERR_FILENO) < 0) code = errno;
            if (code == 0 && !request.show_output) {
                const int null = ::open("/dev/null", O_WRONLY);
                if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) code = errno;
            }
            if (code == 0 && ::chdir(folder.c_str()) != 0) code = errno;
            if (code == 0) {
                ::execv(argv[0], argv.data());
                code = errno;
            }
            // write_all allocates nothing and takes no lock: safe in the
            // child of a process that may have other threads.
            write_all(report[1], reinterpret_cast<const char*>(&code), sizeof code);
            ::_exit(127);
        }
        ::close(log);
        ::close(report[1]);
        int code = 0;
        ssize_t got;
        do {
            got = ::read(report[0], &code, sizeof code);
        } while (got < 0 && errno == EINTR);
        ::close(report[0]);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0) {
            if (errno != EINTR) return system_error(operation::run, request.program);
        }
        if (got == static_cast<ssize_t>(sizeof code)) return system_error(operation::run, request.program, code);
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
};

}  // namespace

std::unique_ptr<file_system> make_system_file_system(const fs::path& folder) {
    return std::make_unique<posix_file_system>(folder);
}

process_runner& system_process_runner() {
    static fork_process_runner runner;
    return runner;
}

}  // namespace platform
