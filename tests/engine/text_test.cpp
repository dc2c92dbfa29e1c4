#include "engine/text.h"

#include <gtest/gtest.h>

TEST(TrimWhitespace, RemovesOnlyBlanksAtTheEnds) {
    struct Case { const char* input; const char* expected; };
    const Case cases[] = {
        // input, expected
        {"", ""},
        {" \t\r\n", ""},
        {"  a b  ", "a b"},
        {"\r\nC:/x.csv\n", "C:/x.csv"},
        {"\va\v", "\va\v"},  // vertical tab is not a blank here
        {"\xE3\x80\x80x", "\xE3\x80\x80x"},  // ideographic space stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(trimWhitespace(c.input), c.expected);
    }
}

TEST(Utf8Prefix, NeverEndsInsideACharacter) {
    struct Case { const char* input; std::size_t maxBytes; const char* expected; };
    const Case cases[] = {
        // input, byte limit, expected prefix
        {"abc", 5, "abc"},
        {"abc", 3, "abc"},
        {"abc", 2, "ab"},
        {"a\xE6\xB8\xA9", 3, "a"},              // 温 would need 4 bytes
        {"a\xE6\xB8\xA9", 4, "a\xE6\xB8\xA9"},
        {"\xE6\xB8\xA9\xE5\xBA\xA6", 5, "\xE6\xB8\xA9"},
        {"\xF0\x9F\x98\x80x", 3, ""},           // a 4-byte character cut anywhere goes whole
        {"ab", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(utf8Prefix(c.input, c.maxBytes), c.expected);
    }
}
