// What each of the player's files is now, told by its content. Status, the
// functions' decisions and the tests all ask here.
#pragma once

#include "core/game_folder.h"
#include "manual/plan.h"
#include "manual/zip_directory.h"
#include "payload/payload.h"
#include "platform/file_system.h"
#include "textpatch/game_text.h"

#include <map>
#include <optional>
#include <string>

namespace app {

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
    // pages, otherwise the page archive among the payloads; the packaged
    // tables are the payloads' too.
    game_state(platform::file_system& files, bool developer_mode, const payload::payload_source& payloads)
        : files_(files), developer_mode_(developer_mode), payloads_(payloads) {}

    // The game text and its backup, read once.
    const textpatch::game_text& text();
    // What the manual's files are: the archive, each backup of the stack
    // (package.nw.bak.1, .2 and on while they follow each other, then
    // package.nw.bak), the working files and whether the installer made
    // them (its mark is there). Read once, then kept. The directories are
    // read first; a digest, which reads a whole file, only where the
    // directory does not tell. The archive must be a regular file where it
    // stands; a backup that is not one is a damaged backup.
    const manual::manual_files& manual_files();

private:
    platform::entry_kind kind_of(const std::filesystem::path& name);
    const std::string& digest_of(const std::filesystem::path& file);
    manual::zip_listing listing_of(const std::filesystem::path& file);
    // The page archive of the mode, when it can serve as one.
    std::optional<manual::zip_listing> page_listing();
    // Each backup of the stack into facts; the listing of the newest one,
    // when it is readable.
    std::optional<manual::zip_listing> read_stack(manual::manual_files& facts,
                                                  const std::optional<manual::zip_listing>& pages);
    void judge_archive(manual::manual_files& facts, const std::optional<manual::zip_listing>& pages,
                       const std::optional<manual::zip_listing>& newest);
    void find_working_files(manual::manual_files& facts);

    platform::file_system& files_;
    bool developer_mode_;
    const payload::payload_source& payloads_;
    std::map<std::filesystem::path, platform::entry_kind> kinds_;
    std::map<std::filesystem::path, std::string> digests_;
    std::optional<manual::manual_files> manual_;
    std::optional<textpatch::game_text> text_;
};

}  // namespace app
