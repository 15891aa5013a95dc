// Windows side of what the platform's files share: GetLastError and its
// meaning, the writes of a handle and of a console, and the system's
// messages.
#include "platform/system_win32.h"

namespace platform {

int last_system_code() { return static_cast<int>(GetLastError()); }

error_kind kind_of(int system_code) {
    switch (static_cast<DWORD>(system_code)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE: return error_kind::not_found;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD: return error_kind::access_denied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return error_kind::in_use;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return error_kind::no_space;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_GEN_FAILURE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT: return error_kind::io_error;
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME: return error_kind::link_refused;
    case ERROR_DIRECTORY: return error_kind::not_regular;
    default: return error_kind::other;
    }
}

int system_code_for(error_kind kind) {
    switch (kind) {
    case error_kind::not_found: return ERROR_FILE_NOT_FOUND;
    case error_kind::access_denied: return ERROR_ACCESS_DENIED;
    case error_kind::in_use: return ERROR_SHARING_VIOLATION;
    case error_kind::no_space: return ERROR_DISK_FULL;
    case error_kind::io_error: return ERROR_IO_DEVICE;
    // The installer refuses these itself; the system has no code for them.
    case error_kind::link_refused: return 0;
    case error_kind::not_regular: return 0;
    case error_kind::other: return ERROR_INVALID_FUNCTION;
    }
    return ERROR_INVALID_FUNCTION;
}

namespace {

// What one call is given at most. A console of older Windows versions
// refuses a write of more than about 64 KiB at once (not enough memory).
constexpr std::size_t largest_write = std::size_t(1) << 20;
constexpr std::size_t largest_console_write = 16384;  // characters

DWORD chunk_of(std::size_t left, std::size_t largest) { return static_cast<DWORD>(left < largest ? left : largest); }

bool finish(int code) {
    if (code != 0) SetLastError(static_cast<DWORD>(code));
    return code == 0;
}

}  // namespace

bool write_all(HANDLE out, const char* data, std::size_t size) {
    return finish(write_all_units(data, size, ERROR_WRITE_FAULT, [out](const char* part, std::size_t left) {
        DWORD written = 0;
        if (!WriteFile(out, part, chunk_of(left, largest_write), &written, nullptr))
            return write_step{0, last_system_code()};
        return write_step{written, 0};
    }));
}

bool write_all_to_console(HANDLE console, const wchar_t* text, std::size_t length) {
    return finish(write_all_units(text, length, ERROR_WRITE_FAULT, [console](const wchar_t* part, std::size_t left) {
        DWORD written = 0;
        if (!WriteConsoleW(console, part, chunk_of(left, largest_console_write), &written, nullptr))
            return write_step{0, last_system_code()};
        return write_step{written, 0};
    }));
}

std::string gbk_of(const std::wstring& text) {
    if (text.empty()) return {};
    const int size =
        WideCharToMultiByte(936, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(936, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::string system_reason(int code) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
        message.pop_back();
    }
    if (message.empty()) message = L"error " + std::to_wstring(code);
    return gbk_of(message);
}

std::string path_text(const std::filesystem::path& path) { return gbk_of(path.wstring()); }

}  // namespace platform
