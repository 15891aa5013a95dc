/*
 * Deletes working files one name at a time and stops with a delete_failed failure at the first
 * that cannot go; clear_working_files removes the game folder's fixed list, then the log only when
 * asked.
 */
#include "manual/working_files.h"

#include "core/failure.h"
#include "core/game_folder.h"
#include "core/io_failure.h"

namespace manual {

namespace {

using core::game_folder;

void remove(platform::file_system& files, const std::filesystem::path& name) {
    // Only the unpacked folder is removed as a whole tree; any other name is removed as a single
    // file.
    const platform::io_status removed =
        name == game_folder::unpacked() ? files.remove_tree(name) : files.remove_file(name);
    if (!removed) core::fail(core::failure_code::delete_failed, removed.error());
}

}  // namespace

void remove_working_files(platform::file_system& files, const std::vector<std::filesystem::path>& names) {
    for (const std::filesystem::path& name : names) remove(files, name);
}

void clear_working_files(platform::file_system& files, log_handling log) {
    remove_working_files(files, game_folder::working_files());
    if (log == log_handling::remove) remove(files, game_folder::log());
}

}  // namespace manual
