/*
 * Checks how limits for rise, temperature and resistance are read from JSON, matched to channel
 * titles and turned into verdicts. A profile is an ordered list of rules: parsing fills it,
 * matching picks the first rule whose channels text fits a title, and judging applies that rule's
 * limits to a ProcessingResult. The judging tests build such results by hand, so no measurement
 * file is read there. The run takes the most severe of its channels' verdicts, by the order of the
 * Verdict values.
 */
#include "engine/limit_profile.h"
#include "engine/verdict.h"
#include "engine_test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(ParseLimitProfile, GoodProfile) {
    LimitProfile profile;
    std::string error;
    ASSERT_TRUE(parseLimitProfile(R"({"name": "Terminals", "rules": [
        {"channels": "101-120", "riseK": 65, "maxC": 120.5},
        {"channels": "2??", "milliohm": 0.5},
        {"channels": "*", "maxC": null}]})",
                                  "t.json", profile, error))
        << error;
    EXPECT_EQ(profile.name, "Terminals");
    ASSERT_EQ(profile.rules.size(), 3u);
    EXPECT_EQ(profile.rules[0].riseK, 65.0);
    EXPECT_EQ(profile.rules[0].maxC, 120.5);
    // A key left out of a rule leaves its limit empty, which differs from a limit of zero.
    EXPECT_FALSE(profile.rules[0].milliohm);
    EXPECT_EQ(profile.rules[1].milliohm, 0.5);
    // An explicit null counts as no limit, just like a missing key.
    EXPECT_FALSE(profile.rules[2].maxC);
}

TEST(ParseLimitProfile, BadFilesNameTheFileAndThePosition) {
    // Bytes, lines and columns count from 1, and the line feed counts as a byte. In the second
    // case the first line takes 14 bytes with its line feed and the stray comma is column 12 of
    // the next, hence byte 26. For 1e400 the position is the start of the number: 14 + 39 = 53.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        // text, message
        {"", "Limit profile bad.json: not valid JSON at byte 1 (line 1, column 1)"},
        {"{\"name\": \"x\",\n \"rules\": [,]}", "Limit profile bad.json: not valid JSON at byte 26 (line 2, column 12)"},
        {"[]", "Limit profile bad.json: the top level must be an object with \"name\" and \"rules\""},
        {R"({"rules": []})", "Limit profile bad.json: \"name\" must be a text"},
        {R"({"name": "x"})", "Limit profile bad.json: \"rules\" must be a list"},
        {R"({"name": "x", "rules": [3]})", "Limit profile bad.json: rules[0] must be an object"},
        {R"({"name": "x", "rules": [{"channels": "*"}, {"riseK": 3}]})",
         "Limit profile bad.json: rules[1].channels must be a non-empty text"},
        {R"({"name": "x", "rules": [{"channels": "*", "riseK": "65"}]})",
         "Limit profile bad.json: rules[0].riseK must be a number"},
        {R"({"name": "x", "rules": [{"channels": "*", "risek": 65}]})",
         "Limit profile bad.json: rules[0] has an unknown key \"risek\""},
        {R"({"name": "x", "rules": [{"channels": "120-101", "riseK": 65}]})",
         "Limit profile bad.json: rules[0].channels range \"120-101\" runs backwards"},
        {R"({"name": "x", "rules": [{"channels": "120 - 101", "riseK": 65}]})",
         "Limit profile bad.json: rules[0].channels range \"120 - 101\" runs backwards"},
        // Too large for a double: the parser throws no parse error, yet the position is named.
        {"{\"name\": \"x\",\n \"rules\": [{\"channels\": \"*\", \"riseK\": 1e400}]}",
         "Limit profile bad.json: the number 1e400 is out of range at byte 53 (line 2, column 39)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A name set beforehand shows that a failed parse leaves the caller's name alone.
        LimitProfile profile{"kept", {}};
        std::string error;
        EXPECT_FALSE(parseLimitProfile(c.text, "bad.json", profile, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(profile.name, "kept");
    }
    // An unreadable file fails before there is any text, so its message has the path but no
    // position.
    TempDir dir;
    LimitProfile profile;
    std::string error;
    EXPECT_FALSE(loadLimitProfile(dir.path("missing.json"), profile, error));
    EXPECT_EQ(error, "Limit profile " + dir.path("missing.json") + ": cannot read the file");
}

TEST(ChannelsMatch, RangesGlobsAndAll) {
    struct Case {
        const char* channels;
        const char* title;
        bool match;
    } cases[] = {
        {"101-120", "101 (C)", true},
        {"101-120", "120 (C)", true},
        {"101-120", "121 (C)", false},
        {"101-120", "Amb 101", false},
        {"105", "105 (C)", true},
        {"1??", "150 (C)", true},   // on the leading word
        {"1??", "1500 (C)", false},
        {"*(C)", "150 (C)", true},  // on the whole title
        {"Amb*", "Amb", true},
        {"*", "anything", true},
        {"2??", "150 (C)", false},
        // ? and * stand for characters, not bytes.
        {"温?", "温升 (C)", true},
        {"测点?号", "测点3号 (C)", true},
        {"测点?号", "测点12号", false},
        {"?", "温", true},
        {"??", "温", false},
        {"*升", "温升", true},
        {"1?? (℃)", "101 (℃)", true},
        // Blanks around the numbers of a range.
        {"101 - 120", "110 (C)", true},
        {" 101 -120 ", "121 (C)", false},
        {"101 - 120", "Amb 101", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.channels) + " / " + c.title);
        EXPECT_EQ(channelsMatch(c.channels, c.title), c.match);
    }
    // The values after the channels text are riseK, maxC and milliohm, in that order; {} means no
    // such limit.
    const LimitProfile profile{"p", {{"101-102", 10.0, {}, {}}, {"*", 50.0, {}, {}}}};
    // Both rules fit channel 101 and the earlier one wins. The result points into the profile's
    // own list, so it must not outlive the profile.
    EXPECT_EQ(matchLimitRule(profile, "101 (C)"), &profile.rules[0]);
    EXPECT_EQ(matchLimitRule(profile, "103 (C)"), &profile.rules[1]);
}

namespace {

// Four channels: two temperatures, a voltage and the ambient.
ProcessingResult judgedResult() {
    ProcessingResult r;
    r.dataC = {{"101 (C)", 90.0}, {"102 (C)", 80.0}, {"201 (VDC)", 0.0004}, {"Amb", 25.0}};
    r.dataC[2].isVoltage = true;
    // The voltage has no entry here, so Amb is at index 2 in this table but at 3 in dataC. An
    // index into one table must not be used for the other.
    r.dataK = {{"101 (C)", 65.0}, {"102 (C)", 55.0}, {"Amb", 0.0}};
    r.stability.kind = StabilityKind::Rate;
    // These two lists run parallel to dataC. Channel 102 is judged and has no stable time, which
    // makes it unstable; 201 and Amb have none either but are not judged, so that does not count
    // against them.
    r.stableAtS = {7200, noTime, noTime, noTime};
    r.stabilityJudged = {true, true, false, false};
    return r;
}

}  // namespace

TEST(JudgeRun, VerdictPerChannelAndForTheRun) {
    const ProcessingResult result = judgedResult();
    struct Case {
        const char* name;
        // Traced with the data above: a rise of 65 fails against 60 but passes against 65, as only
        // a value above the limit fails. 80 over a maxC of 79 fails although channel 102 is also
        // unstable. With a profile, a channel that no rule matches gets None, even an unstable
        // one.
        LimitProfile profile;
        std::vector<Verdict> channels;
        Verdict run;
    } cases[] = {
        {"rise over", {"p", {{"101", 60.0, {}, {}}, {"*", {}, {}, {}}}},
         {Verdict::Fail, Verdict::Unstable, Verdict::Pass, Verdict::Pass}, Verdict::Fail},
        {"rise equal passes", {"p", {{"*", 65.0, {}, {}}}},
         {Verdict::Pass, Verdict::Unstable, Verdict::Pass, Verdict::Pass}, Verdict::Unstable},
        {"maxC", {"p", {{"102", {}, 79.0, {}}}}, {Verdict::None, Verdict::Fail, Verdict::None, Verdict::None},
         Verdict::Fail},
        {"milliohm through the multiplier", {"p", {{"2??", {}, {}, 0.3}, {"101", {}, {}, {}}}},
         {Verdict::Pass, Verdict::None, Verdict::Fail, Verdict::None}, Verdict::Fail},
        {"no rule matches", {"p", {{"9??", 1.0, {}, {}}}},
         {Verdict::None, Verdict::None, Verdict::None, Verdict::None}, Verdict::None},
        {"first rule wins", {"p", {{"101", 70.0, {}, {}}, {"101", 10.0, {}, {}}}},
         {Verdict::Pass, Verdict::None, Verdict::None, Verdict::None}, Verdict::Pass},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument turns volts into milliohms: 0.0004 * 1000 = 0.4, which is over the
        // limit of 0.3.
        const RunVerdict run = judgeRun(result, &c.profile, 1000);
        std::vector<Verdict> got;
        for (const auto& channel : run.channels) {
            got.push_back(channel.verdict);
        }
        EXPECT_EQ(got, c.channels);
        EXPECT_EQ(run.verdict, c.run);
    }
}

TEST(JudgeRun, RecordsWithoutAProfile) {
    ProcessingResult result = judgedResult();
    result.runStableAtS = noTime;
    // A null profile is allowed: the records are filled all the same, and the verdicts then rest
    // on stability alone.
    RunVerdict run = judgeRun(result, nullptr, 1000);
    ASSERT_EQ(run.channels.size(), 4u);
    EXPECT_EQ(run.channels[0].name, "101 (C)");
    EXPECT_EQ(run.channels[0].riseMaxK, 65.0);
    EXPECT_EQ(run.channels[0].maxC, 90.0);
    EXPECT_EQ(run.channels[0].stableAtS, 7200.0);
    EXPECT_FALSE(run.channels[0].limit);
    // A voltage channel has no rise, which is given as NaN and not as zero.
    EXPECT_TRUE(std::isnan(run.channels[2].riseMaxK));
    EXPECT_DOUBLE_EQ(run.channels[2].milliohm, 0.4);
    EXPECT_EQ(run.channels[1].verdict, Verdict::Unstable);
    EXPECT_EQ(run.verdict, Verdict::Unstable);
    EXPECT_TRUE(std::isnan(run.stableAtS));

    // Without a stability criterion the leftover stable times and judged flags no longer matter,
    // so channel 102 stops being unstable.
    result.stability.kind = StabilityKind::None;
    run = judgeRun(result, nullptr, 1000);
    EXPECT_EQ(run.verdict, Verdict::Pass);
    EXPECT_STREQ(verdictName(run.verdict), "pass");
    EXPECT_STREQ(verdictName(Verdict::Unstable), "unstable");
}

TEST(JudgeRun, ALimitThatCannotBeCheckedIsUnknownNeverPass) {
    const std::string noRise = "the channel has no rise over the ambient column";
    struct Case {
        const char* name;
        // Channel 102 has no stable time, so it is Unstable unless something more severe applies.
        // With no Kelvin table its riseK limit cannot be checked and Unknown takes over. In the
        // "fail outranks unknown" case channel 101 reaches 60 against a maxC of 50, so the run
        // fails although the resistance of 201 is unknown.
        LimitProfile profile;
        bool kelvin;          // whether there is a Kelvin table
        double rise101;       // lowest(): the scan's start, no row had a rise
        double volts;         // of "201 (VDC)"
        std::vector<Verdict> channels;  // 101, 102, 201, Amb
        Verdict run;
        // Rule numbers in the notes count from 0. A note leaves the verdicts as they are: the case
        // with two unmatched rules still ends Unstable, just as the one without them.
        std::vector<std::string> messages;
    };
    const double none = std::numeric_limits<double>::lowest();
    const Verdict P = Verdict::Pass, U = Verdict::Unknown, S = Verdict::Unstable, F = Verdict::Fail,
                  N = Verdict::None;
    const Case cases[] = {
        {"no Kelvin table", {"p", {{"1*", 10.0, {}, {}}}}, false, 5.0, 0.0004, {U, U, N, N}, U,
         {"Channel \"101 (C)\": the limit riseK 10 cannot be checked: " + noRise,
          "Channel \"102 (C)\": the limit riseK 10 cannot be checked: " + noRise}},
        {"no row of one channel had a rise", {"p", {{"1*", 10.0, {}, {}}}}, true, none, 0.0004, {U, S, N, N}, U,
         {"Channel \"101 (C)\": the limit riseK 10 cannot be checked: " + noRise}},
        {"checked", {"p", {{"1*", 10.0, {}, {}}}}, true, 5.0, 0.0004, {P, S, N, N}, S, {}},
        {"fail outranks unknown", {"p", {{"*", 10.0, 50.0, 0.3}}}, true, 5.0, noTime, {F, S, U, N}, F,
         {"Channel \"201 (VDC)\": the limit milliohm 0.3 cannot be checked: the channel has no resistance"}},
        {"rules that match no judged channel", {"p", {{"1*", 10.0, {}, {}}, {"9??", 1.0, {}, {}}, {"Amb", 1.0, {}, {}}}},
         true, 5.0, 0.0004, {P, S, N, N}, S,
         {"Note: limit rule rules[1] \"9??\" matches no channel of the file",
          "Note: limit rule rules[2] \"Amb\" matches no channel of the file"}},
        {"a limit of the other kind does not apply", {"p", {{"*", 10.0, {}, {}}}}, true, 5.0, noTime, {P, S, P, N}, S, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessingResult result;
        result.dataC = {{"101 (C)", 60.0}, {"102 (C)", 40.0}, {"201 (VDC)", c.volts}, {"Amb", 25.0}};
        result.dataC[2].isVoltage = true;
        // The flag takes Amb out of the judging: even a "*" rule gives it None, and a rule that
        // fits only this title is noted as matching no channel. The earlier fixture leaves the
        // flag unset, which is why Amb can pass there.
        result.dataC[3].isAmbient = true;
        // Otherwise dataK stays empty, which is how a result without a Kelvin table looks.
        if (c.kelvin) {
            result.dataK = {{"101 (C)", c.rise101, 1.0, 2}, {"102 (C)", 3.0, 1.0, 2}, {"Amb", 0.0, 0.0, 1}};
            result.dataK[2].isAmbient = true;
        }
        result.stability.kind = StabilityKind::Rate;
        result.stableAtS = {7200, noTime, noTime, noTime};
        result.stabilityJudged = {true, true, false, false};
        const RunVerdict run = judgeRun(result, &c.profile, 1000);
        std::vector<Verdict> got;
        for (const auto& channel : run.channels) {
            got.push_back(channel.verdict);
        }
        EXPECT_EQ(got, c.channels);
        EXPECT_EQ(run.verdict, c.run);
        // The whole list is compared, so a message too many fails the test as well as a missing
        // one.
        EXPECT_EQ(run.messages, c.messages);
        for (const auto& message : run.messages) {
            // Searching from position 0 only makes this a starts-with test: "Note: " further
            // inside a text does not count.
            EXPECT_EQ(isNoteMessage(message), message.rfind("Note: ", 0) == 0);
        }
    }
    EXPECT_STREQ(verdictName(Verdict::Unknown), "unknown");
    // fail > unknown > unstable > pass > none
    EXPECT_TRUE(Verdict::Fail > Verdict::Unknown && Verdict::Unknown > Verdict::Unstable &&
                Verdict::Unstable > Verdict::Pass && Verdict::Pass > Verdict::None);
}
