// What the platform's own files share, written once for both systems over
// the primitives each system gives (system_posix.h, system_win32.h): how a
// system's error becomes an io_error, the loop that writes a buffer to the
// end, and the primitives the system's file system is written over. Not
// part of the seam: only platform/ and its tests include it.
#pragma once

#include "platform/file_system.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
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

// --- Files and entries, per system ----------------------------------------------
// Each system's file_system_*.cpp gives these; file_system.cpp builds the
// system's file system on them. They take full paths, and an error names
// the path they were given (or an entry inside it), which the file system
// turns back into the name its caller gave.

// A path made absolute against the current folder; the path itself when the
// current folder cannot be had.
std::filesystem::path absolute_path(const std::filesystem::path& path);

// An open file of the system: a descriptor (POSIX) or a handle (Windows).
using native_file = std::intptr_t;

// Why an existing file is opened: what the system is asked for, and what
// other programs may do with the file meanwhile.
enum class open_purpose {
    reading,   // others may read and write it
    copying,   // others may read it only (Windows), so the copy is of one version
    updating,  // read and written in place; a link at the name is refused
};

// A regular file that is there, a link at its name followed except for
// updating; a folder, pipe or device is refused with not_regular at once,
// without blocking.
io_result<native_file> open_existing(const std::filesystem::path& path, open_purpose purpose, operation what);
// A new file to write, never made where anything stands (a link included);
// a program is made executable.
io_result<native_file> create_new(const std::filesystem::path& path, bool program);

// An open file's calls: 0, or the system's code. read_some gives 0 bytes
// at the end; close_native lets go of the file whatever it answers.
int read_some(native_file file, char* buffer, std::size_t size, std::size_t& got);
int seek_to(native_file file, std::uint64_t offset);
int size_of(native_file file, std::uint64_t& size);
int write_whole(native_file file, const char* data, std::size_t size);
int flush_data(native_file file);
int close_native(native_file file);

// The file_system calls of the same names, on full paths.
io_result<entry_kind> inspect_entry(const std::filesystem::path& path);
io_status replace_entry(const std::filesystem::path& from, const std::filesystem::path& to);
io_status remove_entry(const std::filesystem::path& path);
io_status remove_tree_entry(const std::filesystem::path& path);
io_status flush_entry(const std::filesystem::path& path);
io_status check_folder_entry(const std::filesystem::path& folder);
io_status check_entry_unshared(const std::filesystem::path& path);
// The lock of the game folder folder, kept in lock_file where the system
// keeps it in a file.
io_result<std::unique_ptr<folder_lock>> lock_folder_at(const std::filesystem::path& folder,
                                                       const std::filesystem::path& lock_file);

// --- Written once over the primitives --------------------------------------------

// The error about the full path full, or an entry inside it, named from
// given instead: given itself, or given / the entry's name.
io_error as_given(io_error error, const std::filesystem::path& full, const std::filesystem::path& given);

// Copies source, named from, to its end into target, the new file: the
// error of its size's look-up, or of the first read or write that fails; a
// source whose size was not the number of bytes read is being written by
// someone else, in_use naming from.
io_status copy_contents(readable_file& source, updatable_file& target, const std::filesystem::path& from);

// Ends a new file after its bytes: written says how writing them went.
// Closes the file; on any failure discard takes it away again, so a new
// file is either complete or not there.
io_status finish_new_file(updatable_file& file, io_status written, const std::function<void()>& discard);

}  // namespace platform
