/*
 * Guards a file change with an MD5 check: check_file announces it, digests the file through the
 * file system, returns matches silently when the digest text is equal and otherwise hands the
 * choice to ask, which echoes a preset answer or reads Y or N from the stream.
 */
#include "integrity/gate.h"

#include "core/failure.h"
#include "core/io_failure.h"
#include "integrity/md5.h"

namespace integrity {

void announce_check(std::ostream& out) { out << "正在校验游戏文件完整性，请稍候...\n" << std::flush; }

decision ask(const std::string& question, std::istream& in, std::ostream& out, std::optional<decision> given_answer) {
    out << question << std::flush;
    if (given_answer) {
        // A preset matches is not a choice, so it becomes go_on; only declined stays declined.
        const decision answer = *given_answer == decision::declined ? decision::declined : decision::go_on;
        out << (answer == decision::go_on ? "Y\n" : "N\n") << std::flush;
        return answer;
    }
    for (;;) {
        // One byte per read, blanks and line ends skipped; whatever follows
        // on the line waits for the next read.
        char answer;
        if (!(in >> answer)) return decision::declined;
        if (answer == 'Y' || answer == 'y') return decision::go_on;
        if (answer == 'N' || answer == 'n') return decision::declined;
        // The prompt repeats for each invalid non-blank character, so "abc" prints it three times
        // before more input is read.
        out << "无效的选项，请重新选择：" << std::flush;
    }
}

decision check_file(platform::file_system& files, const std::filesystem::path& path, const std::string& expected,
                    const std::string& question, std::istream& in, std::ostream& out,
                    std::optional<decision> given_answer) {
    announce_check(out);
    const platform::io_result<std::string> digest = digest_of_file(files, path);
    if (!digest) core::fail(core::failure_code::game_file_unavailable, digest.error());
    // The text must be equal exactly: the digest is upper-case hex, so a lower-case expected value
    // never matches and always asks.
    if (*digest == expected) return decision::matches;
    return ask(question, in, out, given_answer);
}

}  // namespace integrity
