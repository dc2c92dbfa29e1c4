#include "platform/clipboard.h"

#include <GLFW/glfw3.h>

namespace {

// UI thread only, like every other window call.
GLFWwindow* clipboardWindow = nullptr;

}  // namespace

void setClipboardWindow(void* nativeWindow) {
    clipboardWindow = static_cast<GLFWwindow*>(nativeWindow);
}

bool setSystemClipboardText(const std::string& text) {
    if (clipboardWindow == nullptr) {
        return false;
    }
    // GLFW reports a refused clipboard only through its error state, so clear
    // it first and look at it afterwards.
    glfwGetError(nullptr);
    glfwSetClipboardString(clipboardWindow, text.c_str());
    return glfwGetError(nullptr) == GLFW_NO_ERROR;
}
