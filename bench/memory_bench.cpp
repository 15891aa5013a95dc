// Peak memory of the installer's status and install-text on the largest
// text regions a record can describe, each run as the player runs it (the
// installer's own executable on a game folder), with its time:
//
// - the simple layout, scanned, with a region of 4 GiB - 16 bytes (its
//   length field is 32 bits wide), in an asset file of more than 4 GiB;
// - a genuine Unity serialized file (format 22) whose English TextAsset
//   holds 2 GiB - 16 bytes of text (Unity's string length is a signed
//   32-bit number).
//
//   memory_bench
//
// The asset files are sparse where the text is: the runs read and write
// every byte of the region all the same. The game folders are made under
// the temporary folder and removed at the end. The goal is at most 64 MiB
// peak, whatever the region's size: the region is compared, written and
// read back in blocks.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void put(std::string& out, std::uint64_t value, int size, bool big_endian = false) {
    for (int i = 0; i < size; ++i) out += static_cast<char>(value >> (8 * (big_endian ? size - 1 - i : i)) & 0xff);
}

// Writes head, leaves a hole of hole bytes (zeros without room on disk),
// then writes tail.
void write_sparse(const fs::path& path, const std::string& head, std::uint64_t hole, const std::string& tail) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    out.seekp(static_cast<std::streamoff>(head.size() + hole));
    out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    out.close();
    if (out.fail()) throw std::runtime_error("could not write " + path.string());
}

// "English", a pad byte, the length field, the region, 9 bytes, "French".
void make_scanned_asset(const fs::path& path, std::uint32_t region) {
    std::string head = "head English";
    head += '\0';
    put(head, region, 4);
    std::string tail(9, '\0');
    tail += "French";
    tail += std::string(16, 'x');
    write_sparse(path, head, region, tail);
}

// A format-22 serialized file, little-endian, no type trees: one
// TextAsset "English" holding text_length zero bytes.
void make_serialized_asset(const fs::path& path, std::uint32_t text_length) {
    std::string metadata = std::string("2020.3.48f1") + '\0';
    put(metadata, 5, 4);
    metadata += '\0';  // no type trees
    put(metadata, 1, 4);
    put(metadata, 49, 4);
    metadata += '\0';
    put(metadata, 0xffff, 2);
    metadata.append(16, '\x5a');
    put(metadata, 1, 4);  // one object
    metadata.append((4 - (48 + metadata.size()) % 4) % 4, '\0');
    const std::uint64_t data_offset = 4096;
    std::string object;
    put(object, 7, 4);
    object += "English";
    object += '\0';
    put(object, text_length, 4);
    const std::uint64_t object_size = object.size() + text_length;
    put(metadata, 1, 8);
    put(metadata, 0, 8);
    put(metadata, object_size, 4);
    put(metadata, 0, 4);
    for (int i = 0; i < 3; ++i) put(metadata, 0, 4);  // script types, externals, reference types
    metadata += '\0';
    std::string head;
    put(head, 0, 4, true);
    put(head, 0, 4, true);
    put(head, 22, 4, true);
    put(head, 0, 4, true);
    head.append(4, '\0');
    put(head, metadata.size(), 4, true);
    put(head, data_offset + object_size, 8, true);
    put(head, data_offset, 8, true);
    put(head, 0, 8, true);
    head += metadata;
    head.resize(data_offset, '\0');
    head += object;
    // The file ends with the text: one zero byte written at its end.
    write_sparse(path, head, text_length - 1, std::string(1, '\0'));
}

struct measured {
    int status;
    long peak_kib;
    double seconds;
};

measured run(const std::vector<std::string>& words) {
    const auto begin = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        std::vector<char*> argv;
        for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss, seconds};
}

void report(const char* what, const measured& m) {
    std::printf("  %-14s exit %d   peak %7.1f MiB   %6.1f s\n", what, m.status, m.peak_kib / 1024.0, m.seconds);
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "memory-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    int status = 0;
    try {
        if (fs::space(folder).available < (std::uint64_t(7) << 30)) {
            throw std::runtime_error("7 GiB of free space are needed in " + folder.string());
        }
        const std::string installer = VARNHOLT_INSTALLER;
        const struct game {
            const char* what;
            fs::path folder;
        } games[] = {
            {"simple layout, region of 4 GiB - 16 bytes, scanned", folder / "scanned"},
            {"serialized file, text of 2 GiB - 16 bytes", folder / "serialized"},
        };
        make_scanned_asset(games[0].folder / "Data/sharedassets0.assets", 0xfffffff0u);
        make_serialized_asset(games[1].folder / "Data/sharedassets0.assets", 0x7ffffff0u);
        for (const game& g : games) {
            std::printf("%s\n", g.what);
            std::fflush(stdout);
            const std::string where = g.folder.string();
            report("status", run({installer, "status", "--game", where}));
            report("install-text", run({installer, "install-text", "--game", where, "--no-music"}));
            report("status", run({installer, "status", "--game", where}));
            fs::remove_all(g.folder);
        }
        std::printf("goal: at most 64 MiB peak in every run\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return status;
}
