// The Windows primitives the platform's files share: writing to a handle
// or a console, text between wide characters and GBK. Not part of the seam.
#pragma once

#include "platform/system.h"

#include <windows.h>

#include <cstddef>
#include <string>

namespace platform {

// Writes all of data to the handle, whatever part each write takes. False
// when it could not; GetLastError() then says why (ERROR_WRITE_FAULT for
// a write that took nothing).
bool write_all(HANDLE out, const char* data, std::size_t size);

// Writes all of the wide text to a console, as write_all writes bytes.
bool write_all_to_console(HANDLE console, const wchar_t* text, std::size_t length);

// Wide text as GBK, the installer's console text; what GBK cannot hold
// comes out as '?'.
std::string gbk_of(const std::wstring& text);

}  // namespace platform
