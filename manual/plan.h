// What the manual's files are, and what an install or a restore of the
// manual will do about them. The plans are made from the files' facts
// alone, without touching the disk; manual.h carries a plan out. Every
// decision about the backups, the question and the refusals is here, and
// only here.
#pragma once

#include "core/failure.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace manual {

// Why a file cannot serve as the manual's archive, or as a backup of it:
// the archiver cannot update it, and the game cannot read it whole.
enum class damage {
    none,
    not_a_file,      // a folder, a pipe or a device
    empty,           // zero bytes
    not_a_zip,       // no ZIP, cut short, or a central directory that does not hold
    duplicate_name,  // a name listed twice
};

struct damage_report {
    damage what = damage::none;
    std::string name = {};  // the name listed twice
};

enum class archive_kind {
    absent,
    damaged,
    english_original,       // the digest of the untouched English archive
    translation_installed,  // every page, and besides them only entries of the newest backup
    translation_changed,    // every page, and entries the newest backup does not hold: added since
    other,                  // a game update, another translation, an older release of the pages
};

enum class backup_kind {
    english_original,  // the digest of the untouched English archive
    translation,       // holds every page
    other,             // a game update, another translation, an older release of the pages
    damaged,
};

struct backup_file {
    std::filesystem::path name;
    backup_kind kind = backup_kind::other;
    damage_report damage = {};
};

// What the manual's files are now, as app/game_state reads them. The pages
// are the page archive of the mode: the one the installer carries, or in
// developer mode zelttest\book.zip.
struct manual_files {
    archive_kind archive = archive_kind::absent;
    damage_report archive_damage;
    std::string archive_digest;  // empty without an archive
    // Byte for byte the newest backup.
    bool identical_to_newest_backup = false;
    // The same as the newest backup outside book/: a translators' draft over
    // it.
    bool draft_over_newest_backup = false;
    // Pages the archive stores under names with '\' (as the page archive
    // spells them).
    std::vector<std::string> pages_named_with_backslashes;
    // The stack of backups, the oldest first, the newest last.
    std::vector<backup_file> backups;
    // Working files of an interrupted run that are the installer's own, in
    // the order they are deleted (the run's mark last).
    std::vector<std::filesystem::path> leftovers;
    // Files at the working names in the game folder that the installer did
    // not make (no mark of a run is there).
    std::vector<std::filesystem::path> players_files;
};

// What becomes of the archive before the update, and why.
enum class archive_keeping {
    no_archive,             // nothing to keep (developer mode makes a new archive)
    backed_up,              // it becomes the newest backup
    installed_over_newest,  // the pages over the newest backup, which is what a restore gives back
    same_as_newest,         // byte for byte the newest backup
    draft_over_newest,      // developer mode: the same as the newest backup outside book/
};

// A function that will not be carried out: the failure it ends with.
struct refusal {
    core::failure_code code;
    std::string detail;
};

struct install_plan {
    std::optional<refusal> refused;
    // The question asked before anything is done; empty when none is.
    std::string question;
    bool developer_mode = false;
    bool archive_present = false;
    // The archive's digest before the install: a failed update that left
    // it so changed nothing.
    std::string archive_digest;
    // Whether the archive becomes the newest backup before the update
    // (backed_up), or why not.
    archive_keeping keeping = archive_keeping::no_archive;
    // Where the newest backup goes first, to keep its place in the stack,
    // when it holds package.nw.bak.
    std::optional<std::filesystem::path> newest_moved_to;
    // The installer's own working files of an interrupted run, deleted
    // first.
    std::vector<std::filesystem::path> leftovers;
};

struct restore_plan {
    std::optional<refusal> refused;
    std::string question;
    // The newest backup, which takes the archive's place.
    std::filesystem::path put_back;
    std::vector<std::filesystem::path> leftovers;
};

// The install: refused (without an archive outside developer mode; a
// damaged archive; pages named with '\'; a file of the player's at a
// working name), or the question when the archive is not the English
// original (outside developer mode), and whether the archive is kept as the
// newest backup: always, unless the newest backup is readable and the
// archive is the pages over it, identical to it, or in developer mode a
// draft over it.
install_plan plan_install(const manual_files& files, bool developer_mode);

// The restore: refused without a backup or when the newest one is damaged;
// otherwise one question when the archive holds more than the installed
// pages over the backup (a game update, entries added since), when the
// backup is not the English original, or both.
restore_plan plan_restore(const manual_files& files);

// What a backup is, in the player's words (GBK): "英文原版", "汉化版本",
// "其他内容", "已损坏（文件是空的）".
std::string backup_kind_text(const backup_file& backup);
// Why a file is damaged, in the player's words (GBK), e.g. "文件是空的".
std::string damage_text(const damage_report& report);

}  // namespace manual
