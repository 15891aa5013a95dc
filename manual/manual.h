// Installing the translated technical manual into TechnicalManual\package.nw
// through the bundled archiver, and putting the English archive back.
#pragma once

#include "core/game_folder.h"
#include "platform/file_system.h"

#include <ostream>

namespace manual {

struct install_options {
    // Developer mode: the pages come from zelttest\book.zip and the
    // archiver's listing of the update is shown.
    bool developer_mode = false;
    // Whether a backup that exists stays as it is. The caller keeps it only
    // where the archive already holds the installed translation (or both
    // are the English original); otherwise the backup is made anew from the
    // archive, so that a restore gives back exactly what the player had
    // before this install, a game update of the archive included.
    bool keep_backup = false;
};

// Puts the translated pages into TechnicalManual\package.nw, keeping the
// archive as it was in TechnicalManual\package.nw.bak. The backup is written
// under a temporary name, flushed and renamed into place, so it is either
// absent or complete; a backup that exists is replaced only when the
// options do not keep it. The archiver runs in the game folder. Returns
// when both archiver runs ended with status 0, every working file is gone
// and the archiver logged nothing. Throws core::failure (with the file and
// the system's reason where one is known): delete_failed when a working
// file, or one an earlier run left, cannot be deleted; game_file_unavailable
// when the archive is not a regular file, is held open by another program,
// or cannot be flushed after the update; payload_unavailable; copy_failed
// when a working file or the backup cannot be written; archiver_reported
// when an archiver run cannot start, fails or logs something (the working
// files are deleted first); log_unreadable.
void install(platform::file_system& files, platform::process_runner& processes, const core::game_folder& game,
             const install_options& options, std::ostream& out);

// Puts the backup back in place of the archive in one rename, and deletes
// zelt.log and what an interrupted install left behind. A failed rename
// leaves both files as they were, so the restore can be repeated. Throws
// core::failure delete_failed or rename_failed.
void restore(platform::file_system& files);

}  // namespace manual
