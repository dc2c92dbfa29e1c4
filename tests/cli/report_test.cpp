#include "cli/report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <sstream>

namespace {

ProcessingResult resultWithMaxima(std::vector<double> maxima) {
    ProcessingResult result;
    result.headers = {"A"};
    for (double m : maxima) {
        result.dataC.push_back({"A", m, m, 1, false, 2});
    }
    return result;
}

}  // namespace

TEST(ResultJsonLine, WritesDoublesShortestAndNonFiniteAsText) {
    struct Case {
        double value;
        const char* expected;  // the text of the "maxValue" member
    };
    constexpr double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0.1, "0.1"},
        {25.123, "25.123"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e300, "1e+300"},
        {4.9406564584124654e-324, "5e-324"},
        {-std::numeric_limits<double>::max(), "-1.7976931348623157e+308"},
        {25.0, "25.0"},
        {-0.0, "-0.0"},
        {1e-5, "1e-05"},
        // The JSON library alone writes these with a 17th digit they do not need.
        {6527.7249999999995, "6527.724999999999"},
        {-2.5229237582082789e-228, "-2.522923758208279e-228"},
        // No maximum (a channel of gaps only) is null.
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {inf, "\"inf\""},
        {-inf, "\"-inf\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string line = resultJsonLine("a.csv", resultWithMaxima({c.value}), {}, false);
        EXPECT_NE(line.find(std::string("\"maxValue\":") + c.expected + ","), std::string::npos) << line;
        const auto parsed = nlohmann::json::parse(line);
        if (std::isfinite(c.value)) {
            EXPECT_EQ(parsed["dataC"][0]["maxValue"].get<double>(), c.value);  // round trip
        }
    }
}

TEST(ResultJsonLine, InvalidUtf8BecomesReplacementCharacter) {
    ProcessingResult result = resultWithMaxima({1.0});
    result.headers = {"T\xFF"};
    const std::string line = resultJsonLine("\xC3(.csv", result, {}, false);
    const auto parsed = nlohmann::json::parse(line);
    EXPECT_EQ(parsed["path"], "\xEF\xBF\xBD(.csv");
    EXPECT_EQ(parsed["headers"][0], "T\xEF\xBF\xBD");
}

TEST(ResultJsonLine, NumbersInsideTextStayAsWritten) {
    ProcessingResult result = resultWithMaxima({1.5});
    result.headers = {"1.50", "T\"2.50", "back\\", "3.0e1\\\"4.50"};
    result.messages = {"\x01" "5.000"};
    result.lineCount = 7;
    const auto parsed = nlohmann::json::parse(resultJsonLine("1.0.csv", result, {}, false));
    EXPECT_EQ(parsed["path"], "1.0.csv");
    EXPECT_EQ(parsed["headers"], result.headers);
    EXPECT_EQ(parsed["messages"], result.messages);
    EXPECT_EQ(parsed["file"]["lineCount"], 7);
    EXPECT_TRUE(parsed["file"]["lineCount"].is_number_integer());
    EXPECT_EQ(parsed["dataC"][0]["maxValue"], 1.5);
}

TEST(IsResultAvailable, NeedsTitlesAndSomeRecord) {
    ProcessingResult result;
    EXPECT_FALSE(isResultAvailable(result));
    result.dataK.push_back({});
    EXPECT_FALSE(isResultAvailable(result));
    result.headers = {"A"};
    EXPECT_TRUE(isResultAvailable(result));
    result.dataK.clear();
    EXPECT_FALSE(isResultAvailable(result));
}

TEST(TerminalWidth, CountsWideCharactersTwice) {
    struct Case { const char* text; std::size_t width; };
    const Case cases[] = {
        // text, columns on a terminal
        {"", 0},
        {"101 (C)", 7},
        {"样品1", 5},
        {"温度（℃）", 9},  // full-width brackets are wide, the degree sign is not
        {"\xEF\xBC\xA1", 2},  // full-width A
        {"\xF0\xA0\x80\x80", 2},  // a CJK character outside the basic plane
        {"T\xFF", 2},  // a broken byte takes one column
        {"\xE6\xA0", 2},  // a cut sequence: one per byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(terminalWidth(c.text), c.width);
    }
}

// The table was padded by bytes, so rows with Chinese sample names came out
// shifted against the title row.
TEST(WriteTextReport, ChineseSampleNamesKeepTheTableAligned) {
    ProcessingResult result = resultWithMaxima({30.0});
    const std::vector<DisplayRow> table = {{"样品1", "30.224", "34.902", false, true, false},
                                           {"201 (VDC)", "1.262", "1.300", false, false, true}};
    std::ostringstream out;
    writeTextReport(out, "a.csv", result, table, DataUnit::Celsius);
    std::istringstream lines(out.str());
    // The title row and the two rows after "Result table (Celsius):".
    std::vector<std::string> tableLines;
    bool inTable = false;
    for (std::string line; std::getline(lines, line) && tableLines.size() < 3;) {
        if (inTable) {
            tableLines.push_back(line);
        }
        inTable = inTable || line.rfind("Result table", 0) == 0;
    }
    ASSERT_EQ(tableLines.size(), 3u) << out.str();
    // The second column starts at the same terminal column in every line.
    auto secondColumn = [](const std::string& line) {
        const auto nameStart = line.find_first_not_of(' ', 2);
        const auto gap = line.find("  ", nameStart);
        const auto start = line.find_first_not_of(' ', gap);
        return terminalWidth(std::string_view(line).substr(0, start));
    };
    EXPECT_EQ(secondColumn(tableLines[1]), secondColumn(tableLines[0])) << out.str();
    EXPECT_EQ(secondColumn(tableLines[2]), secondColumn(tableLines[0])) << out.str();
}
