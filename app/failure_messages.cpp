/*
 * Gives the Chinese console text for each core::failure_code, and a message for anything else that
 * was thrown. failure_message switches over the codes with no default label, so a code without a
 * case falls past the switch to the unknown-error text. unexpected_failure_message rethrows the
 * exception being handled to learn its kind, which is why it works only inside a catch block.
 */
#include "app/failure_messages.h"

#include <exception>

namespace app {

std::string failure_message(core::failure_code code) {
    using core::failure_code;
    switch (code) {
    case failure_code::payload_unavailable: return "调取汉化资源文件失败，请检查汉化包是否受损。";
    case failure_code::game_file_unavailable:
        return "访问游戏文件失败，请确认本程序已经放在Varnholt文件夹下，"
               "并且游戏文件没有被其他程序占用。";
    case failure_code::copy_failed: return "释放文件因未知原因失败。";
    case failure_code::log_unreadable: return "未能正确读取日志文件，无法确定汉化是否成功完成。";
    // This message and archive_not_updated's both point to zelt.log. They carry a line end inside
    // the text, so they print as two lines even though the caller adds none around them.
    case failure_code::archiver_reported:
        return "汉化安装已完成，但安装过程中出现了一些错误，因此不能确定是否成功。\n"
               "在zelt.log文件中有关于错误的更详细的信息。";
    case failure_code::delete_failed: return "尝试删除文件因未知原因失败。";
    case failure_code::rename_failed: return "重命名文件失败，未能还原英文文件。";
    case failure_code::text_record_missing:
        return "未能在游戏文件中找到文本段的位置，可能是因为游戏版本不同或游戏文件已损坏导致的，"
               "汉化因而未能安装。";
    case failure_code::archiver_not_started: return "未能运行解压程序，汉化因而未能安装，远征手册文件没有被改动。";
    case failure_code::extraction_failed: return "解压汉化数据失败，汉化因而未能安装，远征手册文件没有被改动。";
    case failure_code::table_too_long:
        return "汉化文本比游戏文件中的文本段长，可能是因为游戏版本不同导致的，汉化因而未能安装，游戏文件没有被改动。";
    case failure_code::table_holds_record_name:
        return "汉化文本中含有游戏文件中下一个文本段的名称“French”，汉化因而未能安装，游戏文件没有被改动。";
    case failure_code::developer_table_empty:
        return "汉化文本表中没有任何文本行，汉化因而未能安装，游戏文件没有被改动。";
    case failure_code::no_string_table:
        return "游戏文件中名为English的文本记录里没有文本表，可能是因为游戏版本不同或游戏文件已损坏导致的，"
               "游戏文件没有被改动。";
    case failure_code::english_too_long:
        return "英文文本比游戏文件中的文本段长，可能是因为游戏版本不同导致的，未能还原英文，游戏文件没有被改动。";
    case failure_code::archive_damaged:
        return "远征手册文件已损坏，汉化因而未能安装，远征手册文件没有被改动。"
               "游戏自带的文件校验（例如在游戏平台上验证游戏文件的完整性）可以将其修复。";
    case failure_code::working_name_taken:
        return "游戏文件夹中有与本程序临时文件同名的文件或文件夹，它们不是本程序创建的，本程序不会删除它们，"
               "汉化因而未能安装，远征手册文件没有被改动。请先将其移到别处。";
    case failure_code::backup_failed: return "备份远征手册文件失败，汉化因而未能安装，远征手册文件没有被改动。";
    case failure_code::archive_not_updated:
        return "解压程序未能更新远征手册文件，汉化因而未能安装，远征手册文件没有被改动。\n"
               "在zelt.log文件中有关于错误的更详细的信息。";
    case failure_code::backup_damaged: return "要还原的远征手册备份文件已损坏，不能用它还原，远征手册文件没有被改动。";
    case failure_code::pages_named_with_backslashes:
        return "远征手册文件中的页面名称用反斜杠分隔，本程序无法可靠地替换这些页面，"
               "汉化因而未能安装，远征手册文件没有被改动。游戏自带的文件校验可以换回游戏原本的文件。";
    }
    // This is reached for a value that matches no case: a code cast from 99 prints the
    // unknown-error text ending in 99. The cast to int32_t makes to_string print the enum's
    // number.
    return "汉化包安装程序发生了未知的错误，错误代码为：" + std::to_string(static_cast<std::int32_t>(code));
}

std::string unexpected_failure_message() {
    const std::string text = "汉化包安装程序发生了意外的错误：";
    try {
        // A bare throw rethrows the exception currently being handled. Outside a handler it would
        // call std::terminate.
        throw;
    } catch (const std::exception& e) {
        // A library exception's what() is appended as it is; anything that is not a std::exception
        // gets 未知.
        return text + e.what();
    } catch (...) {
        return text + "未知";
    }
}

}  // namespace app
