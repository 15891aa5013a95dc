// The text functions decided before they act: a plan made from what the
// game text is (game_text.h), with no side effect, and the one executor
// that carries a plan out through the file-system seam.
#pragma once

#include "core/failure.h"
#include "platform/file_system.h"
#include "textpatch/game_text.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace textpatch {

// What happens to the text backup.
enum class backup_step {
    none,      // nothing stands there, or what stands there stays untouched
    keep,      // it is this record's, and stays
    make,      // the record is kept in it before it is written (replacing a stale one)
    remove,    // a stale one goes before the record is written
    put_back,  // its bytes are written into the record, then it goes
};

struct text_plan {
    // Printed first: the locator's lines.
    std::string located;
    // The function fails with this after the lines, changing nothing.
    std::optional<core::failure> refusal;
    // Asked after the lines; declined, nothing changes.
    std::optional<std::string> question;
    text_region region{};
    // Written at the region's start; the rest of the region becomes zero
    // bytes.
    std::string table;
    backup_step backup = backup_step::none;
    std::string backup_bytes;  // make: the record as it is now
    std::string before;        // printed before anything is written
    std::string after;         // printed once the record is written
    std::string written;       // what the table is, in the player's words (GBK), for a dry run
};

// Install the Chinese text: the packaged table over the English original
// (and over an install that stopped part way); over another version of the
// game's table, the translation row by row where the English is unchanged,
// after the game's own text is backed up; over a table the translation
// covers nowhere, or over other content, the packaged table after the
// backup. Over what an install wrote over the backup, the same again, the
// backup kept.
text_plan plan_install(const game_text& text, const packaged_tables& tables);

// Restore the English text: the backup's bytes where the record holds what
// an install wrote over it (the backup then goes); otherwise the packaged
// English table, after a question where the record is none of the
// installer's texts.
text_plan plan_restore(const game_text& text, const packaged_tables& tables);

// Developer mode's install: the translators' table at csv_path, converted,
// over whatever the record holds. Reads the table; changes nothing.
text_plan plan_developer_install(const game_text& text, platform::file_system& files,
                                 const std::filesystem::path& csv_path);

// Carries out a plan without refusal, after its located lines and its
// question (the caller's): makes, removes or puts back the backup and
// writes the record, in the order that leaves the player's text
// recoverable at every step, flushed to the disk and read back, printing
// the plan's lines before and after. Throws core::failure
// game_file_unavailable (with the file and the reason) when a step fails.
void apply(const text_plan& plan, platform::file_system& files, std::ostream& out);

}  // namespace textpatch
