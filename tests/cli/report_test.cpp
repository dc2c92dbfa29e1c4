#include "cli/report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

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
        {std::numeric_limits<double>::quiet_NaN(), "\"nan\""},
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
