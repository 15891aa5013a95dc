// Times install-text over a game update beside install-text over the
// English original, on the same genuine 64 MiB asset file (a serialized
// file, format 22, whose English record lies after 62 MiB of other data):
//
// - the English original: the packaged Chinese table goes in, as always;
// - a game update of the table (rows reworded, added, removed, renumbered):
//   the game's text is backed up, then the translation goes in row by row
//   where the English is unchanged.
//
// The tables are as large as the real game's: an English table of 12,366
// lines (about 1.4 MB), a Chinese one of 5,028, in place of the installer's
// own. Each run is the whole install through the system's file system (what
// the text is, the plan, the backup, the write, the flush, the read-back),
// in a child process whose peak memory is measured too; the record is put
// back between runs.
//
//   text_update_bench [runs]
//
// Goal: the update at most 1.5 times the original's time, at most 64 MiB
// peak in either.
#include "bench_support.h"

#include "core/game_folder.h"
#include "platform/file_system.h"
#include "textpatch/text_plan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string header = "NumberId,StringId,Text,CharacterId,FabricEventString,FabricFilePath\r\n";

std::string english_text(int row) {
    std::string text = "Row " + std::to_string(row) + " of the log: the ice shelf holds";
    text += row % 7 == 0 ? ", the coal, for now, lasts" : " and the coal lasts for now";
    return text + "; keep the flares dry.";
}

// Two of five rows translated (a Chinese row is about as long in bytes).
std::string chinese_text(int row) {
    std::string text;
    for (int i = 0; i < 30 + row % 5; ++i) text += "\xE8\x88\xAA";
    return text;
}

std::string row_line(int number, int id, const std::string& text) {
    const bool quoted = text.find(',') != std::string::npos;
    return std::to_string(number) + ",ID_LOG_" + std::to_string(id) + "," + (quoted ? "\"" + text + "\"" : text) +
           ",,,\r\n";
}

struct tables {
    std::string english, chinese, update;
};

tables make_tables() {
    constexpr int rows = 12365;
    tables made{header, header, header};
    int translated = 0;
    for (int id = 1; id <= rows; ++id) {
        made.english += row_line(id, id, english_text(id));
        if (id * 7 % 17 < 7 && translated < 5027) {
            made.chinese += row_line(id, id, chinese_text(id));
            ++translated;
        }
    }
    made.english.append(8, '\0');
    made.chinese.resize(made.chinese.size() - 2);  // no line end after the last row
    // The update: every 20th row reworded, every 50th gone, a new row every
    // 100, all renumbered.
    int number = 1;
    for (int id = 1; id <= rows; ++id) {
        if (id % 50 == 0) continue;
        made.update += row_line(number++, id, english_text(id) + (id % 20 == 0 ? " (revised)" : ""));
        if (id % 100 == 0) made.update += row_line(number++, 100000 + id, "A new line of this update.");
    }
    return made;
}

struct measured {
    double seconds;
    long peak_kib;
};

// One install in a child process: its time and peak memory.
measured install_once(const fs::path& game, const textpatch::packaged_tables& with) {
    int report[2];
    if (pipe(report) != 0) throw std::runtime_error("no pipe");
    const pid_t child = fork();
    if (child == 0) {
        const auto begin = std::chrono::steady_clock::now();
        const std::unique_ptr<platform::file_system> files = platform::make_system_file_system(game);
        try {
            // What the text is, the plan, then the plan carried out: the
            // install as the run makes it, with the packaged tables in the
            // place of the installer's own.
            const textpatch::text_plan plan = textpatch::plan_install(textpatch::read_game_text(*files, with), with);
            if (plan.refusal) _exit(2);
            std::ostringstream out;
            textpatch::apply(plan, *files, out);
        } catch (...) {
            _exit(3);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (write(report[1], &seconds, sizeof seconds) != sizeof seconds) _exit(4);
        _exit(0);
    }
    close(report[1]);
    double seconds = 0;
    const bool got = read(report[0], &seconds, sizeof seconds) == sizeof seconds;
    close(report[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the install failed");
    return {seconds, usage.ru_maxrss};
}

void put_region(const fs::path& asset, std::uint64_t at, const std::string& text, std::uint64_t length) {
    std::fstream file(asset, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(at));
    std::string region = text;
    region.resize(static_cast<std::size_t>(length), '\0');
    file.write(region.data(), static_cast<std::streamsize>(region.size()));
    if (!file) throw std::runtime_error("could not write the record");
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    int status = 0;
    try {
        const tables made = make_tables();
        const textpatch::packaged_tables with{made.english, made.chinese};
        const std::uint64_t record = std::max(made.english.size(), made.update.size()) + 64;
        const std::uint64_t other = (std::uint64_t(64) << 20) - record - 8192;

        const bench_folder scratch("text-update-bench");
        const fs::path game = scratch.path;
        const fs::path asset = game / core::game_folder::asset();
        fs::create_directories(asset.parent_path());
        const serialized_plan plan = plan_serialized_file({{"Atlas", other}, {"English", record}}, 4096);
        {
            std::ofstream out(asset, std::ios::binary);
            out << plan.head;
            for (const serialized_plan::object& object : plan.objects) {
                out.seekp(static_cast<std::streamoff>(object.start));
                out << object.head;
                const std::string zeros(1 << 20, '\0');
                for (std::uint64_t left = object.end - object.text_start; left > 0;) {
                    const std::uint64_t piece = std::min<std::uint64_t>(left, zeros.size());
                    out.write(zeros.data(), static_cast<std::streamsize>(piece));
                    left -= piece;
                }
            }
            if (!out) throw std::runtime_error("could not write the asset file");
        }
        const std::uint64_t text_at = plan.objects[1].text_start;
        std::printf("asset %.1f MiB, English table %zu bytes, Chinese %zu, the update %zu, record %llu\n",
                    fs::file_size(asset) / 1048576.0, made.english.size(), made.chinese.size(), made.update.size(),
                    static_cast<unsigned long long>(record));

        auto best_of = [&](const std::string& start) {
            measured best{1e30, 0};
            for (int i = 0; i < runs; ++i) {
                put_region(asset, text_at, start, record);
                fs::remove(game / core::game_folder::text_backup());
                const measured m = install_once(game, with);
                best.seconds = std::min(best.seconds, m.seconds);
                best.peak_kib = std::max(best.peak_kib, m.peak_kib);
            }
            return best;
        };
        const measured original = best_of(made.english);
        const measured update = best_of(made.update);
        std::printf("best of %d runs\n", runs);
        std::printf("  over the English original  %.4f s   peak %6.1f MiB\n", original.seconds,
                    original.peak_kib / 1024.0);
        std::printf("  over the game update       %.4f s   peak %6.1f MiB   update/original %.2f\n", update.seconds,
                    update.peak_kib / 1024.0, update.seconds / original.seconds);
        std::printf("goal: update/original at most 1.5, at most 64 MiB peak\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    return status;
}
