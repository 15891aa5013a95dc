// Carrying out the manual's plans (plan.h): the translated pages put into
// TechnicalManual\package.nw with the bundled archiver, the archive kept in
// the stack of backups first; the newest backup put back in its place.
// Nothing here decides what to do: the plan says it.
#pragma once

#include "core/game_folder.h"
#include "manual/plan.h"
#include "payload/payload.h"
#include "platform/file_system.h"

#include <functional>
#include <ostream>
#include <string>

namespace manual {

// The digest of a file through the seam (the installer's MD5), or why it
// cannot be had: how an install tells whether a failed update changed the
// archive.
using file_digest = std::function<platform::io_result<std::string>(const std::filesystem::path&)>;

// Carries out an install plan, printing its progress lines. A refused plan
// throws its refusal at once. Otherwise, in this order: the archive must be
// free of other programs (Windows); zelt.log and the plan's leftovers are
// deleted; the run's mark is made; the archiver's files and book.zip are
// written, the pages unpacked into temp; where the plan says so, the archive
// becomes the newest backup (the newest one moved aside first), written
// under a temporary name, flushed and renamed, so a backup is either absent
// or complete; the archiver updates the archive; the working files and the
// mark are deleted and the archive flushed.
//
// Returns when both archiver runs ended with status 0, the archiver logged
// nothing and every working file is gone. Throws core::failure, with the
// file and the system's reason where one is known:
// game_file_unavailable when the archive is held open by another program
// or cannot be flushed after the update; delete_failed naming a working
// file that cannot be deleted; payload_unavailable; copy_failed when the
// mark or a working file cannot be written; archiver_not_started and
// extraction_failed; backup_failed when the backup cannot be written (the
// stack stays in its order); archive_not_updated when the update failed or
// logged something and the archive is byte for byte as before (by digest);
// archiver_reported when it is not; log_unreadable.
//
// Every failure once the mark is made deletes the working files, the
// partial backup and the mark before it is reported, so a failed install
// leaves the archive (unless the update changed it), the backups and, of
// the run, a complete backup and zelt.log at most.
void install(const install_plan& plan, platform::file_system& files, platform::process_runner& processes,
             const core::game_folder& game, const file_digest& digest, const payload::payload_source& payloads,
             std::ostream& out);

// Carries out a restore plan: a refused plan throws its refusal; otherwise
// zelt.log and the plan's leftovers are deleted and the newest backup
// takes the archive's place in one rename, after which the one below it is
// the newest. Throws core::failure delete_failed, or rename_failed when the
// rename fails, which leaves both files as they were, so the restore can be
// repeated.
void restore(const restore_plan& plan, platform::file_system& files);

}  // namespace manual
