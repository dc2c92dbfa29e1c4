// The follow worker's look at its file: the engine reads the whole file at
// the first look and whenever it was replaced or cut, and otherwise only
// the complete lines appended since, carrying the analysis on from them.
#include "app/follow_source.h"

#include "app/logic/data_editing.h"
#include "results/result_table.h"

namespace {

// The file as read whole in session.data, analysed as a job would.
FollowLook analyseWhole(FollowSession& session, const FollowInputs& inputs, std::string& failure) {
    const std::int32_t ambient =
        resolveAmbientColumn(inputs.ambientColumn, inputs.ambientTitle, session.data.headers).column;
    session.live = ProcessingResult{};
    session.analysis = FollowAnalysis{};
    session.summary = FollowSummary{};
    startAnalysis(session.live, session.analysis, session.data, ambient, inputs.analysis);
    if (!computeResultAvailable(session.live)) {
        failure = session.live.messages.empty() ? std::string("未生成可显示的数据") : session.live.messages.back();
        session.started = false;  // read whole again at the next look
        return FollowLook::Failed;
    }
    session.started = true;
    return FollowLook::ReadAgain;
}

}  // namespace

std::string followInputsKey(const FollowInputs& inputs) {
    std::string key = inputs.ambientTitle;
    const auto add = [&key](const auto& value) { key.append(reinterpret_cast<const char*>(&value), sizeof value); };
    const StabilityCriterion& c = inputs.analysis.stability;
    add(inputs.ambientColumn);
    add(inputs.analysis.scanIntervalS);
    appendCriterionKey(key, c);
    return key;
}

FollowLook lookAtFollowedFile(FollowSession& session, const FollowInputs& inputs, std::string& failure) {
    if (!session.started) {
        session.state = FollowState{};
        session.data = ParsedData{};
        if (!startFollowing(session.data, session.state, inputs.path, std::string(), inputs.analysis.layouts,
                            inputs.threadMode)) {
            failure = session.data.messages.empty() ? std::string("无法读取") : session.data.messages.back();
            return FollowLook::Failed;
        }
        return analyseWhole(session, inputs, failure);
    }
    std::size_t newRows = 0;
    switch (followFile(session.data, session.state, inputs.path, &newRows)) {
    case FollowStep::Unchanged:
        return FollowLook::Unchanged;
    case FollowStep::Appended:
        appendAnalysis(session.live, session.analysis, session.data);
        return newRows > 0 ? FollowLook::Appended : FollowLook::Unchanged;
    case FollowStep::ReadAgain:
        return analyseWhole(session, inputs, failure);
    case FollowStep::Failed:
        break;
    }
    failure = session.data.messages.empty() ? std::string("无法读取") : session.data.messages.back();
    return FollowLook::Failed;
}
