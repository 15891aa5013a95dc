/*
 * Tests how read_game_text classifies the game's English text record by its content, using
 * in-memory game folders seeded with the demo game's asset and the packaged English and translated
 * tables. sample_game reads the asset once to learn where the record lies, and then overwrites
 * only that region, so each case changes the record's bytes while the asset's size stays the same.
 * Each case then checks the kind, whether a backup file is present, whether that backup is taken
 * as belonging to the record, and the locator's printed lines. Other cases cover genuine assets
 * whose record is hard to find, and paths that cannot be read.
 */
#include "textpatch/game_text.h"

#include "core/game_folder.h"
#include "payload/payload.h"
#include "platform/memory_file_system.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace fs = std::filesystem;
using textpatch::text_kind;

// Dereferences the lookup without a check, so the payload must be embedded; the bytes are copied
// into a string.
std::string payload_table(payload::payload_id id) { return std::string(*payload::embedded_payloads().bytes_of(id)); }

const std::string english = payload_table(payload::payload_id::english_table);
const std::string chinese = payload_table(payload::payload_id::chinese_table);
const fs::path text_backup = core::game_folder::text_backup();

// Every read passes the same pair of known tables, English first and then the translation.
textpatch::game_text read_text(platform::file_system& files) {
    return textpatch::read_game_text(files, {english, chinese});
}

// The sample game's asset in a game folder in memory; its record holds
// exactly the packaged English table.
struct sample_game : platform::memory_file_system {
    // The region is found by a first read of the untouched asset and kept, so put_text writes to
    // the same place even after the record no longer holds a table.
    sample_game() {
        add_file(asset_file, read_file(fs::path(VARNHOLT_DEMO_GAME) / asset_file));
        region = read_text(*this).region;
    }
    // The record's text as bytes and zero bytes after them.
    void put_text(const std::string& bytes) {
        // The whole asset is copied, the region is replaced with bytes of exactly its length, and
        // the result is stored again under the same path.
        std::string asset = *bytes_of(asset_file);
        asset.replace(static_cast<std::size_t>(region.start), static_cast<std::size_t>(region.length), padded(bytes));
        add_file(asset_file, asset);
    }
    std::string padded(const std::string& bytes) const {
        // Cuts to the record's length and then fills with zero bytes, so the result is always
        // region.length bytes long. For example, with a length of 10, "abc" becomes "abc" plus 7
        // zero bytes, and a 12-byte input is cut to its first 10.
        std::string text = bytes.substr(0, static_cast<std::size_t>(region.length));
        text.resize(static_cast<std::size_t>(region.length), '\0');
        return text;
    }
    textpatch::text_region region{};
};

// The English table of a game update that fits the sample's record: the
// Options menu renamed, the rest the same.
std::string updated_english() {
    std::string table = english;
    // The 9-byte ",Options," becomes the 10-byte ",Settings,", so the content grows by one byte.
    table.replace(table.find(",Options,"), 9, ",Settings,");
    // Trailing zero bytes are dropped so that the table ends at its last real byte; put_text pads
    // it back to the record's length.
    return table.substr(0, table.find_last_not_of('\0') + 1);
}

// What an install writes over the update: its table with every row
// translated but the renamed one.
std::string installed_over_update() {
    // A scratch game holds the update, and the bytes that read_text would write over it are taken
    // from over_record.
    sample_game scratch;
    scratch.put_text(updated_english());
    const textpatch::game_text text = read_text(scratch);
    EXPECT_TRUE(text.over_record && text.over_record->merged);
    // If no over_record is produced, the expectation above fails and an empty string is returned,
    // so the rows that use it still run.
    return text.over_record ? text.over_record->bytes : std::string();
}

}  // namespace

// Each thing the record may hold, told by its content, with and without a
// backup beside it.
TEST(game_text, tells_what_the_record_holds) {
    sample_game probe;
    const std::string update = updated_english();
    const std::string merged = installed_over_update();
    // The first 5000 bytes are the padded translation and the rest the padded English, which is
    // what a write stopped partway through leaves. Both halves come from padded strings, so the
    // joined text stays at the record's length.
    const std::string half_installed = probe.padded(chinese).substr(0, 5000) + probe.padded(english).substr(5000);
    const std::string half_restored = probe.padded(english).substr(0, 7000) + probe.padded(chinese).substr(7000);
    const std::string half_back = probe.padded(update).substr(0, 3000) + probe.padded(merged).substr(3000);
    // The English header line with its newline, followed by text that is not a valid table.
    const std::string header_line = english.substr(0, english.find('\n') + 1);
    const struct row {
        const char* what;
        std::string text;
        std::optional<std::string> backup;  // the backup's bytes, padded to the record
        text_kind kind;
        // The expected value of text.backup.has_value(): true only when the backup is the update
        // that the record's content was built over.
        bool backup_belongs;
    } rows[] = {
        {"the English original", english, std::nullopt, text_kind::english_original, false},
        {"the packaged translation", chinese, std::nullopt, text_kind::translation_installed, false},
        {"an install cut short", half_installed, std::nullopt, text_kind::interrupted, false},
        {"a restore cut short", half_restored, std::nullopt, text_kind::interrupted, false},
        {"a game update", update, std::nullopt, text_kind::other_version, false},
        {"the header and something else", header_line + "not, a \"table", std::nullopt, text_kind::other_content,
         false},
        {"zero bytes only", "", std::nullopt, text_kind::no_table, false},
        {"subtitles", "1\r\n00:00:01 --> 00:00:02\r\nHello\r\n", std::nullopt, text_kind::no_table, false},
        {"the translation merged into the backed-up update", merged, update, text_kind::translation_installed, true},
        {"the packaged translation over the backed-up update", chinese, update, text_kind::translation_installed, true},
        {"the backed-up update itself", update, update, text_kind::other_version, true},
        {"a restore of the backup cut short", half_back, update, text_kind::interrupted, true},
        {"the English original beside a stale backup", english, update, text_kind::english_original, false},
        {"an install over the original cut short, a stale backup", half_installed, update, text_kind::interrupted,
         false},
        {"a backup of another length", chinese, update.substr(0, 100), text_kind::translation_installed, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        sample_game game;
        game.put_text(r.text);
        // A backup under 200 bytes is stored as it is, so the short one keeps a length other than
        // the record's; longer ones are padded to the record.
        if (r.backup) game.add_file(text_backup, r.backup->size() < 200 ? *r.backup : game.padded(*r.backup));
        const textpatch::game_text text = read_text(game);
        EXPECT_EQ(text.kind, r.kind);
        EXPECT_EQ(text.backup_present, r.backup.has_value());
        EXPECT_EQ(text.backup.has_value(), r.backup_belongs);
        // A record without a table is not located: only the notice is printed.
        const std::string lines = locator_lines(game.region.start, game.region.length);
        // For a record without a table, only the first line, up to and including its newline, is
        // expected.
        EXPECT_EQ(text.located, r.kind == text_kind::no_table ? lines.substr(0, lines.find('\n') + 1) : lines);
        // For an update with no backup, covered_rows is compared with table_rows.
        if (r.kind == text_kind::other_version && !r.backup) {
            EXPECT_EQ(text.covered_rows, text.table_rows - 1) << "every row but the renamed one";
        }
    }
}

// Genuine files whose English record is hard to tell apart: the record is
// the first TextAsset "English" that holds a table, and one that does not
// keep to its own object is never a place to write.
TEST(game_text, finds_the_record_by_its_structure) {
    for (const record_asset& asset : record_assets()) {
        SCOPED_TRACE(asset.file.filename().string());
        platform::memory_file_system folder;
        folder.add_file(asset_file, read_file(asset.file));
        const textpatch::game_text text = read_text(folder);
        // A zero text_length marks an asset with no usable record. The "stretched" kind is refused
        // as unsafe_record with text_record_missing, and the others as no_table with
        // no_string_table.
        if (asset.text_length == 0) {
            EXPECT_EQ(text.kind, asset.kind == "stretched" ? text_kind::unsafe_record : text_kind::no_table);
            ASSERT_TRUE(text.refusal);
            EXPECT_EQ(text.refusal->code, asset.kind == "stretched" ? core::failure_code::text_record_missing
                                                                    : core::failure_code::no_string_table);
            EXPECT_NE(text.refusal->detail.find("English"), std::string::npos) << text.refusal->detail;
            continue;
        }
        // All other assets must be read as the English original, at exactly the listed start and
        // length.
        EXPECT_EQ(text.kind, text_kind::english_original);
        EXPECT_EQ(text.region.start, asset.text_start);
        EXPECT_EQ(text.region.length, asset.text_length);
    }
}

TEST(game_text, files_that_cannot_be_read_are_told_as_such) {
    {
        SCOPED_TRACE("no asset file");
        platform::memory_file_system folder;
        EXPECT_EQ(read_text(folder).kind, text_kind::no_asset);
    }
    {
        SCOPED_TRACE("a folder at the backup's name");
        sample_game game;
        game.put_text(chinese);
        // A folder at the backup's path counts as a present backup but gives no backup bytes, and
        // the kind is still taken from the record.
        game.add_folder(text_backup);
        const textpatch::game_text text = read_text(game);
        EXPECT_EQ(text.kind, text_kind::translation_installed);
        EXPECT_TRUE(text.backup_present);
        EXPECT_FALSE(text.backup);
    }
    {
        SCOPED_TRACE("the asset is a folder");
        platform::memory_file_system folder;
        // An asset path that is a folder is unreadable, with game_file_unavailable, unlike a
        // missing asset, which gives no_asset.
        folder.add_folder(asset_file);
        const textpatch::game_text text = read_text(folder);
        EXPECT_EQ(text.kind, text_kind::unreadable);
        ASSERT_TRUE(text.refusal);
        EXPECT_EQ(text.refusal->code, core::failure_code::game_file_unavailable);
    }
}
