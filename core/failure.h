// The vocabulary every part of the installer shares: why a function could
// not finish. Nothing here prints; the run turns a failure into its console
// message. This header includes nothing of the project's own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace core {

// Why a function stopped. The numbers are the codes the player sees in the
// messages ("错误代码"), so they never change.
enum class failure_code : std::int32_t {
    payload_unavailable = 1,       // a payload could not be had from the executable
    game_file_unavailable = 2,     // a game file could not be opened, read or written
    copy_failed = 3,               // a working file could not be written out
    log_unreadable = 4,            // the archiver's log could not be read
    archiver_reported = 5,         // the archiver reported a problem
    delete_failed = 6,             // a file or folder could not be deleted
    rename_failed = 8,             // the backup could not be put back
    text_record_missing = 9,       // the text record is not where the install expects it
    archiver_not_started = 10,     // the archiver could not be started: the manual was not changed
    extraction_failed = 11,        // the pages could not be unpacked: the manual was not changed
    table_too_long = 12,           // the table does not fit the text record
    table_holds_record_name = 13,  // the table holds "French", which would end a scanned region in it
    developer_table_empty = 14,    // the translators' table holds no row
    no_string_table = 15,          // the game's English text record holds no string table
    english_too_long = 16,         // the English table does not fit the text record: it cannot be restored
    archive_damaged = 17,          // the manual archive is no ZIP the archiver can update: nothing was changed
    working_name_taken = 18,       // a file the installer did not make stands at a working name: nothing was changed
    backup_failed = 19,            // the archive's backup could not be written: the manual was not changed
    archive_not_updated = 20,      // the archiver's update left the archive as it was
    backup_damaged = 21,           // the backup to put back is no readable ZIP: nothing was changed
    pages_named_with_backslashes = 22,  // the archive names pages with '\': an update would add them again
};

// Thrown where a step fails; caught only by the run, which reports it.
struct failure {
    failure_code code;
    // Which file and why, as one line of GBK text for the player
    // ("Data\sharedassets0.assets：拒绝访问。"); empty when nothing more is
    // known. The unattended run prints it after the message.
    std::string detail = {};
};

// Throws the failure; the one way a step ends a function.
[[noreturn]] inline void fail(failure_code code, std::string detail = {}) { throw failure{code, std::move(detail)}; }

}  // namespace core
