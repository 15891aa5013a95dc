/*
 * Checks that payload bytes are served in place from the embedded table, that replaced_payloads
 * layers replacements over that table, and that an id with no entry or with empty bytes reads as
 * unavailable.
 */
#include "payload/payload.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using payload::payload_id;

// The unit test binary carries the real payload table plus an empty entry.
constexpr auto empty_payload = static_cast<payload_id>(901);
// An id with no entry at all in the table.
constexpr auto missing_payload = static_cast<payload_id>(999);

}  // namespace

TEST(payload, bytes_are_the_payload_where_it_lies) {
    const std::string english = read_file(VARNHOLT_PAYLOAD_DIR "/strings-en.csv");
    std::optional<std::string_view> bytes = payload::embedded_payloads().bytes_of(payload_id::english_table);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(english, *bytes);
    // Two lookups returning the same data pointer show that the view points into the table itself.
    EXPECT_EQ(bytes->data(), payload::embedded_payloads().bytes_of(payload_id::english_table)->data())
        << "never copied";
}

TEST(payload, replaced_payloads_stand_in_for_the_embedded_ones) {
    payload::replaced_payloads replaced(payload::embedded_payloads());
    // replace returns the object, so calls chain.
    replaced.replace(payload_id::english_table, "a table of the test's").replace(payload_id::banner, "");
    EXPECT_EQ(replaced.bytes_of(payload_id::english_table), "a table of the test's");
    EXPECT_FALSE(replaced.bytes_of(payload_id::banner)) << "empty bytes are a missing payload";
    // An id that was not replaced falls through to the embedded bytes, at the same address.
    EXPECT_EQ(replaced.bytes_of(payload_id::chinese_table)->data(),
              payload::embedded_payloads().bytes_of(payload_id::chinese_table)->data());
}

TEST(payload, missing_or_empty_payload_is_unavailable) {
    EXPECT_FALSE(payload::embedded_payloads().bytes_of(missing_payload));
    EXPECT_FALSE(payload::embedded_payloads().bytes_of(empty_payload));
    EXPECT_TRUE(payload::embedded_payloads().bytes_of(payload_id::banner));
}
