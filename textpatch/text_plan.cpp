#include "textpatch/text_plan.h"

#include "core/game_folder.h"
#include "core/io_failure.h"
#include "platform/file_stream.h"
#include "textpatch/table_conversion.h"
#include "textpatch/text_install.h"

#include <sstream>
#include <string_view>

namespace textpatch {

namespace {

using core::failure_code;
using core::game_folder;

constexpr char restore_question[] =
    "游戏文本既不是英文原版，也不是已安装的汉化，这可能是由于游戏已经更新。"
    "还原英文将用汉化包中的英文文本替换它，是否继续？（Y/N）:";

// A plan that ends in a failure after the locator's lines.
text_plan refused(const game_text& text, core::failure failure) {
    text_plan plan;
    plan.located = text.located;
    plan.refusal = std::move(failure);
    return plan;
}

std::string sizes(std::uint64_t table, std::uint64_t region) {
    return platform::path_text(game_folder::asset()) + "：汉化文本有 " + std::to_string(table) + " 字节，文本段只有 " +
           std::to_string(region) + " 字节。";
}

// A table the installer carries or converts must not hold the next
// record's name: a scanned region would end inside it at the next locate,
// and no install could find the whole text again.
std::optional<core::failure> holds_record_name(std::string_view table, const std::string& whose) {
    if (table.find("French") == std::string_view::npos) return std::nullopt;
    return core::failure{failure_code::table_holds_record_name, whose + "中含有“French”。"};
}

// A plan that writes table into the record.
text_plan writing(const game_text& text, std::string table) {
    text_plan plan;
    plan.located = text.located;
    plan.region = text.region;
    plan.table = std::move(table);
    return plan;
}

std::string translated_line(const install_text& written) {
    const std::string counted =
        "已按行安装汉化：已翻译 " + std::to_string(written.translated) + " / " + std::to_string(written.rows) + " 行";
    if (written.left_out > 0) {
        return counted + "；文本段放不下其余的行，" + std::to_string(written.left_out) + " 行未翻译的行被略去。\n";
    }
    return counted + "，其余 " + std::to_string(written.rows - written.translated) + " 行保留游戏原文。\n";
}

// Writes what an install writes over a text of the game's own.
text_plan installing(const game_text& text, const install_text& written) {
    text_plan plan = writing(text, written.bytes);
    if (written.merged) {
        plan.after = translated_line(written);
        plan.written = "按行合并的汉化文本表，已翻译 " + std::to_string(written.translated) + " / " +
                       std::to_string(written.rows) + " 行";
    } else {
        plan.written = "汉化包中的中文文本表";
    }
    return plan;
}

}  // namespace

text_plan plan_install(const game_text& text, const packaged_tables& tables) {
    if (text.refusal) return refused(text, *text.refusal);
    if (std::optional<core::failure> named = holds_record_name(tables.chinese, "汉化包中的文本表")) {
        return refused(text, *named);
    }

    // Over what an install wrote over the backup, or a write between the
    // two: the same again, the backup kept.
    if (text.backup) {
        if (!text.over_backup) {
            return refused(text, {failure_code::table_too_long, sizes(tables.chinese.size(), text.region.length)});
        }
        text_plan plan = installing(text, *text.over_backup);
        plan.backup = backup_step::keep;
        return plan;
    }
    switch (text.kind) {
    case text_kind::english_original:
    case text_kind::translation_installed:
    case text_kind::interrupted: {
        if (!text.chinese_fits) {
            return refused(text, {failure_code::table_too_long, sizes(tables.chinese.size(), text.region.length)});
        }
        // The English original needs no backup: a restore writes the
        // packaged English table. One that stands there belongs to another
        // text and could only ever be put back wrongly.
        text_plan plan = installing(text, install_text{std::string(tables.chinese)});
        if (text.backup_present) plan.backup = backup_step::remove;
        return plan;
    }
    default: break;
    }

    // The game's own text: kept before it is changed.
    if (!text.record) {
        return refused(text, {failure_code::no_string_table, platform::path_text(game_folder::asset()) +
                                                                 "：文本记录有 " + std::to_string(text.region.length) +
                                                                 " 字节，不是本汉化能识别的文本表。"});
    }
    if (!text.over_record) {
        if (text.covered_rows == 0) {
            return refused(text, {failure_code::table_too_long, sizes(tables.chinese.size(), text.region.length)});
        }
        return refused(text, {failure_code::table_too_long, platform::path_text(game_folder::asset()) +
                                                                "：即使略去未翻译的行，汉化后的文本表也比文本段（" +
                                                                std::to_string(text.region.length) + " 字节）长。"});
    }
    text_plan plan = installing(text, *text.over_record);
    plan.backup = backup_step::make;
    plan.backup_bytes = *text.record;
    plan.before = text.over_record->merged
                      ? "游戏文本与本汉化所对应的英文版本不同（可能是游戏已经更新），正在备份原有文本...\n"
                      : "游戏文本不是本汉化所对应的英文原版（可能是其他汉化或其他语言），正在备份原有文本...\n";
    if (!text.over_record->merged)
        plan.after = "已安装汉化包中的中文文本；原有文本已备份，还原游戏英文时会将其放回。\n";
    return plan;
}

text_plan plan_restore(const game_text& text, const packaged_tables& tables) {
    if (text.refusal) return refused(text, *text.refusal);

    // What an install wrote over the backup: the backup goes back, byte for
    // byte, whatever version of the game it came from.
    if (text.backup) {
        text_plan plan = writing(text, *text.backup);
        plan.backup = backup_step::put_back;
        plan.written = "备份中安装汉化前的游戏文本";
        plan.before = "正在放回安装汉化前的游戏文本...\n";
        return plan;
    }
    if (!text.english_fits) {
        return refused(
            text, {failure_code::english_too_long, platform::path_text(game_folder::asset()) + "：英文文本有 " +
                                                       std::to_string(tables.english.size()) + " 字节，文本段只有 " +
                                                       std::to_string(text.region.length) + " 字节。"});
    }
    if (std::optional<core::failure> named = holds_record_name(tables.english, "汉化包中的文本表")) {
        return refused(text, *named);
    }
    text_plan plan = writing(text, std::string(tables.english));
    plan.written = "汉化包中的英文文本表";
    if (text.kind == text_kind::other_version || text.kind == text_kind::other_content) {
        plan.question = restore_question;
    }
    return plan;
}

text_plan plan_developer_install(const game_text& text, platform::file_system& files,
                                 const std::filesystem::path& csv_path) {
    if (text.refusal) return refused(text, *text.refusal);

    platform::io_result<std::unique_ptr<platform::readable_file>> csv_file = files.open_for_reading(csv_path);
    if (!csv_file) return refused(text, core::failure_of(failure_code::game_file_unavailable, csv_file.error()));
    platform::file_input csv(**csv_file);
    std::ostringstream converted;
    convert_developer_table(csv, converted);
    // A read that failed part way (a device error) would install a
    // truncated table.
    if (csv.error()) return refused(text, core::failure_of(failure_code::game_file_unavailable, *csv.error()));

    std::string table = converted.str();
    // Only the header line: installed, every text of the game would be
    // blank.
    if (table.find('\n') + 1 == table.size()) {
        return refused(text,
                       {failure_code::developer_table_empty, platform::path_text(csv_path) + "：没有任何文本行。"});
    }
    if (table.size() > text.region.length) {
        return refused(text, {failure_code::table_too_long, sizes(table.size(), text.region.length)});
    }
    if (std::optional<core::failure> named = holds_record_name(table, platform::path_text(csv_path) + "：文本")) {
        return refused(text, *named);
    }
    text_plan plan = writing(text, std::move(table));
    plan.written = platform::path_text(csv_path) + " 转换成的文本表";
    return plan;
}

namespace {

void require(const platform::io_status& status) {
    if (!status) core::fail(failure_code::game_file_unavailable, status.error());
}

template <typename T>
void require(const platform::io_result<T>& result) {
    require(result.status());
}

// The backup is written as every file of the player's is: under a
// temporary name, flushed, renamed into place. It is complete or absent.
void make_backup(platform::file_system& files, const std::string& bytes) {
    const std::filesystem::path partial = game_folder::partial_text_backup();
    // What an interrupted run left of a copy.
    require(files.remove_file(partial));
    platform::io_status made = files.create_file(partial, bytes);
    if (made) made = files.flush(partial);
    if (made) made = files.replace_file(partial, game_folder::text_backup());
    if (!made) {
        (void)files.remove_file(partial);
        require(made);
    }
}

// The backup goes, and its going is on the disk before the record
// changes: a stale backup that came back after a power loss could be put
// into a record it never belonged to.
void remove_backup(platform::file_system& files) {
    require(files.remove_file(game_folder::text_backup()));
    require(files.flush(game_folder::data_folder()));
}

}  // namespace

void apply(const text_plan& plan, platform::file_system& files, std::ostream& out) {
    out << plan.before << std::flush;
    if (plan.backup == backup_step::make) make_backup(files, plan.backup_bytes);
    if (plan.backup == backup_step::remove) remove_backup(files);
    {
        const std::unique_ptr<platform::updatable_file> asset = open_asset_for_update(files);
        write_text_region(*asset, plan.region, plan.table);
    }
    check_written(files, plan.region, plan.table);
    // Put back and read back: only now may the backup go.
    if (plan.backup == backup_step::put_back) remove_backup(files);
    out << plan.after << std::flush;
}

}  // namespace textpatch
