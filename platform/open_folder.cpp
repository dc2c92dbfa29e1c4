/*
 * Passes a request to show a folder to the test sink if one is set and otherwise to the system,
 * after refusing an empty path.
 */
#include "platform/open_folder.h"

#include <utility>

namespace {

// UI thread only.
std::function<bool(const std::string&)> testSink;

}  // namespace

void setOpenFolderTestSink(std::function<bool(const std::string&)> sink) {
    testSink = std::move(sink);
}

bool openFolder(const std::string& folder) {
    if (folder.empty()) {
        return false;
    }
    return testSink ? testSink(folder) : openSystemFolder(folder);
}
