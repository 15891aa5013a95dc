#include "core/failure.h"
#include "core/game_folder.h"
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

[[noreturn]] void fail(failure_code code, const platform::io_error& error) {
    core::fail(code, platform::describe(error));
}

// The archive is replaced by the archiver's update. A program that holds it
// open could keep the new one from taking its place after the old one is
// gone, so it must be free before anything is done.
void require_archive_unshared(platform::file_system& files) {
    const platform::io_status free = files.check_unshared(game_folder::archive());
    if (!free) fail(failure_code::game_file_unavailable, free.error());
}

// Writes one payload as a new file; a payload missing from the executable
// ends the install at once.
platform::io_status write_payload(platform::file_system& files, payload_id id, const fs::path& name,
                                  bool program = false) {
    const std::optional<std::string_view> bytes = payload::bytes_of(id);
    if (!bytes) core::fail(failure_code::payload_unavailable);
    return files.create_file(name, *bytes, program);
}

// Writes the archiver's three files; the first that cannot be written.
platform::io_status write_archiver(platform::file_system& files) {
    const auto names = game_folder::archiver_files();
    platform::io_status written = write_payload(files, payload_id::archiver_library, names[0]);
    if (written) written = write_payload(files, payload_id::archiver_program, game_folder::archiver_program(), true);
    if (written) written = write_payload(files, payload_id::archiver_extractor, names[1]);
    return written;
}

void provide_pages(platform::file_system& files, bool developer_mode, const platform::io_status& archiver) {
    if (!developer_mode) {
        if (!archiver) fail(failure_code::copy_failed, archiver.error());
        const platform::io_status pages = write_payload(files, payload_id::page_archive, game_folder::pages());
        if (!pages) fail(failure_code::copy_failed, pages.error());
        return;
    }
    // A missing, unreadable or special developer archive (a pipe would
    // block the copy) is refused by the copy itself.
    const platform::io_status pages = files.copy_file(game_folder::developer_pages(), game_folder::pages());
    if (!pages) fail(failure_code::copy_failed, pages.error());
    if (!archiver) fail(failure_code::copy_failed, archiver.error());
}

// Whether the backup at hand stays: one that is there and that the
// options keep.
bool backup_stays(platform::file_system& files, const install_options& options) {
    const platform::io_result<platform::entry_kind> kind = files.inspect(game_folder::backup());
    if (!kind) fail(failure_code::copy_failed, kind.error());
    return *kind != platform::entry_kind::absent && options.keep_backup;
}

// The archive must not change unless a complete copy of it is kept. The
// copy is written under a temporary name, flushed and renamed into place,
// so a backup is either absent or complete.
void back_up_archive(platform::file_system& files, const install_options& options) {
    const fs::path archive = game_folder::archive();
    const fs::path backup = game_folder::backup();
    const fs::path partial = game_folder::partial_backup();
    const platform::io_result<platform::entry_kind> kind = files.inspect(archive);
    if (!kind) fail(failure_code::game_file_unavailable, kind.error());
    if (*kind == platform::entry_kind::absent) return;  // nothing to keep, nothing will be lost
    if (*kind == platform::entry_kind::folder || *kind == platform::entry_kind::other) {
        core::fail(failure_code::game_file_unavailable,
                   platform::describe({platform::operation::copy, archive, platform::error_kind::not_regular}));
    }
    if (backup_stays(files, options)) return;

    platform::io_status copied = files.copy_file(archive, partial);
    if (copied) copied = files.flush(partial);
    if (copied) copied = files.replace_file(partial, backup);
    if (!copied) {
        // What is left of the copy is cleared by the next install.
        (void)files.remove_file(partial);
        fail(failure_code::copy_failed, copied.error());
    }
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

enum class archiver_step { extract, update };

// One archiver run; a run that cannot start, or that fails, ends the
// install after the working files are gone. A run that could not start,
// or an extraction that failed, has changed nothing: the translation was
// not installed. A failed update may have left the archive as it was or
// changed, which the backup covers.
void run_archiver(platform::file_system& files, platform::process_runner& processes, const game_folder& game,
                  platform::process_request request, std::ostream& out, archiver_step step) {
    request.program = game_folder::archiver_program();
    request.folder = game.root();
    request.error_log = game_folder::log();
    const platform::io_result<int> status = processes.run(request);
    if (step == archiver_step::update) out << "正在清理临时文件...\n" << std::flush;
    if (status && *status == 0) return;
    if (step == archiver_step::extract) out << "正在清理临时文件...\n" << std::flush;
    clear_working_files(files, log_handling::keep);
    if (!status) fail(failure_code::archiver_not_started, status.error());
    if (step == archiver_step::update) core::fail(failure_code::archiver_reported);
    const std::string logged = last_logged_line(files);
    core::fail(failure_code::extraction_failed,
               platform::path_text(game_folder::pages()) + "：" +
                   (logged.empty() ? "解压程序以状态 " + std::to_string(*status) + " 结束。" : logged));
}

void judge_log(platform::file_system& files) {
    platform::io_result<std::unique_ptr<platform::readable_file>> log = files.open_for_reading(game_folder::log());
    if (!log) fail(failure_code::log_unreadable, log.error());
    char first;
    const platform::io_result<std::size_t> got = (*log)->read(&first, 1);
    if (!got) fail(failure_code::log_unreadable, got.error());
    if (*got != 0) core::fail(failure_code::archiver_reported);
}

// A name as the archiver's command line always had it, relative to the game
// folder it runs in: with the leading ".\" that makes it store the pages as
// book\..., not as temp\book\....
std::string for_archiver(const fs::path& name) { return (fs::path(".") / name).string(); }

}  // namespace

void install(platform::file_system& files, platform::process_runner& processes, const game_folder& game,
             const install_options& options, std::ostream& out) {
    // What an earlier run left behind goes first, so that no old file or
    // log decides this run.
    clear_working_files(files, log_handling::remove);
    require_archive_unshared(files);
    out << "开始安装汉化。这可能需要较长的时间，请坐和放宽^_^\n";
    out << "正在释放汉化所需临时文件...\n";
    const platform::io_status archiver = write_archiver(files);
    provide_pages(files, options.developer_mode, archiver);
    out << "正在解压中文汉化数据...\n" << std::flush;
    platform::process_request extract;
    extract.arguments = {"x", for_archiver(game_folder::pages()), "-o" + for_archiver(game_folder::unpacked()), "-aoa"};
    run_archiver(files, processes, game, extract, out, archiver_step::extract);
    out << "正在备份英文文件...\n" << std::flush;
    back_up_archive(files, options);
    out << "正在安装汉化文件...\n" << std::flush;
    platform::process_request update;
    update.arguments = {"a", for_archiver(game_folder::archive()), for_archiver(game_folder::unpacked() / "*")};
    update.show_output = options.developer_mode;
    run_archiver(files, processes, game, update, out, archiver_step::update);
    clear_working_files(files, log_handling::keep);
    // The updated archive is on the disk before the run says it is done.
    const platform::io_result<platform::entry_kind> archive = files.inspect(game_folder::archive());
    if (!archive) fail(failure_code::game_file_unavailable, archive.error());
    if (*archive != platform::entry_kind::absent) {
        platform::io_status flushed = files.flush(game_folder::archive());
        if (flushed) flushed = files.flush(game_folder::manual_folder());
        if (!flushed) fail(failure_code::game_file_unavailable, flushed.error());
    }
    judge_log(files);
}

}  // namespace manual
