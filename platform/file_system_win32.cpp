// Windows primitives of the file-system seam (platform/system.h): handles
// opened with the sharing the installer needs, no deletion, copy or write
// through a reparse point, long paths in their \\?\ form; and the process
// runner, which starts programs in a job that ends them with the installer.
#include "platform/command_line_win32.h"
#include "platform/system_win32.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

// The path the system calls take: the full path, in the \\?\ form when it
// is too long for the classic one, so a game folder deep in the tree works.
std::wstring long_form(const fs::path& path) {
    const std::wstring given = path.wstring();
    if (given.rfind(L"\\\\?\\", 0) == 0) return given;
    const DWORD size = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (size == 0) return given;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(given.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return given;
    full.resize(length);
    if (full.size() < MAX_PATH - 12) return given;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

constexpr DWORD no_attributes = INVALID_FILE_ATTRIBUTES;

DWORD attributes_of(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

// A handle on whatever stands at the name (a folder too), asking only for
// the access given and sharing everything, so that it disturbs no other
// program: for finding out what the entry is. The link itself, or what it
// leads to.
HANDLE open_entry(const std::wstring& path, DWORD access, bool the_link_itself) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (the_link_itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

// Whether a name whose attributes the system would not give is a pipe or
// a device: Wine answers so for the host's named pipes and links to
// devices, which it opens all the same (without blocking when nothing is
// read).
bool is_pipe_or_device(const std::wstring& path) {
    HANDLE entry = open_entry(path, 0, false);
    if (entry == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(entry);
    CloseHandle(entry);
    return type != FILE_TYPE_DISK && type != FILE_TYPE_UNKNOWN;
}

// The final path of what a name leads to, as the system resolves it.
std::wstring final_path(const std::wstring& path) {
    HANDLE entry = open_entry(path, 0, true);
    if (entry == INVALID_HANDLE_VALUE) return {};
    wchar_t buffer[4096];
    const DWORD length = GetFinalPathNameByHandleW(entry, buffer, 4096, FILE_NAME_NORMALIZED);
    CloseHandle(entry);
    if (length == 0 || length >= 4096) return {};
    return std::wstring(buffer, length);
}

// The final path of the folder a name stands in.
std::wstring folder_final_path(const fs::path& path) {
    return final_path(long_form(path.has_parent_path() ? path.parent_path() : fs::path(L".")));
}

// Whether the name is a link: a reparse point, or a name that the system
// resolves somewhere else than into its own folder, whose final path is
// folder (how a symbolic link of the host shows under a compatibility
// layer that reports no reparse point for it).
bool is_link(const fs::path& path, DWORD attributes, const std::wstring& folder) {
    if (attributes != no_attributes && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
    const std::wstring own = final_path(long_form(path));
    if (own.empty() || folder.empty()) return false;
    std::wstring expected = folder;
    if (expected.back() != L'\\') expected += L'\\';
    expected += path.filename().wstring();
    return CompareStringOrdinal(own.c_str(), static_cast<int>(own.size()), expected.c_str(),
                                static_cast<int>(expected.size()), TRUE) != CSTR_EQUAL;
}

bool is_link(const fs::path& path, DWORD attributes) {
    if (attributes != no_attributes && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
    return is_link(path, attributes, folder_final_path(path));
}

// Whether another handle holds the file open without letting it be deleted
// or renamed. The system answers a rename of such a file, or over it, with
// "access denied", as it does for a file the user may not change.
bool held_without_delete_sharing(const std::wstring& path) {
    HANDLE entry = open_entry(path, DELETE, true);
    if (entry != INVALID_HANDLE_VALUE) {
        CloseHandle(entry);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Opens a file that is there; folders, pipes and devices are refused.
io_result<HANDLE> open_regular(const fs::path& path, DWORD access, DWORD sharing, operation what, bool no_link) {
    const std::wstring name = long_form(path);
    const DWORD attributes = attributes_of(name);
    if (attributes == no_attributes) {
        const DWORD code = GetLastError();
        if (is_missing(code) || !is_pipe_or_device(name)) return system_error(what, path, code);
        if (no_link && is_link(path, attributes)) return refusal(what, path, error_kind::link_refused);
        return refusal(what, path, error_kind::not_regular);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return refusal(what, path, error_kind::not_regular);
    }
    if (no_link && is_link(path, attributes)) return refusal(what, path, error_kind::link_refused);
    HANDLE handle = CreateFileW(name.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return system_error(what, path);
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return refusal(what, path, error_kind::not_regular);
    }
    return handle;
}

// Deletes one entry that is not a folder, at name, with the attributes it
// has; a read-only attribute of the installer's own working files never
// keeps it.
io_status delete_entry(const fs::path& path, const std::wstring& name, DWORD attributes, operation what) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetFileAttributesW(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if (!DeleteFileW(name.c_str())) {
        const DWORD code = GetLastError();
        if (is_missing(code)) return {};
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) SetFileAttributesW(name.c_str(), attributes);
        return system_error(what, path, code);
    }
    return {};
}

// Deletes one entry that is not a folder.
io_status remove_one(const fs::path& path, operation what) {
    const std::wstring name = long_form(path);
    const DWORD attributes = attributes_of(name);
    if (attributes == no_attributes) {
        const DWORD code = GetLastError();
        if (is_missing(code)) return {};
        return system_error(what, path, code);
    }
    // Deleting through a link could take what it leads to with it.
    if (is_link(path, attributes)) return refusal(what, path, error_kind::link_refused);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return refusal(what, path, error_kind::not_regular);
    return delete_entry(path, name, attributes, what);
}

io_result<std::vector<std::wstring>> folder_names(const fs::path& folder, operation what) {
    std::wstring pattern = long_form(folder);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    std::vector<std::wstring> names;
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return names;
        return system_error(what, folder, code);
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    const DWORD code = GetLastError();
    FindClose(search);
    if (code != ERROR_NO_MORE_FILES) return system_error(what, folder, code);
    return names;
}

// Deletes what stands at path, in the folder whose final path is folder:
// a folder with everything in it. Each folder is listed once, and its own
// final path found once for all its entries; every entry is checked for a
// link right before it goes.
io_status remove_tree_in(const fs::path& path, const std::wstring& folder) {
    const std::wstring name = long_form(path);
    const DWORD attributes = attributes_of(name);
    if (attributes == no_attributes) {
        const DWORD code = GetLastError();
        if (is_missing(code)) return {};
        return system_error(operation::remove_tree, path, code);
    }
    // Deleting through a link could take what it leads to with it.
    if (is_link(path, attributes, folder)) return refusal(operation::remove_tree, path, error_kind::link_refused);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return delete_entry(path, name, attributes, operation::remove_tree);
    io_result<std::vector<std::wstring>> names = folder_names(path, operation::remove_tree);
    if (!names) return names.error();
    const std::wstring own = final_path(name);
    for (const std::wstring& inner : *names) {
        io_status removed = remove_tree_in(path / inner, own);
        if (!removed) return removed;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetFileAttributesW(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if (!RemoveDirectoryW(name.c_str())) return system_error(operation::remove_tree, path);
    return {};
}

// The folder is locked through a file in it that no other process may open
// and that the system deletes when the handle closes, also when the process
// is killed.
class file_lock : public folder_lock {
public:
    explicit file_lock(HANDLE file) : file_(file) {}
    ~file_lock() override { CloseHandle(file_); }

private:
    HANDLE file_;
};

HANDLE handle_of(native_file file) { return reinterpret_cast<HANDLE>(file); }

int code_of(bool done) { return done ? 0 : static_cast<int>(GetLastError()); }

}  // namespace

io_result<native_file> open_existing(const fs::path& path, open_purpose purpose, operation what) {
    // A copy lets no one write the file meanwhile, so it is of one version.
    const bool updating = purpose == open_purpose::updating;
    const DWORD access = updating ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    const DWORD sharing = purpose == open_purpose::copying ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    io_result<HANDLE> handle = open_regular(path, access, sharing, what, updating);
    if (!handle) return handle.error();
    return reinterpret_cast<native_file>(*handle);
}

io_result<native_file> create_new(const fs::path& path, bool) {
    // CREATE_NEW fails on any entry of that name, a link included.
    HANDLE handle =
        CreateFileW(long_form(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return system_error(operation::create, path);
    return reinterpret_cast<native_file>(handle);
}

int read_some(native_file file, char* buffer, std::size_t size, std::size_t& got) {
    DWORD read = 0;
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    if (!ReadFile(handle_of(file), buffer, chunk, &read, nullptr)) return static_cast<int>(GetLastError());
    got = read;
    return 0;
}

int seek_to(native_file file, std::uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return code_of(SetFilePointerEx(handle_of(file), to, nullptr, FILE_BEGIN));
}

int size_of(native_file file, std::uint64_t& size) {
    LARGE_INTEGER found;
    if (!GetFileSizeEx(handle_of(file), &found)) return static_cast<int>(GetLastError());
    size = static_cast<std::uint64_t>(found.QuadPart);
    return 0;
}

int write_whole(native_file file, const char* data, std::size_t size) {
    return code_of(write_all(handle_of(file), data, size));
}

int flush_data(native_file file) { return code_of(FlushFileBuffers(handle_of(file))); }

int close_native(native_file file) { return code_of(CloseHandle(handle_of(file))); }

io_result<entry_kind> inspect_entry(const fs::path& path) {
    const std::wstring name = long_form(path);
    const DWORD attributes = attributes_of(name);
    if (attributes == no_attributes) {
        const DWORD code = GetLastError();
        if (is_missing(code)) return entry_kind::absent;
        if (!is_pipe_or_device(name)) return system_error(operation::inspect, path, code);
        return is_link(path, attributes) ? entry_kind::link : entry_kind::other;
    }
    if (is_link(path, attributes)) return entry_kind::link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return entry_kind::folder;
    return entry_kind::file;
}

io_status replace_entry(const fs::path& from, const fs::path& to) {
    const std::wstring source = long_form(from);
    const std::wstring target = long_form(to);
    const DWORD source_attributes = attributes_of(source);
    if (source_attributes == no_attributes) return system_error(operation::replace, from);
    if (is_link(from, source_attributes)) return refusal(operation::replace, from, error_kind::link_refused);
    const DWORD attributes = attributes_of(target);
    if (attributes != no_attributes) {
        if (is_link(to, attributes)) return refusal(operation::replace, to, error_kind::link_refused);
        // The file is replaced on purpose: its read-only attribute must
        // not keep the backup from going back.
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        }
    }
    if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        if (attributes != no_attributes && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            SetFileAttributesW(target.c_str(), attributes);
        }
        // A file another program holds is in use, whichever of the two
        // it is, not a refusal of the user's rights.
        if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) {
            if (held_without_delete_sharing(source)) {
                return system_error(operation::replace, from, ERROR_SHARING_VIOLATION);
            }
            if (attributes != no_attributes && held_without_delete_sharing(target)) {
                return system_error(operation::replace, to, ERROR_SHARING_VIOLATION);
            }
        }
        return system_error(operation::replace, to, code);
    }
    return {};
}

io_status remove_entry(const fs::path& path) { return remove_one(path, operation::remove); }

io_status remove_tree_entry(const fs::path& path) { return remove_tree_in(path, folder_final_path(path)); }

io_status flush_entry(const fs::path& path) {
    const std::wstring name = long_form(path);
    const DWORD attributes = attributes_of(name);
    if (attributes == no_attributes) return system_error(operation::flush, path);
    // A folder is opened as itself (backup semantics); FlushFileBuffers
    // wants a handle that may write, a folder's too.
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    HANDLE entry =
        CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, folder ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD code = ERROR_SUCCESS;
    if (entry == INVALID_HANDLE_VALUE) {
        code = GetLastError();
    } else {
        if (!FlushFileBuffers(entry)) code = GetLastError();
        if (!CloseHandle(entry) && code == ERROR_SUCCESS) code = GetLastError();
    }
    // A folder that may not be opened for writing, or a file system
    // that does not flush folders ("invalid function"), leaves nothing
    // to do: every rename the installer makes in a folder is written
    // through (MOVEFILE_WRITE_THROUGH) already.
    if (folder && (code == ERROR_ACCESS_DENIED || code == ERROR_INVALID_FUNCTION)) return {};
    if (code != ERROR_SUCCESS) return system_error(operation::flush, path, code);
    return {};
}

io_status check_folder_entry(const fs::path& folder) {
    io_result<std::vector<std::wstring>> names = folder_names(folder, operation::check_folder);
    if (!names) return names.error();
    return {};
}

io_status check_entry_unshared(const fs::path& path) {
    // Opened without any sharing: any other program that has the file
    // open makes this fail, whatever sharing it allowed itself.
    HANDLE file =
        CreateFileW(long_form(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (is_missing(code)) return {};
        return system_error(operation::check_unshared, path, code);
    }
    CloseHandle(file);
    return {};
}

io_result<std::unique_ptr<folder_lock>> lock_folder_at(const fs::path&, const fs::path& lock) {
    const DWORD attributes = attributes_of(long_form(lock));
    if (attributes != no_attributes && is_link(lock, attributes)) {
        return refusal(operation::lock, lock, error_kind::link_refused);
    }
    // Inherited by the programs the installer starts (the process runner
    // lets them inherit its handles), so the lock lives as long as any
    // of them: an archiver that outlives a killed installer for a moment
    // still keeps a second installer out.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE file = CreateFileW(long_form(lock).c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherited, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return system_error(operation::lock, lock);
    return std::unique_ptr<folder_lock>(std::make_unique<file_lock>(file));
}

namespace {

class owned_handle {
public:
    explicit owned_handle(HANDLE handle = nullptr) : handle_(handle) {}
    ~owned_handle() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    owned_handle(const owned_handle&) = delete;
    owned_handle& operator=(const owned_handle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// The folder a program starts in, as a process's current folder can hold
// it: shorter than MAX_PATH. A deeper folder (one long_form gives in its
// \\?\ form) is named by its short 8.3 form; where the volume keeps no
// short names, the program cannot be started there. Starting it with the
// long form anyway is refused by the system, or worse.
io_result<std::wstring> starting_folder(const fs::path& folder) {
    const std::wstring full = long_form(folder);
    if (full.rfind(L"\\\\?\\", 0) != 0) return full;
    const DWORD size = GetShortPathNameW(full.c_str(), nullptr, 0);
    if (size == 0) return system_error(operation::run, folder);
    std::wstring short_form(size, L'\0');
    const DWORD length = GetShortPathNameW(full.c_str(), short_form.data(), size);
    if (length == 0 || length >= size) return system_error(operation::run, folder);
    short_form.resize(length);
    // The classic form again: \\?\C:\... as C:\..., \\?\UNC\server\... as \\server\....
    std::wstring classic = short_form;
    if (classic.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        classic = L"\\\\" + classic.substr(8);
    } else if (classic.rfind(L"\\\\?\\", 0) == 0) {
        classic = classic.substr(4);
    }
    if (classic.size() >= MAX_PATH - 1) return system_error(operation::run, folder, ERROR_FILENAME_EXCED_RANGE);
    return classic;
}

class job_process_runner : public process_runner {
public:
    io_result<int> run(const process_request& request) override {
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        // One folder for the program, its log and its current folder.
        const fs::path where = absolute_path(request.folder);
        const fs::path log_name = where / request.error_log;
        const DWORD log_attributes = attributes_of(long_form(log_name));
        if (log_attributes != no_attributes && is_link(log_name, log_attributes)) {
            return refusal(operation::run, request.error_log, error_kind::link_refused);
        }
        owned_handle log(CreateFileW(long_form(log_name).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherited, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!log.valid()) return system_error(operation::run, request.error_log);
        owned_handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                       OPEN_EXISTING, 0, nullptr));
        HANDLE shown = INVALID_HANDLE_VALUE;
        if (request.show_output) {
            DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_OUTPUT_HANDLE), GetCurrentProcess(), &shown, 0, TRUE,
                            DUPLICATE_SAME_ACCESS);
        } else {
            shown = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0,
                                nullptr);
        }
        owned_handle output(shown);

        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input.get();
        startup.hStdOutput = output.get();
        startup.hStdError = log.get();

        io_result<std::wstring> folder = starting_folder(where);
        if (!folder) return system_error(operation::run, request.program, folder.error().system_code);
        const std::wstring program = long_form(fs::path(*folder) / request.program);
        std::wstring command = command_line_word(request.program.wstring());
        for (const std::string& argument : request.arguments)
            command += L" " + command_line_word(fs::u8path(argument).wstring());

        // The program runs in a job that ends it when the last handle of the
        // job closes: when this installer ends, however it ends, the
        // program ends with it and never writes the game folder unlocked.
        owned_handle job(CreateJobObjectW(nullptr, nullptr));
        if (!job.valid()) return system_error(operation::run, request.program);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            return system_error(operation::run, request.program);
        }
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                            folder->c_str(), &startup, &started)) {
            return system_error(operation::run, request.program);
        }
        owned_handle process(started.hProcess);
        owned_handle thread(started.hThread);
        if (!AssignProcessToJobObject(job.get(), process.get())) {
            const DWORD code = GetLastError();
            TerminateProcess(process.get(), 1);
            WaitForSingleObject(process.get(), INFINITE);
            return system_error(operation::run, request.program, code);
        }
        ResumeThread(thread.get());
        WaitForSingleObject(process.get(), INFINITE);
        DWORD status = 0;
        if (!GetExitCodeProcess(process.get(), &status)) return system_error(operation::run, request.program);
        return static_cast<int>(status);
    }
};

}  // namespace

std::wstring command_line_word(const std::wstring& word) {
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) return word;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

process_runner& system_process_runner() {
    static job_process_runner runner;
    return runner;
}

}  // namespace platform
