/*
 * Turns a function_plan into the lines that --dry-run prints, and changes no file. describe prints
 * a header naming the function, the status of the files concerned, and then either the refusal
 * with its detail, or the question that would be asked followed by a numbered list of steps. The
 * steps come from steps_of, a visitor with one overload for each kind of work in the plan's
 * variant. Each overload builds its lines from the game folder's fixed paths and the plan's
 * fields, in the order the work would be done.
 */
#include "app/dry_run.h"

#include "app/failure_messages.h"
#include "core/game_folder.h"

#include <charconv>
#include <vector>

namespace app {

namespace {

using core::game_folder;

std::string name(const std::filesystem::path& path) { return platform::path_text(path); }

// Lowercase hexadecimal without a prefix or padding: 4096 gives "1000". Sixteen characters are
// enough because the largest 64-bit value, 0xFFFFFFFFFFFFFFFF, has exactly sixteen digits.
std::string hex(std::uint64_t value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    return std::string(digits, end);
}

// The Chinese enumeration comma goes only between items: {a, b} gives "a、b", and an empty list
// gives "".
std::string names(const std::vector<std::filesystem::path>& paths) {
    std::string text;
    for (const std::filesystem::path& path : paths) text += (text.empty() ? "" : "、") + name(path);
    return text;
}

// The steps of each kind of work, in the order they would be done.
struct steps_of {
    // This overload lets std::visit cover every alternative. describe returns at a refusal before
    // it visits, and a refused plan is the case where plan_function leaves the work empty.
    std::vector<std::string> operator()(const std::monostate&) const { return {}; }

    std::vector<std::string> operator()(const textpatch::text_plan& work) const {
        using textpatch::backup_step;
        const std::string backup = name(game_folder::text_backup());
        std::vector<std::string> steps;
        switch (work.backup) {
        case backup_step::make:
            steps.push_back("把 " + name(game_folder::asset()) + " 中英文文本记录现有的文本（" +
                            std::to_string(work.backup_bytes.size()) + " 字节）备份为 " + backup);
            break;
        case backup_step::remove:
            steps.push_back("删除 " + backup + "：它是另一版本的游戏文本的备份，不属于现在的文本记录");
            break;
        case backup_step::keep: steps.push_back("保留 " + backup + "（安装汉化前的游戏文本）"); break;
        // These two cases add no step before the write. put_back's deletion of the backup is
        // listed after the write instead.
        case backup_step::none:
        case backup_step::put_back: break;
        }
        // The write is listed whatever the backup step is. It gives the region's start in hex, the
        // region's length, and the table's size, and the rest of the region is filled with zeros.
        steps.push_back("在 " + name(game_folder::asset()) + " 的文本段（起始 0x" + hex(work.region.start) + "，共 " +
                        std::to_string(work.region.length) + " 字节）写入" + work.written + "（" +
                        std::to_string(work.table.size()) + " 字节），其余字节写为零");
        // The backup is deleted only after the English text is back in place, so the lines keep
        // the order of the work.
        if (work.backup == backup_step::put_back) steps.push_back("然后删除 " + backup);
        return steps;
    }

    std::vector<std::string> operator()(const manual::install_plan& work) const {
        using manual::archive_keeping;
        const std::string archive = name(game_folder::archive());
        std::vector<std::string> steps;
        // Files left by an earlier run are cleared first, and they are mentioned only when there
        // are any.
        if (!work.leftovers.empty()) steps.push_back("删除上次运行留下的临时文件：" + names(work.leftovers));
        // In developer mode the pages come from the developer pages folder; otherwise they come
        // from the packaged book.zip.
        steps.push_back("写出解压程序和汉化页面（" +
                        std::string(work.developer_mode ? "取自 " + name(game_folder::developer_pages()) : "book.zip") +
                        "），解压到 " + name(game_folder::unpacked()));
        switch (work.keeping) {
        case archive_keeping::backed_up:
            // When newest_moved_to is set, the existing newest backup is renamed first and the
            // archive is then copied under the newest backup's name. Both actions are told as one
            // step.
            steps.push_back((work.newest_moved_to ? "把现有的 " + name(game_folder::backup()) + " 改名为 " +
                                                        name(*work.newest_moved_to) + "，再"
                                                  : std::string("")) +
                            "把 " + archive + " 复制为最新的备份 " + name(game_folder::backup()));
            break;
        // These three cases each say why copying the archive again would add nothing.
        case archive_keeping::installed_over_newest:
            steps.push_back("不再备份 " + archive + "：它是最新的备份加上汉化页面");
            break;
        case archive_keeping::same_as_newest:
            steps.push_back("不再备份 " + archive + "：它与最新的备份完全相同");
            break;
        case archive_keeping::draft_over_newest:
            steps.push_back("不再备份 " + archive + "：它与最新的备份只在 book/ 中的页面上不同（之前的测试版本）");
            break;
        case archive_keeping::no_archive: steps.push_back("没有 " + archive + "，无需备份"); break;
        }
        steps.push_back("用解压程序把汉化页面加入 " + archive);
        steps.push_back("删除临时文件，留下 " + name(game_folder::log()));
        return steps;
    }

    // For a restore, leftovers are removed first, then the log is deleted, then the archive is
    // replaced by the chosen backup.
    std::vector<std::string> operator()(const manual::restore_plan& work) const {
        std::vector<std::string> steps;
        if (!work.leftovers.empty()) steps.push_back("删除上次运行留下的临时文件：" + names(work.leftovers));
        steps.push_back("删除 " + name(game_folder::log()));
        steps.push_back("用备份 " + name(work.put_back) + " 替换 " + name(game_folder::archive()));
        return steps;
    }
};

}  // namespace

void describe(const function_plan& plan, std::ostream& out) {
    const function_entry& entry = entry_of(plan.function);
    out << "预演" << entry.title << "（" << entry.word << "）：不会改动任何文件。\n";
    if (!plan.found.empty()) out << plan.found << "\n";
    if (plan.refusal) {
        // A refusal ends the description with no question and no steps, because carry_out throws
        // the refusal before it asks anything.
        out << "不能进行：" << failure_message(plan.refusal->code) << "\n";
        if (!plan.refusal->detail.empty()) out << plan.refusal->detail << "\n";
        return;
    }
    if (!plan.question.empty()) out << "开始前会先询问（回答N则不做任何改动）：\n  " << plan.question << "\n";
    out << "将会：\n";
    const std::vector<std::string> steps = std::visit(steps_of{}, plan.work);
    // Steps are numbered from 1 for the reader.
    for (std::size_t i = 0; i < steps.size(); ++i) out << "  " << i + 1 << ". " << steps[i] << "\n";
}

}  // namespace app
