/*
 * Turns what game_state finds into the status lines, in Chinese. text_status maps each text_kind
 * to a sentence, with row counts where they are known. manual_status joins the archive's kind with
 * a description of the backup stack and a hint of what a restore would do. report_status finds out
 * everything before it prints, so a failure leaves no partial report.
 */
#include "app/status.h"

#include "app/game_state.h"
#include "core/game_folder.h"

#include <string>

namespace app {

namespace {

// For example, 120 and 300 give "120 / 300".
std::string rows(std::size_t translated, std::size_t all) {
    return std::to_string(translated) + " / " + std::to_string(all);
}

}  // namespace

std::string text_status(const textpatch::game_text& text) {
    using textpatch::text_kind;
    switch (text.kind) {
    case text_kind::no_asset: return "未找到游戏文件 " + platform::path_text(core::game_folder::asset());
    case text_kind::no_record: return "未找到文本段（可能是游戏版本不同或游戏文件已损坏）";
    case text_kind::no_table: return "英文文本记录中没有文本表（可能是游戏版本不同或游戏文件已损坏），不能安装汉化";
    case text_kind::unsafe_record:
        return "英文文本记录超出了它在游戏文件中的位置，或与其他内容重叠（游戏文件可能已损坏），不能安装汉化";
    case text_kind::english_original: return "英文原版";
    case text_kind::translation_installed:
        if (!text.backup) return "已安装汉化";
        if (text.merged_installed) {
            return "已安装汉化（已翻译 " + rows(text.over_backup->translated, text.over_backup->rows) +
                   " 行），安装前的游戏文本已备份，还原游戏英文时会将其放回";
        }
        return "已安装汉化，安装前的游戏文本已备份，还原游戏英文时会将其放回";
    case text_kind::interrupted: return "文本段不完整（可能是安装被中断），请重新安装汉化或还原英文";
    case text_kind::other_version:
        if (text.covered_rows > 0) {
            return "其他版本的游戏文本（可能是游戏已经更新），本汉化可翻译其中 " +
                   rows(text.covered_rows, text.table_rows) + " 行";
        }
        return "其他文本（没有一行与本汉化所对应的英文相同，可能是其他汉化或其他语言）";
    // other_content leaves the switch and gets the return after it.
    case text_kind::other_content: break;
    case text_kind::unreadable: return "无法读取";
    }
    return "其他内容（不是文本表）";
}

namespace {

using manual::archive_kind;
using manual::backup_kind;

// A damaged backup's name is followed by a plain space, the others by " 是" before the kind's text.
std::string name_of(const manual::backup_file& backup) {
    return platform::path_text(backup.name.filename()) + (backup.kind == backup_kind::damaged ? " " : " 是") +
           manual::backup_kind_text(backup);
}

// Every backup by its name and what it is, the oldest first.
std::string backups_text(const manual::manual_files& files) {
    const std::size_t count = files.backups.size();
    // Zero, one and several backups are worded differently. With several, the names are joined by
    // "，" in stack order, oldest first.
    if (count == 0) return "没有备份";
    if (count == 1) return "备份 " + name_of(files.backups.front());
    std::string text = "共有" + std::to_string(count) + "份备份（由旧到新）：";
    for (std::size_t i = 0; i < count; ++i) text += (i == 0 ? "" : "，") + name_of(files.backups[i]);
    return text;
}

bool newest_damaged(const manual::manual_files& files) {
    return !files.backups.empty() && files.backups.back().kind == backup_kind::damaged;
}

// What a restore will do with the stack.
std::string restore_hint(const manual::manual_files& files) {
    // Only the newest backup decides. A single damaged backup cannot be used, and with several it
    // is the newest that is damaged. Otherwise several backups note that the newest goes back
    // first, and one undamaged backup adds nothing.
    if (newest_damaged(files)) return files.backups.size() == 1 ? "，不能用来还原" : "；最新的一份已损坏，不能用来还原";
    return files.backups.size() > 1 ? "；还原时先放回最新的一份" : "";
}

bool one_english_backup(const manual::manual_files& files) {
    return files.backups.size() == 1 && files.backups.front().kind == backup_kind::english_original;
}

}  // namespace

std::string manual_status(game_state& state) {
    const manual::manual_files& files = state.manual_files();
    const std::string archive = platform::path_text(core::game_folder::archive());
    const bool none = files.backups.empty();
    const std::string stack = backups_text(files) + restore_hint(files);
    // The note that a restore asks first is dropped when the newest backup is damaged.
    const std::string asks = newest_damaged(files) ? "" : "，还原前会先询问";
    switch (files.archive) {
    // With no archive, a single English backup gets its own wording pointing to the restore; any
    // other stack is described in full.
    case archive_kind::absent:
        if (none) return "未找到 " + archive;
        if (one_english_backup(files)) return "未找到 " + archive + "，但英文备份仍在，还原远征手册英文可将其放回";
        return "未找到 " + archive + "；" + stack;
    case archive_kind::damaged:
        return "文件已损坏（" + manual::damage_text(files.archive_damage) + "），游戏自带的文件校验可以将其修复；" +
               stack;
    case archive_kind::english_original: return none ? "英文原版" : "英文原版；" + stack;
    case archive_kind::translation_installed:
        if (none) return "已安装汉化，但英文备份缺失";
        if (one_english_backup(files)) return "已安装汉化，英文备份完好";
        // A single backup of kind other gets its own warning; several backups fall through to the
        // full stack description.
        if (files.backups.size() == 1 && files.backups.front().kind == backup_kind::other) {
            return "已安装汉化，但英文备份不是英文原版（可能来自游戏更新，或已损坏）";
        }
        return "已安装汉化；" + stack;
    case archive_kind::translation_changed:
        return "已安装汉化，但安装后又有内容被加入或改动（可能来自游戏更新或模组）" + asks + "；" + stack;
    case archive_kind::other: break;
    }
    // Reached only for archive_kind::other, since every other case returns inside the switch.
    if (none) return "其他内容（可能是其他游戏版本，或英文备份缺失或已损坏）";
    if (one_english_backup(files)) return "其他内容（可能是游戏更新或其他汉化），另有英文备份，还原前会先询问";
    return "其他内容（可能是游戏更新或其他汉化）" + asks + "；" + stack;
}

namespace {

// The files at the working names that are the player's, in one line.
std::string players_files_line(const manual::manual_files& files) {
    std::string names;
    for (const std::filesystem::path& name : files.players_files) {
        // Names are joined by "、".
        names += (names.empty() ? "" : "、") + platform::path_text(name);
    }
    return "临时文件：" + names + " 不是本程序创建的，安装远征手册汉化前请将其移到别处";
}

}  // namespace

void report_status(platform::file_system& files, bool developer_mode, const payload::payload_source& payloads,
                   std::ostream& out) {
    // Everything is found out before anything is printed: a file that
    // cannot be read gives the failure message alone.
    game_state state(files, developer_mode, payloads);
    // An unreadable game text throws its own refusal before anything is printed.
    if (state.text().kind == textpatch::text_kind::unreadable) throw *state.text().refusal;
    const std::string text = text_status(state.text());
    const std::string manual = manual_status(state);
    // manual_status has already built the facts, so this call returns the kept ones without
    // reading again.
    const manual::manual_files& found = state.manual_files();
    out << "游戏文本：" << text << "\n";
    out << "远征手册：" << manual << "\n";
    if (!found.leftovers.empty()) {
        out << "临时文件：上次运行被中断，留下了临时文件；再次安装或还原远征手册时会将其清除\n";
    }
    if (!found.players_files.empty()) out << players_files_line(found) << "\n";
}

}  // namespace app
