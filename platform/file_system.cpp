// The part of the file-system seam that is the same on every system,
// written once over the system's primitives (platform/system.h).
#include "platform/file_system.h"

#include "platform/system.h"

namespace platform {

namespace {

// The installer's own words where the system has none: for its own
// refusals, which carry no system code. A link is its own refusal also
// where the system stopped at the link because the installer asked it to
// (the code system_code_for gives for a refused link).
const char* own_reason(const io_error& error) {
    if (error.kind == error_kind::link_refused &&
        (error.system_code == 0 || error.system_code == system_code_for(error_kind::link_refused))) {
        return "是一个链接，安装程序不会经由链接写入或删除。";
    }
    if (error.system_code != 0) return nullptr;
    switch (error.kind) {
    case error_kind::not_regular: return "不是普通文件。";
    case error_kind::in_use: return "正被其他程序使用。";
    default: return "操作失败。";
    }
}

}  // namespace

std::string describe(const io_error& error) {
    const char* own = own_reason(error);
    const std::string reason = own != nullptr ? std::string(own) : system_reason(error.system_code);
    if (error.path.empty()) return reason;  // a stream, not a file
    return path_text(error.path) + "：" + reason;
}

}  // namespace platform
