// Times what the player waits for while the installer locates the text:
// the whole locate of an install (the asset file opened through the file
// system of a game folder, found, located, closed), on two 1 GiB asset
// files, each beside the cost of reading the same file at all (dd):
//
// - a genuine Unity serialized file (format 22) with the English record
//   near its end: the object table says where the record is, so the locate
//   reads the header, the metadata and the record, not the gigabyte;
// - the simple layout of the tests, which is scanned for the names.
//
//   locator_bench [runs]
//
// The files are made in a fresh temporary folder and removed at the end.
// Each figure is the best of several runs, all with the file in the page
// cache; grep's own search for "French" in the scanned file is shown too.
#include "core/game_folder.h"
#include "platform/file_system.h"
#include "textpatch/locator.h"

#include "bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr std::uint64_t file_size = std::uint64_t(1) << 30;
constexpr std::uint64_t english_at = file_size - (std::uint64_t(4) << 20);
constexpr std::uint64_t text_length = std::uint64_t(2) << 20;
// The simple layout: "English", a pad byte, the length field, the text, 9
// bytes, "French".
constexpr std::uint64_t french_at = english_at + 12 + text_length + 9;

std::uint64_t splitmix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Breaks every copy of name in [data, data + size) by zeroing its first byte;
// a zero byte cannot start a new copy, as neither name holds one.
void break_names(char* data, std::size_t size, const char* name) {
    const std::size_t n = std::strlen(name);
    for (char* at = data; (at = static_cast<char*>(memmem(at, size - (at - data), name, n))) != nullptr;) *at = '\0';
}

// Random bytes with "English" and "French" only where the benchmark puts
// them: the simple layout.
bool make_scanned_file(const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    constexpr std::size_t chunk = std::size_t(8) << 20;
    constexpr std::size_t overlap = 6;  // a name may straddle two chunks
    std::vector<char> buffer(overlap + chunk, '\0');
    std::uint64_t state = 20240601;
    for (std::uint64_t offset = 0; offset < file_size; offset += chunk) {
        std::memmove(buffer.data(), buffer.data() + chunk, overlap);
        char* fresh = buffer.data() + overlap;
        for (std::size_t i = 0; i < chunk; i += 8) {
            const std::uint64_t r = splitmix(state);
            std::memcpy(fresh + i, &r, 8);
        }
        // Copies across the seam show up in the scan of overlap + chunk and
        // get their fresh part broken: the first byte of the chunk.
        for (const char* name : {"English", "French"}) {
            const std::size_t n = std::strlen(name);
            for (std::size_t k = 1; k < n; ++k) {
                if (offset > 0 && std::memcmp(fresh - k, name, k) == 0 && std::memcmp(fresh, name + k, n - k) == 0) {
                    fresh[0] = '\0';
                }
            }
            break_names(fresh, chunk, name);
        }
        for (auto [at, name] : {std::pair{english_at, "English"}, std::pair{french_at, "French"}}) {
            if (at >= offset && at < offset + chunk) std::memcpy(fresh + (at - offset), name, std::strlen(name));
        }
        const std::uint64_t length_at = english_at + 8;
        if (length_at >= offset && length_at + 4 <= offset + chunk) {
            for (int i = 0; i < 4; ++i) fresh[length_at - offset + i] = static_cast<char>(text_length >> (8 * i));
        }
        out.write(fresh, static_cast<std::streamsize>(chunk));
    }
    out.close();
    return !out.fail();
}

// A genuine serialized file: two TextAssets, a filler of random text and
// "English" near the end. Returns the English text's offset.
std::uint64_t make_serialized_file(const std::filesystem::path& path) {
    const std::uint64_t data_offset = 8192;
    const std::uint64_t english_text_at_least = file_size - (std::uint64_t(4) << 20);
    const serialized_plan plan = plan_serialized_file(
        {{"Filler", english_text_at_least - data_offset - 32}, {"English", text_length}}, data_offset);
    const serialized_plan::object& filler = plan.objects[0];
    const serialized_plan::object& english = plan.objects[1];

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(plan.head.data(), static_cast<std::streamsize>(plan.head.size()));
    out.write(filler.head.data(), static_cast<std::streamsize>(filler.head.size()));
    std::vector<char> buffer(std::size_t(8) << 20);
    std::uint64_t state = 20261213;
    for (std::uint64_t left = filler.end - filler.text_start; left > 0;) {
        for (std::size_t i = 0; i < buffer.size(); i += 8) {
            const std::uint64_t r = splitmix(state);
            std::memcpy(buffer.data() + i, &r, 8);
        }
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        out.write(buffer.data(), static_cast<std::streamsize>(piece));
        left -= piece;
    }
    const std::string padding(english.start - filler.end, '\0');
    out.write(padding.data(), static_cast<std::streamsize>(padding.size()));
    out.write(english.head.data(), static_cast<std::streamsize>(english.head.size()));
    const std::string text(text_length, 'e');
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (out.fail()) throw std::runtime_error("could not write the serialized file");
    return english.text_start;
}

double seconds(const std::function<void()>& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

double best(int runs, const std::function<void()>& work) {
    double fastest = 1e30;
    for (int i = 0; i < runs; ++i) fastest = std::min(fastest, seconds(work));
    return fastest;
}

void run_shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// The locate of an install, through the game folder's file system.
textpatch::text_region locate_in(const std::filesystem::path& game) {
    const std::unique_ptr<platform::file_system> files = platform::make_system_file_system(game);
    std::ostringstream sink;
    platform::io_result<std::unique_ptr<platform::readable_file>> file =
        files->open_for_reading(core::game_folder::asset());
    if (!file) throw std::runtime_error("could not open the asset file");
    const platform::io_result<textpatch::location> found = textpatch::locate_text_region(**file, sink);
    if (!found || !found->region) throw std::runtime_error("no region found");
    return *found->region;
}

void report(const char* what, double locate, double dd_time) {
    std::printf("%-34s locate %.6f s   dd %.4f s   locate/dd %.4f\n", what, locate, dd_time, locate / dd_time);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;

    int status = 0;
    try {
        const bench_folder scratch("locator-bench");
        const std::filesystem::path& folder = scratch.path;
        const std::filesystem::path genuine_game = folder / "genuine";
        const std::filesystem::path scanned_game = folder / "scanned";
        if (std::filesystem::space(folder).available < 2 * file_size + (std::uint64_t(256) << 20)) {
            throw std::runtime_error("not enough free space in " + folder.string() + " for two 1 GiB files");
        }
        for (const auto& game : {genuine_game, scanned_game}) {
            std::filesystem::create_directories(game / "Data");
        }
        const std::filesystem::path genuine = genuine_game / core::game_folder::asset();
        const std::filesystem::path scanned = scanned_game / core::game_folder::asset();
        std::printf("making two 1 GiB asset files in %s...\n", folder.c_str());
        std::fflush(stdout);
        const std::uint64_t genuine_text = make_serialized_file(genuine);
        if (!make_scanned_file(scanned)) throw std::runtime_error("could not write the file");

        auto dd_of = [](const std::filesystem::path& file) {
            return "dd if='" + file.string() + "' of=/dev/null bs=1M 2>/dev/null";
        };
        run_shell(dd_of(genuine));  // into the page cache
        run_shell(dd_of(scanned));

        const double genuine_locate = best(runs, [&] {
            const textpatch::text_region region = locate_in(genuine_game);
            if (region.start != genuine_text || region.length != text_length) {
                throw std::runtime_error("the locator found the wrong record in the serialized file");
            }
        });
        const double genuine_dd = best(runs, [&] { run_shell(dd_of(genuine)); });
        const double scanned_locate = best(runs, [&] {
            const textpatch::text_region region = locate_in(scanned_game);
            if (region.start != english_at + 12 || region.length != text_length) {
                throw std::runtime_error("the locator found the wrong region in the scanned file");
            }
        });
        const double scanned_dd = best(runs, [&] { run_shell(dd_of(scanned)); });
        const double grep_time =
            best(runs, [&] { run_shell("grep -c -a -F French '" + scanned.string() + "' >/dev/null"); });

        std::printf("best of %d runs, files in the page cache\n", runs);
        report("serialized file, record near end", genuine_locate, genuine_dd);
        report("simple layout, scanned", scanned_locate, scanned_dd);
        std::printf("%-34s grep -c -a -F French %.4f s   locate/grep %.3f\n", "", grep_time,
                    scanned_locate / grep_time);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    return status;
}
