#include "manual/plan.h"

#include "core/game_folder.h"
#include "platform/file_system.h"

#include <algorithm>

namespace manual {

namespace {

namespace fs = std::filesystem;
using core::failure_code;
using core::game_folder;

constexpr char install_question[] =
    "远征手册文件MD5校验失败，这可能是由于游戏版本不同，或是已经安装了汉化包引起的。"
    "强行安装可能破环游戏文件，是否继续安装？（Y/N）:";
// The restore's question is made of what calls for it: the archive, the
// backup, or both, in one question.
constexpr char archive_changed[] = "远征手册文件既不是英文原版，也不是已安装的汉化，这可能是由于游戏已经更新。";
constexpr char backup_not_english[] =
    "远征手册英文备份文件MD5校验失败，这可能是由于游戏版本不同，或是备份文件损坏造成的。";
constexpr char backup_translated[] = "要还原的远征手册备份文件是汉化版本，不是英文原版，还原后远征手册仍是中文。";
constexpr char archive_replaced[] = "还原英文备份将替换该文件，是否继续卸载？（Y/N）:";
constexpr char backup_forced[] = "强行卸载汉化可能破环游戏文件，是否继续卸载？（Y/N）:";
constexpr char archive_replaced_by_backup[] = "还原该备份将替换该文件，是否继续卸载？（Y/N）:";
constexpr char go_on[] = "是否继续卸载？（Y/N）:";

// A name from an archive as the player may read it in a GBK line: its
// printable ASCII, anything else as '?'.
std::string printable(const std::string& name) {
    std::string text;
    for (const char c : name) text += c >= 0x20 && c < 0x7f ? c : '?';
    return text;
}

std::string file_name(const fs::path& path) { return platform::path_text(path.filename()); }

// The detail line of a refusal that names a file and why.
std::string about(const fs::path& path, const std::string& why) {
    return platform::path_text(path) + "：" + why + "。";
}

// The refusal for a file that is not there, in the system's words, as
// opening it would have given.
refusal missing(const fs::path& path) {
    const platform::error_kind kind = platform::error_kind::not_found;
    return {failure_code::game_file_unavailable,
            platform::describe({platform::operation::open_reading, path, kind, platform::system_code_for(kind)})};
}

std::optional<refusal> install_refusal(const manual_files& files, bool developer_mode) {
    // Developer mode makes a new archive of the pages where there is none.
    if (files.archive == archive_kind::absent && !developer_mode) return missing(game_folder::archive());
    if (files.archive == archive_kind::damaged) {
        return refusal{failure_code::archive_damaged, about(game_folder::archive(), damage_text(files.archive_damage))};
    }
    if (!files.pages_named_with_backslashes.empty()) {
        std::string example = files.pages_named_with_backslashes.front();
        std::replace(example.begin(), example.end(), '/', '\\');
        return refusal{failure_code::pages_named_with_backslashes,
                       about(game_folder::archive(), "有" + std::to_string(files.pages_named_with_backslashes.size()) +
                                                         "个页面的名称用反斜杠分隔，例如“" + printable(example) + "”")};
    }
    std::vector<fs::path> taken = files.players_files;
    // A folder (or a device) at package.nw.bak is nothing an install made,
    // and the new backup needs its name.
    if (!files.backups.empty() && files.backups.back().damage.what == damage::not_a_file &&
        files.backups.back().name == game_folder::backup()) {
        taken.push_back(files.backups.back().name);
    }
    if (taken.empty()) return std::nullopt;
    std::string names;
    for (const fs::path& name : taken) names += (names.empty() ? "" : "、") + platform::path_text(name);
    return refusal{failure_code::working_name_taken, names + "：不是本程序创建的，请将其移到别处。"};
}

// Whether the archive becomes the newest backup, or why the newest backup
// already holds what a restore must give back.
archive_keeping keeping_of(const manual_files& files, bool developer_mode) {
    if (files.archive == archive_kind::absent) return archive_keeping::no_archive;
    if (files.backups.empty() || files.backups.back().kind == backup_kind::damaged) return archive_keeping::backed_up;
    if (files.archive == archive_kind::translation_installed) return archive_keeping::installed_over_newest;
    if (files.identical_to_newest_backup) return archive_keeping::same_as_newest;
    if (developer_mode && files.draft_over_newest_backup) return archive_keeping::draft_over_newest;
    return archive_keeping::backed_up;
}

std::string count_sentence(const manual_files& files) {
    if (files.backups.size() < 2) return {};
    return "共有" + std::to_string(files.backups.size()) + "份备份，本次还原的是最新的一份 " +
           file_name(files.backups.back().name) + "。";
}

std::string restore_question(const manual_files& files) {
    const bool archive_asks =
        files.archive == archive_kind::other || files.archive == archive_kind::translation_changed;
    const backup_kind newest = files.backups.back().kind;
    const bool backup_asks = newest == backup_kind::other || newest == backup_kind::translation;
    const std::string count = count_sentence(files);
    const std::string backup_sentence = newest == backup_kind::translation ? backup_translated : backup_not_english;
    if (archive_asks && backup_asks) return archive_changed + backup_sentence + count + archive_replaced_by_backup;
    if (archive_asks) return archive_changed + count + archive_replaced;
    if (!backup_asks) return {};
    return backup_sentence + count + (newest == backup_kind::translation ? go_on : backup_forced);
}

}  // namespace

install_plan plan_install(const manual_files& files, bool developer_mode) {
    install_plan plan;
    plan.developer_mode = developer_mode;
    plan.refused = install_refusal(files, developer_mode);
    if (plan.refused) return plan;
    plan.archive_present = files.archive != archive_kind::absent;
    plan.archive_digest = files.archive_digest;
    plan.leftovers = files.leftovers;
    // Developer mode trusts the translators' own files: nothing is asked.
    if (!developer_mode && files.archive != archive_kind::english_original) plan.question = install_question;
    plan.keeping = keeping_of(files, developer_mode);
    if (plan.keeping == archive_keeping::backed_up && !files.backups.empty() &&
        files.backups.back().name == game_folder::backup()) {
        const auto numbered = static_cast<int>(files.backups.size() - 1);
        plan.newest_moved_to = game_folder::older_backup(numbered + 1);
    }
    return plan;
}

restore_plan plan_restore(const manual_files& files) {
    restore_plan plan;
    if (files.backups.empty()) {
        plan.refused = missing(game_folder::backup());
        return plan;
    }
    const backup_file& newest = files.backups.back();
    if (newest.kind == backup_kind::damaged) {
        plan.refused = refusal{failure_code::backup_damaged, about(newest.name, damage_text(newest.damage))};
        return plan;
    }
    plan.question = restore_question(files);
    plan.put_back = newest.name;
    plan.leftovers = files.leftovers;
    return plan;
}

std::string backup_kind_text(const backup_file& backup) {
    switch (backup.kind) {
    case backup_kind::english_original: return "英文原版";
    case backup_kind::translation: return "汉化版本";
    case backup_kind::other: break;
    case backup_kind::damaged: return "已损坏（" + damage_text(backup.damage) + "）";
    }
    return "其他内容";
}

std::string damage_text(const damage_report& report) {
    switch (report.what) {
    case damage::none: break;
    case damage::not_a_file: return "不是普通文件";
    case damage::empty: return "文件是空的";
    case damage::not_a_zip: return "不是完整的ZIP压缩包";
    case damage::duplicate_name: return "其中的文件名“" + printable(report.name) + "”重复";
    }
    return {};
}

}  // namespace manual
