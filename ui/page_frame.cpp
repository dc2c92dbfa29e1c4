// The page frame: the job hand-over, dropped files, the host window with the
// seven tabs and the two status labels, and the log page.
#include "app/app.h"
#include "app/logic/progress_log.h"
#include "platform/window.h"
#include "ui/page_views.h"
#include "ui/widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cstdio>

namespace {

const char* const tabLabels[] = {"主界面", "曲线", "表格生成", "文件树", "设置", "详细日志", "历史记录"};

}  // namespace

void App::renderFrame()
{
    pollAsyncProcessing();
    pollFollow();
    pollReportExport();
    PageViews& views = pageViews(*this);

    // Files dropped earlier go first, one job each.
    startQueuedFiles();
    std::string dropped;
    while (popDroppedFile(dropped))
        onFileDropped(dropped);

    ImGuiIO& io = ImGui::GetIO();
    bool fontPushed = false;
    if (fontIndex > 0 && fontIndex < io.Fonts->Fonts.Size) {
        ImGui::PushFont(io.Fonts->Fonts[fontIndex], 0.0f);
        fontPushed = true;
    }

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    const ImGuiWindowFlags hostFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize
        | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus
        | ImGuiWindowFlags_NoNavFocus;
    ImGui::Begin("##QuarnelHost", nullptr, hostFlags);
    // Number fields take each typed value at once, not only when left.
    ImGui::PushItemFlag(ImGuiItemFlags_LiveEditOnInputScalar, true);

    views.curveTabShownThisFrame = false;
    const std::optional<std::int32_t> jump =
        takeTabJumpRequest(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel));
    if (jump && *jump == LogTab) {
        // The log is shown from the next frame; its content height is known one
        // frame after that. Counted down every frame, so a log left at once
        // does not keep the window redrawing.
        logScrollFrames = 4;
    }

    if (ImGui::BeginTabBar("##MainTabs")) {
        for (int index = 0; index < IM_ARRAYSIZE(tabLabels); ++index) {
            ImGuiTabItemFlags flags = jump == index ? ImGuiTabItemFlags_SetSelected : 0;
            if (!ImGui::BeginTabItem(tabLabels[index], nullptr, flags))
                continue;
            switch (index) {
            case 0: drawMainPage(); break;
            case 1: renderCurveTab(); break;
            case 2: renderTableBuilderTab(); break;
            case 3: renderFileTreeTab(); break;
            case 4: renderSettingsTab(); break;
            case 5: renderLogTab(); break;
            case 6: renderHistoryTab(); break;
            default: break;
            }
            ImGui::EndTabItem();
        }

        if (uiSettings.showProgressInUI && jobRunning) {
            const ProgressSnapshot progress = progressSnapshot();
            // The identity stays while the text changes, so the tab bar sees one item.
            trailingLabel("###ProgressTab", progressLabelText(progress.stage, progress.fraction, progress.message));
        }
        if (!dropQueue.empty())
            trailingLabel("###QueueTab", queueLabelText(dropQueue.size()));
        char fps[64];
        std::snprintf(fps, sizeof(fps), "FPS %.1f", static_cast<double>(io.Framerate));
        trailingLabel("###FpsTab", fps);
        ImGui::EndTabBar();
    }

    // The open dialog belongs to no tab, so a tab switch never hides it while it is modal.
    drawOpenFileDialog();
    drawImportWizard();

    if (views.curveDrawing && !views.curveTabShownThisFrame) {
        views.curveDrawing = false;
        writeLog(LogLevel::Info, "renderCurveTab: 离开曲线页面，自动停止绘制");
    }

    ImGui::PopItemFlag();
    ImGui::End();
    if (fontPushed)
        ImGui::PopFont();
    if (logScrollFrames > 0)
        --logScrollFrames;
}

void App::renderLogTab()
{
    if (ImGui::Button("清空日志", ImVec2(120.0f, 0.0f)))
        logText.clear();
    if (ImGui::BeginChild("##LogView", ImVec2(0.0f, 0.0f), true)) {
        if (logScrollFrames > 0) {
            // Past the end, clamped to the last line: FLT_MAX would mean no target,
            // and the scroll must stay within an int when it is rounded.
            ImGui::SetNextWindowScroll(ImVec2(-1.0f, 1.0e9f));
        }
        ImGuiInputTextFlags flags = ImGuiInputTextFlags_ReadOnly;
#if IMGUI_VERSION_NUM >= 19200
        flags |= ImGuiInputTextFlags_WordWrap;
#endif
        // Read-only, so the field never writes into the buffer it is given.
        ImGui::InputTextMultiline("##LogText", logText.data(), logText.size() + 1, ImVec2(-FLT_MIN, -FLT_MIN),
                                  flags);
    }
    ImGui::EndChild();
}
