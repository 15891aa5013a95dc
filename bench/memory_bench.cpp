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
// Each region holds the English table, then zero bytes: the English
// original, which the install compares and overwrites whole.
//
//   memory_bench
//
// The asset files are sparse where the text is: the runs read and write
// every byte of the region all the same. The game folders are made under
// the temporary folder and removed at the end. The goal is at most 64 MiB
// peak, whatever the region's size: the region is compared, written and
// read back in blocks.
#include "bench_support.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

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

// The installer's English table, which both regions start with: they hold
// the English original, which an install overwrites whole.
std::string english_table() {
    std::ifstream in(VARNHOLT_ENGLISH_TABLE, std::ios::binary);
    std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (table.empty()) throw std::runtime_error("no English table at " VARNHOLT_ENGLISH_TABLE);
    return table;
}

// "English", a pad byte, the length field, the region, 9 bytes, "French".
void make_scanned_asset(const fs::path& path, std::uint32_t region, const std::string& table) {
    std::string head = "head English";
    head += '\0';
    put_number(head, region, 4);
    head += table;
    std::string tail(9, '\0');
    tail += "French";
    tail += std::string(16, 'x');
    write_sparse(path, head, region - table.size(), tail);
}

// A serialized file whose one TextAsset "English" holds text_length bytes
// of text (the table, then zero bytes), the last of them the file's end.
void make_serialized_asset(const fs::path& path, std::uint32_t text_length, const std::string& table) {
    const serialized_plan plan = plan_serialized_file({{"English", text_length}}, 4096);
    write_sparse(path, plan.head + plan.objects[0].head + table, text_length - table.size() - 1, std::string(1, '\0'));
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
    int status = 0;
    try {
        const bench_folder scratch("memory-bench");
        const fs::path& folder = scratch.path;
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
        const std::string table = english_table();
        make_scanned_asset(games[0].folder / "Data/sharedassets0.assets", 0xfffffff0u, table);
        make_serialized_asset(games[1].folder / "Data/sharedassets0.assets", 0x7ffffff0u, table);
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
    return status;
}
