// What each of the player's files is now, told by its content. Status, the
// functions' decisions and the tests all ask here.
#pragma once

#include "core/game_folder.h"
#include "platform/file_system.h"
#include "textpatch/game_text.h"

#include <map>
#include <optional>
#include <string>

namespace app {

enum class archive_state {
    absent,
    english_original,       // the digest of the untouched English archive
    translation_installed,  // every translated page in it, with its size and CRC-32
    other,                  // a game update, another translation, damage
};

enum class backup_state { absent, english_original, other };

// Looks at the files of the game folder through files. Each answer reads
// what it needs when it is asked; whether a file is there, and its digest,
// are found out once per file.
// The manual's answers throw core::failure game_file_unavailable, with the
// file and the reason, when a file that is there cannot be read; the
// text's answer tells such a file as unreadable, with the failure, and
// throws payload_unavailable when a table is missing from the executable.
class game_state {
public:
    // In developer mode the installed translation is zelttest\book.zip's
    // pages, otherwise the page archive the installer carries.
    game_state(platform::file_system& files, bool developer_mode) : files_(files), developer_mode_(developer_mode) {}

    // The game text and its backup, read once.
    const textpatch::game_text& text();
    // The translated pages are looked for first (the archive's directory
    // only); the digest, which reads the whole archive, only when they are
    // not there.
    archive_state archive();
    // Whether the archive holds every translated page.
    bool archive_holds_translation();
    backup_state backup();
    bool backup_present();
    // Whether the working files of an interrupted run are there (the
    // archiver's files, the page archive, temp, the partial copies); the
    // log is not one, an install leaves it behind.
    bool working_files_left();
    // Whether the file is the untouched English archive, by its digest.
    bool is_english_original(const std::filesystem::path& file);

private:
    bool present(const std::filesystem::path& name);

    platform::file_system& files_;
    bool developer_mode_;
    std::map<std::filesystem::path, bool> present_;
    std::map<std::filesystem::path, std::string> digests_;
    std::optional<textpatch::game_text> text_;
};

}  // namespace app
