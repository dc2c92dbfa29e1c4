/*
 * Checks that a measurement file read bit by bit while it grows ends up as if it had been read
 * whole at once. A first read fills the parsed data and a follow state; every later look uses the
 * same pair and tells whether rows were appended, nothing changed, the file was read again or it
 * could not be opened. That answer steers the analysis: appended rows are fed to the running one,
 * while a new read starts it afresh. The forecast builds on the analysis result and keeps its own
 * summary between looks. Helpers write each step's text and compare with the whole read exactly,
 * without tolerance.
 */
#include "engine/follow.h"

#include "engine/data_processor.h"
#include "engine/data_reader.h"
#include "tests/engine/engine_test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// NaN never equals itself, so two missing values need their own test to count as the same.
// Otherwise the match is exact: 20.0 and 20.0000001 differ.
bool sameNumber(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

void expectSameColumns(const std::vector<std::vector<double>>& actual, const std::vector<std::vector<double>>& expected) {
    // ASSERT leaves this helper alone, not the calling test; it keeps the loop from indexing past
    // the shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k) {
        EXPECT_TRUE(sameValues(actual[k], expected[k])) << "column " << k;
    }
}

// Works on its own copy and drops every occurrence of the note, which a follower may add but a
// single whole read has no cause to.
std::vector<std::string> withoutReplacedNote(std::vector<std::string> messages) {
    std::erase(messages, std::string(fileReplacedMessage));
    return messages;
}

void expectSameParse(const ParsedData& actual, const ParsedData& expected) {
    EXPECT_EQ(actual.headers, expected.headers);
    EXPECT_EQ(actual.units, expected.units);
    EXPECT_EQ(actual.timeHeader, expected.timeHeader);
    EXPECT_EQ(actual.delimiter, expected.delimiter);
    EXPECT_EQ(actual.encoding, expected.encoding);
    EXPECT_EQ(actual.fileSize, expected.fileSize);
    EXPECT_EQ(actual.lineCount, expected.lineCount);
    // The note is taken out of the followed side alone, so any other difference in the messages,
    // their order included, still fails.
    EXPECT_EQ(withoutReplacedNote(actual.messages), expected.messages);
    expectSameColumns(actual.columns, expected.columns);
    EXPECT_TRUE(sameValues(actual.timeAxis, expected.timeAxis));
}

void expectSameRecords(const std::vector<ColumnResult>& actual, const std::vector<ColumnResult>& expected) {
    // Stops here on a size mismatch, because the loop indexes both lists by the same position.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].name, expected[i].name);
        EXPECT_TRUE(sameNumber(actual[i].maxValue, expected[i].maxValue)) << actual[i].name;
        EXPECT_TRUE(sameNumber(actual[i].average, expected[i].average)) << actual[i].name;
        EXPECT_EQ(actual[i].maxRow, expected[i].maxRow) << actual[i].name;
        EXPECT_EQ(actual[i].count, expected[i].count) << actual[i].name;
        EXPECT_EQ(actual[i].kind, expected[i].kind) << actual[i].name;
        EXPECT_EQ(actual[i].isAmbient, expected[i].isAmbient) << actual[i].name;
    }
}

void expectSameResult(const ProcessingResult& actual, const ProcessingResult& expected) {
    EXPECT_EQ(actual.headers, expected.headers);
    EXPECT_EQ(actual.units, expected.units);
    EXPECT_EQ(actual.rowCount, expected.rowCount);
    EXPECT_EQ(actual.ambientColumn, expected.ambientColumn);
    // The result carries messages of its own, so the note has to be taken out here as well as in
    // the parse.
    EXPECT_EQ(withoutReplacedNote(actual.messages), expected.messages);
    expectSameColumns(actual.columns, expected.columns);
    expectSameRecords(actual.dataC, expected.dataC);
    expectSameRecords(actual.dataK, expected.dataK);
    EXPECT_EQ(actual.timeSource, expected.timeSource);
    EXPECT_TRUE(sameValues(actual.timeAxis, expected.timeAxis));
    EXPECT_TRUE(sameValues(actual.stableAtS, expected.stableAtS));
    EXPECT_EQ(actual.stabilityJudged, expected.stabilityJudged);
    EXPECT_TRUE(sameNumber(actual.runStableAtS, expected.runStableAtS));
}

// Writes the step's text: appended when it continues the file's text, else the file rewritten.
void writeStep(const std::string& path, const std::string& before, const std::string& text) {
    // The old text must be a prefix of the new one. The empty text before the first step is a
    // prefix of anything, and an equal text appends zero bytes, which leaves the content as it
    // was.
    if (text.size() >= before.size() && text.compare(0, before.size(), before) == 0) {
        // Binary mode keeps "\n" from becoming "\r\n" on Windows, which would upset both the line
        // end cases and the byte offsets.
        std::ofstream file(nativePath(path), std::ios::binary | std::ios::app);
        file.write(text.data() + before.size(), static_cast<std::streamsize>(text.size() - before.size()));
    } else {
        std::ofstream file(nativePath(path), std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
}

// The third channel, 103, receives the ambient that runLines writes last on each line.
constexpr const char* kTitles = "Sweep #,Time,101 (C),102 (C),103 (C)\n";

// Data lines first..last-1 of a heating run, 10 s apart: two channels
// settling over the ambient in the last column, with a line end of choice.
std::string runLines(int first, int last, const std::string& end = "\n") {
    std::string text;
    for (int i = first; i < last; ++i) {
        const double t = i * 10.0;
        // The ambient cycles through 20.00, 20.01 and 20.02, and both channels ride on it.
        const double a = 20.0 + 0.01 * (i % 3);
        // The rise heads for 30 K with a time constant of 300 s: after 300 s it is 30 * 0.632,
        // about 19 K. The second channel heads for 12 K with 120 s.
        const double v1 = a + 30.0 * (1 - std::exp(-t / 300.0));
        const double v2 = a + 12.0 * (1 - std::exp(-t / 120.0));
        char line[160];
        // Index 80 lies 800 s after 10:00:00, so its line starts with "81,2024/01/05 10:13:20".
        std::snprintf(line, sizeof line, "%d,2024/01/05 %02d:%02d:%02d,%.3f,%.3f,%.3f", i + 1, 10 + i * 10 / 3600,
                      i * 10 / 60 % 60, i * 10 % 60, v1, v2, a);
        text += line + end;
    }
    return text;
}

// The expected list is one shorter than the steps, since the first step is the initial read: step
// k is checked against entry k - 1.
struct FollowCase {
    const char* name;
    // The file's text after each step; the first is read whole.
    std::vector<std::string> steps;
    // What each look after the first step finds.
    std::vector<FollowStep> expected;
    bool utf16 = false;
};

std::vector<FollowCase> followCases() {
    const std::string t = kTitles;
    // Runs of 40, 80 and 200 rows, each a prefix of the next, so going from one to a longer one is
    // an append and going back is a replacement.
    const std::string a = t + runLines(0, 40);
    const std::string b = a + runLines(40, 80);
    const std::string c = b + runLines(80, 200);
    // The line that follows the 80-row text. Its first 9 characters are "81,2024/0" and its first
    // 20 end after "10:13:", so both cuts fall inside the time cell.
    const std::string line80 = runLines(80, 81);
    using S = FollowStep;
    // A step that adds just part of a line counts as Unchanged, and a later step completing that
    // line as Appended. ReadAgain covers two situations: the old text is no longer the file's
    // beginning, or it is but must be interpreted anew, as with the titles and the dates.
    return {
        {"complete lines", {a, b, c}, {S::Appended, S::Appended}},
        {"nothing new", {a, a, b}, {S::Unchanged, S::Appended}},
        {"titles only at first", {t, a, b}, {S::Appended, S::Appended}},
        // Until its line end comes, the row of titles may still be growing: nothing is read yet.
        {"titles cut at first", {t.substr(0, 20), t + runLines(0, 5), b}, {S::ReadAgain, S::Appended}},
        {"a line cut mid-way then completed",
         {a, b + line80.substr(0, 9), b + line80.substr(0, 20), b + line80 + runLines(81, 120)},
         {S::Appended, S::Unchanged, S::Appended}},
        {"a line cut with all its fields waits too",
         {b + line80.substr(0, line80.size() - 2), b + line80},
         {S::Appended}},
        {"a replaced file", {b, "Sweep #,Time,201 (C),202 (C)\n1,2024/01/05 10:00:00,5,6\n2,2024/01/05 10:00:10,7,8\n",
                             "Sweep #,Time,201 (C),202 (C)\n1,2024/01/05 10:00:00,5,6\n2,2024/01/05 10:00:10,7,8\n3,2024/01/05 10:00:20,9,8\n"},
         {S::ReadAgain, S::Appended}},
        {"a shorter file", {c, a, b}, {S::ReadAgain, S::Appended}},
        {"gaps, markers and a cell that fails",
         {a,
          a + "41,2024/01/05 10:06:40,BURNOUT,31.5,20.0\n42,2024/01/05 10:06:50,,x,20.0\n",
          a + "41,2024/01/05 10:06:40,BURNOUT,31.5,20.0\n42,2024/01/05 10:06:50,,x,20.0\n" +
              "43,2024/01/05 10:07:00,-9.9E+37,31.6,20.1\n44,2024/01/05 10:07:10,49.0\n" + runLines(44, 90)},
         {S::Appended, S::Appended}},
        {"a time cell that cannot be read turns the axis into scan numbers",
         {a, a + "41,later,45.0,31.0,20.0\n" + runLines(41, 60)}, {S::Appended}},
        {"CRLF line ends", {t + runLines(0, 30, "\r\n"), t + runLines(0, 50, "\r\n"), t + runLines(0, 50, "\r\n") + "51,2024",
                            t + runLines(0, 90, "\r\n")},
         {S::Appended, S::Unchanged, S::Appended}},
        {"UTF-16LE with a byte order mark", {a, b, b + line80.substr(0, 7), c}, {S::Appended, S::Unchanged, S::Appended}, true},
        {"a data end line ends the data",
         {"#BeginHeader\n#EndHeader,时间,CH1 (C),CH2 (C)\n1,2024/01/05 10:00:00,25,20\n",
          "#BeginHeader\n#EndHeader,时间,CH1 (C),CH2 (C)\n1,2024/01/05 10:00:00,25,20\n2,2024/01/05 10:00:10,26,20\n"
          "#BeginMark\n3,2024/01/05 10:00:20,99,20\n",
          "#BeginHeader\n#EndHeader,时间,CH1 (C),CH2 (C)\n1,2024/01/05 10:00:00,25,20\n2,2024/01/05 10:00:10,26,20\n"
          "#BeginMark\n3,2024/01/05 10:00:20,99,20\n4,2024/01/05 10:00:30,99,20\n"},
         {S::Appended, S::Unchanged}},
        // Until a day above 12 comes, 5/1 is read month first; then the earlier rows are read again.
        {"a later date tells day from month",
         {"Record #,Time,101 (C),102 (C)\n1,5/1/2024 10:00:00,25,20\n2,5/1/2024 10:00:10,26,20\n",
          "Record #,Time,101 (C),102 (C)\n1,5/1/2024 10:00:00,25,20\n2,5/1/2024 10:00:10,26,20\n"
          "3,5/1/2024 10:00:20,27,20\n",
          "Record #,Time,101 (C),102 (C)\n1,5/1/2024 10:00:00,25,20\n2,5/1/2024 10:00:10,26,20\n"
          "3,5/1/2024 10:00:20,27,20\n4,13/1/2024 10:00:30,28,20\n"},
         {S::Appended, S::ReadAgain}},
    };
}

std::string encoded(const FollowCase& c, const std::string& text) {
    if (!c.utf16) {
        return text;
    }
    // The whole text is encoded at each step rather than the added piece, so the byte order mark
    // stands once at the front and the earlier bytes stay a prefix of the later ones.
    return toUtf16(text, false);
}

AnalysisOptions followOptions(StabilityKind kind) {
    // One set of options serves both criteria, with the kind choosing between them. The slower
    // channel's slope is 360 * exp(-t / 300) K/h and drops to 6 K/h after about 1228 s, well
    // inside the 1990 s of the longest run.
    AnalysisOptions options;
    options.timeAxis = true;
    options.stability.kind = kind;
    options.stability.rateKPerHour = 6.0;
    options.stability.windowMin = 3.0;
    options.stability.spacingMin = 0.5;
    options.stability.bandK = 0.5;
    return options;
}

}  // namespace

// Each step's look at the file, and the end: what a whole read of the final file gives.
TEST(Follow, AppendedStepsGiveWhatTheFinalFileGivesReadAtOnce) {
  for (const StabilityKind kind : {StabilityKind::Rate, StabilityKind::Readings}) {
    SCOPED_TRACE(kind == StabilityKind::Rate ? "rate" : "readings");
    for (const auto& c : followCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.path("run.csv");
        std::string written = encoded(c, c.steps.front());
        writeStep(path, "", written);

        // The parse alone, all rows kept.
        ParsedData data;
        FollowState state;
        // Tested on the text before encoding. A first text without any line end has no finished
        // row of titles, so startFollowing must return false; the state still has to serve the
        // later looks.
        const bool titled = c.steps.front().find('\n') != std::string::npos;
        EXPECT_EQ(startFollowing(data, state, path), titled);
        // The analysis beside it, the rows moved into the result.
        ParsedData staged;
        // Each look moves its state forward, so the analysis needs a follower of its own; with a
        // shared one the second look would find nothing new.
        FollowState stagedState;
        EXPECT_EQ(startFollowing(staged, stagedState, path), titled);
        ProcessingResult result;
        FollowAnalysis analysis;
        // Also called when the titles were incomplete; the ReadAgain of a later step then starts
        // the analysis over.
        startAnalysis(result, analysis, staged, -1, followOptions(kind));

        for (std::size_t k = 1; k < c.steps.size(); ++k) {
            SCOPED_TRACE("step " + std::to_string(k));
            const std::string next = encoded(c, c.steps[k]);
            // Compares bytes as written, after encoding. A shorter next text cannot match in full,
            // so it counts as a replacement even when it is a prefix of the old one.
            const bool continues = next.compare(0, written.size(), written) == 0;
            writeStep(path, written, next);
            written = next;
            std::size_t rows = 0;
            const FollowStep step = followFile(data, state, path, &rows);
            EXPECT_EQ(step, c.expected[k - 1]);
            // Ties the row count to the answer in both directions: no rows when nothing changed,
            // and at least one for an append or a new read.
            EXPECT_EQ(step == FollowStep::Unchanged, rows == 0);
            const FollowStep staging = followFile(staged, stagedState, path);
            EXPECT_EQ(staging, step);
            // An append hands over just the new rows, a new read restarts the analysis, and an
            // unchanged file must leave the result alone.
            if (staging == FollowStep::Appended) {
                appendAnalysis(result, analysis, staged);
            } else if (staging == FollowStep::ReadAgain) {
                // The note must come first exactly when the old text was replaced. Completed
                // titles and a date order settled later also cause a new read, but the file is
                // still the same one, so no note is due.
                EXPECT_EQ(!staged.messages.empty() && staged.messages.front() == fileReplacedMessage, !continues);
                startAnalysis(result, analysis, staged, -1, followOptions(kind));
            }
            // After every step: as the file read whole now.
            ParsedData whole;
            // The reference is made anew from the file at every step, so an error shows at the
            // step that causes it and not just at the end.
            ASSERT_TRUE(readDataFile(whole, path, "", ThreadMode::Single, {}));
            ProcessingResult wholeResult =
                DataProcessor().process(path, -1, "", ThreadMode::Single, {}, followOptions(kind));
            // A whole read may take an unfinished last line as data while the follower waits, so
            // they are compared at complete lines. The unencoded text is asked because the last
            // byte of a UTF-16LE line end is zero, not '\n'.
            if (c.steps[k].back() == '\n') {
                expectSameParse(data, whole);
                expectSameResult(result, wholeResult);
            }
            // Since two NaN values compare as the same, this makes sure that at least one case
            // really reaches a stable time. Wrapping the literal in a string compares the
            // characters and not the pointers.
            if (c.name == std::string("complete lines") && k + 1 == c.steps.size()) {
                EXPECT_FALSE(std::isnan(result.runStableAtS));  // the channels settle by either criterion
            }
        }
    }
  }
}

// A line without its end that has every field is data to a whole read, but
// waits while followed: the logger may be writing its last digits.
TEST(Follow, ALastLineWithoutItsEndWaitsWhateverItsFields) {
    TempDir dir;
    const std::string text = std::string(kTitles) + runLines(0, 3);
    const std::string path = dir.write("run.csv", text + "4,2024/01/05 10:00:30,25.1,21.0,20.0");
    ParsedData data;
    FollowState state;
    ASSERT_TRUE(startFollowing(data, state, path));
    // Three rows, although the file holds a fourth with every field filled in.
    EXPECT_EQ(data.columns.front().size(), 3u);
    // The position stops after the last complete line, so the next look starts at the beginning of
    // the waiting one.
    EXPECT_EQ(state.parsedBytes, text.size());
    // The old text is a prefix of the new, so just "5\n" is appended: the last cell grows from
    // 20.0 to 20.05.
    writeStep(path, text + "4,2024/01/05 10:00:30,25.1,21.0,20.0", text + "4,2024/01/05 10:00:30,25.1,21.0,20.05\n");
    std::size_t rows = 0;
    EXPECT_EQ(followFile(data, state, path, &rows), FollowStep::Appended);
    EXPECT_EQ(rows, 1u);
    // Taking the line at the first look would have left 20.0 here. Index 2 is channel 103, as
    // sweep and time are not among the columns.
    EXPECT_EQ(data.columns[2].back(), 20.05);
}

TEST(Follow, AFileThatCannotBeOpenedFailsAndOneThatComesBackIsReadAgain) {
    TempDir dir;
    const std::string path = dir.write("run.csv", std::string(kTitles) + runLines(0, 3));
    ParsedData data;
    FollowState state;
    ASSERT_TRUE(startFollowing(data, state, path));
    std::filesystem::remove(nativePath(path));
    EXPECT_EQ(followFile(data, state, path), FollowStep::Failed);
    // A second look at the missing file must fail again without repeating the message, which the
    // count of 1 below checks.
    EXPECT_EQ(followFile(data, state, path), FollowStep::Failed);
    EXPECT_EQ(data.columns.front().size(), 3u);  // what was read stays
    EXPECT_EQ(std::count(data.messages.begin(), data.messages.end(), "Cannot open file: " + path), 1);
    // The new file is the old one less its last row. Matching beginnings do not make it a
    // continuation: it is read again and the rows drop from 3 to 2.
    dir.write("run.csv", std::string(kTitles) + runLines(0, 2));
    EXPECT_EQ(followFile(data, state, path), FollowStep::ReadAgain);
    EXPECT_EQ(data.columns.front().size(), 2u);
    EXPECT_EQ(data.messages.front(), fileReplacedMessage);
}

// Streams of the rate criterion against the whole walk, on series that
// settle, settle and leave again, and never settle.
TEST(Follow, TheRateCriterionFedSampleBySampleMatchesTheWholeWalk) {
    // A limit of 1 K/h over a 5-minute window, against series that last a little over two hours.
    StabilityCriterion criterion;
    criterion.kind = StabilityKind::Rate;
    criterion.rateKPerHour = 1.0;
    criterion.windowMin = 5.0;
    struct Series {
        const char* name;
        double (*value)(double t);
    };
    // The slope of the first falls to 1 K/h near 3288 s and that of the second near 1852 s, before
    // its 3 K step after 5000 s. The third rises at a steady 60 K/h, far above the limit, and the
    // last has no slope at all.
    const Series series[] = {
        {"settles", [](double t) { return 40.0 * (1 - std::exp(-t / 600.0)); }},
        {"settles, then a step", [](double t) { return 40.0 * (1 - std::exp(-t / 300.0)) + (t > 5000 ? 3.0 : 0.0); }},
        {"keeps rising", [](double t) { return t / 60.0; }},
        {"flat", [](double) { return 25.0; }},
    };
    for (const auto& s : series) {
        SCOPED_TRACE(s.name);
        std::vector<double> times, values;
        SteadyStream stream;
        stream.criterion = criterion;
        for (int i = 0; i < 800; ++i) {
            // Six samples in seven come half a second late, so the gaps are 10, 10.5 or 9.5 s:
            // times still increase, but a fixed spacing cannot be assumed.
            const double t = i * 10.0 + (i % 7 == 0 ? 0.0 : 0.5);
            times.push_back(t);
            values.push_back(s.value(t));
            addSample(stream, t, values.back());
            // The whole walk is repeated at every 37th sample and at the last one, 799, which is
            // no multiple of 37. The check at i = 0 covers a stream with a single sample.
            if (i % 37 == 0 || i == 799) {
                EXPECT_TRUE(sameNumber(streamStableAt(stream), stableAt(times.data(), values.data(), nullptr,
                                                                        times.size(), criterion)))
                    << "after " << i + 1 << " samples";
            }
        }
    }
}

// The forecast of a followed run: on a run short enough for every row to
// be a point it agrees with forecastRun; once the rows are many more than
// the blocks, the block means still find the final rise, and a channel is
// fitted again only once its window grew.
TEST(Follow, TheForecastOfAFollowedRunReadsBlockMeansOfTheWindow) {
    TempDir dir;
    // One scan every 2 s, τ 10 minutes for 101 and 4 minutes for 102: 9000
    // rows are more than kSummaryBlocks.
    const auto lines = [](int first, int last) {
        std::string text;
        for (int i = first; i < last; ++i) {
            const int t = i * 2;
            // Noise as a logger's: independent from reading to reading.
            std::uint64_t x = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(i + 1);
            // The mixing depends on the row index alone and unsigned overflow wraps, so a row
            // written twice has the same noise. Without that the longer text would not continue
            // the shorter one.
            x ^= x >> 29;
            x *= 0xBF58476D1CE4E5B9ull;
            x ^= x >> 32;
            // The remainder maps to -0.02 K up to just under +0.02 K; a remainder of 7500, for
            // example, gives +0.01 K.
            const double noise = 0.04 * (static_cast<double>(x % 10000u) / 10000.0 - 0.5);
            char line[160];
            // The noise enters the two channels with opposite signs and the ambient stays at
            // 20.000. Row 9000 is stamped 14:59:58, so the clock stays within the day.
            std::snprintf(line, sizeof line, "%d,2024/01/05 %02d:%02d:%02d,%.3f,%.3f,20.000\n", i + 1, 10 + t / 3600,
                          t / 60 % 60, t % 60, 20.0 + 30.0 * (1 - std::exp(-t / 600.0)) + noise,
                          20.0 + 12.0 * (1 - std::exp(-t / 240.0)) - noise);
            text += line;
        }
        return text;
    };
    const std::string titles = "Sweep #,Time,101 (C),102 (C),103 (C)\n";
    const std::string path = dir.write("run.csv", titles + lines(0, 190));
    StabilityCriterion criterion;
    criterion.kind = StabilityKind::Rate;
    AnalysisOptions options;
    options.timeAxis = true;
    options.stability = criterion;

    ParsedData data;
    FollowState state;
    ASSERT_TRUE(startFollowing(data, state, path));
    ProcessingResult result;
    FollowAnalysis analysis;
    startAnalysis(result, analysis, data, -1, options);
    // Carries the block sums and the fits from one look to the next, so the same object has to go
    // into every later call.
    FollowSummary summary;
    const RunForecast early = followForecast(summary, result, -1, criterion, nullptr);
    const RunForecast whole = forecastRun(result, -1, criterion, nullptr);
    ASSERT_EQ(early.channels.size(), 3u);
    // The first two channels are compared; the third column is the constant 20.000. Reasons are
    // compared too, because two forecasts without a fit would match by NaN alone.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(early.channels[i].reason, whole.channels[i].reason) << i;
        EXPECT_TRUE(sameNumber(early.channels[i].finalRiseK, whole.channels[i].finalRiseK)) << i;
        EXPECT_TRUE(sameNumber(early.channels[i].tauS, whole.channels[i].tauS)) << i;
    }

    // Adds 8810 rows in one step, so the summary has to go from single rows to blocks of several.
    writeStep(path, titles + lines(0, 190), titles + lines(0, 9000));
    ASSERT_EQ(followFile(data, state, path), FollowStep::Appended);
    appendAnalysis(result, analysis, data);
    RunForecast late = followForecast(summary, result, -1, criterion, nullptr);
    // More than one row per block shows that the means are in use, and the number of blocks must
    // stay within its limit however long the run gets.
    EXPECT_GT(summary.blockRows, 1u);
    EXPECT_LE(summary.timeSums.size(), kSummaryBlocks);
    // The expected values are those the rows were generated from, 30 K and 600 s, with tolerances
    // that leave room for the noise and the averaging.
    EXPECT_NEAR(late.channels[0].finalRiseK, 30.0, 0.1);
    EXPECT_NEAR(late.channels[0].tauS, 600.0, 15.0);
    EXPECT_NEAR(late.channels[1].finalRiseK, 12.0, 0.1);
    // A copy, because the next forecast works on the same summary and could change the original.
    const std::vector<std::size_t> fitted = summary.fitTo;

    // A few more rows: the windows grew by far less than a kRefitShare-th; the fits stay.
    writeStep(path, titles + lines(0, 9000), titles + lines(0, 9010));
    ASSERT_EQ(followFile(data, state, path), FollowStep::Appended);
    appendAnalysis(result, analysis, data);
    late = followForecast(summary, result, -1, criterion, nullptr);
    // Ten rows on top of 9000 are about 0.1 percent. An unchanged list shows that no channel was
    // fitted again, and the forecast must still hold with the earlier fit.
    EXPECT_EQ(summary.fitTo, fitted);
    EXPECT_NEAR(late.channels[0].finalRiseK, 30.0, 0.1);
}
