// libFuzzer target: any byte string as the game's asset file, located as an
// install locates it (through the object table, or scanned and checked
// against the record's length field).
#include "fuzz/text_locator_properties.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (const char* problem = text_locator_problem(input)) {
        std::fprintf(stderr, "text locator: %s\n", problem);
        std::abort();
    }
    return 0;
}
