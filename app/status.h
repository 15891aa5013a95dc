// What the game folder holds now, for the player and for support.
#pragma once

#include "payload/payload.h"
#include "platform/file_system.h"

#include <ostream>

namespace app {

// Prints one line for the game text and one for the manual (what the
// archive is, and each backup), in Chinese, then a line when an interrupted
// run left working files behind, and one naming the player's own files at
// the working names; changes nothing. Throws core::failure game_file_unavailable when a file that is
// there cannot be read.
void report_status(platform::file_system& files, bool developer_mode, const payload::payload_source& payloads,
                   std::ostream& out);

}  // namespace app
