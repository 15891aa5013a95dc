// POSIX primitives of the file-system seam (platform/system.h):
// descriptors opened without following a link at the name, trees removed
// through the folder's own descriptor; and the process runner, which
// starts programs with fork and exec.
#include "platform/system_posix.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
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

// Opens without blocking on a pipe, then takes regular files only and puts
// the descriptor back to blocking reads.
io_result<int> open_regular(const fs::path& path, int flags, operation what) {
    const int fd = open_retrying(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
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

fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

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
    if (errno != 0) return system_error(operation::remove_tree, path);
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
        return system_error(operation::remove_tree, path, code);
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

int code_of(bool done) { return done ? 0 : errno; }

}  // namespace

io_result<native_file> open_existing(const fs::path& path, open_purpose purpose, operation what) {
    const int flags = purpose == open_purpose::updating ? O_RDWR | O_NOFOLLOW : O_RDONLY;
    io_result<int> fd = open_regular(path, flags, what);
    if (!fd) return fd.error();
    return native_file(*fd);
}

io_result<native_file> create_new(const fs::path& path, bool program) {
    const int fd =
        open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, program ? 0755 : 0644);
    if (fd < 0) return system_error(operation::create, path);
    return native_file(fd);
}

int read_some(native_file file, char* buffer, std::size_t size, std::size_t& got) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(file), buffer, size);
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR) return errno;
    }
}

int seek_to(native_file file, std::uint64_t offset) {
    return code_of(::lseek(static_cast<int>(file), static_cast<off_t>(offset), SEEK_SET) >= 0);
}

int size_of(native_file file, std::uint64_t& size) {
    struct stat info {};
    if (::fstat(static_cast<int>(file), &info) != 0) return errno;
    size = static_cast<std::uint64_t>(info.st_size);
    return 0;
}

int write_whole(native_file file, const char* data, std::size_t size) {
    return code_of(write_all(static_cast<int>(file), data, size));
}

int flush_data(native_file file) { return code_of(::fsync(static_cast<int>(file)) == 0); }

int close_native(native_file file) {
    // A close that a signal interrupted has let go of the descriptor all
    // the same.
    if (::close(static_cast<int>(file)) != 0 && errno != EINTR) return errno;
    return 0;
}

io_result<entry_kind> inspect_entry(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (is_missing(errno)) return entry_kind::absent;
        return system_error(operation::inspect, path);
    }
    if (S_ISLNK(info.st_mode)) return entry_kind::link;
    if (S_ISDIR(info.st_mode)) return entry_kind::folder;
    if (S_ISREG(info.st_mode)) return entry_kind::file;
    return entry_kind::other;
}

io_status replace_entry(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return system_error(operation::replace, to);
    // The rename is a change of the folders' entries: flushed with it.
    io_status flushed = flush_entry(folder_of(to));
    if (flushed.ok() && folder_of(from) != folder_of(to)) flushed = flush_entry(folder_of(from));
    return flushed;
}

io_status remove_entry(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (is_missing(errno)) return {};
        return system_error(operation::remove, path);
    }
    if (S_ISDIR(info.st_mode)) return refusal(operation::remove, path, error_kind::not_regular);
    if (::unlink(path.c_str()) != 0 && !is_missing(errno)) return system_error(operation::remove, path);
    return {};
}

io_status remove_tree_entry(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (is_missing(errno)) return {};
        return system_error(operation::remove_tree, path);
    }
    if (!S_ISDIR(info.st_mode)) return remove_entry(path);
    const int fd = open_retrying(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return system_error(operation::remove_tree, path);
    io_status emptied = empty_folder(fd, path);
    if (!emptied.ok()) return emptied;
    if (::rmdir(path.c_str()) != 0) return system_error(operation::remove_tree, path);
    return {};
}

io_status flush_entry(const fs::path& path) {
    const int fd = open_retrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return system_error(operation::flush, path);
    const bool flushed = ::fsync(fd) == 0;
    const int code = errno;
    ::close(fd);
    if (!flushed) return system_error(operation::flush, path, code);
    return {};
}

io_status check_folder_entry(const fs::path& folder) {
    const int fd = open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return system_error(operation::check_folder, folder);
    ::close(fd);
    return {};
}

// An open file never stops a rename here.
io_status check_entry_unshared(const fs::path&) { return {}; }

io_result<std::unique_ptr<folder_lock>> lock_folder_at(const fs::path& folder, const fs::path&) {
    // The folder itself is locked, so no file is left behind. Without
    // close-on-exec: the programs the installer starts hold it too.
    const int fd = open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return system_error(operation::lock, folder);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        return system_error(operation::lock, folder, code);
    }
    return std::unique_ptr<folder_lock>(std::make_unique<descriptor_lock>(fd));
}

namespace {

class fork_process_runner : public process_runner {
public:
    io_result<int> run(const process_request& request) override {
        // One folder for the program, its log and its current folder: a
        // relative one taken again after the change into it would be
        // another.
        const fs::path where = absolute_path(request.folder);
        // The log is opened here, so that a log that cannot be had is this
        // installer's failure, not a silent one of the child's.
        const fs::path log_name = where / request.error_log;
        const int log = open_retrying(log_name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (log < 0) return system_error(operation::run, request.error_log);
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) {
            const int code = errno;
            ::close(log);
            return system_error(operation::run, request.program, code);
        }
        const std::string program = (where / request.program).string();
        std::vector<std::string> words{program};
        words.insert(words.end(), request.arguments.begin(), request.arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::string folder = where.string();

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

process_runner& system_process_runner() {
    static fork_process_runner runner;
    return runner;
}

}  // namespace platform
