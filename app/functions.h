// The installer's four functions, as the menu offers them.
#pragma once

#include "core/game_folder.h"
#include "payload/payload.h"
#include "platform/file_system.h"

#include <istream>
#include <optional>
#include <ostream>

namespace app {

enum class installer_function { install_text, restore_text, install_manual, restore_manual };

enum class function_outcome { completed, declined };

// Whether developer mode offers the function: it installs only.
bool offered_in_developer_mode(installer_function function);

// What a function needs from its run.
struct function_context {
    const core::game_folder& game;
    platform::file_system& files;  // the game folder's
    platform::process_runner& processes;
    const payload::payload_source& payloads;  // the tables, the archiver and the pages
    bool developer_mode;
    std::istream& in;   // answers to the integrity question
    std::ostream& out;  // progress lines
    // The answer to the integrity question given in advance (go on or not);
    // none: it is read from in.
    std::optional<bool> go_on = std::nullopt;
};

// Runs one function on the game folder, holding the folder's lock: while
// another installer holds it, the function fails with game_file_unavailable
// before it changes anything. Every operation on the game's files goes
// through the context's file system and process runner.
//
// The manual functions read the manual's files first (game_state), make
// their plan from them (manual/plan.h), ask the plan's question if it has
// one, and carry the plan out: at most one question, and a refusal before
// anything is changed. The install asks when the archive is not the
// untouched English one; the restore asks when the archive holds more than
// the installed pages over the backup, or the backup is not the English
// original, or both, in one question.
//
// Returns declined when the user declined at the question; throws
// core::failure when the function cannot finish.
function_outcome run_function(installer_function function, const function_context& context);

}  // namespace app
