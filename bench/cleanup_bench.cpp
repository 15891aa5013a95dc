// The clean-up of a crowded working folder next to rm -rf.
//
//   cleanup_bench [files] [rounds]     defaults: 100000 files, 1 round
//
// Makes a game folder under the temporary folder with that many small
// files in temp, as an interrupted install could leave them, and times the
// installer's own clean-up through the seam (manual::clear_working_files on
// the system's file system of the folder); then makes them again and times
// `rm -rf temp`. Each round does both; the best time of each side is taken.
// The folder is removed at the end. Exit status 1 when the clean-up fails
// or leaves temp behind.

#include "bench_support.h"
#include "core/failure.h"
#include "manual/working_files.h"
#include "platform/file_system.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// temp with count files of a few bytes each, named as the archiver's pages
// could be.
void make_working_files(const fs::path& temp, long count) {
    fs::create_directories(temp);
    for (long i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "page-%06ld.html", i);
        const int fd = ::open((temp / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, "<p>", 3) != 3) throw std::runtime_error("cannot make " + (temp / name).string());
        ::close(fd);
    }
    ::sync();
}

}  // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 1;
    if (count <= 0 || rounds <= 0) {
        std::cerr << "usage: cleanup_bench [files] [rounds]\n";
        return 2;
    }
    try {
        bench_folder game("cleanup-bench");
        const fs::path temp = game.path / "temp";
        const std::unique_ptr<platform::file_system> files = platform::make_system_file_system(game.path);
        double ours = 1e30, theirs = 1e30;
        for (int round = 1; round <= rounds; ++round) {
            make_working_files(temp, count);
            auto start = clock_type::now();
            manual::clear_working_files(*files, manual::log_handling::keep);
            const double ours_round = seconds_since(start);
            if (fs::exists(fs::symlink_status(temp))) throw std::runtime_error("the clean-up left temp behind");

            make_working_files(temp, count);
            const std::string command = "rm -rf '" + temp.string() + "'";
            start = clock_type::now();
            if (std::system(command.c_str()) != 0) throw std::runtime_error("rm -rf failed");
            const double theirs_round = seconds_since(start);
            std::printf("round %d: clean-up %.3f s, rm -rf %.3f s\n", round, ours_round, theirs_round);
            ours = std::min(ours, ours_round);
            theirs = std::min(theirs, theirs_round);
        }
        const double ratio = ours / theirs;
        std::printf("%ld files in temp\n", count);
        std::printf("clean-up  best %.3f s\n", ours);
        std::printf("rm -rf    best %.3f s\n", theirs);
        std::printf("ratio     %.2f  (goal <= 2: %s)\n", ratio, ratio <= 2.0 ? "met" : "missed");
        return 0;
    } catch (const core::failure& failure) {
        std::cerr << "cleanup_bench: the clean-up failed with code " << static_cast<int>(failure.code) << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "cleanup_bench: " << e.what() << "\n";
        return 1;
    }
}
