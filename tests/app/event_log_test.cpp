/*
 * Writes entries with writeLog and checks two effects on the App: the tab request a frame picks
 * up, and the text that grows in logText. A request waits in the App until takeTabJumpRequest
 * hands it out and clears it, so each case uses a fresh App and one take before its writes.
 */
#include "app_fixture.h"

TEST_F(AppTest, WarningsRequestTheLogTabOnlyWhenTheUserWishes) {
    using L = LogLevel;
    struct Write { L level; const char* message; };
    struct Case {
        const char* name;
        bool jump;
        std::vector<Write> writes;
        std::optional<std::int32_t> mainTabAfter;  // a MainTab request after the writes
        // nullopt where the frame has to stay on its tab.
        std::optional<std::int32_t> taken;
    };
    const Case cases[] = {
        // name, jumpToLogOnWarning, writes, then request, tab taken by the frame
        {"warn without jump", false, {{L::Warn, "w"}}, std::nullopt, std::nullopt},
        {"warn with jump", true, {{L::Warn, "w"}}, std::nullopt, LogTab},
        {"error with jump", true, {{L::Error, "e"}}, std::nullopt, LogTab},
        {"info never jumps", true, {{L::Info, "i"}}, std::nullopt, std::nullopt},
        {"several warnings, one switch", true, {{L::Warn, "a"}, {L::Error, "b"}}, std::nullopt, LogTab},
        {"main tab after log tab wins", true, {{L::Warn, "a"}}, MainTab, MainTab},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        // Drops whatever construction may have requested, so that the case sees its own requests
        // alone.
        app.takeTabJumpRequest();
        app.uiSettings.jumpToLogOnWarning = c.jump;
        for (const auto& w : c.writes) {
            app.writeLog(w.level, w.message);
        }
        if (c.mainTabAfter) {
            app.requestTabJump(*c.mainTabAfter);
        }
        EXPECT_EQ(app.takeTabJumpRequest(), c.taken);
        // Taken once: the next frame finds nothing pending.
        EXPECT_EQ(app.takeTabJumpRequest(), std::nullopt);
    }
}

TEST_F(AppTest, EachEntryIsOneLineWithItsLevel) {
    App app;
    // Construction may have logged already, so the comparison starts at this offset.
    const std::size_t before = app.logText.size();
    app.writeLog(LogLevel::Warn, "文件不存在，跳过处理：/x");
    app.writeLog(LogLevel::Error, "e");
    app.writeLog(LogLevel::Info, "");
    EXPECT_EQ(app.logText.substr(before), "[Warn] 文件不存在，跳过处理：/x\n[Error] e\n[Info] \n");
}
