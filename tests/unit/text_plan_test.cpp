/*
 * Checks the planned form of the text installer. read_game_text reads the asset into a game_text;
 * plan_install, plan_restore and plan_developer_install turn it into a text_plan; and apply
 * carries the plan out. run() chains these in that order, printing plan.located first and throwing
 * plan.refusal before apply is reached. Most cases use game_in_memory, a memory_file_system
 * holding only the asset, and compare its bytes with installed(). A few use real temporary folders
 * for pipes, links, permissions and sparse files. The decision test builds game_text values by
 * hand and inspects plans without applying them.
 */
#include "textpatch/text_plan.h"

#include "core/game_folder.h"
#include "payload/payload.h"
#include "platform/memory_file_system.h"
#include "test_support.h"
#include "textpatch/text_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using core::failure_code;
using textpatch::backup_step;

// The payload lookup is dereferenced without a check, so each packaged table must be present in
// the embedded payloads.
std::string payload_table(payload::payload_id id) { return std::string(*payload::embedded_payloads().bytes_of(id)); }

const std::string english = payload_table(payload::payload_id::english_table);
const std::string chinese = payload_table(payload::payload_id::chinese_table);
// English first and Chinese second, the same order the rows that build their own packaged_tables
// use.
const textpatch::packaged_tables tables{english, chinese};
// The English table's first line with its newline, so hand-built tables get the same header as the
// packaged ones.
const std::string header_line = english.substr(0, english.find('\n') + 1);

// The file as a write of table into the asset's region leaves it.
std::string installed(const test_asset& asset, const std::string& table) {
    std::string bytes = asset.bytes;
    // The table must be no longer than asset.length, or the zero count wraps. A 12-byte table in a
    // 40-byte region gets 28 zeros.
    bytes.replace(asset.start, asset.length, table + std::string(asset.length - table.size(), '\0'));
    return bytes;
}

// Lays out the real folder: a Data subfolder with the asset bytes at asset_file.
void put_asset(const scoped_temp_folder& folder, const std::string& bytes) {
    fs::create_directories(folder / "Data");
    write_file(folder / asset_file, bytes);
}

// Selects which plan run() builds.
enum class function { install, restore };

// Plans the function on the folder and carries the plan out as the run
// does (a question is answered yes); the failure it ended with, if any,
// and what it printed.
std::optional<core::failure> run(platform::file_system& files, function which, std::string* printed = nullptr,
                                 const textpatch::packaged_tables& with = tables) {
    std::ostringstream out;
    // The read and the planning run outside failure_with_detail. A refusal found while reading
    // must therefore come back in the plan rather than be thrown.
    const textpatch::game_text text = textpatch::read_game_text(files, with);
    const textpatch::text_plan plan =
        which == function::install ? textpatch::plan_install(text, with) : textpatch::plan_restore(text, with);
    const std::optional<core::failure> failure = failure_with_detail([&] {
        // The locator lines are printed whether or not the plan is refused, so refusal tests still
        // see them.
        out << plan.located;
        // Throwing here makes failure_with_detail report the refusal the same way as a failure
        // inside apply, and apply is skipped.
        if (plan.refusal) throw *plan.refusal;
        textpatch::apply(plan, files, out);
    });
    if (printed != nullptr) *printed = out.str();
    return failure;
}

// The same run on a real temporary folder, through its file system.
std::optional<core::failure> run(const scoped_temp_folder& folder, function which, std::string* printed = nullptr,
                                 const textpatch::packaged_tables& with = tables) {
    return run(folder.files(), which, printed, with);
}

// A game folder in memory holding the asset file.
struct game_in_memory : platform::memory_file_system {
    // Holds asset_file alone. Other paths, such as the text backup, exist only if apply writes
    // them.
    explicit game_in_memory(const std::string& asset) { add_file(asset_file, asset); }
    // Dereferenced without a check, so the asset must still exist when it is read.
    std::string asset() const { return *bytes_of(asset_file); }
};

// Reduces a failure to its code, so it can be compared with an expected code or with nullopt.
std::optional<failure_code> code_of(const std::optional<core::failure>& failure) {
    return failure ? std::optional(failure->code) : std::nullopt;
}

}  // namespace

// The packaged tables over the simple layout, found by the scan: the
// region is written whole, the table then zero bytes, and the restore
// leaves no trace of the translation.
TEST(text_plan, packaged_tables_install_and_restore) {
    // The region holds the English table and 123 spare bytes, so a restore on the fresh asset must
    // change nothing.
    const test_asset asset = make_asset(english.size() + 123, english);
    // Applies the functions in order to one in-memory folder. Each must succeed and print the same
    // locator lines.
    auto after = [&](std::initializer_list<function> functions) {
        game_in_memory folder(asset.bytes);
        for (const function f : functions) {
            std::string printed;
            EXPECT_EQ(code_of(run(folder, f, &printed)), std::nullopt);
            EXPECT_EQ(printed, locator_lines(asset));
        }
        return folder.asset();
    };
    EXPECT_TRUE(after({function::restore}) == asset.bytes) << "the English original stays as it is";
    EXPECT_TRUE(after({function::install}) == installed(asset, chinese));
    EXPECT_TRUE(after({function::install, function::restore}) == asset.bytes);
    EXPECT_TRUE(after({function::install, function::install}) == installed(asset, chinese)) << "twice is once";
}

// Genuine asset files, every format the installer reads: a menu object
// naming English, French and German before the record, French stored
// before English, a later record that mentions French, English texts of
// every length modulo 8. Not one byte outside the English text changes;
// the restore gives the file back byte for byte. A record holding only the
// first half of the table (too short for the packaged translation) is a
// game version of its own: its rows are translated one by one, after its
// text is backed up.
TEST(text_plan, genuine_asset_files) {
    for (const genuine_asset& asset : genuine_assets()) {
        SCOPED_TRACE(asset.name());
        const std::string original = read_file(asset.file);
        game_in_memory folder(original);
        // The lines the locator must print for this sample's start and length.
        const std::string lines = locator_lines(asset.text_start, asset.text_length);
        const bool shortened = asset.layout == "short";

        std::string printed;
        ASSERT_EQ(code_of(run(folder, function::install, &printed)), std::nullopt);
        // Only the start of the output is fixed, because the short layout prints a report after
        // the locator lines.
        EXPECT_EQ(printed.substr(0, lines.size()), lines);
        const std::string patched = folder.asset();
        ASSERT_EQ(patched.size(), original.size());
        const std::size_t start = static_cast<std::size_t>(asset.text_start);
        const std::size_t length = static_cast<std::size_t>(asset.text_length);
        EXPECT_TRUE(patched.substr(0, start) == original.substr(0, start)) << "bytes before the text changed";
        EXPECT_TRUE(patched.substr(start + length) == original.substr(start + length)) << "bytes after it changed";
        // A text backup is written only for the short layout, whose record is translated row by
        // row instead of being overwritten whole.
        EXPECT_EQ(folder.bytes_of(core::game_folder::text_backup()).has_value(), shortened);
        if (shortened) {
            EXPECT_NE(printed.find(" 行，其余 0 行保留游戏原文。\n"), std::string::npos) << "every row translated";
        } else {
            // The other layouts print nothing past the locator lines.
            EXPECT_EQ(printed, lines);
            EXPECT_TRUE(patched.substr(start, length) == chinese + std::string(length - chinese.size(), '\0'));
        }

        // Restore must give back the original in both layouts, the short one included after its
        // rows were translated.
        ASSERT_EQ(code_of(run(folder, function::restore)), std::nullopt);
        EXPECT_TRUE(folder.asset() == original) << "the restore did not give the file back";
    }
}

// What each plan decides from what the text is: the backup's step, the
// question, the refusal. Nothing is carried out here.
TEST(text_plan, decisions_follow_what_the_text_is) {
    using textpatch::text_kind;
    // A text both plans accept unless a row says otherwise: a region at 100 of 20000 bytes, with
    // both tables fitting.
    textpatch::game_text base;
    base.located = "lines\n";
    base.region = {100, 20000};
    base.chinese_fits = base.english_fits = true;
    // A ready install_text that the rows needing a merged table assign as over_backup or
    // over_record.
    textpatch::install_text merged{header_line + "1,ID_A,x,,,\r\n", true, 1, 2, 0};

    // Each row gives what the install plan must decide (backup step and refusal) and what the
    // restore plan must decide (backup step, question and refusal).
    const struct row {
        const char* what;
        std::function<void(textpatch::game_text&)> make;
        backup_step install_backup;
        std::optional<failure_code> install_refusal;
        backup_step restore_backup;
        bool restore_asks;
        std::optional<failure_code> restore_refusal;
    } rows[] = {
        {"the English original", [](textpatch::game_text& t) { t.kind = text_kind::english_original; },
         backup_step::none, std::nullopt, backup_step::none, false, std::nullopt},
        {"the English original, a stale backup",
         [](textpatch::game_text& t) {
             t.kind = text_kind::english_original;
             // A backup beside the English original is stale: install removes it, and restore
             // leaves it alone.
             t.backup_present = true;
         },
         backup_step::remove, std::nullopt, backup_step::none, false, std::nullopt},
        {"the translation over its backup",
         [&](textpatch::game_text& t) {
             t.kind = text_kind::translation_installed;
             // With the translation installed over a backup, install keeps the backup and restore
             // puts the backup's bytes back as the table.
             t.backup_present = true;
             t.backup = "the game's own text";
             t.over_backup = merged;
         },
         backup_step::keep, std::nullopt, backup_step::put_back, false, std::nullopt},
        {"another version",
         [&](textpatch::game_text& t) {
             // Another version: install backs up its record before writing, and restore asks
             // before it goes ahead.
             t.kind = text_kind::other_version;
             t.record = "the game's own text";
             t.over_record = merged;
         },
         backup_step::make, std::nullopt, backup_step::none, true, std::nullopt},
        {"another version beside a stale backup",
         [&](textpatch::game_text& t) {
             t.kind = text_kind::other_version;
             // A stale backup does not stop install from making a fresh one from the record.
             t.backup_present = true;
             t.record = "the game's own text";
             t.over_record = merged;
         },
         backup_step::make, std::nullopt, backup_step::none, true, std::nullopt},
        {"another version the translation does not fit",
         [](textpatch::game_text& t) {
             t.kind = text_kind::other_version;
             t.record = "the game's own text";
             // With english_fits false, install refuses with table_too_long and restore with
             // english_too_long.
             t.english_fits = false;
         },
         backup_step::none, failure_code::table_too_long, backup_step::none, false, failure_code::english_too_long},
        {"other content too large to keep", [](textpatch::game_text& t) { t.kind = text_kind::other_content; },
         backup_step::none, failure_code::no_string_table, backup_step::none, true, std::nullopt},
        {"no string table",
         [](textpatch::game_text& t) {
             t.kind = text_kind::no_table;
             // The read's own refusal comes out of both plans with its code.
             t.refusal = core::failure{failure_code::no_string_table, "why"};
         },
         backup_step::none, failure_code::no_string_table, backup_step::none, false, failure_code::no_string_table},
    };
    // In the other-content row, install refuses with no_string_table while restore asks first.
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        textpatch::game_text text = base;
        // Applies the row's changes to a copy, so every row starts from base.
        r.make(text);
        const textpatch::text_plan install = textpatch::plan_install(text, tables);
        // located reaches each plan unchanged from the text.
        EXPECT_EQ(install.located, "lines\n");
        EXPECT_EQ(code_of(install.refusal), r.install_refusal);
        // Backup step, question and bytes are checked only for plans that go ahead. A backup to be
        // made must carry the record's bytes, and every other step carries none.
        if (!install.refusal) {
            EXPECT_EQ(install.backup, r.install_backup);
            EXPECT_FALSE(install.question);
            EXPECT_EQ(install.backup_bytes, r.install_backup == backup_step::make ? *text.record : "");
        }
        const textpatch::text_plan restore = textpatch::plan_restore(text, tables);
        EXPECT_EQ(code_of(restore.refusal), r.restore_refusal);
        if (!restore.refusal) {
            EXPECT_EQ(restore.backup, r.restore_backup);
            EXPECT_EQ(restore.question.has_value(), r.restore_asks);
            // Restore writes the backup's bytes when it puts them back, and the packaged English
            // table otherwise.
            EXPECT_EQ(restore.table, r.restore_backup == backup_step::put_back ? *text.backup : english);
        }
    }
}

TEST(text_plan, refusals_leave_the_file_as_it_was) {
    // fits holds a region exactly the English table's size; tight is one byte shorter than the
    // Chinese table.
    const test_asset fits = make_asset(english.size(), english);
    const test_asset tight = make_asset(chinese.size() - 1, english);
    const std::string nofrench = fits.bytes.substr(0, fits.bytes.find("French"));
    // The text would start at 0xc, after the 7-byte name, its terminator and a 4-byte length
    // field. French comes 13 bytes after English ends.
    const std::string tooclose = "English\0\x10\x20\x30\x40tailbyteFrench"s;
    std::string with_french = chinese;
    // Inserts a row naming French right after the header line, giving a Chinese table that must be
    // refused.
    with_french.replace(with_french.find('\n') + 1, 0, "0,ID_X,The French coast,,,\r\n");
    // The fifth row's 30000-byte region holds no string table. The last row fills the tight region
    // with as much of the Chinese table as fits and then asks for a restore.
    const struct row {
        const char* what;
        std::string bytes;
        function which;
        textpatch::packaged_tables with;
        std::string printed;
        failure_code failure;
        std::string detail;  // what the detail line holds
    } rows[] = {
        {"the Chinese table one byte longer than the region", tight.bytes, function::install, tables,
         locator_lines(tight), failure_code::table_too_long,
         "：汉化文本有 " + std::to_string(chinese.size()) + " 字节，文本段只有 " + std::to_string(chinese.size() - 1) +
             " 字节。"},
        {"no French after English", nofrench, function::install, tables,
         locator_lines(fits).substr(0, locator_lines(fits).find("找到文本长度")), failure_code::text_record_missing,
         ""},
        // Installed, it would end the region inside itself at the next locate,
        // and neither table could be installed on the file again.
        {"a table holding the name French",
         fits.bytes,
         function::install,
         {english, with_french},
         locator_lines(fits),
         failure_code::table_holds_record_name,
         "“French”"},
        {"French closer than 14 bytes after English", tooclose, function::install, tables,
         "正在定位文本字段位置，这可能需要较长时间，请坐和放宽^_^\n找到文本起始点：0xc\n",
         failure_code::text_record_missing, "长度字段"},
        {"a region of letters, no table", make_asset(30000).bytes, function::install, tables,
         locator_lines(make_asset(30000)), failure_code::no_string_table, "不是文本表"},
        {"the English table longer than the translated region", installed(tight, chinese.substr(0, tight.length)),
         function::restore, tables, locator_lines(tight), failure_code::english_too_long, "英文文本有"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        game_in_memory folder(r.bytes);
        std::string printed;
        // r.with replaces the packaged tables; only the French row passes tables of its own.
        const std::optional<core::failure> failure = run(folder, r.which, &printed, r.with);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, r.failure);
        EXPECT_NE(failure->detail.find(r.detail), std::string::npos) << failure->detail;
        EXPECT_EQ(printed, r.printed);
        EXPECT_TRUE(folder.asset() == r.bytes) << "the file was changed";
    }
}

namespace {

// An asset of the simple layout whose text (the English table, cut to
// text_length) is followed by gap bytes before "French", the last four of
// them the next record's name length.
std::string asset_with_gap(std::size_t text_length, std::size_t gap) {
    // Same layout as in the install tests, but the text is the start of the English table. It
    // begins at offset 17, after the 13-byte prefix and the 4-byte length.
    std::string bytes = "head English\0"s;
    // Little-endian, low byte first; 101 becomes 65 00 00 00.
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(text_length >> (8 * i) & 0xff);
    bytes += english.substr(0, text_length);
    // With gap >= 4, the gap is gap - 4 zero padding bytes followed by the full length field
    // holding 6, the size of "French"; a smaller gap keeps only its first gap bytes.
    bytes += std::string(gap >= 4 ? gap - 4 : 0, '\0') +
             std::string("\x06\0\0\0", 4).substr(0, std::min<std::size_t>(gap, 4));
    return bytes + "French\0\0\x05\0\0\0other";
}

}  // namespace

// Where the asset is no serialized file, the scanned region must agree with
// the record's own length field, give or take the record's padding (up to 7
// bytes, then the next name's length): the text is then exactly what the
// length field says, whatever its length modulo 8.
TEST(text_plan, scanned_region_is_checked_against_the_length_field) {
    // Installed as the Chinese table through small, so it must be shorter than 100 bytes for every
    // text length tried.
    const std::string table = header_line + "1,ID_UI_MENU_START,Start,,,\r\n";
    const textpatch::packaged_tables small{english, table};
    for (std::size_t gap = 0; gap <= 14; ++gap) {
        for (std::size_t text_length : {std::size_t(100), std::size_t(101), std::size_t(107)}) {
            SCOPED_TRACE(testing::Message() << "gap " << gap << ", text " << text_length);
            const std::string bytes = asset_with_gap(text_length, gap);
            game_in_memory folder(bytes);
            // Agreement means 0 to 7 padding bytes before the 4-byte name length: gap 4 to 11. Gap
            // 3 cuts the field short and gap 12 has eight padding bytes.
            const bool agrees = gap >= 4 && gap <= 11;
            const std::optional<core::failure> failure = run(folder, function::install, nullptr, small);
            EXPECT_EQ(code_of(failure), agrees ? std::nullopt : std::optional(failure_code::text_record_missing));
            std::string expected = bytes;
            // On success the text at offset 17 becomes the table plus zeros; on refusal the asset
            // must stay exactly as built.
            if (agrees) expected.replace(17, text_length, table + std::string(text_length - table.size(), '\0'));
            EXPECT_TRUE(folder.asset() == expected) << "bytes outside the text changed";
        }
    }
}

// Names that are not the record's own: the scan finds them first, the
// length field there says something else, and nothing is written. The
// refusal says why.
TEST(text_plan, scanned_names_that_are_not_the_record_are_refused) {
    // A well-formed record with the English table, which each decoy row places after its decoy.
    const test_asset record = make_asset(english.size(), english);
    // The English record's length field, 40, is right, but a German record follows before French,
    // so the scanned region is far longer than 40 plus any padding.
    const std::string german = "English\0"s + "\x28\0\0\0"s + std::string(40, 'e') + "\0\0\0\0\x06\0\0\0"s +
                               "German\0\0\x20\0\0\0"s + std::string(32, 'g') + "\0\x06\0\0\0French"s;
    const struct row {
        const char* what;
        std::string bytes;
    } rows[] = {
        {"a stray English 20 bytes before the record", "Englishxxxxxxxxxxxxx" + record.bytes},
        {"a stray English 100 KB before the record", "English" + std::string(100 * 1024, 'x') + record.bytes},
        {"a record between English and French", german},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        game_in_memory folder(r.bytes);
        const std::optional<core::failure> failure = run(folder, function::install);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, failure_code::text_record_missing);
        // The detail must carry the same fragment as the length-field refusal among the refusals
        // above.
        EXPECT_NE(failure->detail.find("长度字段"), std::string::npos) << failure->detail;
        EXPECT_TRUE(folder.asset() == r.bytes) << "the file was changed";
    }
}

TEST(text_plan, missing_asset_file) {
    for (bool data_folder : {false, true}) {
        SCOPED_TRACE(data_folder ? "Data without the asset file" : "no Data folder");
        scoped_temp_folder folder;
        if (data_folder) fs::create_directory(folder / "Data");
        // Both functions must fail on a missing asset before the locator prints, without creating
        // the file.
        for (const function f : {function::install, function::restore}) {
            std::string printed;
            EXPECT_EQ(code_of(run(folder, f, &printed)), failure_code::game_file_unavailable);
            EXPECT_EQ(printed, "") << "the locator never ran";
            EXPECT_FALSE(fs::exists(folder / asset_file)) << "the asset file was created";
        }
    }
}

// Only a regular file is opened, whatever a link points to: a pipe would
// block the open and a device such as /dev/zero would never end the scan.
TEST(text_plan, asset_that_is_no_regular_file_is_refused_at_once) {
    struct row {
        const char* what;
        std::function<bool(const fs::path&)> make;  // false: this machine has no such thing
    } rows[] = {
        {"a pipe", [](const fs::path& at) { return make_pipe(at); }},
        {"a link to /dev/zero", [](const fs::path& at) { return make_link("/dev/zero", at); }},
        {"a folder", [](const fs::path& at) { return fs::create_directory(at); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        scoped_temp_folder folder;
        fs::create_directories(folder / "Data");
        // make returns false where this machine cannot make that kind of entry. The row then fails
        // instead of passing without being checked.
        if (!r.make(folder / asset_file)) {
            ADD_FAILURE() << "cannot be made here";
            continue;
        }
        std::string printed;
        // Refused with nothing printed, so the entry is checked before any scan reads it.
        EXPECT_EQ(code_of(run(folder, function::install, &printed)), failure_code::game_file_unavailable);
        EXPECT_EQ(printed, "");
    }
}

TEST(text_plan, read_only_asset) {
    scoped_temp_folder folder;
    const test_asset asset = make_asset(english.size(), english);
    put_asset(folder, asset.bytes);
    fs::permissions(folder / asset_file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Root writes read-only files anyway (so does Wine for root); a locked
    // file refuses even root.
    entry_hold lock;
    // If a read-write open still succeeds despite the permissions, the file is locked instead; if
    // no lock can be had, the test is skipped.
    if (std::fstream(folder / asset_file, std::ios::in | std::ios::out | std::ios::binary).is_open()) {
        lock = lock_entry(folder / asset_file);
        if (!lock) GTEST_SKIP() << "this user may write to read-only files";
    }
    std::string printed;
    EXPECT_EQ(code_of(run(folder, function::install, &printed)), failure_code::game_file_unavailable);
    // The full locator lines come before the refusal, so the plan is made from a complete read and
    // the failure comes when apply opens the file for writing.
    EXPECT_EQ(printed, locator_lines(asset));
    EXPECT_TRUE(read_file(folder / asset_file) == asset.bytes);
}

namespace {

// A file on a full disk: it takes the seek and refuses every byte, or, with
// late_failure, takes every byte and refuses the flush, as a disk that
// fills only when the cache is written out.
class full_disk_file : public platform::updatable_file {
public:
    explicit full_disk_file(bool late_failure = false) : late_failure_(late_failure) {}
    // Reads return no bytes and size() reports 0; seek and close always succeed.
    platform::io_result<std::size_t> read(char*, std::size_t) override { return std::size_t(0); }
    platform::io_status seek(std::uint64_t) override { return {}; }
    platform::io_result<std::uint64_t> size() override { return std::uint64_t(0); }
    // With late_failure every write succeeds, so the no-space error can only surface at flush.
    platform::io_status write(const char*, std::size_t) override {
        return late_failure_ ? platform::io_status() : full();
    }
    platform::io_status flush() override { return full(); }
    platform::io_status close() override { return {}; }

private:
    static platform::io_error full() {
        return {platform::operation::write, asset_file, platform::error_kind::no_space,
                platform::system_code_for(platform::error_kind::no_space)};
    }
    bool late_failure_;
};

}  // namespace

// Each row runs with the error at the first write and with it only at the flush, and both must
// raise game_file_unavailable. The larger rows make the table or the zero fill run to millions of
// bytes.
TEST(text_plan, failed_writes_are_reported) {
    struct row {
        const char* what;
        std::size_t table;
        std::uint64_t region;
    } rows[] = {
        {"small table: the failure shows at the flush", 10, 10},
        {"large table", 3000000, 3000000},
        {"small table, large fill", 10, 5000000},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string table(r.table, 'T');
        for (bool late : {false, true}) {
            full_disk_file full(late);
            EXPECT_EQ(failure_of([&] {
                          textpatch::write_text_region(full, {0, r.region}, table);
                      }),
                      failure_code::game_file_unavailable);
        }
    }
}

TEST(text_plan, writes_beyond_4_gib) {
    // A sparse file: only the few bytes written take room on disk.
    scoped_temp_folder folder;
    put_asset(folder, "head");
    // 5 GiB + 3 is 5368709123; cut to 32 bits it would be 1073741827, inside the first 4 GiB,
    // giving the wrong bytes and file size.
    const std::uint64_t at = (std::uint64_t(5) << 30) + 3;
    const std::unique_ptr<platform::updatable_file> asset = textpatch::open_asset_for_update(folder.files());
    // Writes "abc" and then 5 zeros, extending the 4-byte file across the hole.
    textpatch::write_text_region(*asset, {at, 8}, "abc");

    EXPECT_EQ(fs::file_size(folder / asset_file), at + 8);
    std::ifstream in(folder / asset_file, std::ios::binary);
    std::string head(4, '?');
    in.read(head.data(), 4);
    EXPECT_EQ(head, "head");
    // Starts one byte before the region, in the hole, which must read as zero.
    in.seekg(static_cast<std::streamoff>(at - 1));
    std::string region(9, '?');
    in.read(region.data(), 9);
    EXPECT_EQ(region, "\0abc\0\0\0\0\0"s);
}

namespace {

const fs::path csv_file = "zelttest/English.csv";

// The translators' table of these tests and the game's form of it.
const std::string translators_csv =
    "\"NumberId\",\"StringId\",\"Text\",\"CharacterId\",\"FabricEventString\",\"FabricFilePath\"\r\n"
    "\"1\",\"ID_UI_START\",\"\xE5\xBC\x80\xE5\xA7\x8B\",\"\",\"\",\"\"\r\n"
    "\"2\",\"ID_CORE_VO_ROSK_001\",\"x\",\"ROSK\",\"VO/rosk_001\",\"vo/rosk_001.ogg\"\r\n"
    "\"3\",\"ID_DLG_ROSK_001\",\"\xE5\x90\x91\xE5\x8C\x97, \"\"go\"\"\",\"CAPTAIN_ROSK\",\"\",\"\"\r\n";
// The converted form drops the quotes and ends lines with LF. It has no row 2, and row 3's text
// stays quoted, with its doubled quotes and four spaces before the closing quote.
const std::string converted =
    "NumberId,StringId,Text,CharacterId,FabricEventString,FabricFilePath\n"
    "1,ID_UI_START,\xE5\xBC\x80\xE5\xA7\x8B,,,\n"
    "3,ID_DLG_ROSK_001,\"\xE5\x90\x91\xE5\x8C\x97, \"\"go\"\"    \",CAPTAIN_ROSK,,\n";

std::optional<failure_code> install_developer_table(const scoped_temp_folder& folder, std::string* printed = nullptr) {
    std::ostringstream out;
    // The developer plan reads the CSV at csv_file through the folder's files, on top of the text
    // read with the packaged tables. Printing and refusal then follow the same order as in run().
    const textpatch::text_plan plan =
        textpatch::plan_developer_install(textpatch::read_game_text(folder.files(), tables), folder.files(), csv_file);
    const std::optional<failure_code> failure = failure_of([&] {
        out << plan.located;
        if (plan.refusal) throw *plan.refusal;
        textpatch::apply(plan, folder.files(), out);
    });
    if (printed != nullptr) *printed = out.str();
    return failure;
}

void put_game(const scoped_temp_folder& folder, const std::string& asset_bytes) {
    put_asset(folder, asset_bytes);
    // Adds the folder the CSV lives in beside Data; each case writes the CSV itself.
    fs::create_directories(folder / "zelttest");
}

}  // namespace

TEST(developer_text_install, writes_the_converted_table_and_zeros_the_rest_of_the_region) {
    // spare 0 makes the converted table fill the region exactly; 1 and 300 leave a zero tail that
    // must be written.
    for (std::size_t spare : {std::size_t(0), std::size_t(1), std::size_t(300)}) {
        SCOPED_TRACE(spare);
        scoped_temp_folder folder;
        // The region is built around the English header line, so the read finds a string table in
        // it.
        const test_asset asset = make_asset(converted.size() + spare, header_line);
        put_game(folder, asset.bytes);
        write_file(folder / csv_file, translators_csv);

        std::string printed;
        EXPECT_EQ(std::nullopt, install_developer_table(folder, &printed));
        EXPECT_EQ(locator_lines(asset), printed);
        EXPECT_EQ(installed(asset, converted), read_file(folder / asset_file));
        // The translators' CSV must be left exactly as it was written.
        EXPECT_EQ(translators_csv, read_file(folder / csv_file));
        EXPECT_FALSE(fs::exists(folder / core::game_folder::text_backup())) << "the translators keep their own";
    }
}

// Each refusal leaves the asset file as it was.
TEST(developer_text_install, refusals) {
    struct row {
        const char* what;
        std::size_t region_length;
        std::optional<std::string> table;  // none: no English.csv
        const char* table_kind;            // "folder" or "pipe" in the table's place
        failure_code failure;
    };
    // The folder and pipe rows leave table empty, so nothing is written at the path before the
    // folder or pipe is made there.
    const row rows[] = {
        {"no English.csv", converted.size(), std::nullopt, "", failure_code::game_file_unavailable},
        {"English.csv is a folder", converted.size(), std::nullopt, "folder", failure_code::game_file_unavailable},
        {"English.csv is a pipe", converted.size(), std::nullopt, "pipe", failure_code::game_file_unavailable},
        {"converted table one byte longer than the region", converted.size() - 1, translators_csv, "",
         failure_code::table_too_long},
        // Without a row, every text of the game would be blank.
        {"an empty English.csv", converted.size(), ""s, "", failure_code::developer_table_empty},
        {"the header alone", converted.size(), translators_csv.substr(0, translators_csv.find('\n') + 1), "",
         failure_code::developer_table_empty},
        {"lines ended by CR alone", converted.size() + 100,
         [] {
             std::string lines = translators_csv;
             // Strips every LF, leaving CR alone as the line end. Such a file is refused as empty,
             // so no data row is read past the header.
             lines.erase(std::remove(lines.begin(), lines.end(), '\n'), lines.end());
             return lines;
         }(),
         "", failure_code::developer_table_empty},
        {"converted table holding French", converted.size() + 100,
         translators_csv + "\"4\",\"ID_E\",\"French\",\"\",\"\",\"\"\r\n", "", failure_code::table_holds_record_name},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        scoped_temp_folder folder;
        const test_asset asset = make_asset(r.region_length, header_line);
        put_game(folder, asset.bytes);
        if (r.table) write_file(folder / csv_file, *r.table);
        if (std::string(r.table_kind) == "folder") fs::create_directories(folder / csv_file);
        if (std::string(r.table_kind) == "pipe" && !make_pipe(folder / csv_file)) {
            ADD_FAILURE() << "no named pipes here";
            continue;
        }

        // Every refusal, those about the CSV included, must leave the asset bytes untouched.
        EXPECT_EQ(r.failure, install_developer_table(folder));
        EXPECT_EQ(asset.bytes, read_file(folder / asset_file));
    }
}

TEST(developer_text_install, asset_file_failures_pass_through) {
    {
        SCOPED_TRACE("no Data folder");
        scoped_temp_folder folder;
        // Without Data the asset cannot be reached, and nothing is printed even though a valid CSV
        // is present.
        fs::create_directories(folder / "zelttest");
        write_file(folder / csv_file, translators_csv);
        std::string printed;
        EXPECT_EQ(failure_code::game_file_unavailable, install_developer_table(folder, &printed));
        EXPECT_EQ("", printed);
    }
    {
        SCOPED_TRACE("no French after English");
        scoped_temp_folder folder;
        // English is followed by a zero length field and no French anywhere, so the read cannot
        // end the region. That failure reaches the developer plan unchanged.
        const std::string bytes = "head English\0\0\0\0 text without the second name"s;
        put_game(folder, bytes);
        write_file(folder / csv_file, translators_csv);
        EXPECT_EQ(failure_code::text_record_missing, install_developer_table(folder));
        EXPECT_EQ(bytes, read_file(folder / asset_file));
    }
}
