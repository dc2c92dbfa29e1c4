#include "storage/format_profiles.h"
#include "storage/data_folder.h"
#include "storage/paths.h"

#include "temp_home.h"

#include <gtest/gtest.h>

using FormatProfilesTest = TempHomeTest;

TEST_F(FormatProfilesTest, JsonFilesOfTheFormatsFolderInNameOrder) {
    EXPECT_TRUE(loadUserFormatProfiles().empty());  // no folder yet
    const std::string folder = appDataFilePath(formatProfilesFolder);
    writeFile(folder + "/b.json", R"([{"configName": "B1", "firstLineIdentifier": "B"}, {"configName": "B2"}])");
    writeFile(folder + "/a.JSON", R"({"firstLineIdentifier": "A", "separator": ";"})");
    writeFile(folder + "/broken.json", "{not json");
    writeFile(folder + "/notes.txt", R"({"configName": "ignored"})");
    const auto profiles = loadUserFormatProfiles();
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[0].configName, "a");  // named after its file
    EXPECT_EQ(profiles[0].separator, ";");
    EXPECT_EQ(profiles[1].configName, "B1");
    EXPECT_EQ(profiles[2].configName, "B2");
    for (const auto& profile : profiles) {
        EXPECT_TRUE(profile.named);
    }
}

TEST_F(FormatProfilesTest, LayoutArgumentByNameOrFile) {
    const auto layouts = layoutsToTry(std::string(), {});
    std::string error;
    const auto byName = resolveLayoutArgument("PicoLog", layouts, error);
    ASSERT_EQ(byName.size(), 1u);
    EXPECT_EQ(byName[0].configName, "PicoLog");

    const std::string file = root + "/rig.json";
    writeFile(file, R"({"headerStartKeyword": "Data"})");
    const auto fromFile = resolveLayoutArgument(file, layouts, error);
    ASSERT_EQ(fromFile.size(), 1u);
    EXPECT_EQ(fromFile[0].configName, "rig");
    EXPECT_EQ(fromFile[0].headerStartKeyword, "Data");

    writeFile(root + "/empty.json", "[]");
    EXPECT_TRUE(resolveLayoutArgument(root + "/empty.json", layouts, error).empty());
    EXPECT_NE(error.find("no layout profile"), std::string::npos);
    EXPECT_TRUE(resolveLayoutArgument("Nope", layouts, error).empty());
    EXPECT_EQ(error, "unknown layout: Nope (see --list-layouts)");
}
