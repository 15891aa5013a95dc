#include "app/status.h"

#include "app/game_state.h"
#include "core/game_folder.h"

#include <string>

namespace app {

namespace {

std::string rows(std::size_t translated, std::size_t all) {
    return std::to_string(translated) + " / " + std::to_string(all);
}

std::string text_line(const textpatch::game_text& text) {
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
    case text_kind::other_content: break;
    case text_kind::unreadable: throw *text.refusal;
    }
    return "其他内容（不是文本表）";
}

const char* manual_line(game_state& state) {
    switch (state.archive()) {
    case archive_state::absent:
        return state.backup_present() ? "未找到 TechnicalManual\\package.nw，但英文备份仍在，还原远征手册英文可将其放回"
                                      : "未找到 TechnicalManual\\package.nw";
    case archive_state::english_original: return "英文原版";
    case archive_state::translation_installed:
        switch (state.backup()) {
        case backup_state::english_original: return "已安装汉化，英文备份完好";
        case backup_state::absent: return "已安装汉化，但英文备份缺失";
        case backup_state::other: break;
        }
        return "已安装汉化，但英文备份不是英文原版（可能来自游戏更新，或已损坏）";
    case archive_state::other: break;
    }
    return state.backup_present() ? "其他内容（可能是游戏更新或其他汉化），另有英文备份，还原前会先询问"
                                  : "其他内容（可能是其他游戏版本，或英文备份缺失或已损坏）";
}

}  // namespace

void report_status(platform::file_system& files, bool developer_mode, std::ostream& out) {
    // Everything is found out before anything is printed: a file that
    // cannot be read gives the failure message alone.
    game_state state(files, developer_mode);
    const std::string text = text_line(state.text());
    const char* manual = manual_line(state);
    const bool leftovers = state.working_files_left();
    out << "游戏文本：" << text << "\n";
    out << "远征手册：" << manual << "\n";
    if (leftovers) out << "临时文件：上次运行被中断，留下了临时文件；再次安装或还原远征手册时会将其清除\n";
}

}  // namespace app
