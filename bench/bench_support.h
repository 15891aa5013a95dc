// What the benchmark programs share: a scratch folder, and the layout of a
// genuine serialized file (format 22, little-endian, no type trees) whose
// objects are TextAssets, for programs that write texts of gigabytes
// without holding them in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

// A fresh folder under the temporary folder, removed with everything in it.
struct bench_folder {
    std::filesystem::path path;
    explicit bench_folder(const char* name) {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
        path = pattern;
    }
    ~bench_folder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    bench_folder(const bench_folder&) = delete;
    bench_folder& operator=(const bench_folder&) = delete;
};

// A number of size bytes, little- or big-endian.
inline void put_number(std::string& out, std::uint64_t value, int size, bool big_endian = false) {
    for (int i = 0; i < size; ++i) out += static_cast<char>(value >> (8 * (big_endian ? size - 1 - i : i)) & 0xff);
}

// A TextAsset to place: its name and how long its text is.
struct planned_text {
    std::string name;
    std::uint64_t text_length;
};

// Where everything of such a file lies. The writer puts head at offset 0,
// then for each object its head at start, its text right after it, and
// zero bytes between objects (each starts on a multiple of 8).
struct serialized_plan {
    struct object {
        std::uint64_t start;  // the object's first byte
        std::string head;     // its name and its text's length field
        std::uint64_t text_start;
        std::uint64_t end;  // one past its text
    };
    std::string head;  // the header and the metadata, zero bytes up to the first object
    std::vector<object> objects;
};

inline serialized_plan plan_serialized_file(const std::vector<planned_text>& texts, std::uint64_t data_offset) {
    serialized_plan plan;
    std::uint64_t at = data_offset;
    for (const planned_text& text : texts) {
        serialized_plan::object object;
        object.start = (at + 7) / 8 * 8;
        put_number(object.head, text.name.size(), 4);
        object.head += text.name;
        object.head.append((4 - text.name.size() % 4) % 4, '\0');
        put_number(object.head, text.text_length, 4);
        object.text_start = object.start + object.head.size();
        object.end = object.text_start + text.text_length;
        at = object.end;
        plan.objects.push_back(object);
    }

    std::string metadata = std::string("2020.3.48f1") + '\0';
    put_number(metadata, 5, 4);  // target platform
    metadata += '\0';            // no type trees
    put_number(metadata, 1, 4);  // one type: TextAsset
    put_number(metadata, 49, 4);
    metadata += '\0';                 // not stripped
    put_number(metadata, 0xffff, 2);  // no script
    metadata.append(16, '\x5a');      // the type's hash
    put_number(metadata, plan.objects.size(), 4);
    std::uint64_t path_id = 1;
    for (const serialized_plan::object& object : plan.objects) {
        metadata.append((4 - (48 + metadata.size()) % 4) % 4, '\0');
        put_number(metadata, path_id++, 8);
        put_number(metadata, object.start - data_offset, 8);
        put_number(metadata, object.end - object.start, 4);
        put_number(metadata, 0, 4);  // the type's index
    }
    for (int i = 0; i < 3; ++i) put_number(metadata, 0, 4);  // script types, externals, reference types
    metadata += '\0';                                        // user information

    put_number(plan.head, 0, 4, true);
    put_number(plan.head, 0, 4, true);
    put_number(plan.head, 22, 4, true);
    put_number(plan.head, 0, 4, true);
    plan.head.append(4, '\0');  // little-endian, reserved
    put_number(plan.head, metadata.size(), 4, true);
    put_number(plan.head, plan.objects.empty() ? data_offset : plan.objects.back().end, 8, true);
    put_number(plan.head, data_offset, 8, true);
    put_number(plan.head, 0, 8, true);
    plan.head += metadata;
    if (plan.head.size() > data_offset) throw std::runtime_error("the metadata does not fit before the data");
    plan.head.resize(data_offset, '\0');
    return plan;
}
