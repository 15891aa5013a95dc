// The one clean-up of what an install leaves behind. Internal to manual/.
#pragma once

#include "platform/file_system.h"

namespace manual {

enum class log_handling { keep, remove };

// Deletes, where present, the archiver's files, book.zip, the folder temp
// with everything in it, the partial copies of the archive and of its
// backup, and zelt.log when asked to. Each is removed or was not there;
// the first that cannot go throws core::failure delete_failed naming it.
// The archive and its backup stay.
void clear_working_files(platform::file_system& files, log_handling log);

}  // namespace manual
