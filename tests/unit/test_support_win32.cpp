// The test helpers that differ by platform, for Windows. The tests of the
// Windows build run under Wine; what only the host can make (its links,
// pipes and immutable attribute) is made by the host's own programs, which
// a program under Wine can start.
#include "test_support.h"

#include "platform/command_line_win32.h"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;

bool under_wine() {
    const HMODULE system = GetModuleHandleW(L"ntdll.dll");
    return system != nullptr && GetProcAddress(system, "wine_get_version") != nullptr;
}

// One of Wine's own functions of kernel32, or nothing.
template <typename Function>
Function wine_function(const char* name) {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel, name)));
}

// A path of the host as Windows programs under Wine see it.
std::wstring windows_path_of_host(const std::string& host) {
    using dos_name_function = WCHAR* (*)(const char*);
    const auto dos_name = wine_function<dos_name_function>("wine_get_dos_file_name");
    if (dos_name == nullptr) return {};
    WCHAR* name = dos_name(host.c_str());
    if (name == nullptr) return {};
    std::wstring path = name;
    HeapFree(GetProcessHeap(), 0, name);
    return path;
}

// Whether the file system refuses a new file in the folder.
bool refuses_new_files(const fs::path& folder) {
    const fs::path probe = folder / L"lock-probe";
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return true;
    CloseHandle(file);
    DeleteFileW(probe.c_str());
    return false;
}

bool set_host_immutable(const fs::path& path, bool on) {
    const std::optional<std::string> done =
        host_program_output({"sh", "-c", "chattr \"$1\" \"$2\" && echo done", "sh", on ? "+i" : "-i", host_path(path)});
    return done && *done == "done\n";
}

}  // namespace

entry_hold lock_entry(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return {};
        return entry_hold([file] { CloseHandle(file); });
    }
    if (!under_wine() || !set_host_immutable(path, true)) return {};
    entry_hold lock([path] { set_host_immutable(path, false); });
    if (!refuses_new_files(path)) return {};
    return lock;
}

entry_hold hold_open(const fs::path& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    return entry_hold([file] { CloseHandle(file); });
}

entry_hold hold_unshared(const fs::path& path) {
    HANDLE entry =
        CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (entry == INVALID_HANDLE_VALUE) return {};
    return entry_hold([entry] { CloseHandle(entry); });
}

const bool system_removes_links = false;

bool make_link(const fs::path& target, const fs::path& name) {
    if (!under_wine()) {
        DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
        std::error_code error;
        if (fs::is_directory(target.is_absolute() ? target : name.parent_path() / target, error)) {
            flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
        }
        return CreateSymbolicLinkW(name.c_str(), target.c_str(), flags) &&
               GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // Wine makes no links of its own: the host's ln does, to the host's
    // name of an absolute target.
    const std::string to = target.has_root_name() ? host_path(target) : target.generic_string();
    const std::optional<std::string> done =
        host_program_output({"sh", "-c", "ln -s \"$1\" \"$2\" && echo done", "sh", to, host_path(name)});
    return done && *done == "done\n";
}

bool make_pipe(const fs::path& name) {
    if (!under_wine()) return false;
    const std::optional<std::string> done =
        host_program_output({"sh", "-c", "mkfifo \"$1\" && echo done", "sh", host_path(name)});
    return done && *done == "done\n";
}

// Wine starts a host program without a process to wait for and without its
// exit status, so the program runs in the host's shell, which writes the
// output into a file and then, by a rename, its status into another; the
// status appearing is the program's end.
std::optional<std::string> host_program_output(const std::vector<std::string>& words) {
    if (!under_wine() || words.empty()) return std::nullopt;
    const std::wstring shell = windows_path_of_host("/bin/sh");
    if (shell.empty()) return std::nullopt;
    std::random_device seed;
    const fs::path base = fs::temp_directory_path() / ("host-run-" + std::to_string(std::mt19937(seed())()));
    const fs::path output = base.wstring() + L".out";
    const fs::path status = base.wstring() + L".status";
    const std::string script = "\"$@\" >\"$0.out\"; echo $? >\"$0.part\"; mv \"$0.part\" \"$0.status\"";
    std::wstring command = platform::command_line_word(shell) + L" -c " +
                           platform::command_line_word(fs::u8path(script).wstring()) + L" " +
                           platform::command_line_word(fs::u8path(host_path(base)).wstring());
    for (const std::string& word : words) command += L" " + platform::command_line_word(fs::u8path(word).wstring());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        return std::nullopt;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (GetFileAttributesW(status.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (std::chrono::steady_clock::now() > give_up) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string code = read_file(status);
    std::string printed = read_file(output);
    std::error_code error;
    fs::remove(status, error);
    fs::remove(output, error);
    // The shell's answer when it found no such program.
    if (code == "127\n") return std::nullopt;
    return printed;
}

std::string host_path(const fs::path& path) {
    using unix_name_function = char* (*)(const WCHAR*);
    const auto unix_name = wine_function<unix_name_function>("wine_get_unix_file_name");
    if (unix_name == nullptr) return path.string();
    char* name = unix_name(fs::absolute(path).c_str());
    if (name == nullptr) return path.string();
    std::string host = name;
    HeapFree(GetProcessHeap(), 0, name);
    return host;
}

const char* const temp_folder_variable = "temp";

void remove_scratch_folder(const fs::path& folder) {
    // The C++ library's walk through a folder never ends at a host's pipe
    // that Wine cannot describe, and a link to nowhere is not even listed
    // under Wine; the host's rm takes them all. Read-only files are root's
    // to delete there.
    if (under_wine() && host_program_output({"rm", "-rf", host_path(folder)})) return;
    std::error_code error;
    for (auto& entry : fs::recursive_directory_iterator(folder, error)) {
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(folder, error);
}

void set_environment_variable(const char* name, const std::optional<std::string>& value) {
    const std::wstring wide_name = fs::u8path(name).wstring();
    const std::wstring wide_value = value ? fs::u8path(*value).wstring() : std::wstring();
    // An empty value removes the variable.
    _wputenv_s(wide_name.c_str(), wide_value.c_str());
}
