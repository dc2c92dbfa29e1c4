/*
 * Exercises layout profiles kept as JSON files: loading a folder of them, choosing one by name or
 * file, reporting faults, and renaming or deleting a file. Loading goes through the formats folder
 * in name order and returns the usable profiles, a record per file and the list of problems, which
 * the tests compare with each other. The same parser also serves a file given directly, with a
 * flag that says whether the first-line identifier is required. Files are written to a temporary
 * home, and the folder is read again at each load, so a test can rewrite them between loads.
 */
#include "storage/format_profiles.h"
#include "storage/data_folder.h"
#include "storage/paths.h"

#include "temp_home.h"

#include <gtest/gtest.h>

using FormatProfilesTest = TempHomeTest;

// The ending is matched without regard to case, so a.JSON counts, while notes.txt gets no file
// record at all. A list file adds its profiles in the order they are written.
TEST_F(FormatProfilesTest, JsonFilesOfTheFormatsFolderInNameOrder) {
    EXPECT_TRUE(loadUserFormatProfiles().profiles.empty());  // no folder yet
    const std::string folder = appDataFilePath(formatProfilesFolder);
    writeFile(folder + "/b.json",
              R"([{"configName": "B1", "firstLineIdentifier": "B"}, {"configName": "B2", "firstLineIdentifier": "C"}])");
    writeFile(folder + "/a.JSON", R"({"firstLineIdentifier": "A", "separator": ";"})");
    writeFile(folder + "/broken.json", "{not json");
    writeFile(folder + "/notes.txt", R"({"configName": "ignored"})");
    const auto loaded = loadUserFormatProfiles();
    const auto& profiles = loaded.profiles;
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[0].configName, "a");  // named after its file
    EXPECT_EQ(profiles[0].separator, ";");
    EXPECT_EQ(profiles[1].configName, "B1");
    EXPECT_EQ(profiles[2].configName, "B2");
    // A profile that takes its name from the file, such as "a", is marked as named just like one
    // that has a configName.
    for (const auto& profile : profiles) {
        EXPECT_TRUE(profile.named);
    }
    ASSERT_EQ(loaded.files.size(), 3u);  // notes.txt is no profile file
    EXPECT_EQ(loaded.files[0].names, (std::vector<std::string>{"a"}));
    EXPECT_EQ(loaded.files[1].names, (std::vector<std::string>{"B1", "B2"}));
    // A file that cannot be parsed keeps its place among the records, with no names and its
    // message, and the same message is the single entry of the problem list.
    EXPECT_EQ(loaded.files[2].fileName, "broken.json");
    EXPECT_TRUE(loaded.files[2].names.empty());
    EXPECT_EQ(loaded.problems, std::vector<std::string>{loaded.files[2].problem});
}

// The argument is looked up among the given layouts and can also be the path of a profile file.
// rig.json has no firstLineIdentifier and is still accepted, because a layout chosen by hand does
// not have to be recognised from the file it reads. Failure is an empty result plus a text in
// error.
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

// Each bad file is one line naming it and where the fault is, and is left
// out; its good neighbours still load.
TEST_F(FormatProfilesTest, InvalidProfileFilesAreLeftOutWithOneMessage) {
    const std::string folder = appDataFilePath(formatProfilesFolder);
    // The text starts with the quote that opens the key. A case for a list entry removes it with
    // substr(1) and puts "[1]. in front, so the index ends up inside the quotes.
    const std::string identified = R"("firstLineIdentifier" must be a non-empty text )"
                                   R"((the start of the first line of the files it reads))";
    struct Case {
        const char* what;
        std::string text;
        std::string message;  // after "Format profile <path>: "
    };
    const Case cases[] = {
        {"bad JSON", "{\n  \"firstLineIdentifier\": \"Rig\",\n  \"separator\": ;\n}",
         "not valid JSON at byte 50 (line 3, column 16)"},
        {"comment", "// mine\n{\"firstLineIdentifier\": \"Rig\"}", "not valid JSON at byte 1 (line 1, column 1)"},
        {"trailing text", R"({"firstLineIdentifier": "Rig"} x)", "not valid JSON at byte 32 (line 1, column 32)"},
        {"number out of range", "{\"firstLineIdentifier\": \"Rig\",\n \"missingValues\": [1e400]}",
         "the number 1e400 is out of range at byte 51 (line 2, column 20)"},
        {"empty file", "", "not valid JSON at byte 1 (line 1, column 1)"},
        {"wrong type", "{\"firstLineIdentifier\": \"Rig\",\n  \"quoted\": \"yes\"}",
         R"("quoted" must be true or false at byte 44 (line 2, column 13))"},
        {"text for a count", R"({"firstLineIdentifier": "Rig", "titleRow": "3"})",
         R"("titleRow" must be a whole number of 0 or more at byte 44 (line 1, column 44))"},
        {"negative count", R"({"firstLineIdentifier": "Rig", "linesToSkipForHeader": -1})",
         R"("linesToSkipForHeader" must be a whole number of 0 or more at byte 56 (line 1, column 56))"},
        {"number in a list of texts",
         R"({"firstLineIdentifier": "Rig", "excludedSubstringsInColumnHeaders": ["Scan", 7]})",
         R"("excludedSubstringsInColumnHeaders" must be a list of texts at byte 78 (line 1, column 78))"},
        {"time columns", R"({"firstLineIdentifier": "Rig", "timeColumns": {"position": 1.5}})",
         R"("timeColumns.position" must be a whole number of 0 or more at byte 60 (line 1, column 60))"},
        {"entry of a list", "[{\"firstLineIdentifier\": \"Rig\"},\n {\"firstLineIdentifier\": \"X\", \"separator\": 1}]",
         R"("[1].separator" must be a text at byte 77 (line 2, column 44))"},
        {"list of numbers", "[1, 2]", R"("[0]" must be a profile object at byte 2 (line 1, column 2))"},
        {"empty list", "  []", "the list holds no layout profile at byte 3 (line 1, column 3)"},
        {"empty object", "{}", identified + " at byte 1 (line 1, column 1)"},
        {"empty identifier", R"({"configName": "X", "firstLineIdentifier": ""})",
         identified + " at byte 44 (line 1, column 44)"},
        {"no identifier in a list", R"([{"firstLineIdentifier": "Rig"}, {"configName": "X"}])",
         "\"[1]." + identified.substr(1) + " at byte 34 (line 1, column 34)"},
        {"top level", R"("Rig")", "the top level must be a profile object or a list of them at byte 1 (line 1, column 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bad file sorts between two good ones, so its record is index 1 and a loader that
        // stopped at the first fault would lose c_good. The files are written again in each round
        // under the same names, which replaces the previous bad text.
        writeFile(folder + "/a_good.json", R"({"configName": "Good", "firstLineIdentifier": "Rig"})");
        writeFile(folder + "/b_bad.json", c.text);
        writeFile(folder + "/c_good.json", R"([{"firstLineIdentifier": "Other"}])");
        const auto loaded = loadUserFormatProfiles();
        // Two profiles remain in all cases, also where the bad file is a list whose first entry is
        // valid. One faulty entry leaves out the whole file, not just itself.
        ASSERT_EQ(loaded.profiles.size(), 2u);
        EXPECT_EQ(loaded.profiles[0].configName, "Good");
        EXPECT_EQ(loaded.profiles[1].configName, "c_good");
        const std::string message = "Format profile " + folder + "/b_bad.json: " + c.message;
        EXPECT_EQ(loaded.problems, std::vector<std::string>{message});
        ASSERT_EQ(loaded.files.size(), 3u);
        EXPECT_EQ(loaded.files[1].problem, message);
        EXPECT_EQ(loaded.files[0].problem, "");
    }
}

// Every key the reader takes, of its type, null for an absent key, and keys
// it does not know: no problem.
TEST_F(FormatProfilesTest, AFullProfileIsValid) {
    // The raw string needs the delimiter json because the text contains "()" as a value: its
    // closing parenthesis and quote would end a plain raw string there. The key encoding occurs
    // twice, once with a text and once with null, and neither is a problem.
    const std::string text = R"json({"configName": "Full", "firstLineIdentifier": "F", "headerStartKeyword": "Scan",
        "dataEndKeyword": "End", "timeColumnKeyword": "Time", "linesToSkipForHeader": 0,
        "excludedSubstringsInColumnHeaders": ["Scan", "Alarm"], "encoding": "utf-8", "separator": ";",
        "decimalMark": ",", "quoted": true, "headerStartFieldEnd": "Control:", "headerContains": "Owner:",
        "titleRow": 12, "titleRowKeys": ["Ch", "Tag"], "unitRowKey": "Unit", "nameRowKey": "Name",
        "unitRowOffset": -1, "titleUnits": "()", "dateOrder": "dmy",
        "timeColumns": {"title": "Date", "position": 2, "fraction": ["ms"], "fractionUnit": "ms"},
        "missingValues": ["BURNOUT", 9.9e37, -1], "missingNumberKeys": ["PlusOver"], "dataEndPrefixes": ["#"],
        "dropColumns": [1, 3], "wizardNotes": {"any": "key the reader does not know"}, "encoding": null})json";
    // The last argument makes the first-line identifier required, as for files in the formats
    // folder. With false, even an empty object passes.
    const ProfileFileParse parse = parseFormatProfileFile(text, "full.json", true);
    EXPECT_EQ(parse.error, "");
    ASSERT_EQ(parse.profiles.size(), 1u);
    EXPECT_EQ(parse.profiles[0].titleRow, 12);
    // A negative offset is valid here, unlike titleRow and linesToSkipForHeader, which must be 0
    // or more.
    EXPECT_EQ(parse.profiles[0].unitRowOffset, -1);
    // Forced on a command line, a profile needs no first line.
    EXPECT_EQ(parseFormatProfileFile("{}", "forced.json", false).error, "");
}

TEST_F(FormatProfilesTest, RenameAndDeleteAProfileFile) {
    const std::string folder = appDataFilePath(formatProfilesFolder);
    const std::string text = "{ \"configName\" : \"Old \\u00e9\",\n  \"firstLineIdentifier\": \"R\\u0069g\" }\n";
    writeFile(folder + "/old.json", text);
    writeFile(folder + "/taken.json", "{}");
    std::string error;
    // The new name is also the new file name, so a rename onto an existing file is refused and
    // that file keeps its content. It makes no difference that "{}" is not a valid profile.
    EXPECT_FALSE(renameFormatProfileFile(folder + "/old.json", "taken", error));
    EXPECT_EQ(error, "已有同名文件：" + formatProfileFile(folder, "taken"));  // joined as the system joins paths
    EXPECT_EQ(readFile(folder + "/taken.json"), std::optional<std::string>("{}"));

    // Only the name's text changes; spacing and escapes elsewhere stay.
    ASSERT_TRUE(renameFormatProfileFile(folder + "/old.json", "新名 2", error)) << error;
    // readFile gives an empty optional for a file that is not there, so this checks that the old
    // file is gone and not merely copied.
    EXPECT_FALSE(readFile(folder + "/old.json"));
    EXPECT_EQ(readFile(folder + "/新名 2.json"),
              std::optional<std::string>("{ \"configName\" : \"新名 2\",\n  \"firstLineIdentifier\": \"R\\u0069g\" }\n"));

    ASSERT_TRUE(deleteFormatProfileFile(folder + "/taken.json", error));
    EXPECT_FALSE(readFile(folder + "/taken.json"));
    // Deleting a file that no longer exists is reported as a failure with its path, not passed
    // over as already done.
    EXPECT_FALSE(deleteFormatProfileFile(folder + "/taken.json", error));
    EXPECT_EQ(error, "无法删除文件：" + folder + "/taken.json");
}
