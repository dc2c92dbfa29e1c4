// What the follow worker asks of the engine: bring its copy of a followed
// file's result up to the file as it stands now. The App sees only this, so
// the way appended lines are read stays behind it.
#pragma once

#include "engine/data_model.h"
#include "engine/data_processor.h"
#include "engine/follow.h"
#include "engine/format_config.h"

#include <cstdint>
#include <memory>
#include <string>

enum class FollowLook {
    Unchanged,  // nothing new, or only a line the logger is still writing
    Appended,   // new rows were read
    ReadAgain,  // the file was read whole: the first look, or it was replaced or cut
    Failed,     // unreadable now; the next look tries again
};

// Where a followed file's read stands between two looks. Touched by one
// thread at a time (the follow worker while it looks).
struct FollowSession {
    // False until a look read the file.
    bool started = false;
    // The App's resultGeneration the session belongs to.
    std::uint64_t generation = 0;
    // followInputsKey of the inputs the analysis started with.
    std::string inputsKey;
    // The engine's read and analysis: data holds only the rows not yet analysed.
    FollowState state;
    ParsedData data;
    FollowAnalysis analysis;
    // The block means the forecast of each update is fitted on; afresh with every whole read.
    FollowSummary summary;
    // The file's result as the last look left it.
    ProcessingResult live;
};

struct FollowInputs {
    std::string path;
    std::int32_t ambientColumn = -1;
    std::string ambientTitle;
    ThreadMode threadMode = ThreadMode::Auto;
    AnalysisOptions analysis;
    // Kept alive for the worker; analysis.layouts points into it.
    std::shared_ptr<const LayoutChoice> layouts;
};

// The criterion's fields as key bytes, for keys of what a result was computed under.
void appendCriterionKey(std::string& key, const StabilityCriterion& criterion);

// What the analysis carried on from look to look depends on: the ambient
// choice, the scan interval and the criterion.
std::string followInputsKey(const FollowInputs& inputs);

// Looks at the file once and brings session.live up to it. On Failed,
// failure says why and the session is left as it was.
FollowLook lookAtFollowedFile(FollowSession& session, const FollowInputs& inputs, std::string& failure);
