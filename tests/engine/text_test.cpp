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
