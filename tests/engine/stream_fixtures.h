// Data files that exercise both ways of analysing a file (values kept, or
// scanned while parsing): failures in different rows and columns, short and
// empty lines, an open last line, every layout and encoding, and a larger
// file with jumps that tiny blocks cut into many pieces.
#pragma once

#include "engine/data_model.h"
#include "engine_test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct StreamFixture {
    const char* name;
    std::string bytes;
    // Rises that pair values of different rows: the scan cannot give them,
    // so the file is read once more with its values kept.
    bool readTwice = false;
    // The last column is a voltage channel: the ambient that -1 (auto) takes
    // is known only after the scan, so the file is read once more.
    bool readTwiceAuto = false;
};

inline bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The records of two ways to the same result, bit for bit.
inline void expectSameRecords(const std::vector<ColumnResult>& kept, const std::vector<ColumnResult>& streamed) {
    ASSERT_EQ(kept.size(), streamed.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(kept[i].name);
        EXPECT_EQ(kept[i].name, streamed[i].name);
        EXPECT_TRUE(sameBits(kept[i].maxValue, streamed[i].maxValue)) << kept[i].maxValue << " " << streamed[i].maxValue;
        EXPECT_TRUE(sameBits(kept[i].average, streamed[i].average)) << kept[i].average << " " << streamed[i].average;
        EXPECT_EQ(kept[i].maxRow, streamed[i].maxRow);
        EXPECT_EQ(kept[i].isVoltage, streamed[i].isVoltage);
        EXPECT_EQ(kept[i].count, streamed[i].count);
        EXPECT_EQ(kept[i].kind, streamed[i].kind);
        EXPECT_EQ(kept[i].unit, streamed[i].unit);
    }
}

inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Rows of warming channels with a few steps over 3 K, a voltage channel and
// an ambient column last; every 97th row of the second channel is text when
// withFailures.
inline std::string generatedExport(int rows, bool withFailures) {
    std::string text = "Sweep #,Time,101 (C),102 (C),103 (C),201 (VDC),199 (C)\n";
    for (int r = 1; r <= rows; ++r) {
        const double t = r;
        const double a = 25.0 + 0.3 * std::sin(t / 7.0);
        const double c1 = 25.0 + 40.0 * (1.0 - std::exp(-t / 300.0)) + (r % 211 == 0 ? 4.5 : 0.0);
        const double c2 = 26.0 + 35.0 * (1.0 - std::exp(-t / 250.0)) + 0.01 * (r % 13);
        const double c3 = 24.0 + (r % 389 == 0 ? -5.0 : 0.0);
        const double v = 0.001 * (r % 17);
        std::ostringstream line;
        line.precision(17);
        line << r << ",2026/3/1 09:00:00:000," << c1 << ',';
        if (withFailures && r % 97 == 0) {
            line << "OVLD";
        } else {
            line << c2;
        }
        line << ',' << c3 << ',' << v << ',' << a << '\n';
        text += line.str();
    }
    return text;
}

inline std::vector<StreamFixture> streamFixtures() {
    const std::string data = QUARNEL_TEST_DATA;
    return {
        {"sample", fileBytes(data + "/sample_daq970a.csv"), false, true},
        {"non-finite", fileBytes(data + "/cli_nonfinite.csv")},
        // Failed cells are gaps that keep their rows: the scan pairs the rises by row.
        {"failures in different rows, equal lengths",
         "Sweep #,Time,101 (C),102 (C),103 (C)\n1,t,25,26,20\n2,t,x,27,21\n3,t,27,28,22\n4,t,28,y,23\n5,t,40,29,y\n"},
        {"one failure, unequal lengths", "Sweep #,Time,101 (C),102 (C)\n1,t,25.0,26.0\n2,t,x,27.0\n3,t,26.0,28.0\n"},
        {"a whole row fails", "Sweep #,Time,101 (C),102 (C)\n1,t,25,26\n2,t,a,b\n3,t,30,31\n4,t,35,36\n"},
        {"short and empty lines, CRLF",
         "Sweep #,Time,101 (C),102 (C),103 (C)\r\n1,t,25,26,20\r\n\r\n2,t,26,27\r\n3,t,30,31,22\r\n4,t,31,32,23\r\n"},
        {"open last line", "Sweep #,Time,101 (C),102 (C)\n1,t,25,26\n2,t,29,30\n3,t,3"},
        {"last line still being written", "Sweep #,Time,101 (C),102 (C)\n1,t,25,26\n2,t,29,x\n3,t,3"},
        {"titles only", "Sweep #,Time,101 (C),102 (C)\n"},
        {"titles without line end", "Sweep #,Time,101 (C),102 (C)"},
        {"one channel", "Sweep #,Time,101 (C)\n1,t,25\n2,t,30\n3,t,20\n"},
        {"tabs", "Sweep #\tTime\t101 (C)\t102 (C)\n1\tt\t25\t26\n2\tt\t29\t35\n3\tt\t31\t36\n"},
        {"34972A in GBK", toGbk("名称:\t测试\n扫描控制:\n扫描,时间,101 (C),102 (C)\n1,t,25,26\n2,t,30,x\n3,t,31,33\n")},
        {"end keyword, UTF-16",
         toUtf16("#BeginHeader\n#EndHeader,通道1,通道2\n1,25,26\n2,27,31\n#BeginMark\n3,99,99\n", false)},
        {"gaps of every kind",
         "Sweep #,Time,101 (C),102 (C),103 (C),199 (C)\n1,t,25,-9.9E+37,20,24\n2,t,,BURNOUT,21,24.5\n"
         "3,t,30,BURNOUT,OVLD,25\n4,t,35,-9.9E+37,28,-9.9E+37\n5,t,36,40,29,25\n"},
        {"a column of gaps only", "Sweep #,Time,101 (C),102 (C)\n1,t,BURNOUT,20\n2,t,BURNOUT,21\n3,t,BURNOUT,22\n"},
        {"below zero", "Sweep #,Time,101 (C),102 (C)\n1,t,-24,-20\n2,t,-5,-21\n3,t,-12.5,-19\n"},
        {"units", "Sweep #,Time,101 (K),102 (F),103 (mV),104 (%),105 (V),106 [C]\n1,t,300,212,1.5,55,2.5,20\n"
                  "2,t,310.5,100,-2.5,60,-0.5,21\n3,t,305,32,2.0,58,0.2,22\n"},
        {"generated, clean", generatedExport(3000, false)},
        {"generated, failures", generatedExport(3000, true)},
    };
}
