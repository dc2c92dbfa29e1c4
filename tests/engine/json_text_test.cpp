/*
 * Checks where values lie in a JSON text and what strict parsing says about a bad one. The first
 * test proves that its text parses, then cuts the range found for each path out of the raw text.
 * The second gives every bad text a fresh root and error and compares the whole message.
 */
#include "engine/json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Where a value of valid JSON starts: what the profile messages point at and
// what a rename rewrites.
TEST(JsonText, ValueOffsets) {
    const std::string text =
        R"( {"a\"b": 1, "list": [10, {"k": "x]}"}, [2]], "dup": "first", "dup": "last", "esc\\": {"": true}})";
    struct Case {
        std::vector<JsonStep> path;
        std::string value;
    };
    // The text opens with a blank, so the range of the root starts at 1. A path that leads nowhere
    // falls back to the last container it reached.
    const Case cases[] = {
        {{}, text.substr(1)},
        {{std::string("a\"b")}, "1"},
        {{std::string("list"), std::size_t{1}, std::string("k")}, R"("x]}")"},
        {{std::string("list"), std::size_t{2}}, "[2]"},
        {{std::string("dup")}, R"("last")"},  // the parser keeps the last
        {{std::string("esc\\"), std::string("")}, "true"},
        {{std::string("list"), std::size_t{7}}, R"([10, {"k": "x]}"}, [2]])"},  // missing: the container
        {{std::string("none")}, text.substr(1)},
    };
    nlohmann::json root;
    std::string error;
    ASSERT_TRUE(parseStrictJson(text, root, error)) << error;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto [begin, end] = jsonValueRange(text, c.path);
        EXPECT_EQ(text.substr(begin, end - begin), c.value);
    }
}

TEST(JsonText, StrictParseSaysWhere) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Bytes, lines and columns count from 1: the brace after the comma in the first text is its
    // ninth character.
    const Case cases[] = {
        {"{\"a\": 1,}", "not valid JSON at byte 9 (line 1, column 9)"},
        {"[1]\n// note", "not valid JSON at byte 5 (line 2, column 1)"},
        {"{\"a\":\n  -1e999}", "the number -1e999 is out of range at byte 9 (line 2, column 3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        nlohmann::json root;
        std::string error;
        EXPECT_FALSE(parseStrictJson(c.text, root, error));
        EXPECT_EQ(error, c.error);
    }
}
