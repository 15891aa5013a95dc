// The one way an error of the system becomes a failure: its code, and the
// file and the system's reason as the detail line the player reads.
#pragma once

#include "core/failure.h"
#include "platform/file_system.h"

namespace core {

inline failure failure_of(failure_code code, const platform::io_error& error) {
    return failure{code, platform::describe(error)};
}

[[noreturn]] inline void fail(failure_code code, const platform::io_error& error) { throw failure_of(code, error); }

}  // namespace core
