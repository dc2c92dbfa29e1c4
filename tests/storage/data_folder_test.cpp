/*
 * Checks where the program keeps its own files and how paths survive the change between UTF-8 and
 * UTF-16. The tests steer the folder lookup through environment variables inside the temporary
 * home of TempHomeTest, then save and load real settings and history through it. The last ones
 * cover finding the desktop folder, first as plain text parsing and then against folders on disk.
 * Folder lookups read the environment at the time of the call, so each variable has to be set
 * before the call it concerns.
 */
#include "platform/os_folders.h"
#include "storage/data_folder.h"
#include "storage/history_store.h"
#include "storage/ui_settings.h"
#include "tests/storage/temp_home.h"

#include <filesystem>

namespace fs = std::filesystem;

using DataFolderTest = TempHomeTest;

// An XDG_CONFIG_HOME that is empty or relative counts as unset, and the folder under HOME is used.
TEST_F(DataFolderTest, FolderFollowsXdgConfigHomeAndHome) {
    if (kOnWindows) {
        GTEST_SKIP() << "Windows takes the roaming application data folder";
    }
    // xdg: value of XDG_CONFIG_HOME (nullptr: unset); expected folder relative to root
    struct Case {
        const char* xdg;
        std::string expected;
    };
    const Case cases[] = {
        {"/config/deep/nested", "/config/deep/nested/quarnel"},
        {nullptr, "/home/.config/quarnel"},
        {"relative/config", "/home/.config/quarnel"},
        {"", "/home/.config/quarnel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        if (c.xdg) {
            // Absolute values are moved below the temporary root so that nothing outside it is
            // touched. Relative ones are passed on unchanged, because being relative is what the
            // case is about.
            const std::string value = c.xdg[0] == '/' ? root + c.xdg : c.xdg;
            setEnv("XDG_CONFIG_HOME", value);
        } else {
            unsetEnv("XDG_CONFIG_HOME");
        }
        EXPECT_EQ(appDataFolder(), root + c.expected);
        // The test makes none of these folders itself: asking for the path creates it, missing
        // parents included.
        EXPECT_TRUE(fs::is_directory(root + c.expected));
        EXPECT_EQ(appDataFilePath("history.tsv"), root + c.expected + "/history.tsv");
    }
}

// Without a usable home the path is empty, and settings and history work in memory alone. A
// relative HOME counts as none, otherwise files would land in whatever the working directory
// happens to be.
TEST_F(DataFolderTest, NoHomeMeansNoFilesAtAll) {
    if (kOnWindows) {
        GTEST_SKIP() << "Windows always has a roaming application data folder";
    }
    unsetEnv("XDG_CONFIG_HOME");
    for (const char* noHome : {"", "relative/home"}) {
        SCOPED_TRACE(noHome);
        setEnv("HOME", noHome);
        EXPECT_EQ(appDataFolder(), "");
        EXPECT_EQ(appDataFilePath("ui_settings.cfg"), "");
        // In the second round this also shows that the 30 saved in the first one was written
        // nowhere, as the default of 60 comes back.
        UiSettings settings = loadUiSettings();
        EXPECT_EQ(settings.fpsLimit, 60);
        settings.fpsLimit = 30;
        settings.saveUiSettings();
        HistoryStore history;
        history.addEntry("/tmp/a.csv");
        EXPECT_EQ(history.entries.size(), 1u);
    }
    unsetEnv("HOME");
    EXPECT_EQ(appDataFolder(), "");
    EXPECT_FALSE(fs::exists(home + "/.config"));
}

TEST_F(DataFolderTest, DeletedFolderIsCreatedAgainByTheNextSave) {
    UiSettings settings;
    settings.fpsLimit = 75;
    settings.saveUiSettings();
    // The second save has to make the folder again by itself; relying on the first lookup having
    // made it would lose the settings.
    fs::remove_all(dataFolder());
    settings.saveUiSettings();
    EXPECT_EQ(loadUiSettings().fpsLimit, 75);
}

TEST_F(DataFolderTest, ChineseUserFolderRoundTrips) {
    const std::string chineseHome = root + "/用户/张三";
    fs::create_directories(nativePath(chineseHome));
    // The per-user configuration folder under the Chinese name: ~/.config
    // here, the roaming application data folder on Windows.
    const std::string userConfig = chineseHome + "/.config";
    setEnv("HOME", chineseHome);
    unsetEnv("XDG_CONFIG_HOME");
    // Both variables lead to the same folder, so one expected path serves either platform; only
    // the separator differs.
    setEnv("APPDATA", userConfig);
    const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
    EXPECT_EQ(appDataFilePath("history.tsv"), userConfig + separator + "quarnel" + separator + "history.tsv");

    UiSettings settings;
    settings.curveYAxisMax = 350.5f;
    settings.saveUiSettings();
    HistoryStore history;
    history.addEntry(chineseHome + "/数据.csv");

    // Fresh objects are used from here on, so the values can only come from the files.
    // HistoryStore reads its file when it is constructed.
    EXPECT_EQ(loadUiSettings().curveYAxisMax, 350.5f);
    HistoryStore reloaded;
    ASSERT_EQ(reloaded.entries.size(), 1u);
    EXPECT_EQ(reloaded.entries[0].filePath, chineseHome + "/数据.csv");
}

TEST_F(DataFolderTest, Utf8ToUtf16ReplacesBadBytes) {
    // input bytes; expected UTF-16 units
    struct Case {
        std::string input;
        std::u16string expected;
    };
    // A sequence that is valid as far as it goes but breaks off gives one replacement character
    // for all its bytes. In overlong forms, encoded surrogates and values above U+10FFFF each byte
    // gives its own: four bytes from F4 90 80 80 make four. The embedded NUL needs an explicit
    // length, since a plain literal would end there.
    const Case cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"温升", u"温升"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"\xFF", u"\uFFFD"},
        {"a\xE4\xB8", u"a\uFFFD"},          // truncated at the end
        {"\xE4\xB8" "a", u"\uFFFD" "a"},    // truncated before an ASCII byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},      // overlong slash
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\x80" "x", u"\uFFFD" "x"},        // lone continuation byte
        {"\xE6\xB8\xA9\xFF\xE5\x8D\x87", u"温\uFFFD升"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        EXPECT_EQ(utf8ToUtf16(c.input), c.expected);
    }
}

TEST_F(DataFolderTest, Utf16ToUtf8RoundTripsAndReplacesLoneSurrogates) {
    for (const std::string text : {"", "plain", "温升 K", "\xF0\x9F\x98\x80 x"}) {
        EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(text)), text);
    }
    // The lone surrogates are built from numbers because a string literal may not name one with an
    // escape. The bytes EF BF BD are U+FFFD in UTF-8.
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"a"), "\xEF\xBF\xBD" "a");
    EXPECT_EQ(utf16ToUtf8(u"a" + std::u16string(1, char16_t(0xDC00))), "a\xEF\xBF\xBD");
}

TEST_F(DataFolderTest, DesktopDirFromUserDirsFile) {
    // file text; expected result with home "/h"
    struct Case {
        const char* text;
        const char* expected;
    };
    // $HOME is replaced only as a whole name, so "$HOMEX/desk" gives nothing, and so does a path
    // that is not absolute. Backslash escapes inside the quotes are resolved, line ends may be
    // CRLF, and a commented line does not count.
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/桌面\"\n", "/h/桌面"},
        {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\r\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\r\n", "/h/Desktop"},
        {"XDG_DESKTOP_DIR=\"/srv/desk top\"", "/srv/desk top"},
        {"XDG_DESKTOP_DIR=\"$HOME/My\\\"Desk\"", "/h/My\"Desk"},
        {"XDG_DESKTOP_DIR=\"$HOME/\"", "/h/"},
        {"XDG_DESKTOP_DIR=\"relative/desk\"", ""},
        {"XDG_DESKTOP_DIR=\"$HOMEX/desk\"", ""},
        {"#XDG_DESKTOP_DIR=\"$HOME/desk\"", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(desktopDirFromUserDirs(c.text, "/h"), c.expected);
    }
}

TEST_F(DataFolderTest, DesktopDirectoryMustExist) {
    if (kOnWindows) {
        GTEST_SKIP() << "Windows asks the system for the desktop folder";
    }
    // The answers below change as folders appear, so the disk has to be looked at on each call; a
    // remembered first answer would fail here.
    EXPECT_EQ(desktopDirectory(), "");
    fs::create_directories(home + "/Desktop");
    EXPECT_EQ(desktopDirectory(), home + "/Desktop");
    // A localised name in user-dirs.dirs wins, but only once the folder exists.
    writeFile(config + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
    EXPECT_EQ(desktopDirectory(), home + "/Desktop");
    fs::create_directories(home + "/桌面");
    EXPECT_EQ(desktopDirectory(), home + "/桌面");
    // The tools write "$HOME/" when there is no desktop folder: no desktop,
    // not a second root for the home folder.
    writeFile(config + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/\"\n");
    EXPECT_EQ(desktopDirectory(), "");
}
