// The names of the workbooks of several files written to one folder: each
// its own, numbered in argument order, so no report replaces another.
#include "report/workbook_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ReportFileNames, FilesOfTheSameNameAreNumberedInArgumentOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> expected;
    } cases[] = {
        {"distinct names", {"a/run.csv", "b/温升.txt"}, {"run_报告.xlsx", "温升_报告.xlsx"}},
        {"same name in two folders", {"a/run.csv", "b/run.csv"}, {"run_报告.xlsx", "run (2)_报告.xlsx"}},
        {"same stem, other extension",
         {"run.csv", "run.txt", "x/run.tsv"},
         {"run_报告.xlsx", "run (2)_报告.xlsx", "run (3)_报告.xlsx"}},
        // A file whose own name looks like a numbered one keeps clear of it.
        {"numbered name taken",
         {"run (2).csv", "a/run.csv", "b/run.csv"},
         {"run (2)_报告.xlsx", "run_报告.xlsx", "run (3)_报告.xlsx"}},
        {"numbered name comes later",
         {"a/run.csv", "b/run.csv", "run (2).csv"},
         {"run_报告.xlsx", "run (2)_报告.xlsx", "run (2) (2)_报告.xlsx"}},
        // Some file systems do not tell these apart.
        {"case only", {"Run.csv", "run.csv"}, {"Run_报告.xlsx", "run (2)_报告.xlsx"}},
        {"no files", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reportFileNames(c.files), c.expected);
    }
}
