#include "textpatch/serialized_file.h"

#include "fuzz/text_locator_properties.h"
#include "platform/memory_file_system.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace {

using textpatch::structure_reading;

textpatch::structure_search search(const std::string& bytes, std::string_view name = "English") {
    platform::memory_file file(bytes);
    platform::io_result<textpatch::structure_search> found = textpatch::find_text_asset(file, name);
    EXPECT_TRUE(found);
    return found ? *found : textpatch::structure_search{structure_reading::not_understood, {}};
}

}  // namespace

// Every format from 9 to 22, both byte orders, with and without type trees,
// whatever stands before or after the record: the text is where the object
// table says, not where the first "English" is.
TEST(serialized_file, finds_the_english_text_through_the_object_table) {
    std::set<int> formats;
    for (const genuine_asset& asset : genuine_assets()) {
        SCOPED_TRACE(asset.name());
        const textpatch::structure_search found = search(read_file(asset.file));
        ASSERT_EQ(found.result, structure_reading::found);
        ASSERT_EQ(found.records.size(), 1u);
        EXPECT_EQ(found.records[0].text_start, asset.text_start);
        EXPECT_EQ(found.records[0].text_length, asset.text_length);
        EXPECT_TRUE(found.records[0].inside_object);
        EXPECT_FALSE(found.records[0].overlaps);
        EXPECT_EQ(found.format, static_cast<std::uint32_t>(asset.format));
        formats.insert(asset.format);
    }
    EXPECT_EQ(formats.size(), 14u) << "formats 9 to 22";
}

TEST(serialized_file, a_record_of_another_name_or_none) {
    const genuine_asset asset = genuine_assets().front();
    const std::string bytes = read_file(asset.file);
    EXPECT_EQ(search(bytes, "French").result, structure_reading::found);
    EXPECT_EQ(search(bytes, "Credits").result, structure_reading::found);
    // The menu object is no TextAsset, though its name is in the file.
    EXPECT_EQ(search(bytes, "Languages").result, structure_reading::no_record);
    EXPECT_EQ(search(bytes, "Englis").result, structure_reading::no_record);
}

// Files that are not serialized files of a known format, or do not hold
// together, are not understood: never a crash, a hang or a read outside.
TEST(serialized_file, files_it_does_not_read) {
    const genuine_asset asset = genuine_assets().front();
    const std::string genuine = read_file(asset.file);
    auto with_format = [&](std::uint32_t format) {
        std::string bytes = genuine;
        for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<char>(format >> (8 * (3 - i)));
        return bytes;
    };
    const struct row {
        const char* what;
        std::string bytes;
    } rows[] = {
        {"empty", ""},
        {"the simple layout", make_asset(40).bytes},
        {"format 8", with_format(8)},
        {"format 23", with_format(23)},
        {"one byte less than the last object needs", genuine.substr(0, genuine.size() - 1)},
        {"only the header", genuine.substr(0, 48)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(search(r.bytes).result, structure_reading::not_understood);
    }
}

// Damage anywhere in the metadata: whatever the reader answers, it answers,
// and a record it still finds lies inside the file.
TEST(serialized_file, damaged_metadata_never_misleads) {
    for (const genuine_asset& asset : genuine_assets()) {
        if (asset.layout != "menu" || (asset.format != 17 && asset.format != 22 && asset.format != 11)) continue;
        SCOPED_TRACE(asset.name());
        const std::string genuine = read_file(asset.file);
        const std::uint32_t seed =
            static_cast<std::uint32_t>(asset.format * 4 + asset.big_endian * 2 + asset.type_trees);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const std::size_t metadata_end = std::min<std::size_t>(genuine.size(), asset.text_start);
        for (int round = 0; round < 300; ++round) {
            std::string bytes = genuine;
            const std::size_t at = 20 + random() % (metadata_end - 20);
            bytes[at] = static_cast<char>(random());
            const textpatch::structure_search found = search(bytes);
            for (const textpatch::text_asset& record : found.records) {
                if (record.inside_object) {
                    EXPECT_LE(record.text_start + record.text_length, bytes.size()) << "byte " << at;
                }
            }
        }
    }
}

// The locator fuzz target's seed corpus, through the normal build: every
// seed keeps the properties the fuzz target checks.
TEST(serialized_file, replays_the_locator_fuzz_corpus) {
    expect_corpus_keeps_its_properties(VARNHOLT_LOCATOR_FUZZ_CORPUS, text_locator_problem);
}
