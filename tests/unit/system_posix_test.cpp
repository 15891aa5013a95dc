// The one conversion of the POSIX platform (the system's texts into GBK,
// the console's GBK into the terminal's encoding): what the target cannot
// hold, and any stray byte, becomes '?' and never swallows the rest; and the
// one reading of the locale's encoding it converts from or to.
#include "platform/system_posix.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

TEST(convert_replacing, replaces_what_cannot_be_converted_and_keeps_the_rest) {
    // "汉化" in UTF-8 and in GBK, spelled out: this file's literals are GBK.
    const std::string utf8 = "\xE6\xB1\x89\xE5\x8C\x96";
    const std::string gbk = "\xBA\xBA\xBB\xAF";
    const std::string long_gbk = [&] {
        std::string text;
        for (int i = 0; i < 5000; ++i) text += gbk;
        return text;
    }();
    const std::string long_utf8 = [&] {
        std::string text;
        for (int i = 0; i < 5000; ++i) text += utf8;
        return text;
    }();
    struct row {
        const char* what;
        const char* from;
        const char* to;
        std::string text;
        std::string expected;
    } rows[] = {
        {"UTF-8 to GBK", "UTF-8", "GBK", "a/" + utf8 + ".txt", "a/" + gbk + ".txt"},
        {"a stray byte in UTF-8", "UTF-8", "GBK",
         "a\xFF"
         "b" +
             utf8,
         "a?b" + gbk},
        {"a cut-off character at the end", "UTF-8", "GBK", "ab\xE6\xB1", "ab??"},
        {"GBK to UTF-8", "GBK", "UTF-8", gbk + "!", utf8 + "!"},
        {"a stray byte in GBK", "GBK", "UTF-8",
         "\xFF"
         "a" +
             gbk,
         "?a" + utf8},
        {"GBK to a terminal of ASCII", "GBK", "ASCII", "ok " + gbk, "ok ????"},
        {"more than one buffer of output", "GBK", "UTF-8", long_gbk, long_utf8},
        {"nothing", "GBK", "UTF-8", "", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        iconv_t converter = ::iconv_open(r.to, r.from);
        ASSERT_NE(iconv_t(-1), converter);
        EXPECT_EQ(r.expected, platform::convert_replacing(converter, r.text));
        EXPECT_EQ(r.expected, platform::convert_replacing(converter, r.text)) << "the converter used again";
        ::iconv_close(converter);
    }
}

// One reading of the locale's encoding serves the system's texts, the paths
// and the terminal: a locale without an encoding of its own, or one that
// cannot be had, is UTF-8.
TEST(locale_codeset, is_the_locale_s_or_utf8) {
    struct row {
        const char* locale;
        const char* codeset;
    } rows[] = {
        {"C", "UTF-8"},
        {"POSIX", "UTF-8"},
        {"C.UTF-8", "UTF-8"},
        {"xx_NOWHERE.NOTHING", "UTF-8"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.locale);
        const scoped_environment_variable all("LC_ALL", std::string(r.locale));
        EXPECT_EQ(r.codeset, platform::locale_codeset());
    }
    for (const char* gbk : {"GBK", "GB18030", "CP936"}) EXPECT_TRUE(platform::is_gbk(gbk)) << gbk;
    for (const char* other : {"UTF-8", "BIG5", "ANSI_X3.4-1968"}) EXPECT_FALSE(platform::is_gbk(other)) << other;
}
