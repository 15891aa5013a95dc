// The test helpers that differ by platform, for POSIX.
#include "test_support.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool set_immutable(const std::filesystem::path& path, bool on) {
    // O_NOFOLLOW makes the call act on the entry itself, never on what a link leads to, and
    // O_NONBLOCK keeps opening a named pipe from waiting for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Only the immutable bit changes; the entry's other attribute flags are written back as
        // they were read.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    // False on any failed step, including a caller without the right to set the flag. The
    // descriptor is closed in every case.
    return ok;
}

// One word for the shell, as it is.
std::string shell_word(const std::string& word) {
    // Inside single quotes the shell treats every byte literally. Each quote in the word closes
    // the quoting, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

}  // namespace

entry_hold lock_entry(const std::filesystem::path& path) {
    // When the attribute cannot be set, the hold is empty, so a test can see that locking is
    // unavailable.
    if (!set_immutable(path, true)) return {};
    return entry_hold([path] { set_immutable(path, false); });
}

entry_hold hold_open(const std::filesystem::path& path) {
    // O_CLOEXEC keeps this descriptor out of programs later started through popen.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    return entry_hold([fd] { ::close(fd); });
}

entry_hold hold_unshared(const std::filesystem::path&) { return {}; }

const bool system_removes_links = true;

bool make_link(const std::filesystem::path& target, const std::filesystem::path& name) {
    std::error_code error;
    std::filesystem::create_symlink(target, name, error);
    return !error;
}

bool make_pipe(const std::filesystem::path& name) { return ::mkfifo(name.c_str(), 0644) == 0; }

std::optional<std::string> host_program_output(const std::vector<std::string>& words) {
    std::string command;
    // Each word is quoted on its own, so spaces and quotes inside a word reach the program
    // unchanged.
    for (const std::string& word : words) command += (command.empty() ? "" : " ") + shell_word(word);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string output;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
    const int status = ::pclose(pipe);
    // The shell's answer when it found no such program.
    if (status == -1 || (WIFEXITED(status) && WEXITSTATUS(status) == 127)) return std::nullopt;
    return output;
}

std::string host_path(const std::filesystem::path& path) { return path.string(); }

const char* const temp_folder_variable = "TMPDIR";

void remove_scratch_folder(const std::filesystem::path& folder) {
    std::error_code error;
    // Give back the rights a test took away, so the tree can go.
    for (auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        // Adds back the owner's rights on each entry. nofollow leaves what links lead to
        // untouched, and errors are ignored so the removal is still attempted.
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow,
                                     error);
    }
    std::filesystem::remove_all(folder, error);
}

void set_environment_variable(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}
