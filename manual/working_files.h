// The one clean-up of what an install leaves behind. Internal to manual/.
#pragma once

#include "platform/file_system.h"

#include <filesystem>
#include <vector>

namespace manual {

enum class log_handling { keep, remove };

// Deletes, where present, each of names: the folder temp with everything in
// it, any other as one file. Each is removed or was not there; the first
// that cannot go throws core::failure delete_failed naming it.
void remove_working_files(platform::file_system& files, const std::vector<std::filesystem::path>& names);

// Deletes, where present, every working file of an install: the
// archiver's files, book.zip, temp, the partial copies of the archive and
// of its backup, then the run's mark; and zelt.log when asked to. The
// archive and its backups stay.
void clear_working_files(platform::file_system& files, log_handling log);

}  // namespace manual
