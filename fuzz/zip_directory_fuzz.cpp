// libFuzzer target: any byte string as a page archive and a manual archive,
// each scanned on its own and then compared.
#include "fuzz/zip_directory_properties.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (const char* problem = zip_input_problem(input)) {
        std::fprintf(stderr, "zip directory: %s\n", problem);
        std::abort();
    }
    return 0;
}
