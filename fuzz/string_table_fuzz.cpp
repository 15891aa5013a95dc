// libFuzzer target: any byte string as the text of the game's English
// record, read as a table and given the translation row by row.
#include "fuzz/string_table_properties.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (const char* problem = string_table_problem(input)) {
        std::fprintf(stderr, "string table: %s\n", problem);
        std::abort();
    }
    return 0;
}
