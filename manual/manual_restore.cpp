#include "core/failure.h"
#include "core/game_folder.h"
#include "core/io_failure.h"
#include "manual/manual.h"
#include "manual/working_files.h"

namespace manual {

void restore(const restore_plan& plan, platform::file_system& files) {
    if (plan.refused) core::fail(plan.refused->code, plan.refused->detail);
    // A log the user deleted, or one a failed restore already took, is no
    // reason to stop: the backup is what matters.
    remove_working_files(files, plan.leftovers);
    remove_working_files(files, {core::game_folder::log()});
    // One rename that replaces the archive: until it is done, the archive
    // and the backup both stay as they are.
    const platform::io_status replaced = files.replace_file(plan.put_back, core::game_folder::archive());
    if (!replaced) core::fail(core::failure_code::rename_failed, replaced.error());
}

}  // namespace manual
