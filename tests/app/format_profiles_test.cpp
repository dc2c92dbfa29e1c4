// The saved formats of formats/: told once when bad, renamed and deleted
// from the settings page, and used by the next load.
#include "app_fixture.h"

#include "platform/open_folder.h"

namespace {

// Binary mode keeps line ends as they are, so the comparisons hold byte for byte. A file that
// cannot be opened reads as an empty string.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa". part must not be empty, as an empty one matches at each position.
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// "Rig 7" stands here twice, as the name and at the start of the identifier. Only the name is
// followed directly by a quote, which the rename test uses to find it.
const char* const kRigProfile =
    "{\n  \"configName\": \"Rig 7\",\n  \"firstLineIdentifier\": \"Rig 7 export\",\n"
    "  \"headerStartKeyword\": \"Record\",\n  \"excludedSubstringsInColumnHeaders\": [\"Record\"],\n"
    "  \"separator\": \";\",\n  \"decimalMark\": \",\"\n}\n";

}  // namespace

TEST_F(AppTest, ABadFormatFileIsToldOnceWhileItLasts) {
    const auto formats = dataFolder() / "formats";
    writeFile(".config/quarnel/formats/bad.json", "{\"firstLineIdentifier\": \"X\",\n \"quoted\": 1}");
    writeFile(".config/quarnel/formats/rig.json", kRigProfile);
    App app;
    const std::string message = "[Warn] 已跳过无效的格式文件：Format profile " + (formats / "bad.json").string() +
                                ": \"quoted\" must be true or false at byte 41 (line 2, column 12)";
    EXPECT_EQ(countOf(app.logText, message), 1u) << app.logText;
    ASSERT_EQ(app.layoutChoice->userProfiles.size(), 1u);
    EXPECT_EQ(app.layoutChoice->userProfiles[0].configName, "Rig 7");
    // The bad file stays in the list with its problem, while userProfiles holds just the one that
    // could be read.
    ASSERT_EQ(app.formatProfiles.files.size(), 2u);
    EXPECT_NE(app.formatProfiles.files[0].problem, "");

    // Read again, and a file loaded: not told again.
    app.reloadFormatProfiles();
    setPath(app, writeFile("data.csv", "Rig 7 export\nRecord;T1\n1;20,5\n").string());
    ASSERT_TRUE(app.requestProcessing("test"));
    pollUntilIdle(app);
    EXPECT_EQ(countOf(app.logText, message), 1u);

    // Mended, then broken the same way: told again.
    writeFile(".config/quarnel/formats/bad.json", "{\"firstLineIdentifier\": \"X\"}");
    // This reload has to see the mended file. Without it the two broken states would look like one
    // lasting problem, and the count would stay at 1.
    app.reloadFormatProfiles();
    writeFile(".config/quarnel/formats/bad.json", "{\"firstLineIdentifier\": \"X\",\n \"quoted\": 1}");
    app.reloadFormatProfiles();
    EXPECT_EQ(countOf(app.logText, message), 2u);
}

TEST_F(AppTest, RenamingAFormatRenamesItsFileAndItsNameForTheNextLoad) {
    const auto formats = dataFolder() / "formats";
    writeFile(".config/quarnel/formats/rig.json", kRigProfile);
    const std::string ovens = R"([{"configName": "Oven", "firstLineIdentifier": "Oven"},
                                  {"configName": "Oven B", "firstLineIdentifier": "OvenB"}])";
    writeFile(".config/quarnel/formats/other.json", ovens);
    App app;
    ASSERT_EQ(app.formatProfiles.files.size(), 2u);
    // The renames below go by index, so the order matters: other.json is 0 and rig.json is 1. The
    // two ovens share a file and make one entry.
    ASSERT_EQ(app.formatProfiles.files[1].fileName, "rig.json");
    struct Refusal {
        const char* name;
        const char* problem;
    };
    const Refusal refusals[] = {
        {"other", "已有名为“other”的格式。"},     // another file
        {"OVEN", "已有名为“Oven”的格式。"},       // another file's profile
        {"PicoLog", "已有名为“PicoLog”的格式。"},  // a built-in layout
        {"a/b", "名称不能含有 \\ / : * ? \" < > | 或控制字符。"},
        {"  ", "名称不能为空。"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        EXPECT_EQ(app.onRenameFormatProfile(1, refusal.name), refusal.problem);
    }
    // A refused rename must leave the file as it was.
    EXPECT_EQ(readAll(formats / "rig.json"), kRigProfile);

    // Blanks around the name are dropped.
    EXPECT_EQ(app.onRenameFormatProfile(1, " Rig 8 "), "");
    EXPECT_FALSE(std::filesystem::exists(formats / "rig.json"));
    std::string expected = kRigProfile;
    // The quote in the search text picks the name and not the identifier. Five characters are
    // replaced, so the quote itself stays.
    expected.replace(expected.find("Rig 7\""), 5, "Rig 8");
    EXPECT_EQ(readAll(formats / "Rig 8.json"), expected);  // the rest byte for byte
    EXPECT_TRUE(app.logText.find("[Info] 格式已重命名：rig.json -> Rig 8.json") != std::string::npos);
    ASSERT_EQ(app.formatProfiles.files.size(), 2u);
    // The list is sorted again after the rename, and the capital R comes before the small o. Index
    // 1 is therefore other.json from here on, which the last rename relies on.
    EXPECT_EQ(app.formatProfiles.files[0].fileName, "Rig 8.json");
    EXPECT_EQ(app.formatProfiles.files[0].names, std::vector<std::string>{"Rig 8"});

    // The next load reads with the renamed profile.
    setPath(app, writeFile("data.csv", "Rig 7 export\nRecord;T1;T2\n1;20,5;21,5\n2;22,5;23,5\n").string());
    ASSERT_TRUE(app.requestProcessing("test"));
    // No reload is asked for here: the rename itself must have refreshed the profiles that a load
    // uses.
    pollUntilIdle(app);
    EXPECT_EQ(app.result.layoutName, "Rig 8");
    EXPECT_EQ(app.result.headers, (std::vector<std::string>{"T1", "T2"}));

    // A list keeps its names; only the file is renamed.
    EXPECT_EQ(app.onRenameFormatProfile(1, "ovens"), "");
    EXPECT_EQ(readAll(formats / "ovens.json"), ovens);
}

// Neither file holds a name that could be rewritten: a.json has no configName and takes its name
// from the file, and b.json does not parse. The rename must move both without touching a byte.
TEST_F(AppTest, AProfileNamedAfterItsFileAndAnInvalidFileAreRenamedByTheirFileName) {
    const auto formats = dataFolder() / "formats";
    writeFile(".config/quarnel/formats/a.json", "{\"firstLineIdentifier\": \"A\"}");
    writeFile(".config/quarnel/formats/b.json", "{broken");
    App app;
    EXPECT_EQ(app.onRenameFormatProfile(0, "c"), "");
    EXPECT_EQ(readAll(formats / "c.json"), "{\"firstLineIdentifier\": \"A\"}");
    ASSERT_EQ(app.layoutChoice->userProfiles.size(), 1u);
    EXPECT_EQ(app.layoutChoice->userProfiles[0].configName, "c");
    // With a.json now c.json, the broken file has moved up to index 0.
    ASSERT_EQ(app.formatProfiles.files[0].fileName, "b.json");
    EXPECT_EQ(app.onRenameFormatProfile(0, "d"), "");
    EXPECT_EQ(readAll(formats / "d.json"), "{broken");
}

TEST_F(AppTest, DeletingAFormatAndOpeningTheFolder) {
    const auto formats = dataFolder() / "formats";
    writeFile(".config/quarnel/formats/rig.json", kRigProfile);
    App app;
    ASSERT_EQ(app.layoutChoice->userProfiles.size(), 1u);
    app.onDeleteFormatProfile(0);
    EXPECT_FALSE(std::filesystem::exists(formats / "rig.json"));
    EXPECT_TRUE(app.formatProfiles.files.empty());
    EXPECT_TRUE(app.layoutChoice->userProfiles.empty());
    EXPECT_NE(app.logText.find("[Info] 格式已删除：rig.json"), std::string::npos);

    std::vector<std::string> opened;
    // The sink takes the place of the real file manager and records the folder it is asked to
    // open.
    setOpenFolderTestSink([&](const std::string& folder) {
        opened.push_back(folder);
        return true;
    });
    std::filesystem::remove_all(formats);
    app.onOpenFormatsFolder();
    // The sink refers to the local vector, so it must be removed before this test returns.
    setOpenFolderTestSink({});
    EXPECT_EQ(opened, std::vector<std::string>{formats.string()});
    EXPECT_TRUE(std::filesystem::is_directory(formats));  // made for the user to drop files in
}

// Read again while a file loads: the job keeps the layouts it started with
// (the sanitizer runs would see them freed under it otherwise).
TEST_F(AppTest, ProfilesReadAgainDuringALoadLeaveTheJobItsOwn) {
    writeFile(".config/quarnel/formats/rig.json", kRigProfile);
    std::string data = "Rig 7 export\nRecord;T1\n";
    // Many rows give the load enough work to be still under way, as far as timing allows, when the
    // profiles are read again below.
    for (int row = 1; row <= 50000; ++row) {
        data += std::to_string(row) + ";20,5\n";
    }
    App app;
    setPath(app, writeFile("data.csv", data).string());
    ASSERT_TRUE(app.requestProcessing("test"));
    // The order is the point: the job has started with the profile, then its file goes and the
    // reload empties the App's list. The result must still carry the name "Rig 7".
    std::filesystem::remove(dataFolder() / "formats" / "rig.json");
    app.reloadFormatProfiles();
    EXPECT_TRUE(app.layoutChoice->userProfiles.empty());
    pollUntilIdle(app);
    EXPECT_EQ(app.result.layoutName, "Rig 7");
}
