#include "core/failure.h"
#include "core/game_folder.h"
#include "core/io_failure.h"
#include "manual/manual.h"
#include "manual/working_files.h"
#include "payload/payload.h"

#include <algorithm>
#include <string>

namespace manual {

namespace {

namespace fs = std::filesystem;
using core::failure_code;
using core::game_folder;
using payload::payload_id;

using core::fail;

// The archive is replaced by the archiver's update. A program that holds it
// open could keep the new one from taking its place after the old one is
// gone, so it must be free before anything is done.
void require_archive_unshared(platform::file_system& files) {
    const platform::io_status free = files.check_unshared(game_folder::archive());
    if (!free) fail(failure_code::game_file_unavailable, free.error());
}

// Writes one payload as a new file; a payload missing from the executable
// ends the install at once.
platform::io_status write_payload(platform::file_system& files, const payload::payload_source& payloads, payload_id id,
                                  const fs::path& name, bool program = false) {
    const std::optional<std::string_view> bytes = payloads.bytes_of(id);
    if (!bytes) core::fail(failure_code::payload_unavailable);
    return files.create_file(name, *bytes, program);
}

// Each working file and the payload it holds, by name.
struct working_payload {
    fs::path name;
    payload_id id;
    bool program;
};

// Writes the archiver's files and the page archive; a file that cannot be
// written ends the install.
void write_working_files(platform::file_system& files, const payload::payload_source& payloads, bool developer_mode) {
    const working_payload archiver[] = {
        {game_folder::archiver_library(), payload_id::archiver_library, false},
        {game_folder::archiver_program(), payload_id::archiver_program, true},
        {game_folder::archiver_extractor(), payload_id::archiver_extractor, false},
    };
    // In developer mode the pages are copied first: a missing, unreadable or
    // special developer archive (a pipe would block the copy) is refused by
    // the copy itself.
    if (developer_mode) {
        const platform::io_status pages = files.copy_file(game_folder::developer_pages(), game_folder::pages());
        if (!pages) fail(failure_code::copy_failed, pages.error());
    }
    for (const working_payload& file : archiver) {
        const platform::io_status written = write_payload(files, payloads, file.id, file.name, file.program);
        if (!written) fail(failure_code::copy_failed, written.error());
    }
    if (!developer_mode) {
        const platform::io_status pages =
            write_payload(files, payloads, payload_id::page_archive, game_folder::pages());
        if (!pages) fail(failure_code::copy_failed, pages.error());
    }
}

// The mark that makes the working files the installer's own, on the disk
// before the first of them.
void make_mark(platform::file_system& files) {
    platform::io_status marked = files.create_file(game_folder::run_mark(), "");
    if (marked) marked = files.flush(".");
    if (!marked) fail(failure_code::copy_failed, marked.error());
}

// The archive becomes the newest backup. The copy is written under a
// temporary name, flushed and renamed into place, so a backup is either
// absent or complete; the newest backup moves aside first, and back again
// when the copy cannot take its name.
void back_up_archive(platform::file_system& files, const install_plan& plan) {
    const fs::path partial = game_folder::partial_backup();
    platform::io_status copied = files.copy_file(game_folder::archive(), partial);
    if (copied) copied = files.flush(partial);
    const bool moving = copied && plan.newest_moved_to;
    if (moving) copied = files.replace_file(game_folder::backup(), *plan.newest_moved_to);
    const bool moved = moving && copied;
    if (copied) copied = files.replace_file(partial, game_folder::backup());
    if (copied) return;
    if (moved) (void)files.replace_file(*plan.newest_moved_to, game_folder::backup());
    fail(failure_code::backup_failed, copied.error());
}

// The last line the archiver wrote to its log, as printable ASCII (its
// messages are; anything else becomes '?'), or nothing.
std::string last_logged_line(platform::file_system& files) {
    platform::io_result<std::unique_ptr<platform::readable_file>> log = files.open_for_reading(game_folder::log());
    if (!log) return {};
    const platform::io_result<std::uint64_t> size = (*log)->size();
    if (!size) return {};
    constexpr std::uint64_t tail = 4096;
    std::string text(static_cast<std::size_t>(std::min(*size, tail)), '\0');
    const platform::io_result<std::size_t> got =
        platform::read_at(**log, *size - text.size(), text.data(), text.size());
    if (!got) return {};
    text.resize(*got);
    // The last line that holds more than blanks.
    std::string last;
    std::string line;
    const auto keep = [&] {
        if (line.find_first_not_of(' ') != std::string::npos) last = line;
        line.clear();
    };
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            keep();
        } else {
            line += c >= 0x20 && c < 0x7f ? c : '?';
        }
    }
    keep();
    return last;
}

// One archiver run in the game folder: its exit status, or why it could not
// start.
platform::io_result<int> run_archiver(platform::process_runner& processes, const game_folder& game,
                                      platform::process_request request) {
    request.program = game_folder::archiver_program();
    request.folder = game.root();
    request.error_log = game_folder::log();
    return processes.run(request);
}

// The archiver's last word, or its status when it logged none.
std::string archiver_said(platform::file_system& files, int status) {
    const std::string logged = last_logged_line(files);
    return logged.empty() ? "解压程序以状态 " + std::to_string(status) + " 结束。" : logged;
}

// Whether the archive is byte for byte what it was before the install: a
// failed update that left it so installed nothing and changed nothing.
// Where that cannot be told, it may have changed.
bool archive_unchanged(platform::file_system& files, const install_plan& plan, const file_digest& digest) {
    const platform::io_result<platform::entry_kind> kind = files.inspect(game_folder::archive());
    if (!kind) return false;
    if (*kind == platform::entry_kind::absent || !plan.archive_present) {
        return *kind == platform::entry_kind::absent && !plan.archive_present;
    }
    const platform::io_result<std::string> now = digest(game_folder::archive());
    return now && *now == plan.archive_digest;
}

// An update that failed or logged something: a failure that says whether
// the archive changed.
[[noreturn]] void fail_update(platform::file_system& files, const install_plan& plan, const file_digest& digest,
                              int status) {
    if (!archive_unchanged(files, plan, digest)) core::fail(failure_code::archiver_reported);
    core::fail(failure_code::archive_not_updated,
               platform::path_text(game_folder::archive()) + "：" + archiver_said(files, status));
}

void judge_log(platform::file_system& files, const install_plan& plan, const file_digest& digest) {
    platform::io_result<std::unique_ptr<platform::readable_file>> log = files.open_for_reading(game_folder::log());
    if (!log) fail(failure_code::log_unreadable, log.error());
    char first;
    const platform::io_result<std::size_t> got = (*log)->read(&first, 1);
    if (!got) fail(failure_code::log_unreadable, got.error());
    if (*got != 0) fail_update(files, plan, digest, 0);
}

// A name as the archiver's command line always had it, relative to the game
// folder it runs in: with the leading ".\" that makes it store the pages as
// book\..., not as temp\book\....
std::string for_archiver(const fs::path& name) { return (fs::path(".") / name).string(); }

// The steps that write working files, up to the archiver's update; each
// failure throws, and the caller clears what was written.
void prepare_and_update(const install_plan& plan, platform::file_system& files, platform::process_runner& processes,
                        const game_folder& game, const file_digest& digest, const payload::payload_source& payloads,
                        std::ostream& out) {
    out << "开始安装汉化。这可能需要较长的时间，请坐和放宽^_^\n";
    out << "正在释放汉化所需临时文件...\n";
    write_working_files(files, payloads, plan.developer_mode);
    out << "正在解压中文汉化数据...\n" << std::flush;
    platform::process_request extract;
    extract.arguments = {"x", for_archiver(game_folder::pages()), "-o" + for_archiver(game_folder::unpacked()), "-aoa"};
    const platform::io_result<int> extracted = run_archiver(processes, game, extract);
    if (!extracted || *extracted != 0) {
        // Nothing was changed: the translation was not installed.
        out << "正在清理临时文件...\n" << std::flush;
        if (!extracted) fail(failure_code::archiver_not_started, extracted.error());
        core::fail(failure_code::extraction_failed,
                   platform::path_text(game_folder::pages()) + "：" + archiver_said(files, *extracted));
    }
    out << "正在备份英文文件...\n" << std::flush;
    if (plan.keeping == archive_keeping::backed_up) back_up_archive(files, plan);
    out << "正在安装汉化文件...\n" << std::flush;
    platform::process_request update;
    update.arguments = {"a", for_archiver(game_folder::archive()), for_archiver(game_folder::unpacked() / "*")};
    update.show_output = plan.developer_mode;
    const platform::io_result<int> updated = run_archiver(processes, game, update);
    out << "正在清理临时文件...\n" << std::flush;
    if (!updated) fail(failure_code::archiver_not_started, updated.error());
    if (*updated != 0) fail_update(files, plan, digest, *updated);
}

}  // namespace

void install(const install_plan& plan, platform::file_system& files, platform::process_runner& processes,
             const game_folder& game, const file_digest& digest, const payload::payload_source& payloads,
             std::ostream& out) {
    if (plan.refused) core::fail(plan.refused->code, plan.refused->detail);
    if (plan.archive_present) require_archive_unshared(files);
    // What an earlier run left behind goes first, so that no old file or
    // log decides this run.
    remove_working_files(files, plan.leftovers);
    remove_working_files(files, {game_folder::log()});
    try {
        make_mark(files);
        prepare_and_update(plan, files, processes, game, digest, payloads, out);
    } catch (const core::failure&) {
        clear_working_files(files, log_handling::keep);
        throw;
    }
    clear_working_files(files, log_handling::keep);
    // The updated archive is on the disk before the run says it is done.
    const platform::io_result<platform::entry_kind> archive = files.inspect(game_folder::archive());
    if (!archive) fail(failure_code::game_file_unavailable, archive.error());
    if (*archive != platform::entry_kind::absent) {
        platform::io_status flushed = files.flush(game_folder::archive());
        if (flushed) flushed = files.flush(game_folder::manual_folder());
        if (!flushed) fail(failure_code::game_file_unavailable, flushed.error());
    }
    judge_log(files, plan, digest);
}

}  // namespace manual
