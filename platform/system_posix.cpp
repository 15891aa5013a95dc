// POSIX side of what the platform's files share: errno and its meaning,
// the write of a descriptor, iconv, and the C library's reasons in the
// user's language.
#include "platform/system_posix.h"

#include <cerrno>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

namespace platform {

int last_system_code() { return errno; }

error_kind kind_of(int code) {
    switch (code) {
    case ENOENT:
    case ENOTDIR: return error_kind::not_found;
    case EACCES:
    case EPERM:
    case EROFS: return error_kind::access_denied;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK: return error_kind::in_use;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return error_kind::no_space;
    case EIO: return error_kind::io_error;
    case ELOOP: return error_kind::link_refused;
    case EISDIR: return error_kind::not_regular;
    default: return error_kind::other;
    }
}

int system_code_for(error_kind kind) {
    switch (kind) {
    case error_kind::not_found: return ENOENT;
    case error_kind::access_denied: return EACCES;
    case error_kind::in_use: return EBUSY;
    case error_kind::no_space: return ENOSPC;
    case error_kind::io_error: return EIO;
    case error_kind::link_refused: return ELOOP;
    case error_kind::not_regular: return EISDIR;
    case error_kind::other: return EINVAL;
    }
    return EINVAL;
}

bool write_all(int fd, const char* data, std::size_t size) {
    const int code = write_all_units(data, size, EIO, [fd](const char* part, std::size_t left) {
        for (;;) {
            const ssize_t n = ::write(fd, part, left);
            if (n >= 0) return write_step{static_cast<std::size_t>(n), 0};
            if (errno != EINTR) return write_step{0, errno};
        }
    });
    if (code != 0) errno = code;
    return code == 0;
}

std::string convert_replacing(iconv_t converter, std::string_view text) {
    // A fresh start, whatever an earlier text left in the converter.
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    bool ending = false;
    for (;;) {
        char buffer[4096];
        char* dest = buffer;
        std::size_t out_left = sizeof buffer;
        // After the text, the converter's closing bytes (none for the
        // encodings without shift states).
        const std::size_t converted = ending ? ::iconv(converter, nullptr, nullptr, &dest, &out_left)
                                             : ::iconv(converter, &in, &in_left, &dest, &out_left);
        const int code = errno;
        out.append(buffer, static_cast<std::size_t>(dest - buffer));
        if (converted != std::size_t(-1)) {
            if (ending) break;
            ending = true;
        } else if (code != E2BIG) {
            if (ending || in_left == 0) break;
            out += '?';
            ++in;
            --in_left;
        }
    }
    return out;
}

namespace {

// The user's locale, or those categories of it, without putting it in
// force for the rest of the program; none where it cannot be had.
class user_locale {
public:
    explicit user_locale(int categories) : handle_(::newlocale(categories, "", static_cast<locale_t>(0))) {}
    ~user_locale() {
        if (*this) ::freelocale(handle_);
    }
    user_locale(const user_locale&) = delete;
    user_locale& operator=(const user_locale&) = delete;
    explicit operator bool() const { return handle_ != static_cast<locale_t>(0); }
    locale_t handle() const { return handle_; }

private:
    locale_t handle_;
};

// Text in the user's encoding as GBK; what GBK cannot hold comes out as '?'.
std::string text_as_gbk(const std::string& text) {
    const std::string codeset = locale_codeset();
    if (is_gbk(codeset)) return text;
    iconv_t converter = ::iconv_open("GBK", codeset.c_str());
    if (converter == iconv_t(-1)) return text;
    std::string out = convert_replacing(converter, text);
    ::iconv_close(converter);
    return out;
}

}  // namespace

std::string locale_codeset() {
    const user_locale characters(LC_CTYPE_MASK);
    const std::string codeset = characters ? ::nl_langinfo_l(CODESET, characters.handle()) : "";
    return codeset.empty() || codeset == "ANSI_X3.4-1968" ? "UTF-8" : codeset;
}

bool is_gbk(const std::string& codeset) { return codeset == "GBK" || codeset == "GB18030" || codeset == "CP936"; }

std::string system_reason(int code) {
    // The C library's reason in the user's language and encoding.
    const user_locale user(LC_ALL_MASK);
    return text_as_gbk(user ? ::strerror_l(code, user.handle()) : std::strerror(code));
}

// Paths are taken as the locale's text too; where the locale names no
// encoding of its own, as UTF-8, which is what file systems hold in
// practice.
std::string path_text(const std::filesystem::path& path) { return text_as_gbk(path.string()); }

}  // namespace platform
