// The POSIX primitives the platform's files share: writing to a
// descriptor, the locale's encoding and converting text between encodings.
// Not part of the seam.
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

// The encoding of the user's locale (its LC_CTYPE), read without putting
// the locale in force, so any thread may ask at any time. A locale that
// names no encoding of its own (C, POSIX), or that cannot be had, is taken
// as UTF-8, as Python has done since 3.7: such a terminal shows UTF-8 far
// more often than plain ASCII, which would turn every Chinese character
// into '?'.
std::string locale_codeset();

// Whether text in the encoding is GBK already: GBK itself, or an encoding
// that holds GBK unchanged.
bool is_gbk(const std::string& codeset);

}  // namespace platform
