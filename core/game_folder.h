// The game folder the installer works on, and the name of every file it
// touches there. The folder is a value: the run builds it once, from --game
// or the current folder, and hands it down; the file system resolves the
// names below against its root, so no part of the installer depends on the
// process's current folder. This header includes nothing of the project's
// own.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace core {

class game_folder {
public:
    using path = std::filesystem::path;

    // The folder as the player named it; "." for the current folder.
    explicit game_folder(path root = ".") : root_(std::move(root)) {}
    const path& root() const { return root_; }

    // Names relative to the root, with this system's separators
    // (Data\sharedassets0.assets on Windows, Data/sharedassets0.assets here).

    // The game's own files.
    static path asset() { return data_folder() / "sharedassets0.assets"; }
    static path data_folder() { return "Data"; }
    // The game's own text as an install found it, where the install
    // changed a text that it could not otherwise give back (another game
    // version's table, another translation), and the copy of it while it is
    // being written.
    static path text_backup() { return data_folder() / "sharedassets0.assets.text.bak"; }
    static path partial_text_backup() { return data_folder() / "sharedassets0.assets.text.bak.tmp"; }
    static path manual_folder() { return "TechnicalManual"; }
    static path archive() { return manual_folder() / "package.nw"; }
    // The backups of the archive, a stack: every archive an install
    // replaced, the newest at package.nw.bak when it is there, the older
    // ones at package.nw.bak.1 (the oldest), package.nw.bak.2 and so on. A
    // restore puts the newest back, and the one below it is then the
    // newest, under its own name; an install puts the newest at
    // package.nw.bak, moving the one there to the next free number first.
    static path backup() { return manual_folder() / "package.nw.bak"; }
    static path older_backup(int number) { return manual_folder() / ("package.nw.bak." + std::to_string(number)); }
    // The copy of the archive while it is being written.
    static path partial_backup() { return manual_folder() / "package.nw.bak.tmp"; }
    // The archiver's own working copy of the archive during an update.
    static path archiver_partial() { return manual_folder() / "package.nw.tmp"; }

    // The installer's working files in the root.
    static path archiver_program() { return "7za.exe"; }
    static path archiver_library() { return "7za.dll"; }
    static path archiver_extractor() { return "7zxa.dll"; }
    static path pages() { return "book.zip"; }
    static path unpacked() { return "temp"; }
    // The mark an install makes before any working file in the root and
    // deletes after the last: the files at those names are the
    // installer's only while it is there; without it they are the
    // player's, and stay as they are.
    static path run_mark() { return "zelt.work"; }
    // The working files in the root, which may be the player's too: the
    // archiver's files, the page archive, the unpacked pages.
    static std::vector<path> root_working_files() {
        return {archiver_library(), archiver_extractor(), archiver_program(), pages(), unpacked()};
    }
    // The partial copies of the archive and of its backup: named after the
    // installer's own files, they are its own.
    static std::vector<path> partial_copies() { return {partial_backup(), archiver_partial()}; }
    // What an interrupted run may leave behind: the files above, and then
    // the mark.
    static std::vector<path> working_files() {
        std::vector<path> names = root_working_files();
        for (const path& name : partial_copies()) names.push_back(name);
        names.push_back(run_mark());
        return names;
    }
    // The archiver's standard error; it stays after an install, empty, so
    // it is no working file.
    static path log() { return "zelt.log"; }
    // Where a system keeps the folder's lock as a file (Windows).
    static path lock() { return "zelt.lock"; }

    // Developer mode: on while anything stands at this name.
    static path developer_folder() { return "zelttest"; }
    static path developer_table() { return developer_folder() / "English.csv"; }
    static path developer_pages() { return developer_folder() / "book.zip"; }

private:
    path root_;
};

}  // namespace core
