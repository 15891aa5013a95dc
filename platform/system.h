// What the platform's own files share, written once for both systems over
// the primitives each system gives (system_posix.h, system_win32.h): how a
// system's error becomes an io_error, and the loop that writes a buffer to
// the end. Not part of the seam: only platform/ and its tests include it.
#pragma once

#include "platform/file_system.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace platform {

// --- The system's errors, mapped in one place per system -------------------

// The code of the system call that failed last on this thread: errno, or
// GetLastError().
int last_system_code();

// What a system's code means to the installer; everything that reads a
// code (an error to report, an entry that is simply not there) asks here.
error_kind kind_of(int system_code);

// A name that is not there, or whose folder is not there.
inline bool is_missing(int system_code) { return kind_of(system_code) == error_kind::not_found; }

// The error of a system call that failed with code, about path as the
// caller named it.
inline io_error system_error(operation what, const std::filesystem::path& path, int code = last_system_code()) {
    return io_error{what, path, kind_of(code), code};
}

// The installer's own refusal (a link, a file that is not regular): no
// system code goes with it.
inline io_error refusal(operation what, const std::filesystem::path& path, error_kind kind) {
    return io_error{what, path, kind, 0};
}

// The system's own reason for a code, in the system's language, as GBK.
std::string system_reason(int system_code);

// --- Writing to the end ---------------------------------------------------------

// How one write call of the system went: the units it took, or the
// system's code when it failed.
struct write_step {
    std::size_t taken = 0;
    int code = 0;
};

// Writes count units, calling write_some(data, count) for what is left
// until all are taken: a system may take only a part of a buffer (a pipe, a
// signal in between, a chunk the call's size limit allows). write_some
// retries what the system only interrupted. 0 when every unit was written;
// otherwise the code of the call that failed, or stalled_code for a call
// that took nothing, which would otherwise be repeated for ever.
template <typename Unit, typename WriteSome>
int write_all_units(const Unit* data, std::size_t count, int stalled_code, WriteSome&& write_some) {
    while (count > 0) {
        const write_step step = write_some(data, count);
        if (step.code != 0) return step.code;
        if (step.taken == 0) return stalled_code;
        data += step.taken;
        count -= step.taken;
    }
    return 0;
}

}  // namespace platform
