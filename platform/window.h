// The one top-level window, the frame loop's begin and end, the drop queue and
// the live-resize and DPI-change paths. window_posix.cpp: GLFW with an OpenGL 3
// context and Dear ImGui's GLFW and OpenGL 3 backends; window_win32.cpp: a
// Win32 window with a Direct3D 11 swap chain and the Win32 and DX11 backends.
#pragma once

#include "platform/frame_rate.h"

#include <string>

struct MainWindow {
    // The GLFWwindow, or the HWND on Windows.
    void* nativeWindow = nullptr;
    // Set once the window was asked to close; beginFrame then returns false.
    bool quitReceived = false;
    // Monitor content scale (1 at 96 DPI); set at creation and on every DPI change.
    float dpiScale = 1.0f;
    // Draws one UI frame; used only to redraw while the window is being resized.
    void (*frameCallback)(void* data) = nullptr;
    void* frameCallbackData = nullptr;
    // True between the start and the end of a UI frame, so a refresh never nests.
    bool inFrame = false;
    // Seconds on the window clock (glfwGetTime, or the steady clock on Windows) of
    // the last input, drop or resize.
    double lastInputTime = 0.0;
    int framebufferWidth = 0;
    int framebufferHeight = 0;

    // Pumps window events, first waiting for one as long as eventWaitSeconds allows
    // for demand (an idle window is not redrawn); false once the window is closing,
    // otherwise starts a UI frame.
    bool beginFrame(const FrameDemand& demand = {});
    // Renders and presents the frame that beginFrame started, then waits as the
    // frame-rate limit says.
    void endFrame();
    void setFrameCallback(void (*callback)(void* data), void* data);
    // Shuts down both backends and the ImGui context, destroys the window and frees the record.
    void destroy();
};

// Creates the window (width x height at scale 1, grown by the monitor's content scale),
// the OpenGL 3 context with vertical sync, the ImGui context, style and fonts.
// Returns nullptr with a one-line reason in error when there is no display or no
// OpenGL 3 context; nothing is drawn then.
MainWindow* createMainWindow(int width, int height, const std::string& title, std::string& error);

// Resets the whole style to the library's defaults with the dark colour set,
// every size scaled by the DPI scale; at creation and on a DPI change.
void applyWindowStyle(float scale);

// "v" and the build number.
const std::string& versionText();

// Appends a path to the drop queue; empty paths are not queued. UI thread.
void queueDroppedFile(std::string path);
// Moves the oldest dropped path into path; false when the queue is empty. UI thread.
bool popDroppedFile(std::string& path);
