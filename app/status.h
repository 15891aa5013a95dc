// What the game folder holds now, for the player and for support.
#pragma once

#include "app/game_state.h"
#include "payload/payload.h"
#include "platform/file_system.h"
#include "textpatch/game_text.h"

#include <ostream>

namespace app {

// Prints one line for the game text and one for the manual (what the
// archive is, and each backup), in Chinese, then a line when an interrupted
// run left working files behind, and one naming the player's own files at
// the working names; changes nothing. Throws core::failure
// game_file_unavailable when a file that is there cannot be read.
void report_status(platform::file_system& files, bool developer_mode, const payload::payload_source& payloads,
                   std::ostream& out);

// What the game text is, in status's words (after "游戏文本：").
std::string text_status(const textpatch::game_text& text);
// What the manual's files are, in status's words (after "远征手册："). Throws
// core::failure game_file_unavailable when a file that is there cannot be
// read.
std::string manual_status(game_state& state);

}  // namespace app
