// The installer's four functions: the one table that names them for the
// menu, the command line and the tests, and how each runs: a plan made from
// what the player's files are, without changing anything, then the one
// executor that carries the plan out.
#pragma once

#include "core/failure.h"
#include "core/game_folder.h"
#include "manual/plan.h"
#include "payload/payload.h"
#include "platform/file_system.h"
#include "textpatch/text_plan.h"

#include <array>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace app {

enum class installer_function { install_text, restore_text, install_manual, restore_manual };

// A function as the player and scripts call it.
struct function_entry {
    installer_function function;
    char key;                    // its menu key
    const char* word;            // its command word
    const char* title;           // its name on the menu and in the help (GBK)
    bool developer;              // offered in developer mode (which installs only)
    installer_function inverse;  // the function that undoes it
};

// Every function, in the menu's order.
inline constexpr std::array<function_entry, 4> function_table = {{
    {installer_function::install_text, '1', "install-text", "安装游戏汉化", true, installer_function::restore_text},
    {installer_function::restore_text, '2', "restore-text", "还原游戏英文", false, installer_function::install_text},
    {installer_function::install_manual, '3', "install-manual", "安装远征手册汉化", true,
     installer_function::restore_manual},
    {installer_function::restore_manual, '4', "restore-manual", "还原远征手册英文", false,
     installer_function::install_manual},
}};

const function_entry& entry_of(installer_function function);

enum class function_outcome { completed, declined };

// What a function needs from its run.
struct function_context {
    const core::game_folder& game;
    platform::file_system& files;  // the game folder's
    platform::process_runner& processes;
    const payload::payload_source& payloads;  // the tables, the archiver and the pages
    bool developer_mode;
    std::istream& in;   // answers to the question
    std::ostream& out;  // progress lines
    // The answer to the question given in advance (go on or not); none: it
    // is read from in.
    std::optional<bool> go_on = std::nullopt;
};

// What a function will do, decided from what the player's files are before
// anything is changed.
struct function_plan {
    installer_function function;
    // What the files concerned are now, as status says it.
    std::string found;
    // Printed first, as the run prints it: the check's notice, the
    // locator's lines.
    std::string opening;
    // The function fails with this after the opening, changing nothing.
    std::optional<core::failure> refusal;
    // Asked after the opening; declined, nothing changes. Empty: none.
    std::string question;
    std::variant<std::monostate, textpatch::text_plan, manual::install_plan, manual::restore_plan> work;
};

// Reads the game folder through the context's file system and plans the
// function: no file is written, renamed or deleted, and no lock is taken.
// A file that cannot be read, or a payload that cannot be had, is the
// plan's refusal.
function_plan plan_function(installer_function function, const function_context& context);

// Carries the plan out: prints its opening, fails with its refusal, asks
// its question (declined: returns declined, nothing changed), then applies
// its work through the context's file system and process runner, printing
// the progress lines. Throws core::failure when a step fails.
function_outcome carry_out(const function_plan& plan, const function_context& context);

// The files the plan changes where it is carried out to its end: written,
// made, replaced or deleted. Working files the run makes and deletes again
// are not among them.
std::vector<std::filesystem::path> planned_changes(const function_plan& plan);

// Runs one function on the game folder: takes the folder's lock (while
// another installer holds it, the function fails with game_file_unavailable
// before it changes anything), plans the function and carries the plan
// out. At most one question, and a refusal before anything is changed.
// Returns declined when the user declined at the question; throws
// core::failure when the function cannot finish.
function_outcome run_function(installer_function function, const function_context& context);

}  // namespace app
