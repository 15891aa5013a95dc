// What the player waits for at key 3, unattended: `install-manual --yes` on
// a game folder whose manual archive is 512 MiB (the sample game's archive
// with a large stored entry, so it is not the untouched English one and is
// digested, backed up and updated), run as the player runs it, next to the
// bare work in the same run: md5sum of the archive, cp of it to the backup,
// sync, the same archiver's `a` of the unpacked pages, sync.
//
//   key3_bench [MiB] [rounds]     defaults: 512 MiB, 3 rounds
//
// Each round starts from a fresh copy of the game folder, in the page cache.
// The best time of each side is taken. The folders are made under the
// temporary folder and removed at the end.
#include "bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string in_quotes(const fs::path& path) { return "'" + path.string() + "'"; }

double seconds(const std::function<void()>& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int mebibytes = argc > 1 ? std::atoi(argv[1]) : 512;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    int status = 0;
    try {
        const bench_folder scratch("key3-bench");
        const fs::path& folder = scratch.path;
        const fs::path start = folder / "start";
        fs::copy(VARNHOLT_DEMO_GAME, start, fs::copy_options::recursive);
        const fs::path archive = start / "TechnicalManual" / "package.nw";
        std::printf("making a %d MiB manual archive in %s...\n", mebibytes, folder.c_str());
        std::fflush(stdout);
        shell(
            "/usr/bin/python3 -c \"import sys, zipfile\n"
            "block = bytes(range(256)) * 4096\n"
            "with zipfile.ZipFile(sys.argv[1], 'a') as z:\n"
            "    with z.open('media/intro-video.bin', 'w', force_zip64=True) as entry:\n"
            "        for _ in range(int(sys.argv[2])): entry.write(block)\" " +
            in_quotes(archive) + " " + std::to_string(mebibytes));
        // The archiver's own files and the pages it adds, for the bare work.
        const fs::path tools = folder / "archiver";
        fs::copy(VARNHOLT_ARCHIVER_DIR, tools, fs::copy_options::recursive);
        shell(in_quotes(tools / "7za.exe") + " x " + in_quotes(VARNHOLT_BOOK_ZIP) + " -o" +
              in_quotes(folder / "pages") + " >/dev/null");

        const fs::path game = folder / "game";
        auto fresh = [&] {
            fs::remove_all(game);
            fs::copy(start, game, fs::copy_options::recursive);
            shell("cat " + in_quotes(game / "TechnicalManual" / "package.nw") + " >/dev/null");
        };
        double installer = 1e30;
        double bare = 1e30;
        for (int round = 1; round <= rounds; ++round) {
            fresh();
            const double ours = seconds([&] {
                shell(std::string(VARNHOLT_INSTALLER) + " install-manual --yes --no-music --game " + in_quotes(game) +
                      " >/dev/null");
            });
            fresh();
            const fs::path manual = game / "TechnicalManual" / "package.nw";
            const double theirs = seconds([&] {
                shell("md5sum " + in_quotes(manual) + " >/dev/null");
                shell("cp " + in_quotes(manual) + " " + in_quotes(manual.string() + ".bak"));
                shell("sync");
                shell("cd " + in_quotes(folder / "pages") + " && " + in_quotes(tools / "7za.exe") + " a " +
                      in_quotes(manual) + " ./* >/dev/null");
                shell("sync");
            });
            std::printf("round %d: install-manual --yes %.3f s, bare work %.3f s\n", round, ours, theirs);
            installer = std::min(installer, ours);
            bare = std::min(bare, theirs);
        }
        std::printf(
            "key 3 on a %d MiB archive: install-manual --yes %.3f s, bare work %.3f s, ratio %.3f "
            "(goal <= 1.20)\n",
            mebibytes, installer, bare, installer / bare);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    return status;
}
