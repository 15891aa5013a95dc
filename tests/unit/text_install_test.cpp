/*
 * Checks the text installer end to end on real temporary folders. install_table writes a table
 * into the asset's text region, inspect_text_region reports what that region holds, and
 * open_asset_for_update and write_text_region do the raw writing. Each case builds a folder with a
 * Data subfolder holding asset_file and runs the installer against an output stream. It then
 * compares the printed locator lines, the failure code and the file's bytes with what installed()
 * predicts, and every refusal must leave the file byte for byte as it was. The developer cases
 * feed a quoted CSV through install_developer_table and compare the file with the CSV's converted
 * form.
 */
#include "textpatch/text_install.h"
#include "platform/file_system.h"

#include "payload/payload.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

namespace {

using namespace std::string_literals;
using core::failure_code;

// The file as an install of table must leave it.
std::string installed(const test_asset& asset, const std::string& table) {
    // Works on a copy, so the test_asset stays the untouched original that other checks compare
    // against.
    std::string bytes = asset.bytes;
    // The expected region is the table followed by zeros up to asset.length. A 12-byte table in a
    // 40-byte region gets 28 zero bytes. The table must be no longer than asset.length, or the
    // subtraction wraps.
    std::string region = table + std::string(asset.length - table.size(), '\0');
    // Only the asset.length bytes at asset.start change; every byte before and after stays as
    // make_asset produced it.
    bytes.replace(asset.start, asset.length, region);
    return bytes;
}

// Lays out the folder the way folder.files() is expected to find the game: a Data subfolder with
// the asset bytes at asset_file.
void put_asset(const scoped_temp_folder& folder, const std::string& bytes) {
    std::filesystem::create_directories(folder / "Data");
    write_file(folder / asset_file, bytes);
}

// Installs table; the failure it ended with, if any, and what it printed.
std::optional<failure_code> install(const scoped_temp_folder& folder, const std::string& table,
                                    std::string* printed = nullptr) {
    // Collects everything install_table prints. failure_of turns a thrown failure into its code
    // and gives nullopt when the install ran through.
    std::ostringstream out;
    std::optional<failure_code> failure = failure_of([&] { textpatch::install_table(folder.files(), table, out); });
    // The printed text is handed back even when the install failed, so refusals can be checked for
    // how far the locator got.
    if (printed != nullptr) *printed = out.str();
    return failure;
}

}  // namespace

// Each row starts from a fresh folder, and the file must equal installed() exactly. A leftover
// byte from an earlier, longer table, or a missed zero anywhere in the fill, makes the comparison
// fail.
TEST(text_install, writes_the_table_and_zeros_the_tail) {
    struct row {
        const char* what;
        std::size_t region_length;
        std::string earlier;  // installed first, when not empty
        std::string table;
    } rows[] = {
        {"table exactly the region", 40, "", std::string(40, 'Z')},
        {"shorter table", 40, "", "short table\n"},
        {"shorter table after a longer one", 40, std::string(35, 'L'), "short table\n"},
        {"empty table", 40, "", ""},
        {"fill longer than one zero block", 4500001, "", "1,ID_A_1,Campaign,,,\n"},
    };
    // The third row installs 35 'L' bytes and then a 12-byte table, so the 23 bytes past the new
    // table must be zeroed over the old ones. The last row leaves 4500001 - 21 = 4499980 zero
    // bytes after its 21-byte table.
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        scoped_temp_folder folder;
        const test_asset asset = make_asset(r.region_length);
        put_asset(folder, asset.bytes);
        if (!r.earlier.empty()) {
            // The earlier install must succeed itself; otherwise the later comparison would start
            // from an unknown file.
            ASSERT_EQ(install(folder, r.earlier), std::nullopt);
        }
        std::string printed;
        ASSERT_EQ(install(folder, r.table, &printed), std::nullopt);
        // The expected lines depend only on the asset, so the locator prints the same position and
        // length whatever table is being installed.
        EXPECT_EQ(printed, locator_lines(asset));
        // EXPECT_TRUE on the comparison reports only the message on a mismatch, not the two file
        // images.
        EXPECT_TRUE(read_file(folder / asset_file) == installed(asset, r.table))
            << "the file differs from the expected one";
    }
}

// Installing the English table is what restores the file. These sequences therefore check that
// installs compose: the last table installed alone decides the file.
TEST(text_install, packaged_tables_install_and_restore) {
    const std::string chinese(*payload::bytes_of(payload::payload_id::chinese_table));
    const std::string english(*payload::bytes_of(payload::payload_id::english_table));
    // Gives 123 spare bytes past the longer table, so both tables fit and each install must also
    // zero a tail.
    const test_asset asset = make_asset(std::max(chinese.size(), english.size()) + 123);
    // Runs the given installs in order on one fresh folder and returns the resulting file. Every
    // install must print the same locator lines.
    auto after = [&](std::initializer_list<const std::string*> tables) {
        scoped_temp_folder folder;
        put_asset(folder, asset.bytes);
        for (const std::string* table : tables) {
            std::ostringstream out;
            textpatch::install_table(folder.files(), *table, out);
            EXPECT_EQ(out.str(), locator_lines(asset));
        }
        return read_file(folder / asset_file);
    };

    // This result is kept as the reference that a Chinese install followed by an English one, or
    // two English installs, must reproduce exactly.
    const std::string english_alone = after({&english});
    EXPECT_TRUE(english_alone == installed(asset, english));
    EXPECT_TRUE(after({&chinese}) == installed(asset, chinese));
    EXPECT_TRUE(after({&chinese, &english}) == english_alone) << "restoring leaves no trace of the Chinese table";
    EXPECT_TRUE(after({&english, &english}) == english_alone) << "twice is the same as once";
    EXPECT_TRUE(after({&chinese, &chinese}) == after({&chinese}));
}

// Genuine asset files, every format the installer reads: a menu object
// naming English, French and German before the record, French stored
// before English, a later record that mentions French, English texts of
// every length modulo 8. Not one byte outside the English text changes;
// the restore gives the file back byte for byte; only a record too short
// for the table is refused, with nothing written.
TEST(text_install, genuine_asset_files) {
    // The Chinese table is passed as the first table and the English one as the second. This
    // decides which of first_table and second_table each state means.
    const std::string chinese(*payload::bytes_of(payload::payload_id::chinese_table));
    const std::string english(*payload::bytes_of(payload::payload_id::english_table));
    auto state = [&](const scoped_temp_folder& folder) {
        return textpatch::inspect_text_region(folder.files(), chinese, english);
    };
    using textpatch::region_content;
    // genuine_assets() gives each sample file with the text start and length the locator must
    // find, and a layout tag. Only the "short" layout is expected to refuse the Chinese table.
    for (const genuine_asset& asset : genuine_assets()) {
        SCOPED_TRACE(asset.name());
        scoped_temp_folder folder;
        const std::string original = read_file(asset.file);
        put_asset(folder, original);
        std::ostringstream lines;
        // std::hex stays set on the stream, so the start and the length are both printed in
        // hexadecimal.
        lines << "正在定位文本字段位置，这可能需要较长时间，请坐和放宽^_^\n"
              << "找到文本起始点：0x" << std::hex << asset.text_start << "\n"
              << "找到文本长度：0x" << asset.text_length << "\n";

        std::string printed;
        // A record too short for the table is refused only after the locator has printed all three
        // lines. The file is left as it was, and since the region is then neither table,
        // inspection reports other.
        if (asset.layout == "short") {
            EXPECT_EQ(install(folder, chinese, &printed), failure_code::table_too_long);
            EXPECT_EQ(printed, lines.str());
            EXPECT_TRUE(read_file(folder / asset_file) == original) << "the file was changed";
            EXPECT_EQ(state(folder).content, region_content::other);
            continue;
        }
        // The untouched sample must read as the second table, the English one, before anything is
        // written.
        EXPECT_EQ(state(folder).content, region_content::second_table) << "the English original";
        ASSERT_EQ(install(folder, chinese, &printed), std::nullopt);
        EXPECT_EQ(printed, lines.str());
        const std::string patched = read_file(folder / asset_file);
        ASSERT_EQ(patched.size(), original.size());
        // The file is split at the record's text. The bytes before start and after start + length
        // must match the original, and the text itself must be the Chinese table padded with zeros
        // to length.
        const std::size_t start = static_cast<std::size_t>(asset.text_start);
        const std::size_t length = static_cast<std::size_t>(asset.text_length);
        EXPECT_TRUE(patched.substr(0, start) == original.substr(0, start)) << "bytes before the text changed";
        EXPECT_TRUE(patched.substr(start + length) == original.substr(start + length)) << "bytes after it changed";
        EXPECT_TRUE(patched.substr(start, length) == chinese + std::string(length - chinese.size(), '\0'));
        EXPECT_EQ(state(folder).content, region_content::first_table) << "the translation";

        // Installing English again gives the original back byte for byte. That can only hold if
        // each sample's region is the English table followed by zeros.
        ASSERT_EQ(install(folder, english), std::nullopt);
        EXPECT_TRUE(read_file(folder / asset_file) == original) << "the restore did not give the file back";
    }
}

// What the region holds, against the two tables: an install that stopped
// part way, zeros only, another text.
TEST(text_install, inspection_tells_what_the_region_holds) {
    // Both tables share the 23-byte header line. first is 47 bytes and second 45, and each row
    // pads its text to the 80-byte region.
    const std::string first = "NumberId,StringId,Text\n1,ID_A,Eins\n2,ID_B,Zwei\n";
    const std::string second = "NumberId,StringId,Text\n1,ID_A,One\n2,ID_B,Two\n";
    const std::size_t length = 80;
    using textpatch::region_content;
    // In the fourth row, first.substr(0, 33) ends inside the first row at "Ein". second.substr(33)
    // starts at the newline that ends "One", so the text becomes "...Ein\n2,ID_B,Two\n", 45 bytes
    // that match neither table. The sixth row matches only the shared header, which counts as
    // other rather than damaged.
    const struct row {
        const char* what;
        std::string region;
        region_content expected;
    } rows[] = {
        {"the first table, then zeros", first + std::string(length - first.size(), '\0'), region_content::first_table},
        {"the second table, then zeros", second + std::string(length - second.size(), '\0'),
         region_content::second_table},
        {"zeros only", std::string(length, '\0'), region_content::damaged},
        {"the first table in part, the rest of the second",
         first.substr(0, 33) + second.substr(33) + std::string(length - second.size(), '\0'), region_content::damaged},
        {"the first table, then not zeros", first + std::string(length - first.size(), 'x'), region_content::damaged},
        {"the shared first line only", first.substr(0, 23) + std::string(length - 23, 'y'), region_content::other},
        {"another text", std::string(length, 'z'), region_content::other},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Checks the row data itself: a region of any other size would shift the rest of the asset
        // in the replace below.
        ASSERT_EQ(r.region.size(), length);
        scoped_temp_folder folder;
        test_asset asset = make_asset(length);
        // Overwrites the whole region in place; the asset's bytes around it stay as make_asset
        // made them.
        asset.bytes.replace(asset.start, length, r.region);
        put_asset(folder, asset.bytes);
        const textpatch::text_inspection found = textpatch::inspect_text_region(folder.files(), first, second);
        // The record is found in every row; only the content classification differs between rows.
        EXPECT_EQ(found.result, textpatch::text_reading::found);
        EXPECT_EQ(found.content, r.expected);
    }
}

// Each row checks four things: the failure code, a fragment of the detail text, what was printed
// before the refusal, and that the file is unchanged.
TEST(text_install, refusals_leave_the_file_as_it_was) {
    const test_asset fits = make_asset(40);
    // Cuts the asset just before its French name. The locator finds English but nothing that ends
    // the region, so only the lines before the length line are printed.
    const std::string nofrench = fits.bytes.substr(0, fits.bytes.find("French"));
    // The text would start at 0xc, after the 7-byte name, its terminator and a 4-byte length
    // field. French comes 13 bytes after English ends, and the locator stops after printing the
    // start.
    const std::string tooclose = "English\0\x10\x20\x30\x40tailbyteFrench"s;
    struct row {
        const char* what;
        std::string bytes;
        std::string table;
        std::string printed;
        failure_code failure;
        std::string detail;  // what the detail line holds
    } rows[] = {
        {"table one byte longer than the region", fits.bytes, std::string(41, 'Z'), locator_lines(fits),
         failure_code::table_too_long, "：汉化文本有 41 字节，文本段只有 40 字节。"},
        {"no French after English", nofrench, "table",
         locator_lines(fits).substr(0, locator_lines(fits).find("找到文本长度")), failure_code::text_record_missing,
         ""},
        // Installed, it would end the region inside itself at the next locate,
        // and neither table could be installed on the file again.
        {"table holding the name French", fits.bytes, "1,ID_A,The French coast,,,\n", locator_lines(fits),
         failure_code::table_holds_record_name, "“French”"},
        {"French closer than 14 bytes after English", tooclose, "",
         "正在定位文本字段位置，这可能需要较长时间，请坐和放宽^_^\n找到文本起始点：0xc\n",
         failure_code::text_record_missing, "长度字段"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        scoped_temp_folder folder;
        put_asset(folder, r.bytes);
        std::ostringstream out;
        // failure_with_detail keeps the whole core::failure, so the detail text can be searched as
        // well as the code.
        const std::optional<core::failure> failure =
            failure_with_detail([&] { textpatch::install_table(folder.files(), r.table, out); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, r.failure);
        // An empty fragment is found in any detail, so rows with "" check the code alone.
        EXPECT_NE(failure->detail.find(r.detail), std::string::npos) << failure->detail;
        EXPECT_EQ(out.str(), r.printed);
        EXPECT_TRUE(read_file(folder / asset_file) == r.bytes) << "the file was changed";
    }
}

namespace {

// An asset of the simple layout whose text of length text_length is followed
// by gap bytes before "French", the last four of them the next record's name
// length.
std::string asset_with_gap(std::size_t text_length, std::size_t gap) {
    // The 13-byte prefix puts the 4-byte length field at offset 13 and the text at 17, which is
    // where the test below expects the table.
    std::string bytes = "head English\0"s;
    // Stores text_length little-endian, low byte first; 41 becomes 29 00 00 00.
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(text_length >> (8 * i) & 0xff);
    bytes += std::string(text_length, 't');
    // With gap >= 4, the gap is gap - 4 zero padding bytes followed by the full length field
    // holding 6, the size of "French". With gap < 4, only the first gap bytes of that field
    // appear, so gap 2 leaves just 06 00 before the name.
    bytes += std::string(gap >= 4 ? gap - 4 : 0, '\0') +
             std::string("\x06\0\0\0", 4).substr(0, std::min<std::size_t>(gap, 4));
    // French is followed by its padding and by a record whose length field, 5, matches the five
    // bytes of "other".
    return bytes + "French\0\0\x05\0\0\0other";
}

}  // namespace

// Where the asset is no serialized file, the scanned region must agree with
// the record's own length field, give or take the record's padding (up to 7
// bytes, then the next name's length): the text is then exactly what the
// length field says, whatever its length modulo 8.
TEST(text_install, scanned_region_is_checked_against_the_length_field) {
    // This 23-byte header-only table fits every text length tried, so only the agreement of region
    // and length field decides the outcome.
    const std::string table = "NumberId,StringId,Text\n";
    for (std::size_t gap = 0; gap <= 14; ++gap) {
        for (std::size_t text_length : {std::size_t(40), std::size_t(41), std::size_t(47)}) {
            SCOPED_TRACE(testing::Message() << "gap " << gap << ", text " << text_length);
            scoped_temp_folder folder;
            const std::string bytes = asset_with_gap(text_length, gap);
            put_asset(folder, bytes);
            // Agreement means 0 to 7 padding bytes before the 4-byte name length. Gap 4 has no
            // padding and gap 11 has seven. Gap 3 cuts the length field short and gap 12 has eight
            // padding bytes; both are refused.
            const bool agrees = gap >= 4 && gap <= 11;
            EXPECT_EQ(install(folder, table), agrees ? std::nullopt : std::optional(failure_code::text_record_missing));
            std::string expected = bytes;
            // On success, the text_length bytes at offset 17 become the table plus zeros. On
            // refusal the file must stay exactly as built.
            if (agrees) expected.replace(17, text_length, table + std::string(text_length - table.size(), '\0'));
            EXPECT_TRUE(read_file(folder / asset_file) == expected) << "bytes outside the text changed";
        }
    }
}

// Names that are not the record's own: the scan finds them first, the
// length field there says something else, and nothing is written. The
// refusal says why.
TEST(text_install, scanned_names_that_are_not_the_record_are_refused) {
    // A well-formed 100-byte record that each decoy row places after its decoy.
    const test_asset record = make_asset(100);
    // An English record with a correct length field of 40, padded and followed by a German record.
    // The region scanned from English up to French therefore spans German too and is far longer
    // than 40 plus any padding.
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
        scoped_temp_folder folder;
        put_asset(folder, r.bytes);
        std::ostringstream out;
        // core::failure is caught directly so its detail can be read. Finishing without a throw is
        // reported by ADD_FAILURE.
        try {
            textpatch::install_table(folder.files(), "table", out);
            ADD_FAILURE() << "installed";
        } catch (const core::failure& failure) {
            EXPECT_EQ(failure.code, failure_code::text_record_missing);
            // The detail must carry the same fragment as the length-field refusal in the table
            // above.
            EXPECT_NE(failure.detail.find("长度字段"), std::string::npos) << failure.detail;
        }
        EXPECT_TRUE(read_file(folder / asset_file) == r.bytes) << "the file was changed";
    }
}

// Covers both a missing Data folder and an empty one. The failure must come before the locator
// prints anything, and opening must not create the file.
TEST(text_install, missing_asset_file) {
    for (bool data_folder : {false, true}) {
        SCOPED_TRACE(data_folder ? "Data without the asset file" : "no Data folder");
        scoped_temp_folder folder;
        if (data_folder) std::filesystem::create_directory(folder / "Data");
        std::string printed;
        EXPECT_EQ(install(folder, "table", &printed), failure_code::game_file_unavailable);
        EXPECT_EQ(printed, "") << "the locator never ran";
        EXPECT_FALSE(std::filesystem::exists(folder / asset_file)) << "the asset file was created";
    }
}

// Only a regular file is opened, whatever a link points to: a pipe would
// block the open and a device such as /dev/zero would never end the scan.
TEST(text_install, asset_that_is_no_regular_file_is_refused_at_once) {
    struct row {
        const char* what;
        std::function<bool(const std::filesystem::path&)> make;  // false: this machine has no such thing
    } rows[] = {
        {"a pipe", [](const std::filesystem::path& at) { return make_pipe(at); }},
        {"a link to /dev/zero", [](const std::filesystem::path& at) { return make_link("/dev/zero", at); }},
        {"a folder", [](const std::filesystem::path& at) { return std::filesystem::create_directory(at); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        scoped_temp_folder folder;
        std::filesystem::create_directories(folder / "Data");
        // make returns false where this machine cannot make that kind of entry. The row then fails
        // instead of passing without being checked.
        if (!r.make(folder / asset_file)) {
            ADD_FAILURE() << "cannot be made here";
            continue;
        }
        std::string printed;
        // All three are refused with nothing printed, so the entry is checked before any scan
        // reads it.
        EXPECT_EQ(install(folder, "table", &printed), failure_code::game_file_unavailable);
        EXPECT_EQ(printed, "");
    }
}

// The locator lines are printed before the refusal. The asset is therefore read in full, and only
// its opening for writing fails, which leaves its bytes unchanged.
TEST(text_install, read_only_asset) {
    scoped_temp_folder folder;
    const test_asset asset = make_asset(40);
    put_asset(folder, asset.bytes);
    std::filesystem::permissions(folder / asset_file, std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::others_read);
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
    EXPECT_EQ(install(folder, "table", &printed), failure_code::game_file_unavailable);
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
    // The error that must come out as game_file_unavailable: no space on asset_file, with the
    // system code that error kind maps to.
    static platform::io_error full() {
        return {platform::operation::write, asset_file, platform::error_kind::no_space,
                platform::system_code_for(platform::error_kind::no_space)};
    }
    bool late_failure_;
};

}  // namespace

// Each row runs once with the error at the first write and once with it only at the flush, and
// both must raise game_file_unavailable. The second and third rows make the table or the zero fill
// run to millions of bytes.
TEST(text_install, failed_writes_are_reported) {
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

TEST(text_install, writes_beyond_4_gib) {
    // A sparse file: only the few bytes written take room on disk.
    scoped_temp_folder folder;
    put_asset(folder, "head");
    // 5 GiB + 3 is 5368709123; cut to 32 bits it would be 1073741827. A truncated offset would
    // therefore write inside the first 4 GiB and give the wrong file size.
    const std::uint64_t at = (std::uint64_t(5) << 30) + 3;
    const std::unique_ptr<platform::updatable_file> asset = textpatch::open_asset_for_update(folder.files());
    // Writes "abc" and then 5 zeros into the 8-byte region, extending the 4-byte file across the
    // hole.
    textpatch::write_text_region(*asset, {at, 8}, "abc");

    EXPECT_EQ(std::filesystem::file_size(folder / asset_file), at + 8);
    std::ifstream in(folder / asset_file, std::ios::binary);
    std::string head(4, '?');
    in.read(head.data(), 4);
    EXPECT_EQ(head, "head");
    // Reads from one byte before the region: that byte lies in the hole and must read as zero.
    in.seekg(static_cast<std::streamoff>(at - 1));
    std::string region(9, '?');
    in.read(region.data(), 9);
    EXPECT_EQ(region, "\0abc\0\0\0\0\0"s);
}

namespace {

const std::filesystem::path csv_file = "zelttest/English.csv";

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

// The developer counterpart of install(): install_developer_table reads the CSV at csv_file in the
// folder and installs its converted form.
std::optional<failure_code> install_developer_table(const scoped_temp_folder& folder, std::string* printed = nullptr) {
    std::ostringstream out;
    std::optional<failure_code> failure =
        failure_of([&] { textpatch::install_developer_table(folder.files(), csv_file, out); });
    if (printed != nullptr) *printed = out.str();
    return failure;
}

// Adds the folder the CSV lives in beside Data; the CSV itself is written by each case.
void put_game(const scoped_temp_folder& folder, const std::string& asset_bytes) {
    put_asset(folder, asset_bytes);
    std::filesystem::create_directories(folder / "zelttest");
}

}  // namespace

TEST(developer_text_install, writes_the_converted_table_and_zeros_the_rest_of_the_region) {
    // spare 0 makes the converted table fill the region exactly; 1 and 300 leave a zero tail that
    // must be written.
    for (std::size_t spare : {std::size_t(0), std::size_t(1), std::size_t(300)}) {
        SCOPED_TRACE(spare);
        scoped_temp_folder folder;
        const test_asset asset = make_asset(converted.size() + spare);
        put_game(folder, asset.bytes);
        write_file(folder / csv_file, translators_csv);

        std::string printed;
        EXPECT_EQ(std::nullopt, install_developer_table(folder, &printed));
        EXPECT_EQ(locator_lines(asset), printed);
        EXPECT_EQ(installed(asset, converted), read_file(folder / asset_file));
        // The translators' CSV must be left exactly as it was written.
        EXPECT_EQ(translators_csv, read_file(folder / csv_file));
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
        const test_asset asset = make_asset(r.region_length);
        put_game(folder, asset.bytes);
        if (r.table) write_file(folder / csv_file, *r.table);
        if (std::string(r.table_kind) == "folder") std::filesystem::create_directories(folder / csv_file);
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
        std::filesystem::create_directories(folder / "zelttest");
        write_file(folder / csv_file, translators_csv);
        std::string printed;
        EXPECT_EQ(failure_code::game_file_unavailable, install_developer_table(folder, &printed));
        EXPECT_EQ("", printed);
    }
    {
        SCOPED_TRACE("no French after English");
        scoped_temp_folder folder;
        // English is followed by a zero length field and no French anywhere, so the locator cannot
        // end the region. That asset failure must pass through unchanged.
        const std::string bytes = "head English\0\0\0\0 text without the second name"s;
        put_game(folder, bytes);
        write_file(folder / csv_file, translators_csv);
        EXPECT_EQ(failure_code::text_record_missing, install_developer_table(folder));
        EXPECT_EQ(bytes, read_file(folder / asset_file));
    }
}
