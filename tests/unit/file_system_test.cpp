// The system's file system where its calls fail: what each refuses, with
// which kind of error, and what it leaves on disk then. The same tests run
// on the POSIX build and, under Wine, on the Windows one.
#include "platform/file_system.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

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
    case error_kind::exists: return "exists";
    case error_kind::other: return "other";
    }
    return "?";
}

template <typename T>
std::string kind_name(const platform::io_result<T>& result) {
    return kind_name(result.status());
}

}  // namespace

// One step or nothing: the source takes the target's place, or both keep
// their names and bytes. A file another program holds open is in use
// exactly where the system says so before (check_unshared): on Windows,
// where such a file cannot lose its name.
TEST(file_system, replace_file_replaces_or_leaves_both_names) {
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
        scoped_temp_folder folder;
        if (r.source) write_file(folder / "source", "new");
        write_file(folder / "target", "old");
        if (r.read_only != nullptr) {
            fs::permissions(folder / r.read_only,
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        }
        entry_hold hold;
        std::string expected = r.failure != nullptr ? r.failure : "done";
        if (r.held != nullptr) {
            hold = hold_open(folder / r.held);
            ASSERT_TRUE(hold);
            if (!folder.files().check_unshared(r.held)) expected = "in use";
        }

        const platform::io_status replaced = folder.files().replace_file("source", "target");
        hold.release();
        EXPECT_EQ(expected, kind_name(replaced));
        if (replaced) {
            EXPECT_EQ("new", read_file(folder / "target"));
            EXPECT_FALSE(fs::exists(folder / "source"));
        } else {
            EXPECT_EQ("old", read_file(folder / "target"));
            EXPECT_EQ(r.source, fs::exists(folder / "source"));
            if (r.held != nullptr) {
                EXPECT_EQ(fs::path(r.held), replaced.error().path) << "the failure names the file held";
            }
            if (r.source) {
                EXPECT_EQ("new", read_file(folder / "source"));
            }
        }
    }
}

// A new file is never made where anything stands, and nothing is written
// through a link standing there.
TEST(file_system, new_file_never_takes_a_name_that_is_taken) {
    struct row {
        const char* what;
        std::function<bool(const fs::path& name)> make;
    } rows[] = {
        {"a file",
         [](const fs::path& name) {
             write_file(name, "old");
             return true;
         }},
        {"a folder", [](const fs::path& name) { return fs::create_directory(name); }},
        {"a link to a file", [](const fs::path& name) { return make_link("target", name); }},
        {"a link to nowhere", [](const fs::path& name) { return make_link("nowhere", name); }},
    };
    const std::function<platform::io_status(platform::file_system&)> calls[] = {
        [](platform::file_system& files) { return files.create_file("name", "new bytes"); },
        [](platform::file_system& files) { return files.create_file("name", "new bytes", true); },
        [](platform::file_system& files) { return files.copy_file("source", "name"); },
    };
    for (const row& r : rows) {
        for (std::size_t call = 0; call < std::size(calls); ++call) {
            SCOPED_TRACE(std::string(r.what) + ", call " + std::to_string(call));
            scoped_temp_folder folder;
            write_file(folder / "source", "new bytes");
            write_file(folder / "target", "old");
            ASSERT_TRUE(r.make(folder / "name"));
            const platform::io_status made = calls[call](folder.files());
            EXPECT_TRUE(kind_name(made) == "exists" || kind_name(made) == "link refused") << kind_name(made);
            EXPECT_EQ("old", read_file(folder / "target"));
            EXPECT_FALSE(fs::exists(folder / "nowhere"));
            if (std::string(r.what) == "a file") {
                EXPECT_EQ("old", read_file(folder / "name"));
            }
        }
    }
}

TEST(file_system, flush_of_a_missing_file_is_not_found) {
    scoped_temp_folder folder;
    for (const char* name : {"missing", "missing folder/file"}) {
        EXPECT_EQ("not found", kind_name(folder.files().flush(name))) << name;
    }
    write_file(folder / "present", "bytes");
    EXPECT_EQ("done", kind_name(folder.files().flush("present")));
    EXPECT_EQ("done", kind_name(folder.files().flush(".")));
}

// A folder's list of entries is flushed as a file's bytes are, whatever
// rights the folder gives.
TEST(file_system, flush_takes_files_and_folders_alike) {
    scoped_temp_folder folder;
    fs::create_directories(folder / "TechnicalManual");
    write_file(folder / "TechnicalManual/package.nw", "archive");
    fs::create_directories(folder / "read-only");
    fs::permissions(folder / "read-only",
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::others_read);
    for (const char* name : {".", "TechnicalManual", "TechnicalManual/package.nw", "read-only"}) {
        EXPECT_EQ("done", kind_name(folder.files().flush(name))) << name;
    }
}

// A folder is flushed through a handle of its own: where another program
// can hold a folder for itself alone (Windows), such a folder cannot be
// flushed, and the flush says so instead of claiming it was done.
TEST(file_system, flush_of_a_folder_another_program_holds_alone_is_in_use) {
    scoped_temp_folder folder;
    fs::create_directories(folder / "TechnicalManual");
    entry_hold hold = hold_unshared(folder / "TechnicalManual");
    if (!hold) GTEST_SKIP() << "no program holds a folder for itself alone on this system";
    EXPECT_EQ("in use", kind_name(folder.files().flush("TechnicalManual")));
    hold.release();
    EXPECT_EQ("done", kind_name(folder.files().flush("TechnicalManual")));
}

// A second installer in the same folder is kept out; the lock goes with its
// holder and leaves nothing behind.
TEST(file_system, lock_folder_is_held_once_and_leaves_nothing) {
    scoped_temp_folder folder;
    fs::create_directory(folder / "other");
    const fs::path lock = "zelt.lock";
    platform::io_result<std::unique_ptr<platform::folder_lock>> first = folder.files().lock_folder(lock);
    ASSERT_TRUE(first) << kind_name(first);
    EXPECT_EQ("in use", kind_name(folder.files().lock_folder(lock)));
    EXPECT_EQ("in use", kind_name(platform::make_system_file_system(folder.path())->lock_folder(lock)))
        << "another installer's file system for the same folder";
    EXPECT_EQ("done", kind_name(platform::make_system_file_system(folder / "other")->lock_folder(lock)))
        << "another folder is free";
    first->reset();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder.path())) left.push_back(entry.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"other"}, left);
    EXPECT_EQ("done", kind_name(folder.files().lock_folder(lock)));
}

// A link is deleted itself or refused, never walked into: what it leads to
// keeps every byte.
TEST(file_system, deletions_never_reach_through_a_link) {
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
        scoped_temp_folder folder;
        fs::create_directories(folder / "outside/deeper");
        write_file(folder / "outside/kept.txt", "kept");
        write_file(folder / "outside/deeper/kept.txt", "kept");
        fs::create_directories(folder / r.link.parent_path());
        write_file(folder / "tree/file.txt", "goes");
        ASSERT_TRUE(make_link(r.target, folder / r.link));
        const fs::path removed_name = r.tree ? fs::path("tree") : r.link;

        const platform::io_result<platform::removal> removed =
            r.tree ? folder.files().remove_tree(removed_name) : folder.files().remove_file(removed_name);
        EXPECT_EQ("kept", read_file(folder / "outside/kept.txt"));
        EXPECT_EQ("kept", read_file(folder / "outside/deeper/kept.txt"));
        if (system_removes_links) {
            EXPECT_EQ("done", kind_name(removed));
            EXPECT_FALSE(fs::exists(fs::symlink_status(folder / removed_name)));
        } else {
            EXPECT_EQ("link refused", kind_name(removed));
            ASSERT_FALSE(removed);
            EXPECT_EQ(r.link, removed.error().path) << "the failure names the link";
            EXPECT_TRUE(fs::exists(fs::symlink_status(folder / r.link)));
        }
    }
}

// A tree goes whole, however many entries its folders hold (more than
// one reading of a folder's listing), read-only files included, and
// nothing outside it goes with it.
TEST(file_system, remove_tree_takes_every_entry_of_a_crowded_tree) {
    scoped_temp_folder folder;
    fs::create_directories(folder / "outside");
    write_file(folder / "outside/kept.txt", "kept");
    fs::create_directories(folder / "temp/book/chapters");
    for (int i = 0; i < 1500; ++i) write_file(folder / "temp" / ("page-" + std::to_string(i) + ".html"), "<p>");
    for (int i = 0; i < 20; ++i) write_file(folder / "temp/book/chapters" / (std::to_string(i) + ".html"), "<p>");
    write_file(folder / "temp/book/read-only.html", "<p>");
    fs::permissions(folder / "temp/book/read-only.html", fs::perms::owner_read | fs::perms::group_read);

    const platform::io_result<platform::removal> removed = folder.files().remove_tree("temp");
    EXPECT_EQ("done", kind_name(removed));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "temp")));
    EXPECT_EQ("kept", read_file(folder / "outside/kept.txt"));
    const platform::io_result<platform::removal> again = folder.files().remove_tree("temp");
    EXPECT_TRUE(again && *again == platform::removal::was_absent);
}

// The first entry that cannot go stops the removal, named as the caller
// would name it; it stays.
TEST(file_system, remove_tree_names_the_entry_that_cannot_go) {
    scoped_temp_folder folder;
    fs::create_directories(folder / "temp/book");
    write_file(folder / "temp/book/locked.html", "<p>");
    const entry_hold lock = lock_entry(folder / "temp/book/locked.html");
    if (!lock) GTEST_SKIP() << "cannot lock a file here";
    const platform::io_result<platform::removal> removed = folder.files().remove_tree("temp");
    ASSERT_FALSE(removed);
    EXPECT_EQ(fs::path("temp/book/locked.html"), removed.error().path);
    EXPECT_TRUE(fs::exists(folder / "temp/book/locked.html"));
}

// Only regular files are opened, at once and without blocking: a pipe, a
// device behind a link and a folder are refused as such, and inspect names
// them for what they are.
TEST(file_system, what_is_no_regular_file_is_refused_at_once) {
    struct row {
        const char* what;
        std::function<bool(const fs::path& name)> make;
        const char* inspected;
        const char* reading;  // open_for_reading, and copy_file from it
        const char* update;   // open_for_update
    } rows[] = {
        {"a pipe", [](const fs::path& name) { return make_pipe(name); }, "other", "not regular", "not regular"},
        {"a link to a device", [](const fs::path& name) { return make_link("/dev/zero", name); }, "link", "not regular",
         "link refused"},
        {"a folder", [](const fs::path& name) { return fs::create_directory(name); }, "folder", "not regular",
         "not regular"},
    };
    const char* const kinds[] = {"absent", "file", "folder", "link", "other"};
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        scoped_temp_folder folder;
        platform::file_system& files = folder.files();
        ASSERT_TRUE(r.make(folder / "name"));
        const platform::io_result<platform::entry_kind> inspected = files.inspect("name");
        EXPECT_EQ(r.inspected, inspected ? kinds[static_cast<int>(*inspected)] : "error: " + kind_name(inspected));
        EXPECT_EQ(r.reading, kind_name(files.open_for_reading("name")));
        EXPECT_EQ(r.reading, kind_name(files.copy_file("name", "copy")));
        EXPECT_FALSE(fs::exists(folder / "copy"));
        EXPECT_EQ(r.update, kind_name(files.open_for_update("name")));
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
