// The seam's contract where the features depend on it: what each call
// refuses, with which kind of error, naming which path, and what it leaves
// behind then. The same typed tests hold the system's file system on a real
// disk (on the POSIX build and, under Wine, on the Windows one) and the
// in-memory one the feature tests use to it.
#include "platform/file_system.h"

#include "core/game_folder.h"
#include "payload/payload.h"
#include "platform/memory_file_system.h"
#include "platform/system.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <type_traits>

namespace {

namespace fs = std::filesystem;
using platform::error_kind;

std::string kind_name(const platform::io_status& status) {
    if (status.ok()) return "done";
    switch (status.error().kind) {
    case error_kind::not_found: return "not found";
    case error_kind::access_denied: return "access denied";
    case error_kind::in_use: return "in use";
    case error_kind::no_space: return "no space";
    case error_kind::io_error: return "I/O error";
    case error_kind::link_refused: return "link refused";
    case error_kind::not_regular: return "not regular";
    case error_kind::other: return "other";
    }
    return "?";
}

template <typename T>
std::string kind_name(const platform::io_result<T>& result) {
    return kind_name(result.status());
}

// A game folder on the disk, with the system's file system of it.
class disk_folder {
public:
    platform::file_system& files() { return folder_.files(); }
    void put_file(const fs::path& name, const std::string& bytes) { write_file(folder_ / name, bytes); }
    void put_folder(const fs::path& name) { fs::create_directories(folder_ / name); }
    bool put_link(const fs::path& target, const fs::path& name) { return make_link(target, folder_ / name); }
    bool put_pipe(const fs::path& name) { return make_pipe(folder_ / name); }
    bool put_link_to_device(const fs::path& name) { return make_link("/dev/zero", folder_ / name); }
    void make_read_only(const fs::path& name) {
        fs::permissions(folder_ / name,
                        fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::others_read);
    }
    // An entry that cannot be deleted while the hold lasts; an empty hold
    // where this machine cannot make one.
    entry_hold lock(const fs::path& name) { return lock_entry(folder_ / name); }
    // Open in another program, sharing it as that program would (a game,
    // an editor); alone, sharing it with no one.
    entry_hold hold(const fs::path& name) { return hold_open(folder_ / name); }
    entry_hold hold_alone(const fs::path& name) { return hold_unshared(folder_ / name); }

    bool there(const fs::path& name) const { return fs::exists(fs::symlink_status(folder_ / name)); }
    std::optional<std::string> bytes(const fs::path& name) const {
        if (!fs::is_regular_file(fs::symlink_status(folder_ / name))) return std::nullopt;
        return read_file(folder_ / name);
    }
    std::vector<std::string> top_names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A second file system of the same folder, as a second installer has.
    std::unique_ptr<platform::file_system> another_of_the_same() const {
        return platform::make_system_file_system(folder_.path());
    }
    std::unique_ptr<platform::file_system> another_of(const fs::path& name) const {
        return platform::make_system_file_system(folder_ / name);
    }
    // Whether a link is deleted itself (POSIX) or refused (Windows).
    static bool removes_links() { return system_removes_links; }

private:
    scoped_temp_folder folder_;
};

// The same folder in memory.
class memory_folder {
public:
    platform::file_system& files() { return files_; }
    void put_file(const fs::path& name, const std::string& bytes) { files_.add_file(name, bytes); }
    void put_folder(const fs::path& name) { files_.add_folder(name); }
    bool put_link(const fs::path& target, const fs::path& name) {
        files_.add_link(name, target);
        return true;
    }
    bool put_pipe(const fs::path& name) {
        files_.add_other(name);
        return true;
    }
    bool put_link_to_device(const fs::path& name) {
        files_.add_other("devices/zero");
        files_.add_link(name, "devices/zero");  // name stands in the folder itself
        return true;
    }
    void make_read_only(const fs::path&) {}  // it has no rights to take away
    entry_hold lock(const fs::path& name) {
        files_.set_locked(name, true);
        return entry_hold([this, name] { files_.set_locked(name, false); });
    }
    entry_hold hold(const fs::path&) {
        return entry_hold([] {});  // held as on POSIX: it stops nothing
    }
    entry_hold hold_alone(const fs::path&) { return {}; }

    bool there(const fs::path& name) const {
        const std::vector<std::string> all = files_.names();
        const std::string key = name.generic_string();
        return std::find(all.begin(), all.end(), key) != all.end() ||
               std::find(all.begin(), all.end(), key + "/") != all.end();
    }
    std::optional<std::string> bytes(const fs::path& name) const { return files_.bytes_of(name); }
    std::vector<std::string> top_names() const {
        std::vector<std::string> names;
        for (std::string name : files_.names()) {
            if (name.back() == '/') name.pop_back();
            if (name.find('/') == std::string::npos && name != "devices") names.push_back(name);
        }
        return names;
    }
    std::unique_ptr<platform::file_system> another_of_the_same() const { return nullptr; }
    std::unique_ptr<platform::file_system> another_of(const fs::path&) const {
        return std::make_unique<platform::memory_file_system>();
    }
    static bool removes_links() { return false; }

private:
    platform::memory_file_system files_;
};

template <typename Folder>
class file_system_contract : public testing::Test {};

using folders = testing::Types<disk_folder, memory_folder>;

class folder_names {
public:
    template <typename Folder>
    static std::string GetName(int) {
        return std::is_same<Folder, disk_folder>::value ? "disk" : "memory";
    }
};

TYPED_TEST_SUITE(file_system_contract, folders, folder_names);

}  // namespace

// One step or nothing: the source takes the target's place, or both keep
// their names and bytes. A file another program holds open is in use
// exactly where the system says so before (check_unshared): on Windows,
// where such a file cannot lose its name.
TYPED_TEST(file_system_contract, replace_file_replaces_or_leaves_both_names) {
    struct row {
        const char* what;
        const char* read_only;  // made read-only, or nullptr
        const char* held;       // held open by another program, or nullptr
        bool source;            // whether there is a source
        const char* failure;    // nullptr: replaced
    } rows[] = {
        {"a read-only target", "target", nullptr, true, nullptr},
        {"the target held open", nullptr, "target", true, nullptr},
        {"the source held open", nullptr, "source", true, nullptr},
        {"no source", nullptr, nullptr, false, "not found"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        TypeParam folder;
        if (r.source) folder.put_file("source", "new");
        folder.put_file("target", "old");
        if (r.read_only != nullptr) folder.make_read_only(r.read_only);
        entry_hold hold;
        std::string expected = r.failure != nullptr ? r.failure : "done";
        if (r.held != nullptr) {
            hold = folder.hold(r.held);
            ASSERT_TRUE(hold);
            if (!folder.files().check_unshared(r.held)) expected = "in use";
        }

        const platform::io_status replaced = folder.files().replace_file("source", "target");
        hold.release();
        EXPECT_EQ(expected, kind_name(replaced));
        if (replaced) {
            EXPECT_EQ("new", folder.bytes("target").value_or("(none)"));
            EXPECT_FALSE(folder.there("source"));
        } else {
            EXPECT_EQ("old", folder.bytes("target").value_or("(none)"));
            EXPECT_EQ(r.source, folder.there("source"));
            if (r.held != nullptr) {
                EXPECT_EQ(fs::path(r.held), replaced.error().path) << "the failure names the file held";
            }
            if (r.source) {
                EXPECT_EQ("new", folder.bytes("source").value_or("(none)"));
            }
        }
    }
}

// A new file is never made where anything stands, and nothing is written
// through a link standing there.
TYPED_TEST(file_system_contract, new_file_never_takes_a_name_that_is_taken) {
    struct row {
        const char* what;
        std::function<bool(TypeParam& folder)> make;
    } rows[] = {
        {"a file",
         [](TypeParam& folder) {
             folder.put_file("name", "old");
             return true;
         }},
        {"a folder",
         [](TypeParam& folder) {
             folder.put_folder("name");
             return true;
         }},
        {"a link to a file", [](TypeParam& folder) { return folder.put_link("target", "name"); }},
        {"a link to nowhere", [](TypeParam& folder) { return folder.put_link("nowhere", "name"); }},
    };
    const std::function<platform::io_status(platform::file_system&)> calls[] = {
        [](platform::file_system& files) { return files.create_file("name", "new bytes"); },
        [](platform::file_system& files) { return files.create_file("name", "new bytes", true); },
        [](platform::file_system& files) { return files.copy_file("source", "name"); },
    };
    for (const row& r : rows) {
        for (std::size_t call = 0; call < std::size(calls); ++call) {
            SCOPED_TRACE(std::string(r.what) + ", call " + std::to_string(call));
            TypeParam folder;
            folder.put_file("source", "new bytes");
            folder.put_file("target", "old");
            ASSERT_TRUE(r.make(folder));
            const platform::io_status made = calls[call](folder.files());
            ASSERT_FALSE(made);
            EXPECT_EQ(fs::path("name"), made.error().path);
            EXPECT_EQ("old", folder.bytes("target").value_or("(none)"));
            EXPECT_FALSE(folder.there("nowhere"));
            if (std::string(r.what) == "a file") {
                EXPECT_EQ("old", folder.bytes("name").value_or("(none)"));
            }
        }
    }
}

// A name where nothing stands: looking at it or deleting it is no failure;
// anything that needs it is not found, named as the caller named it.
TYPED_TEST(file_system_contract, absent_names_are_not_found_and_need_no_deletion) {
    TypeParam folder;
    folder.put_folder("Data");
    platform::file_system& files = folder.files();
    for (const char* name : {"missing", "Data/missing", "missing folder/file"}) {
        SCOPED_TRACE(name);
        const platform::io_result<platform::entry_kind> kind = files.inspect(name);
        EXPECT_TRUE(kind && *kind == platform::entry_kind::absent);
        EXPECT_EQ("done", kind_name(files.remove_file(name)));
        EXPECT_EQ("done", kind_name(files.remove_tree(name)));
        const std::vector<platform::io_status> refused = {
            files.open_for_reading(name).status(), files.open_for_update(name).status(), files.copy_file(name, "copy"),
            files.flush(name), files.check_folder(name)};
        for (const platform::io_status& status : refused) {
            EXPECT_EQ("not found", kind_name(status));
            if (!status) {
                EXPECT_EQ(fs::path(name), status.error().path);
            }
        }
        // A rename names the name it was to make where the system cannot
        // tell which of the two was missing.
        EXPECT_EQ("not found", kind_name(files.replace_file(name, "copy")));
        EXPECT_FALSE(folder.there("copy"));
    }
    EXPECT_EQ("done", kind_name(files.check_folder(".")));
    EXPECT_EQ("done", kind_name(files.check_folder("Data")));
}

TYPED_TEST(file_system_contract, flush_of_a_missing_file_is_not_found) {
    TypeParam folder;
    for (const char* name : {"missing", "missing folder/file"}) {
        EXPECT_EQ("not found", kind_name(folder.files().flush(name))) << name;
    }
    folder.put_file("present", "bytes");
    EXPECT_EQ("done", kind_name(folder.files().flush("present")));
    EXPECT_EQ("done", kind_name(folder.files().flush(".")));
}

// A folder's list of entries is flushed as a file's bytes are, whatever
// rights the folder gives.
TYPED_TEST(file_system_contract, flush_takes_files_and_folders_alike) {
    TypeParam folder;
    folder.put_folder("TechnicalManual");
    folder.put_file("TechnicalManual/package.nw", "archive");
    folder.put_folder("read-only");
    folder.make_read_only("read-only");
    for (const char* name : {".", "TechnicalManual", "TechnicalManual/package.nw", "read-only"}) {
        EXPECT_EQ("done", kind_name(folder.files().flush(name))) << name;
    }
}

// A folder is flushed through a handle of its own: where another program
// can hold a folder for itself alone (Windows), such a folder cannot be
// flushed, and the flush says so instead of claiming it was done.
TYPED_TEST(file_system_contract, flush_of_a_folder_another_program_holds_alone_is_in_use) {
    TypeParam folder;
    folder.put_folder("TechnicalManual");
    entry_hold hold = folder.hold_alone("TechnicalManual");
    if (!hold) GTEST_SKIP() << "no program holds a folder for itself alone in this file system";
    EXPECT_EQ("in use", kind_name(folder.files().flush("TechnicalManual")));
    hold.release();
    EXPECT_EQ("done", kind_name(folder.files().flush("TechnicalManual")));
}

// A second installer in the same folder is kept out; the lock goes with its
// holder and leaves nothing behind.
TYPED_TEST(file_system_contract, lock_folder_is_held_once_and_leaves_nothing) {
    TypeParam folder;
    folder.put_folder("other");
    const fs::path lock = "zelt.lock";
    platform::io_result<std::unique_ptr<platform::folder_lock>> first = folder.files().lock_folder(lock);
    ASSERT_TRUE(first) << kind_name(first);
    EXPECT_EQ("in use", kind_name(folder.files().lock_folder(lock)));
    if (const std::unique_ptr<platform::file_system> second = folder.another_of_the_same()) {
        EXPECT_EQ("in use", kind_name(second->lock_folder(lock))) << "another installer's file system";
    }
    EXPECT_EQ("done", kind_name(folder.another_of("other")->lock_folder(lock))) << "another folder is free";
    first->reset();
    EXPECT_EQ(std::vector<std::string>{"other"}, folder.top_names());
    EXPECT_EQ("done", kind_name(folder.files().lock_folder(lock)));
}

// A link is deleted itself or refused, never walked into: what it leads to
// keeps every byte.
TYPED_TEST(file_system_contract, deletions_never_reach_through_a_link) {
    struct row {
        const char* what;
        fs::path link;    // made to ../outside
        fs::path target;  // relative to the link's folder
        bool tree;        // remove_tree of "tree", or remove_file of the link
    } rows[] = {
        {"remove_file of a link to a file", "tree/link", "../outside/kept.txt", false},
        {"remove_file of a link to a folder", "tree/link", "../outside", false},
        {"remove_tree of a link to a folder", "tree/link", "../outside", true},
        {"remove_tree of a tree holding a link to a folder", "tree/inner/link", "../../outside", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        TypeParam folder;
        folder.put_folder("outside/deeper");
        folder.put_file("outside/kept.txt", "kept");
        folder.put_file("outside/deeper/kept.txt", "kept");
        folder.put_folder(r.link.parent_path());
        folder.put_file("tree/file.txt", "goes");
        ASSERT_TRUE(folder.put_link(r.target, r.link));
        const fs::path removed_name = r.tree ? fs::path("tree") : r.link;

        const platform::io_status removed =
            r.tree ? folder.files().remove_tree(removed_name) : folder.files().remove_file(removed_name);
        EXPECT_EQ("kept", folder.bytes("outside/kept.txt").value_or("(none)"));
        EXPECT_EQ("kept", folder.bytes("outside/deeper/kept.txt").value_or("(none)"));
        if (TypeParam::removes_links()) {
            EXPECT_EQ("done", kind_name(removed));
            EXPECT_FALSE(folder.there(removed_name));
        } else {
            EXPECT_EQ("link refused", kind_name(removed));
            ASSERT_FALSE(removed);
            EXPECT_EQ(r.link, removed.error().path) << "the failure names the link";
            EXPECT_TRUE(folder.there(r.link));
        }
    }
}

// A tree goes whole, however many entries its folders hold (more than
// one reading of a folder's listing), read-only files included, and
// nothing outside it goes with it.
TYPED_TEST(file_system_contract, remove_tree_takes_every_entry_of_a_crowded_tree) {
    TypeParam folder;
    folder.put_folder("outside");
    folder.put_file("outside/kept.txt", "kept");
    folder.put_folder("temp/book/chapters");
    for (int i = 0; i < 1500; ++i) folder.put_file(fs::path("temp") / ("page-" + std::to_string(i) + ".html"), "<p>");
    for (int i = 0; i < 20; ++i) folder.put_file(fs::path("temp/book/chapters") / (std::to_string(i) + ".html"), "<p>");
    folder.put_file("temp/book/read-only.html", "<p>");
    folder.make_read_only("temp/book/read-only.html");

    EXPECT_EQ("done", kind_name(folder.files().remove_tree("temp")));
    EXPECT_FALSE(folder.there("temp"));
    EXPECT_EQ("kept", folder.bytes("outside/kept.txt").value_or("(none)"));
    EXPECT_EQ("done", kind_name(folder.files().remove_tree("temp"))) << "a tree that is gone";
}

// The first entry that cannot go stops the removal, named as the caller
// would name it; it stays.
TYPED_TEST(file_system_contract, remove_tree_names_the_entry_that_cannot_go) {
    TypeParam folder;
    folder.put_folder("temp/book");
    folder.put_file("temp/book/locked.html", "<p>");
    const entry_hold lock = folder.lock("temp/book/locked.html");
    if (!lock) GTEST_SKIP() << "cannot lock a file here";
    const platform::io_status removed = folder.files().remove_tree("temp");
    ASSERT_FALSE(removed);
    EXPECT_EQ(fs::path("temp/book/locked.html"), removed.error().path);
    EXPECT_TRUE(folder.there("temp/book/locked.html"));
}

// Only regular files are opened, at once and without blocking: a pipe, a
// device behind a link and a folder are refused as such, and inspect names
// them for what they are.
TYPED_TEST(file_system_contract, what_is_no_regular_file_is_refused_at_once) {
    struct row {
        const char* what;
        std::function<bool(TypeParam& folder)> make;
        const char* inspected;
        const char* reading;  // open_for_reading, and copy_file from it
        const char* update;   // open_for_update
    } rows[] = {
        {"a pipe", [](TypeParam& folder) { return folder.put_pipe("name"); }, "other", "not regular", "not regular"},
        {"a link to a device", [](TypeParam& folder) { return folder.put_link_to_device("name"); }, "link",
         "not regular", "link refused"},
        {"a folder",
         [](TypeParam& folder) {
             folder.put_folder("name");
             return true;
         },
         "folder", "not regular", "not regular"},
    };
    const char* const kinds[] = {"absent", "file", "folder", "link", "other"};
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        TypeParam folder;
        platform::file_system& files = folder.files();
        ASSERT_TRUE(r.make(folder));
        const platform::io_result<platform::entry_kind> inspected = files.inspect("name");
        EXPECT_EQ(r.inspected, inspected ? kinds[static_cast<int>(*inspected)] : "error: " + kind_name(inspected));
        EXPECT_EQ(r.reading, kind_name(files.open_for_reading("name")));
        EXPECT_EQ(r.reading, kind_name(files.copy_file("name", "copy")));
        EXPECT_FALSE(folder.there("copy"));
        EXPECT_EQ(r.update, kind_name(files.open_for_update("name")));
        const platform::io_status refused = files.open_for_update("name").status();
        if (!refused) {
            EXPECT_EQ(fs::path("name"), refused.error().path);
        }
    }
}

// inspect tells what stands at a name itself: a link is a link, whether it
// leads to a folder, a file or nowhere (developer mode counts any of them).
TYPED_TEST(file_system_contract, inspect_tells_a_link_itself_even_one_to_nowhere) {
    TypeParam folder;
    folder.put_folder("folder");
    folder.put_file("file", "bytes");
    const char* const kinds[] = {"absent", "file", "folder", "link", "other"};
    for (const char* target : {"folder", "file", "nowhere"}) {
        SCOPED_TRACE(target);
        const std::string link = std::string("to ") + target;
        ASSERT_TRUE(folder.put_link(target, link));
        // Wine hides a host's link that leads nowhere from the programs it runs.
        if (!folder.there(link)) GTEST_SKIP() << "a link to nowhere cannot be seen here";
        const platform::io_result<platform::entry_kind> kind = folder.files().inspect(link);
        EXPECT_EQ("link", kind ? kinds[static_cast<int>(*kind)] : "error: " + kind_name(kind));
    }
}

// What is written through an open file is what a later reader sees, and a
// new file or a copy holds exactly its bytes.
TYPED_TEST(file_system_contract, written_bytes_are_read_back) {
    TypeParam folder;
    folder.put_folder("Data");
    platform::file_system& files = folder.files();
    ASSERT_TRUE(files.create_file("Data/asset", "0123456789"));
    {
        platform::io_result<std::unique_ptr<platform::updatable_file>> asset = files.open_for_update("Data/asset");
        ASSERT_TRUE(asset);
        ASSERT_TRUE((*asset)->seek(4));
        ASSERT_TRUE((*asset)->write("abc", 3));
        ASSERT_TRUE((*asset)->flush());
        ASSERT_TRUE((*asset)->close());
    }
    ASSERT_TRUE(files.copy_file("Data/asset", "Data/copy"));
    for (const char* name : {"Data/asset", "Data/copy"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ("0123abc789", folder.bytes(name).value_or("(none)"));
        platform::io_result<std::unique_ptr<platform::readable_file>> file = files.open_for_reading(name);
        ASSERT_TRUE(file);
        const platform::io_result<std::uint64_t> size = (*file)->size();
        EXPECT_TRUE(size && *size == 10);
        char middle[4] = {};
        const platform::io_result<std::size_t> got = platform::read_at(**file, 3, middle, 4);
        EXPECT_TRUE(got && *got == 4 && std::string(middle, 4) == "3abc");
    }
}

// A copy is checked against the size of what it copies: a file whose size
// is not what was read is being written by someone else (in use), and a
// size that cannot be looked up is the system's error, named as the
// caller named the file.
TEST(copy_contents, the_copy_is_checked_against_a_size_that_was_looked_up) {
    const platform::io_error size_error{platform::operation::size, "TechnicalManual/package.nw", error_kind::io_error,
                                        platform::system_code_for(error_kind::io_error)};
    class sized_file : public platform::memory_file {
    public:
        sized_file(std::string_view bytes, platform::io_result<std::uint64_t> size)
            : memory_file(bytes), size_(std::move(size)) {}
        platform::io_result<std::uint64_t> size() override { return size_; }

    private:
        platform::io_result<std::uint64_t> size_;
    };
    struct row {
        const char* what;
        platform::io_result<std::uint64_t> size;
        std::string expected;
    } rows[] = {
        {"the size of what was read", std::uint64_t(7), "done"},
        {"a file that grew meanwhile", std::uint64_t(6), "in use"},
        {"a file that shrank meanwhile", std::uint64_t(8), "in use"},
        {"a size that cannot be looked up", size_error, "I/O error"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        sized_file source("archive", r.size);
        platform::memory_file_system folder;
        folder.add_file("copy", "");
        platform::io_result<std::unique_ptr<platform::updatable_file>> target = folder.open_for_update("copy");
        ASSERT_TRUE(target);
        const platform::io_status copied = platform::copy_contents(source, **target, "TechnicalManual/package.nw");
        EXPECT_EQ(r.expected, kind_name(copied));
        if (!copied) {
            EXPECT_EQ(fs::path("TechnicalManual/package.nw"), copied.error().path);
            EXPECT_EQ(r.size ? 0 : size_error.system_code, copied.error().system_code) << "whose reason it is";
        }
    }
}

// Names are resolved against the file system's own folder, never against
// the process's current one; a failure names the path as the caller gave it.
TEST(file_system, names_are_resolved_against_its_folder) {
    scoped_temp_folder folder;
    const fs::path current = fs::current_path();
    fs::create_directory(folder / "Data");
    ASSERT_TRUE(folder.files().create_file("Data/new.txt", "bytes"));
    EXPECT_EQ("bytes", read_file(folder / "Data/new.txt"));
    EXPECT_FALSE(fs::exists(current / "Data/new.txt"));
    const platform::io_result<std::unique_ptr<platform::readable_file>> missing =
        folder.files().open_for_reading("Data/missing.txt");
    ASSERT_FALSE(missing);
    EXPECT_EQ(fs::path("Data/missing.txt"), missing.error().path);
    EXPECT_EQ(current, fs::current_path());
}

// A game folder named relative to the current folder is the same folder
// for every call, and so is the folder a program is started in: the
// archiver is found, runs there and writes there.
TEST(file_system, a_folder_named_relative_to_the_current_one_is_the_same_for_files_and_programs) {
    // Inside the current folder, so that a relative name reaches it on every
    // system (the temporary folder may lie on another drive), and two levels
    // deep, so that the name taken once more from inside leads nowhere.
    const fs::path relative = fs::path("installer-test-" + std::to_string(std::random_device()())) / "Varnholt";
    const fs::path folder = fs::current_path() / relative;
    ASSERT_TRUE(fs::create_directories(folder));
    const entry_hold scratch([top = folder.parent_path()] { remove_scratch_folder(top); });
    const std::unique_ptr<platform::file_system> files = platform::make_system_file_system(relative);
    const std::pair<payload::payload_id, fs::path> archiver[] = {
        {payload::payload_id::archiver_library, "7za.dll"},
        {payload::payload_id::archiver_program, core::game_folder::archiver_program()},
        {payload::payload_id::archiver_extractor, "7zxa.dll"}};
    for (const auto& [id, name] : archiver) {
        const std::optional<std::string_view> bytes = payload::embedded_payloads().bytes_of(id);
        ASSERT_TRUE(bytes);
        ASSERT_TRUE(files->create_file(name, *bytes, name == core::game_folder::archiver_program()));
    }
    ASSERT_TRUE(files->create_file("page.html", "<p>"));
    EXPECT_EQ("<p>", read_file(folder / "page.html"));

    platform::process_request request;
    request.program = core::game_folder::archiver_program();
    request.arguments = {"a", "pages.zip", "page.html"};
    request.folder = relative;
    request.error_log = "zelt.log";
    const platform::io_result<int> status = platform::system_process_runner().run(request);
    ASSERT_TRUE(status) << platform::describe(status.error());
    EXPECT_EQ(0, *status);
    const platform::io_result<platform::entry_kind> made = files->inspect("pages.zip");
    EXPECT_TRUE(made && *made == platform::entry_kind::file) << "the archive was made in the folder";
    EXPECT_EQ("", read_file(folder / "zelt.log"));

    // A failure names what the caller named, not what it was resolved to:
    // a file by its name in the folder, the folder (which the system's lock
    // may name) as it was given.
    const platform::io_result<std::unique_ptr<platform::readable_file>> missing = files->open_for_reading("missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(fs::path("missing"), missing.error().path);
    const platform::io_result<std::unique_ptr<platform::folder_lock>> lock = files->lock_folder("zelt.lock");
    ASSERT_TRUE(lock);
    const platform::io_result<std::unique_ptr<platform::folder_lock>> again = files->lock_folder("zelt.lock");
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().path == relative || again.error().path == fs::path("zelt.lock")) << again.error().path;
}

// A failure is told as the path, a full-width colon and the reason: the
// installer's own words where it refused by itself, the same on every
// system, and the system's words where the system refused.
TEST(describe, names_the_path_and_whose_reason_it_is) {
    // Paths and the C library's reasons in a known encoding on POSIX.
    const scoped_environment_variable locale("LC_ALL", "C");
    const std::string link = "是一个链接，安装程序不会经由链接写入或删除。";
    struct row {
        const char* what;
        error_kind kind;
        int system_code;
        std::string reason;  // empty: the system's own
    } rows[] = {
        {"a link the installer saw", error_kind::link_refused, 0, link},
        {"a link the system stopped at for the installer", error_kind::link_refused,
         platform::system_code_for(error_kind::link_refused), link},
        {"a pipe", error_kind::not_regular, 0, "不是普通文件。"},
        {"a file that changed while copied", error_kind::in_use, 0, "正被其他程序使用。"},
        {"no reason known", error_kind::other, 0, "操作失败。"},
        {"a refusal of the system", error_kind::access_denied, platform::system_code_for(error_kind::access_denied),
         ""},
        {"a file held by the system's lock", error_kind::in_use, platform::system_code_for(error_kind::in_use), ""},
    };
    const std::string own[] = {link, "不是普通文件。", "正被其他程序使用。", "操作失败。"};
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string text = platform::describe(
            platform::io_error{platform::operation::replace, fs::u8path(u8"汉化/说明.txt"), r.kind, r.system_code});
        const std::string named = "汉化/说明.txt：";
        ASSERT_EQ(named, text.substr(0, named.size()));
        const std::string reason = text.substr(named.size());
        if (!r.reason.empty()) {
            EXPECT_EQ(r.reason, reason);
        } else {
            EXPECT_FALSE(reason.empty());
            EXPECT_EQ(std::end(own), std::find(std::begin(own), std::end(own), reason)) << reason;
        }
    }
}
