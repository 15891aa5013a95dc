// The POSIX primitives the platform's files share: writing to a
// descriptor, converting text between encodings. Not part of the seam.
#pragma once

#include "platform/system.h"

#include <cstddef>
#include <iconv.h>
#include <string>
#include <string_view>

namespace platform {

// Writes all of data to the descriptor, whatever part each write takes.
// False when it could not; errno then says why (EIO for a write that took
// nothing).
bool write_all(int fd, const char* data, std::size_t size);

// The text through the converter; a byte it cannot convert comes out as
// '?', so a stray byte never swallows the rest of the text.
std::string convert_replacing(iconv_t converter, std::string_view text);

}  // namespace platform
