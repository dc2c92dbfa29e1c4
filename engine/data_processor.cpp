/*
 * Runs one job from file to result: read, join numbered files of the same run, analyse the
 * columns, then build the time axis and stable times when asked. The two overloads that take a
 * column index lead to the last one, which does the work. It either keeps the value lists, or lets
 * the reader scan them in blocks while parsing. When a block scan cannot give the answer, the
 * function calls itself once with keepValues on and drops the lists afterwards. Failures and
 * cancellation return early, with their message in the result.
 */
#include "engine/data_processor.h"

#include "engine/column_analyzer.h"
#include "engine/data_reader.h"
#include "engine/equilibrium.h"
#include "engine/file_continuation.h"
#include "engine/format_config.h"
#include "engine/row_parser.h"
#include "engine/time_axis.h"

#include <algorithm>
#include <utility>

namespace {

// Moves the strings out, so the source list still has its entries afterwards but their text must
// not be relied on.
void appendMessages(ProcessingResult& result, std::vector<std::string>& messages) {
    result.messages.insert(result.messages.end(), std::make_move_iterator(messages.begin()),
                           std::make_move_iterator(messages.end()));
}

// The messages must be appended before reset(), which ends the analyzer's use; anything else
// wanted from it has to be read before this call.
void takeRecords(ProcessingResult& result, ColumnAnalyzer& analyzer) {
    result.dataC = std::move(analyzer.dataC);
    result.dataK = std::move(analyzer.dataK);
    appendMessages(result, analyzer.messages);
    analyzer.reset();
}

// Lists no result will hold go back to the spare lists, when there are any.
void giveBack(const AnalysisOptions& options, std::vector<std::vector<double>>& columns,
              std::vector<double>& timeAxis) {
    if (options.spareValues != nullptr) {
        keepSpareLists(*options.spareValues, std::move(columns));
        keepSpareList(*options.spareValues, std::move(timeAxis));
    }
}

// The layout that read the file when it goes on in numbered files, and the
// records after which it does; no layout when a file is a run of its own.
struct Continuation {
    // Points into options.layouts->forced or the static list in continuationOf, so it must not
    // outlive the caller's options.
    const FormatConfig* layout = nullptr;
    std::size_t records = 0;
};

// An empty layoutName means one of the first three built-ins, or no layout, and ends the search. A
// forced layout is looked up before the extra built-ins, so it wins when both have the same name.
Continuation continuationOf(const ParsedData& parsed, const AnalysisOptions& options) {
    static const std::vector<FormatConfig> extras = extraFormatConfigs();
    Continuation continuation;
    if (parsed.layoutName.empty()) {
        return continuation;
    }
    const FormatConfig* layout =
        options.layouts != nullptr ? findLayout(options.layouts->forced, parsed.layoutName) : nullptr;
    if (layout == nullptr) {
        layout = findLayout(extras, parsed.layoutName);
    }
    if (layout != nullptr && layout->continuedAfterRecords > 0) {
        continuation.layout = layout;
        // A count in the options replaces the layout's own: with 100 there, a file of exactly 100
        // rows counts as full.
        continuation.records =
            options.continuationRecords > 0 ? options.continuationRecords : layout->continuedAfterRecords;
    }
    return continuation;
}

// Accepts both kinds of slash: "logs\day/run1.csv" gives "run1.csv", and a path without a slash
// comes back whole.
std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::size_t rowsOf(const ParsedData& parsed) {
    return parsed.columns.empty() ? 0 : parsed.columns.front().size();
}

// Appends to parsed the files that continue its run (each full file goes on
// in the next numbered one), with one line naming the files joined.
void joinContinuedFiles(ParsedData& parsed, std::vector<std::string>& messages, const std::string& path,
                        const Continuation& continuation, ThreadMode threadMode, const std::atomic<bool>* cancel) {
    if (continuation.layout == nullptr) {
        return;
    }
    // Forcing the layout of the first file keeps the following ones from being matched or sniffed
    // afresh, which could split their columns differently.
    LayoutChoice forced;
    forced.forced = {*continuation.layout};
    std::string names = fileNameOf(path);
    std::string current = path;
    std::size_t rows = rowsOf(parsed);
    bool joined = false;
    // rows is the count of the file read last, not the total. With 100 records per file, files of
    // 100, 100 and 30 rows join to 230; the 30 then ends the loop.
    while (rows == continuation.records && !isCancelled(cancel)) {
        const std::string next = nextNumberedPath(current);
        if (!continuesRun(current, next)) {
            break;
        }
        ParsedData more;
        // A file that fails to read or has other titles ends the run without an error: what was
        // joined so far stays, and its own messages are dropped. The empty progress callback keeps
        // these reads from reporting stages again. A cancel during the read also lands here, so
        // the caller tests the flag afterwards.
        if (!readDataFile(more, next, std::string(), threadMode, nullptr, cancel, nullptr, &forced) ||
            more.headers != parsed.headers || more.columns.size() != parsed.columns.size()) {
            break;
        }
        for (std::size_t c = 0; c < parsed.columns.size(); ++c) {
            parsed.columns[c].insert(parsed.columns[c].end(), more.columns[c].begin(), more.columns[c].end());
        }
        // Time cells are still on the file's own clock here; the axis is built later over the
        // joined list.
        parsed.timeAxis.insert(parsed.timeAxis.end(), more.timeAxis.begin(), more.timeAxis.end());
        messages.insert(messages.end(), std::make_move_iterator(more.messages.begin()),
                        std::make_move_iterator(more.messages.end()));
        rows = rowsOf(more);
        names += ", " + fileNameOf(next);
        current = next;
        joined = true;
    }
    if (joined) {
        messages.push_back("Files joined as one run: " + names);
    }
}

void reportCompleted(const ProgressCallback& progress) {
    if (progress) {
        progress(ProcessingStage::Completed, 1.0, "Processing complete");
    }
}

}  // namespace

ProcessingResult DataProcessor::process(const std::string& path, std::int32_t ambientTempColumn,
                                        const std::string& formatConfigPath, ThreadMode threadMode,
                                        const ProgressCallback& progress) const {
    // Default options keep the values, build no time axis and allow no cancelling.
    return process(path, ambientTempColumn, formatConfigPath, threadMode, progress, AnalysisOptions{});
}

ProcessingResult DataProcessor::process(const std::string& path, std::int32_t ambientTempColumn,
                                        const std::string& formatConfigPath, ThreadMode threadMode,
                                        const ProgressCallback& progress, const AnalysisOptions& options,
                                        const std::atomic<bool>* cancel) const {
    return process(
        path, [ambientTempColumn](const std::vector<std::string>&) { return ambientTempColumn; }, formatConfigPath,
        threadMode, progress, options, cancel);
}

ProcessingResult DataProcessor::process(const std::string& path, const AmbientColumnChooser& chooseAmbientColumn,
                                        const std::string& formatConfigPath, ThreadMode threadMode,
                                        const ProgressCallback& progress, const AnalysisOptions& options,
                                        const std::atomic<bool>* cancel) const {
    ProcessingResult result;
    ParsedData parsed;
    // The time axis needs the value lists, so asking for it overrides keepValues being off.
    const bool keepValues = options.keepValues || options.timeAxis;
    ScanWhileParsing streamed;
    streamed.chooseAmbientColumn = chooseAmbientColumn;
    streamed.blockBytes = scanBlockBytes;
    streamed.buffers = options.buffers;
    const bool readOk = keepValues
                            ? readDataFile(parsed, path, formatConfigPath, threadMode, progress, cancel,
                                           options.spareValues, options.layouts)
                            : readDataFile(parsed, path, formatConfigPath, threadMode, progress, streamed, cancel,
                                           options.layouts);

    // Copied before readOk is tested, so a failed read still returns the path, the error message
    // and whatever else was found out about the file.
    static_cast<FileMetadata&>(result) = static_cast<const FileMetadata&>(parsed);
    result.messages = std::move(parsed.messages);
    if (!readOk) {
        giveBack(options, parsed.columns, parsed.timeAxis);
        return result;
    }
    // A cancel noticed while parsing makes the read fail with its own message; this catches one
    // set after that, so the message is added once.
    if (isCancelled(cancel)) {
        giveBack(options, parsed.columns, parsed.timeAxis);
        result.messages.push_back(cancelledMessage);
        return result;
    }

    const Continuation continuation = continuationOf(parsed, options);
    if (keepValues) {
        joinContinuedFiles(parsed, result.messages, path, continuation, threadMode, cancel);
        if (isCancelled(cancel)) {
            giveBack(options, parsed.columns, parsed.timeAxis);
            result.messages.push_back(cancelledMessage);
            return result;
        }
    } else if (continuation.layout != nullptr && streamed.rows == continuation.records &&
               continuesRun(path, nextNumberedPath(path))) {
        // The run goes on in the next file: the values are joined in lists.
        AnalysisOptions keeping = options;
        // With keepValues on, the inner call cannot reach this branch again, so the repeat happens
        // at most once. It reads the file from the start and reports progress anew, including
        // completion.
        keeping.keepValues = true;
        ProcessingResult kept = process(path, chooseAmbientColumn, formatConfigPath, threadMode, progress, keeping, cancel);
        giveBack(options, kept.columns, kept.timeAxis);
        // The caller asked for no values. Without spare lists giveBack leaves them in place, and
        // the swap frees their memory as well.
        std::vector<std::vector<double>>().swap(kept.columns);
        return kept;
    }

    // The streaming read chose it as soon as the titles were known.
    const std::int32_t ambientTempColumn =
        keepValues ? chooseAmbientColumn(parsed.headers) : streamed.ambientTempColumn;
    ColumnAnalyzer analyzer;
    if (keepValues) {
        analyzer.bind(parsed.columns, parsed.headers, &parsed.units);
        analyzer.analyzeCelsius(ambientTempColumn, progress);
        result.rowCount = parsed.columns.empty() ? 0 : parsed.columns.front().size();
    } else {
        const auto& lengths = streamed.scan.lengths();
        // Finds the first pair of unequal neighbours; none means all lengths match. Lengths 5, 5,
        // 4 stop at the pair 5, 4 and are analysed from the scan, while 5, 5, 5 with unaligned
        // rows need the lists.
        const bool equalLengths = std::adjacent_find(lengths.begin(), lengths.end(), std::not_equal_to<>()) == lengths.end();
        const bool misaligned = !streamed.scan.aligned() && equalLengths;
        if (!misaligned) {
            analyzer.analyzeScanned(streamed.scan.finish(), lengths, parsed.headers, ambientTempColumn, progress,
                                    &parsed.units);
        }
        // Cells that failed in different rows of different columns pair
        // values by their place in the lists, not by row; and an ambient
        // found only once the voltage channels are known was not compared
        // with while parsing. Only the lists themselves give those rises.
        if (misaligned || analyzer.ambientNeedsValues) {
            // The records from the scan, if any, are discarded and the whole job is done again
            // with the lists.
            AnalysisOptions keeping = options;
            keeping.keepValues = true;
            ProcessingResult kept =
                process(path, chooseAmbientColumn, formatConfigPath, threadMode, progress, keeping, cancel);
            giveBack(options, kept.columns, kept.timeAxis);
            std::vector<std::vector<double>>().swap(kept.columns);
            return kept;
        }
        result.rowCount = streamed.rows;
    }
    // Read before takeRecords, which resets the analyzer.
    result.ambientColumn = analyzer.ambientColumn;
    takeRecords(result, analyzer);
    result.headers = std::move(parsed.headers);
    result.units = std::move(parsed.units);
    result.columns = std::move(parsed.columns);
    if (options.timeAxis) {
        std::size_t rows = 0;
        // The longest column sets the number of rows the axis must cover; without columns it is 0.
        for (const auto& column : result.columns) {
            rows = std::max(rows, column.size());
        }
        std::vector<std::string> axisMessages;
        const TimeSource source =
            buildTimeAxis(parsed.timeAxis, parsed.timeHeader, rows, options.scanIntervalS, axisMessages);
        // With timeColumnOnly, an axis not taken from the file's column is dropped with its
        // messages: timeSource stays None and no stable times are looked for.
        if (source == TimeSource::Column || !options.timeColumnOnly) {
            result.timeSource = source;
            result.timeAxis = std::move(parsed.timeAxis);
            appendMessages(result, axisMessages);
            // Works on the result alone, so records, columns and axis must be in it by now. The
            // column the analysis took goes first: for a choice of -1 where it took 7, 7 is
            // passed.
            findStableTimes(result, result.ambientColumn >= 0 ? result.ambientColumn : ambientTempColumn,
                            options.stability, progress);
        } else if (options.spareValues != nullptr) {
            keepSpareList(*options.spareValues, std::move(parsed.timeAxis));
        }
    }
    // Reached only by a job that ran to its end; failed and cancelled ones return without
    // reporting completion.
    reportCompleted(progress);
    return result;
}
