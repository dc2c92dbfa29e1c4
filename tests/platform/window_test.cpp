/*
 * Checks that dropped file paths are handed out one by one in the order they came, and that the
 * version text is the expected one.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

namespace {

TEST(DropQueue, PathsComeOutInDropOrderAndEmptyOnesAreSkipped)
{
    std::string path;
    ASSERT_FALSE(popDroppedFile(path));
    for (const char* dropped : {"/data/a.csv", "", "/data/拖放 b.csv", "/data/c"})
        queueDroppedFile(dropped);
    std::vector<std::string> out;
    while (popDroppedFile(path))
        out.push_back(path);
    EXPECT_EQ(out, (std::vector<std::string>{"/data/a.csv", "/data/拖放 b.csv", "/data/c"}));
}

TEST(Window, VersionText)
{
    EXPECT_EQ(versionText(), "v42");
}

}  // namespace
