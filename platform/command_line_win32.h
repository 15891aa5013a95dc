// Windows only: how one argument is written into a command line, so that
// the C runtime's parser of the started program reads it back unchanged.
// The process runner writes its command lines with it; the tests use it to
// start programs of their own.
#pragma once

#include <string>

namespace platform {

// The word as it is when it holds no blank, tab, line feed or double
// quote; otherwise in double quotes, with quotes and the backslashes before
// them escaped.
std::wstring command_line_word(const std::wstring& word);

}  // namespace platform
