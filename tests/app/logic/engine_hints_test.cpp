/*
 * Checks the Chinese hints added to engine messages: engineMessageHint finds a hint from the
 * wording of a message, withEngineHint appends it in full-width brackets, and isEngineInfo tells
 * plain notices from other messages. A message without a hint comes back unchanged.
 */
#include "app/logic/engine_hints.h"

#include <gtest/gtest.h>

TEST(EngineHints, KnownMessagesGetAChineseHintOthersNone) {
    // Columns: engine message, a part of its hint (empty: no hint at all).
    const struct {
        const char* message;
        const char* hint;
    } cases[] = {
        {"No matching format configuration detected", "“Sweep”（DAQ970A）"},
        {"No matching format configuration detected", "“#BeginHeader”"},
        {"Header row not found", "找不到列标题行"},
        {"File has too few lines: /tmp/a.csv", "文件行数太少"},
        {"Cannot read file: /a (it was cut short while being read)", "读取时文件被截短"},
        {"File changed while being read", "读取时文件被改动"},
        {"Cannot open file: /a", "无法读取文件"},
        {"Parse error at row 12, column 101 (C)", "不是数字"},
        {"Column \"101 (C)\" has 1 adjacent sample jump(s) exceeding 3K, please check for anomalous data! first row 4",
         "跳变超过 3K"},
        {"Processing cancelled", "处理已取消"},
        {"Column \"102 (C)\": 195 readings missing (BURNOUT)", "作为空缺"},
        {"Temperatures in °F converted to °C: 101 (F)", "华氏"},
        {"Files joined as one run: dat00001.csv, dat00002.csv", "接续"},
        {"Something new", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string hint = engineMessageHint(c.message);
        if (*c.hint == '\0') {
            EXPECT_TRUE(hint.empty()) << hint;
            EXPECT_EQ(withEngineHint(c.message), c.message);
        } else {
            // A part of the hint is searched for, so the first message stands in the table twice
            // to find two parts of one hint. The bracketed form is then built from the returned
            // hint, so its other wording may change without breaking the test.
            EXPECT_NE(hint.find(c.hint), std::string::npos) << hint;
            EXPECT_EQ(withEngineHint(c.message), std::string(c.message) + "（" + hint + "）");
        }
    }
}

TEST(EngineHints, OnlyAConversionAndAJoinInform) {
    EXPECT_TRUE(isEngineInfo("Temperatures in °F converted to °C: 101 (F), 102 (F)"));
    EXPECT_TRUE(isEngineInfo("Files joined as one run: dat00001.csv, dat00002.csv"));
    // Having a hint does not make a message a notice: missing readings get one above, yet are not
    // informational.
    EXPECT_FALSE(isEngineInfo("Column \"102 (C)\": 195 readings missing (BURNOUT)"));
    EXPECT_FALSE(isEngineInfo("Parse error at row 12, column 101 (C)"));
}
