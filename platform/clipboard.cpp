#include "platform/clipboard.h"

#include <GLFW/glfw3.h>

#include <utility>

namespace {

// UI thread only, like every other window call.
GLFWwindow* clipboardWindow = nullptr;
std::function<bool(const std::string&)> testSink;

}  // namespace

void setClipboardWindow(GLFWwindow* window) {
    clipboardWindow = window;
}

void setClipboardTestSink(std::function<bool(const std::string&)> sink) {
    testSink = std::move(sink);
}

bool setClipboardText(const std::string& text) {
    if (testSink) {
        return testSink(text);
    }
    if (clipboardWindow == nullptr) {
        return false;
    }
    // GLFW reports a refused clipboard only through its error state, so clear
    // it first and look at it afterwards.
    glfwGetError(nullptr);
    glfwSetClipboardString(clipboardWindow, text.c_str());
    return glfwGetError(nullptr) == GLFW_NO_ERROR;
}
