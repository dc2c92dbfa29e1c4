// Stand-ins for the pages that are not drawn yet; each only says so.
#include "app/app.h"

#include <imgui.h>

void App::renderCurveTab()
{
    curveTabShownThisFrame = true;
    ImGui::TextUnformatted("曲线页面尚未提供。");
}

void App::renderTableBuilderTab()
{
    ImGui::TextUnformatted("表格生成页面尚未提供。");
}

void App::renderFileTreeTab()
{
    ImGui::TextUnformatted("文件树页面尚未提供。");
}

void App::renderSettingsTab()
{
    ImGui::TextUnformatted("设置页面尚未提供。");
}

void App::renderHistoryTab()
{
    ImGui::TextUnformatted("历史记录页面尚未提供。");
}
