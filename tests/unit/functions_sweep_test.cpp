// The four functions under faults: every call a function makes to the file
// system and the process runner fails in turn, with each kind of error, or
// crashes there and loses what was not flushed. After each point the run
// must have reported the error (never "done"), and running the function
// again, then its inverse, must give back the folder byte for byte.
#include "app/functions.h"

#include "fault_file_system.h"
#include "payload/payload.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using app::installer_function;

const fs::path demo_game = VARNHOLT_DEMO_GAME;

std::uint32_t number_at(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

void put_number(std::string& bytes, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.at(at + i) = static_cast<char>(value >> (8 * i) & 0xff);
}

// base, then the page archive's entries with a central directory of their
// own that points at them: a ZIP whose directory lists every page with its
// size and CRC-32, as the real archiver's update leaves the archive.
std::string with_pages(const std::string& base, const std::string& pages) {
    const std::size_t end = pages.rfind("PK\x05\x06");
    const std::uint32_t count = number_at(pages, end + 10, 2);
    const std::uint32_t size = number_at(pages, end + 12, 4);
    const std::uint32_t offset = number_at(pages, end + 16, 4);
    std::string directory = pages.substr(offset, size);
    const auto shift = static_cast<std::uint32_t>(base.size());
    for (std::size_t at = 0; at + 46 <= directory.size();) {
        put_number(directory, at + 42, number_at(directory, at + 42, 4) + shift, 4);
        at +=
            46 + number_at(directory, at + 28, 2) + number_at(directory, at + 30, 2) + number_at(directory, at + 32, 2);
    }
    std::string record = pages.substr(end, 22);
    put_number(record, 8, count, 2);
    put_number(record, 16, shift + offset, 4);
    return base + pages.substr(0, offset) + directory + record;
}

// Stands in for the archiver, as another program would: it works on the
// real files directly, deterministically, and like the real one it
// replaces the pages it adds again instead of adding them twice. Its
// output is "extracted" pages in temp and an archive that ends with them,
// whose directory lists the pages as the real one's does.
class fake_archiver : public platform::process_runner {
public:
    platform::io_result<int> run(const platform::process_request& request) override {
        const fs::path game = request.folder;
        // The log is the runner's to make, as the system's runner does.
        std::ofstream(game / request.error_log, std::ios::app | std::ios::binary);
        const std::string& command = request.arguments.at(0);
        std::error_code error;
        if (command == "x") {
            const std::string pages = read_file(game / "book.zip");
            if (pages.empty()) return 2;
            fs::create_directories(game / "temp/book/chapters", error);
            write_file(game / "temp/book/index.html", "index of " + std::to_string(pages.size()) + " bytes");
            write_file(game / "temp/book/chapters/pages.bin", pages);
            return error ? 2 : 0;
        }
        // a: the archive is rewritten under a temporary name and renamed
        // into place, as the archiver does.
        if (!fs::exists(game / "temp/book/index.html")) return 2;
        std::string archive = read_file(game / "TechnicalManual/package.nw");
        const std::string::size_type marker = archive.find(pages_marker);
        if (marker != std::string::npos) archive.resize(marker);
        archive = with_pages(archive + pages_marker + read_file(game / "temp/book/index.html"),
                             read_file(game / "temp/book/chapters/pages.bin"));
        write_file(game / "TechnicalManual/package.nw.tmp", archive);
        fs::rename(game / "TechnicalManual/package.nw.tmp", game / "TechnicalManual/package.nw", error);
        return error ? 2 : 0;
    }

private:
    static constexpr char pages_marker[] = "\n--pages--\n";
};

// Every entry of the folder: files with their bytes, folders as such.
using folder_state = std::map<std::string, std::string>;

folder_state state_of_folder(const fs::path& folder) {
    folder_state state;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).generic_string();
        state[name] = entry.is_directory() ? "<folder>" : "<file>" + read_file(entry.path());
    }
    return state;
}

std::string differences(const folder_state& expected, const folder_state& actual) {
    std::string lines;
    for (const auto& [name, bytes] : expected) {
        auto it = actual.find(name);
        if (it == actual.end())
            lines += "  missing " + name + "\n";
        else if (it->second != bytes)
            lines += "  changed " + name + "\n";
    }
    for (const auto& [name, bytes] : actual) {
        if (expected.count(name) == 0) lines += "  extra   " + name + "\n";
    }
    return lines;
}

void restore_folder(const fs::path& folder, const folder_state& state) {
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    for (const auto& [name, bytes] : state) {
        if (bytes == "<folder>") {
            fs::create_directories(folder / name);
        } else {
            fs::create_directories((folder / name).parent_path());
            write_file(folder / name, bytes.substr(6));
        }
    }
}

struct outcome {
    bool completed = false;
    std::optional<core::failure_code> failure;
    bool crashed = false;
};

outcome run(const fs::path& folder, installer_function function, bool developer_mode, platform::file_system& files,
            platform::process_runner& processes) {
    std::istringstream in;
    std::ostringstream out;
    const core::game_folder game(folder);
    const app::function_context context{game,           files, processes, payload::embedded_payloads(),
                                        developer_mode, in,    out,       true};
    outcome result;
    try {
        result.completed = app::run_function(function, context) == app::function_outcome::completed;
    } catch (const core::failure& failure) {
        result.failure = failure.code;
    } catch (const simulated_crash&) {
        result.crashed = true;
    }
    return result;
}

// The plan of the function on the folder, made as the run makes it.
app::function_plan plan_of(const fs::path& folder, installer_function function, bool developer_mode,
                           platform::file_system& files, platform::process_runner& processes) {
    std::istringstream in;
    std::ostringstream out;
    const core::game_folder game(folder);
    const app::function_context context{game,           files, processes, payload::embedded_payloads(),
                                        developer_mode, in,    out,       true};
    return app::plan_function(function, context);
}

// What a clean run changed is what its plan said it would: no file that the
// plan does not name, and the text and its backup hold the planned bytes.
void expect_applied_as_planned(const app::function_plan& plan, const folder_state& before, const folder_state& after) {
    std::set<std::string> planned;
    for (const fs::path& name : app::planned_changes(plan)) planned.insert(name.generic_string());
    std::set<std::string> names;
    for (const auto& [name, bytes] : before) names.insert(name);
    for (const auto& [name, bytes] : after) names.insert(name);
    for (const std::string& name : names) {
        const auto was = before.find(name), is = after.find(name);
        const bool changed = was == before.end() || is == after.end() || was->second != is->second;
        if (changed && planned.count(name) == 0) ADD_FAILURE() << name << " changed, though the plan does not say so";
    }
    const auto* text = std::get_if<textpatch::text_plan>(&plan.work);
    if (text == nullptr || plan.refusal) return;
    const std::string asset = after.at(core::game_folder::asset().generic_string()).substr(6);  // "<file>"
    std::string expected = text->table;
    expected.resize(static_cast<std::size_t>(text->region.length), '\0');
    EXPECT_TRUE(asset.substr(static_cast<std::size_t>(text->region.start), expected.size()) == expected)
        << "the record does not hold the planned text";
    const auto backup = after.find(core::game_folder::text_backup().generic_string());
    if (text->backup == textpatch::backup_step::make) {
        EXPECT_TRUE(backup != after.end() && backup->second.substr(6) == text->backup_bytes)
            << "the backup does not hold the planned bytes";
    }
    if (text->backup == textpatch::backup_step::remove || text->backup == textpatch::backup_step::put_back) {
        EXPECT_TRUE(backup == after.end()) << "the backup is still there";
    }
}

// The working files and the run's mark that are there, each after a blank.
std::string working_files_left(const fs::path& folder) {
    std::string left;
    for (const fs::path& name : core::game_folder::working_files()) {
        if (fs::exists(fs::symlink_status(folder / name))) left += " " + name.generic_string();
    }
    return left;
}

struct sweep_result {
    std::size_t calls = 0;
    std::size_t points = 0;
    std::vector<std::string> failures;
};

const platform::error_kind error_kinds[] = {platform::error_kind::no_space, platform::error_kind::io_error,
                                            platform::error_kind::access_denied, platform::error_kind::in_use};

const char* kind_name(platform::error_kind kind) {
    switch (kind) {
    case platform::error_kind::no_space: return "no space";
    case platform::error_kind::io_error: return "I/O error";
    case platform::error_kind::access_denied: return "access denied";
    case platform::error_kind::in_use: return "in use";
    default: return "other";
    }
}

// Sweeps one function from the folder's state. The inverse runs in normal
// mode, as a player would run it after leaving developer mode.
sweep_result sweep(const scoped_temp_folder& folder, installer_function function, bool developer_mode) {
    platform::file_system& system = folder.files();
    fake_archiver archiver;
    const fs::path& at = folder.path();
    const folder_state start = state_of_folder(at);

    // The references: a clean run, which does what it planned, and its
    // inverse.
    const app::function_plan plan = plan_of(at, function, developer_mode, system, archiver);
    EXPECT_TRUE(state_of_folder(at) == start) << "planning changed the folder";
    fault_file_system counter(system, archiver, at);
    const outcome clean = run(at, function, developer_mode, counter, counter);
    EXPECT_TRUE(clean.completed) << "the clean run did not complete";
    const folder_state done = state_of_folder(at);
    expect_applied_as_planned(plan, start, done);
    EXPECT_TRUE(run(at, app::entry_of(function).inverse, false, system, archiver).completed) << "the clean inverse";
    const folder_state undone = state_of_folder(at);

    sweep_result result;
    result.calls = counter.calls();
    for (std::size_t n = 1; n <= result.calls; ++n) {
        for (int variant = -1; variant < static_cast<int>(std::size(error_kinds)); ++variant) {
            const bool crash = variant < 0;
            restore_folder(at, start);
            fault_file_system faulty(system, archiver, at);
            faulty.arm(n, crash ? fault_file_system::fault::crash : fault_file_system::fault::error,
                       crash ? platform::error_kind::other : error_kinds[variant]);
            const outcome first = run(at, function, developer_mode, faulty, faulty);
            if (!faulty.fired()) continue;
            ++result.points;
            const std::string point = "call " + std::to_string(n) + " (" + faulty.fired_call() + "), " +
                                      (crash ? std::string("crash") : kind_name(error_kinds[variant]));
            if (crash) {
                faulty.lose_unflushed();
            } else if (first.completed) {
                result.failures.push_back(point + ": the error was answered with \"done\"");
            } else if (first.failure != core::failure_code::delete_failed) {
                // A failure clears what the run wrote before it is
                // reported; only a file that could not be deleted stays.
                const std::string left = working_files_left(at);
                if (!left.empty()) result.failures.push_back(point + ": the failure left" + left);
            }
            // The function again: done at once, or the folder already is
            // its result (a restore that had replaced the archive).
            if (state_of_folder(at) != done) {
                const outcome again = run(at, function, developer_mode, system, archiver);
                const std::string diff = differences(done, state_of_folder(at));
                if (!again.completed || !diff.empty()) {
                    result.failures.push_back(point + ": the rerun " + (again.completed ? "completed" : "failed") +
                                              ", folder:\n" + diff);
                    continue;
                }
            }
            const outcome back = run(at, app::entry_of(function).inverse, false, system, archiver);
            const std::string diff = differences(undone, state_of_folder(at));
            if (!back.completed || !diff.empty()) {
                result.failures.push_back(point + ": the inverse " + (back.completed ? "completed" : "failed") +
                                          ", folder:\n" + diff);
            }
        }
    }
    return result;
}

// A fresh copy of the sample game (or of the sample game after an update
// of its English table), brought to the state the function starts from.
struct game_at_start : scoped_temp_folder {
    game_at_start(installer_function function, bool developer_mode, const fs::path& game = demo_game) {
        fs::copy(game, path(), fs::copy_options::recursive);
        if (developer_mode) {
            fs::create_directory(*this / "zelttest");
            write_file(*this / "zelttest/English.csv",
                       "\"NumberId\",\"StringId\",\"Text\",\"CharacterId\",\"FabricEventString\",\"FabricFilePath\"\r\n"
                       "\"1\",\"ID_UI_START\",\"\xE5\xBC\x80\xE5\xA7\x8B\",\"\",\"\",\"\"\r\n");
            write_file(*this / "zelttest/book.zip", read_file(VARNHOLT_BOOK_ZIP));
        }
        if (function == installer_function::restore_text || function == installer_function::restore_manual) {
            fake_archiver archiver;
            EXPECT_TRUE(run(path(), app::entry_of(function).inverse, false, files(), archiver).completed);
        }
    }
};

void expect_sweep_holds(const char* name, installer_function function, bool developer_mode,
                        const fs::path& start = demo_game,
                        const std::function<void(const scoped_temp_folder&)>& then = nullptr) {
    game_at_start game(function, developer_mode, start);
    if (then) then(game);
    const sweep_result result = sweep(game, function, developer_mode);
    std::cout << name << ": " << result.points << " points swept over " << result.calls << " calls, "
              << result.failures.size() << " failed\n";
    EXPECT_GT(result.points, 0u);
    for (const std::string& failure : result.failures) ADD_FAILURE() << failure;
}

}  // namespace

TEST(functions_sweep, install_text) { expect_sweep_holds("key 1", installer_function::install_text, false); }
TEST(functions_sweep, restore_text) { expect_sweep_holds("key 2", installer_function::restore_text, false); }
TEST(functions_sweep, install_manual) { expect_sweep_holds("key 3", installer_function::install_manual, false); }
TEST(functions_sweep, restore_manual) { expect_sweep_holds("key 4", installer_function::restore_manual, false); }
// Over a game update, the install backs the game's text up and the restore
// puts it back: every step of both is one the next run finishes.
TEST(functions_sweep, install_text_over_a_game_update) {
    expect_sweep_holds("key 1, game updated", installer_function::install_text, false, VARNHOLT_DEMO_GAME_UPDATED);
}
TEST(functions_sweep, restore_text_over_a_game_update) {
    expect_sweep_holds("key 2, game updated", installer_function::restore_text, false, VARNHOLT_DEMO_GAME_UPDATED);
}
TEST(functions_sweep, developer_install_text) {
    expect_sweep_holds("key 1, developer mode", installer_function::install_text, true);
}
// Over a game update of the installed manual: the backup at package.nw.bak
// moves aside for the update, which becomes the newest backup.
TEST(functions_sweep, install_manual_over_a_game_update) {
    expect_sweep_holds(
        "key 3 over a game update", installer_function::install_manual, false, demo_game,
        [](const scoped_temp_folder& game) {
            fake_archiver archiver;
            EXPECT_TRUE(run(game.path(), installer_function::install_manual, false, game.files(), archiver).completed);
            write_merged_zip(game / "TechnicalManual/package.nw", {demo_game / "TechnicalManual/package.nw"},
                             {{"book/update.html", "<p>New</p>"}});
        });
}
TEST(functions_sweep, developer_install_manual) {
    expect_sweep_holds("key 3, developer mode", installer_function::install_manual, true);
}
