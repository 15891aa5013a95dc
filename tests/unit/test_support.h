// Helpers shared by the unit tests: scoped changes that undo themselves,
// file contents, and the failure a call ends with.
#pragma once

#include "core/failure.h"
#include "platform/file_system.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The failure code a call throws, or nothing when it returns normally.
template <typename Call>
std::optional<core::failure_code> failure_of(Call&& call) {
    try {
        call();
    } catch (const core::failure& failure) {
        return failure.code;
    }
    return std::nullopt;
}

// The failure a call throws, with its detail line, or nothing.
template <typename Call>
std::optional<core::failure> failure_with_detail(Call&& call) {
    try {
        call();
    } catch (const core::failure& failure) {
        return failure;
    }
    return std::nullopt;
}

// A fresh folder in the temporary folder, removed on destruction. The
// process's current folder is never changed: names go through the folder
// (folder / "Data") and its own file system.
class scoped_temp_folder {
public:
    scoped_temp_folder();
    ~scoped_temp_folder();
    scoped_temp_folder(const scoped_temp_folder&) = delete;
    scoped_temp_folder& operator=(const scoped_temp_folder&) = delete;
    const std::filesystem::path& path() const { return folder_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return folder_ / name; }
    // The system's file system for this folder, as the installer gets it
    // for a game folder.
    platform::file_system& files() const { return *files_; }

private:
    std::filesystem::path folder_;
    std::unique_ptr<platform::file_system> files_;
};

// Sets an environment variable (or unsets it, for nothing) and puts the old
// value back on destruction.
class scoped_environment_variable {
public:
    scoped_environment_variable(const char* name, const std::optional<std::string>& value);
    ~scoped_environment_variable();
    scoped_environment_variable(const scoped_environment_variable&) = delete;
    scoped_environment_variable& operator=(const scoped_environment_variable&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

std::string read_file(const std::filesystem::path& path);

// Replays a fuzz target's seed corpus through the target's property check:
// each seed that breaks a property fails the calling test, named by its
// file; a corpus without a seed fails too.
void expect_corpus_keeps_its_properties(const std::filesystem::path& corpus,
                                        const std::function<const char*(const std::string& input)>& problem);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// A hold on a file or folder (a lock, an open handle) that lasts until it
// is let go: on release() or destruction. Empty when nothing is held.
class entry_hold {
public:
    entry_hold() = default;
    explicit entry_hold(std::function<void()> release) : release_(std::move(release)) {}
    entry_hold(entry_hold&& other) noexcept : release_(std::exchange(other.release_, nullptr)) {}
    entry_hold& operator=(entry_hold&& other) noexcept {
        release();
        release_ = std::exchange(other.release_, nullptr);
        return *this;
    }
    ~entry_hold() { release(); }
    explicit operator bool() const { return static_cast<bool>(release_); }
    void release() {
        if (release_) std::exchange(release_, nullptr)();
    }

private:
    std::function<void()> release_;
};

// --- Per platform: test_support_posix.cpp, test_support_win32.cpp ----------

// Locks the entry, so tests can show what a locked file does; an empty
// hold when this machine cannot. POSIX: the immutable attribute (it needs
// root). Windows: a file held open by another handle that lets others only
// read it; a folder, whose new entries only an access list could refuse
// (which Wine does not enforce), gets the host's immutable attribute under
// Wine. A file stays readable either way.
entry_hold lock_entry(const std::filesystem::path& path);
// Holds a file open as another program would that lets others read and
// write it, but not delete or rename it (Windows' default sharing; on
// POSIX an open file stops nothing). An empty hold when it cannot be
// opened.
entry_hold hold_open(const std::filesystem::path& path);

// Holds a file or folder open as a program would that shares it with no
// one, so that no other program can open it (Windows); an empty hold where
// the system knows no such hold (POSIX).
entry_hold hold_unshared(const std::filesystem::path& path);

// Whether the system's file system deletes a link itself (POSIX), or
// refuses it with link_refused (Windows: deleting or renaming through a
// link there may act on what it leads to, as Wine does with a host's link).
extern const bool system_removes_links;

// Makes a link at name to target (a path of the host's, or one relative to
// the link). False when this machine cannot; under Wine the link is the
// host's own, made from the host's side.
bool make_link(const std::filesystem::path& target, const std::filesystem::path& name);
// Makes a named pipe at name; false when the file system has none (under
// Wine it is the host's).
bool make_pipe(const std::filesystem::path& name);

// The standard output of a program of the host (the machine itself, or the
// one Wine runs on) started with the words; paths among them as host_path
// gives them. Nothing when no host program can be started from here.
std::optional<std::string> host_program_output(const std::vector<std::string>& words);
std::string host_path(const std::filesystem::path& path);

// Writes a ZIP archive at out with the host's Python (a ZIP writer of its
// own): the entries of each of sources in turn, where a later entry takes
// the place of an earlier one of the same name, then the added entries
// (name and bytes), which do the same. Returns the archive's bytes; throws
// std::runtime_error when the host cannot write it.
std::string write_merged_zip(const std::filesystem::path& out, const std::vector<std::filesystem::path>& sources,
                             const std::vector<std::pair<std::string, std::string>>& added = {});

// The environment variable that names the temporary folder.
extern const char* const temp_folder_variable;

void set_environment_variable(const char* name, const std::optional<std::string>& value);

// Removes a test's folder with whatever the test left in it: the rights it
// took away, and the host's pipes and links under Wine.
void remove_scratch_folder(const std::filesystem::path& folder);

// A small asset file of the simple layout: a head holding partial copies of
// the names, the "English" record with its length field and a text of the
// given length holding letters, then the 9 bytes and "French" that end the
// region, and more records after.
struct test_asset {
    std::string bytes;
    std::size_t start;
    std::size_t length;
};
test_asset make_asset(std::size_t region_length);
// The same with a region that holds text, then zero bytes.
test_asset make_asset(std::size_t region_length, const std::string& text);
extern const std::filesystem::path asset_file;  // where the installer finds it

// A genuine Unity asset file of the build's test set (tools/mkassets.py):
// its format, byte order and type trees, its layout and where its English
// text lies.
struct genuine_asset {
    std::filesystem::path file;
    int format;
    bool big_endian;
    bool type_trees;
    std::string layout;  // menu, french_first or short
    std::uint64_t text_start;
    std::uint64_t text_length;
    std::string name() const;  // for test output
};
std::vector<genuine_asset> genuine_assets();
// The three lines the locator prints for that asset's region.
std::string locator_lines(const test_asset& asset);
std::string locator_lines(std::uint64_t start, std::uint64_t length);

// A genuine asset file whose English record holds the table of a later game
// version (tools/gametables.py), and what an install leaves in it by the
// translation's rule, as an independent writer of the rule made it.
struct update_asset {
    std::filesystem::path file;
    std::string variant;
    std::uint64_t text_start;
    std::uint64_t text_length;
    std::string outcome;  // merged, packaged or refused
    std::size_t translated;
    std::size_t rows;
    std::size_t left_out;
    std::string installed() const;  // the record's text after the install
};
std::vector<update_asset> update_assets();

// A genuine asset file whose English record is hard to tell apart
// (tools/mkassets.py): the case, and the record an install may write (a
// length of 0 where there is none).
struct record_asset {
    std::filesystem::path file;
    std::string kind;
    std::uint64_t text_start;
    std::uint64_t text_length;
};
std::vector<record_asset> record_assets();
