// The follow worker's look at its file. The file's size and first bytes
// tell what happened since the last look; a file that grew or changed is
// processed again whole here, on the worker, until the engine reads only
// the appended lines.
#include "app/follow_source.h"

#include "app/logic/data_editing.h"
#include "platform/file_bytes.h"
#include "platform/file_status.h"
#include "results/result_table.h"

#include <algorithm>
#include <cstring>

namespace {

bool readHead(const std::string& path, std::uint64_t& size, std::string& head, std::string& failure) {
    int error = 0;
    const auto status = fileStatus(path, error);
    if (!status || !status->regular) {
        failure = status ? "不是文件" : std::string("无法访问（") + std::strerror(error) + "）";
        return false;
    }
    FileHandle file = FileHandle::openRegular(path);
    if (!file.isOpen()) {
        failure = "无法打开";
        return false;
    }
    size = file.size();
    head.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, followHeadBytes)));
    const std::int64_t read = file.readAt(head.data(), head.size(), 0);
    if (read < 0) {
        failure = "无法读取";
        return false;
    }
    head.resize(static_cast<std::size_t>(read));
    return true;
}

}  // namespace

FollowLook lookAtFollowedFile(FollowSession& session, const FollowInputs& inputs, std::string& failure) {
    std::uint64_t size = 0;
    std::string head;
    if (!readHead(inputs.path, size, head, failure)) {
        return FollowLook::Failed;
    }
    if (session.started && size == session.fileSize && head == session.headBytes) {
        return FollowLook::Unchanged;
    }
    // Shorter, or its start is not what it was: another file now.
    const bool replaced = !session.started || size < session.fileSize || head.size() < session.headBytes.size() ||
                          head.compare(0, session.headBytes.size(), session.headBytes) != 0;
    const AmbientColumnChooser chooseAmbient = [&inputs](const std::vector<std::string>& headers) {
        return resolveAmbientColumn(inputs.ambientColumn, inputs.ambientTitle, headers).column;
    };
    ProcessingResult fresh = DataProcessor().process(inputs.path, chooseAmbient, std::string(), inputs.threadMode,
                                                     ProgressCallback(), inputs.analysis);
    const bool changedWhileRead =
        std::find(fresh.messages.begin(), fresh.messages.end(), fileChangedMessage) != fresh.messages.end();
    if (changedWhileRead) {
        return FollowLook::Unchanged;  // the logger wrote meanwhile: the next look reads it
    }
    if (!computeResultAvailable(fresh)) {
        failure = fresh.messages.empty() ? std::string("未生成可显示的数据") : fresh.messages.back();
        return FollowLook::Failed;
    }
    const std::size_t rowsBefore = session.live.rowCount;
    session.live = std::move(fresh);
    session.started = true;
    session.fileSize = size;
    session.headBytes = std::move(head);
    if (replaced) {
        return FollowLook::ReadAgain;
    }
    return session.live.rowCount != rowsBefore ? FollowLook::Appended : FollowLook::Unchanged;
}
