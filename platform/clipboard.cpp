#include "platform/clipboard.h"

#include <utility>

namespace {

// UI thread only, like every other window call.
std::function<bool(const std::string&)> testSink;

}  // namespace

void setClipboardTestSink(std::function<bool(const std::string&)> sink) {
    testSink = std::move(sink);
}

bool setClipboardText(const std::string& text) {
    return testSink ? testSink(text) : setSystemClipboardText(text);
}
