// Program entry: the window, the one App, and the frame loop.
#include "app/app.h"
#include "platform/frame_rate.h"
#include "platform/window.h"
#include "storage/data_folder.h"

#include <imgui.h>

#include <cstdio>
#include <memory>

int main()
{
    const std::string title = "Quarnel  " + versionText();
    std::string error;
    MainWindow* window = createMainWindow(1280, 720, title, error);
    if (!window) {
        std::fprintf(stderr, "quarnel: %s\n", error.c_str());
        return 1;
    }
    // ImGui keeps only the pointer, so the path lives as long as the run.
    static const std::string layoutFile = appDataFilePath("imgui.ini");
    ImGui::GetIO().IniFilename = layoutFile.empty() ? nullptr : layoutFile.c_str();
    setFrameRateLimit(60);

    auto app = std::make_unique<App>();
    app->reportMissingFonts();
    window->setFrameCallback([](void* data) { static_cast<App*>(data)->renderFrame(); }, app.get());
    while (window->beginFrame(app->frameDemand())) {
        app->renderFrame();
        window->endFrame();
    }
    window->setFrameCallback(nullptr, nullptr);
    window->destroy();
    app.reset();
    return 0;
}
