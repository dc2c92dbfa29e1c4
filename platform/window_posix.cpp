/*
 * Runs the window on GLFW and OpenGL 3 with Dear ImGui drawing its contents. createMainWindow sets
 * up GLFW, the context, ImGui and the callbacks; after that the caller pairs each beginFrame that
 * returns true with an endFrame, and destroy tears everything down. beginFrame pumps events, and
 * the callbacks reach the window through the mainWindow pointer while it does. A refresh callback
 * may draw a whole frame of its own, and inFrame keeps it from starting inside another one.
 */
#include "platform/window.h"

#include "platform/app_icon.h"
#include "platform/clipboard.h"
#include "platform/fonts.h"
#include "platform/frame_rate.h"
#include "platform/item_rects.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <GL/gl.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <vector>

namespace {

MainWindow* mainWindow = nullptr;
std::string lastGlfwError;

GLFWwindow* glfwWindow(const MainWindow& mw)
{
    return static_cast<GLFWwindow*>(mw.nativeWindow);
}

void onGlfwError(int, const char* description)
{
    // Copied, since GLFW keeps the text only until the next error or the callback's return.
    lastGlfwError = description ? description : "";
}

void renderAndPresent(MainWindow& mw)
{
    ImGui::Render();
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(glfwWindow(mw), &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.15f, 0.15f, 0.15f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(glfwWindow(mw));
}

void startUiFrame(MainWindow& mw)
{
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    mw.inFrame = true;
}

void onDrop(GLFWwindow*, int count, const char** paths)
{
    for (int i = 0; i < count; ++i)
        queueDroppedFile(paths[i] ? paths[i] : "");
    if (mainWindow)
        mainWindow->lastInputTime = glfwGetTime();
}

// Input is what the ImGui backend queued while events were pumped, or a new size.
void noteInput(MainWindow& mw)
{
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(glfwWindow(mw), &width, &height);
    const bool resized = width != mw.framebufferWidth || height != mw.framebufferHeight;
    mw.framebufferWidth = width;
    mw.framebufferHeight = height;
    // Must run before ImGui::NewFrame, which takes events off this queue. The stored size starts
    // at 0 x 0, so the first frame counts as a resize.
    if (resized || GImGui->InputEventsQueue.Size > 0)
        mw.lastInputTime = glfwGetTime();
}

// X11 has no modal size loop, but the window manager may hold our event pump
// while it resizes; the refresh event then redraws so the contents follow the border.
void onRefresh(GLFWwindow*)
{
    MainWindow* mw = mainWindow;
    if (!mw || !mw->frameCallback || mw->inFrame)
        return;
    // This frame leaves out the item rectangles and the frame-rate wait that endFrame adds.
    startUiFrame(*mw);
    mw->frameCallback(mw->frameCallbackData);
    renderAndPresent(*mw);
    mw->inFrame = false;
}

// The window moved to a monitor with another scale: size, fonts and style follow.
void onContentScale(GLFWwindow* window, float xscale, float)
{
    MainWindow* mw = mainWindow;
    if (!mw || xscale <= 0.0f || xscale == mw->dpiScale)
        return;
    int width = 0;
    int height = 0;
    glfwGetWindowSize(window, &width, &height);
    // Taken before dpiScale is overwritten: going from 1 to 1.5 gives 1.5, and a window 800 wide
    // becomes 1200.
    float ratio = xscale / mw->dpiScale;
    mw->dpiScale = xscale;
    glfwSetWindowSize(window, static_cast<int>(width * ratio), static_cast<int>(height * ratio));
    loadFonts(mw->dpiScale);
    applyWindowStyle(mw->dpiScale);
}

void setIcon(GLFWwindow* window)
{
    std::vector<unsigned char> large = appIconPixels(64);
    std::vector<unsigned char> small = appIconPixels(32);
    GLFWimage images[2] = {{64, 64, large.data()}, {32, 32, small.data()}};
    // GLFW copies the pixels, so both vectors may go when this returns.
    glfwSetWindowIcon(window, 2, images);
}

}  // namespace

MainWindow* createMainWindow(int width, int height, const std::string& title, std::string& error)
{
    // Set before glfwInit, so that a failed start has its reason in lastGlfwError.
    glfwSetErrorCallback(onGlfwError);
    if (!glfwInit()) {
        error = "cannot open a display (" + lastGlfwError + ")";
        return nullptr;
    }
    float scale = 1.0f;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        float yscale = 1.0f;
        glfwGetMonitorContentScale(monitor, &scale, &yscale);
        if (scale <= 0.0f)
            scale = 1.0f;
    }

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    GLFWwindow* window = glfwCreateWindow(static_cast<int>(width * scale), static_cast<int>(height * scale),
                                          title.c_str(), nullptr, nullptr);
    if (!window) {
        error = "cannot create an OpenGL 3 window (" + lastGlfwError + ")";
        glfwTerminate();
        return nullptr;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    setIcon(window);

    auto* mw = new MainWindow;
    mw->nativeWindow = window;
    mainWindow = mw;
    float xscale = scale;
    float yscale = scale;
    // The window may open on another monitor than the primary one, so its own scale replaces the
    // guess used for its size.
    glfwGetWindowContentScale(window, &xscale, &yscale);
    mw->dpiScale = xscale > 0.0f ? xscale : scale;

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    applyWindowStyle(mw->dpiScale);
    loadFonts(mw->dpiScale);
    if (const char* rectFile = std::getenv("QUARNEL_ITEM_RECTS"))
        setItemRectFile(rectFile);

    glfwSetDropCallback(window, onDrop);
    glfwSetWindowRefreshCallback(window, onRefresh);
    glfwSetWindowContentScaleCallback(window, onContentScale);
    // true lets the backend install its own input callbacks; the three set above are not among
    // those it takes over.
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    if (!ImGui_ImplOpenGL3_Init("#version 130")) {
        error = "cannot use the OpenGL 3 context";
        mw->destroy();
        return nullptr;
    }
    setClipboardWindow(window);
    return mw;
}

bool MainWindow::beginFrame(const FrameDemand& demand)
{
    // The wait depends on demand, the seconds since the last input and whether ImGui wants text
    // input; 0 or less only polls.
    const double wait = eventWaitSeconds(demand, glfwGetTime() - lastInputTime, ImGui::GetIO().WantTextInput);
    if (wait > 0.0)
        glfwWaitEventsTimeout(wait);
    else
        glfwPollEvents();
    noteInput(*this);
    if (glfwWindowShouldClose(glfwWindow(*this)))
        quitReceived = true;
    if (quitReceived)
        return false;
    startUiFrame(*this);
    return true;
}

void MainWindow::endFrame()
{
    writeItemRects();
    renderAndPresent(*this);
    inFrame = false;
    waitForNextFrame();
}

void MainWindow::destroy()
{
    setClipboardWindow(nullptr);
    if (ImGui::GetCurrentContext()) {
        // These pointers are null for a backend that is not set up, so destroy also works after
        // createMainWindow fails halfway.
        if (ImGui::GetIO().BackendRendererUserData)
            ImGui_ImplOpenGL3_Shutdown();
        if (ImGui::GetIO().BackendPlatformUserData)
            ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
    }
    // The backends go first, since their shutdown still uses the GL context and the window.
    glfwDestroyWindow(glfwWindow(*this));
    glfwTerminate();
    if (mainWindow == this)
        mainWindow = nullptr;
    delete this;
}
