/*
 * Checks which names a new format may take, given the names already taken. formatNameProblem
 * returns an empty string for a usable name and otherwise one sentence for the user, and the
 * Windows naming rules apply on other systems too.
 */
#include "app/logic/format_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(FormatNames, FileNamesOnEverySystemAndNotTaken) {
    const std::vector<std::string> taken{"Rig 7", "PicoLog"};
    struct Case {
        std::string name;
        std::string problem;
    };
    // Reserved device names match whatever their case or extension, so con and nul.old both fail.
    // The 101 letters are one byte over the limit, and rig 7 is reported under its stored
    // spelling, Rig 7.
    const Case cases[] = {
        {"Rig 8", ""},
        {"炉温 记录仪-2 (v1.5)", ""},
        {"com10", ""},  // only COM1 to COM9 are devices
        {"", "名称不能为空。"},
        {" Rig", "名称的首尾不能是空格。"},
        {"Rig ", "名称的首尾不能是空格。"},
        {"a/b", "名称不能含有 \\ / : * ? \" < > | 或控制字符。"},
        {"a\\b", "名称不能含有 \\ / : * ? \" < > | 或控制字符。"},
        {"a:b", "名称不能含有 \\ / : * ? \" < > | 或控制字符。"},
        {"what?", "名称不能含有 \\ / : * ? \" < > | 或控制字符。"},
        {"tab\there", "名称不能含有 \\ / : * ? \" < > | 或控制字符。"},
        {"..", "名称不能以句点开头或结尾。"},
        {".hidden", "名称不能以句点开头或结尾。"},
        {"Rig.", "名称不能以句点开头或结尾。"},
        {"con", "“con”是 Windows 保留的名称。"},
        {"LPT1", "“LPT1”是 Windows 保留的名称。"},
        {"nul.old", "“nul.old”是 Windows 保留的名称。"},
        {std::string(101, 'x'), "名称太长（最多 100 字节）。"},
        {"rig 7", "已有名为“Rig 7”的格式。"},  // files differ in case only on Linux
        {"PicoLog", "已有名为“PicoLog”的格式。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatNameProblem(c.name, taken), c.problem);
    }
}
