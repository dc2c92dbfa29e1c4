#include "platform/item_rects.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Label -> x, y, w, h, as the file lists them.
std::map<std::string, std::array<int, 4>> readRects(const std::filesystem::path& path)
{
    std::map<std::string, std::array<int, 4>> rects;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        std::array<int, 4> rect{};
        std::istringstream numbers(line.substr(0, tab));
        numbers >> rect[0] >> rect[1] >> rect[2] >> rect[3];
        rects[line.substr(tab + 1)] = rect;
    }
    return rects;
}

// One frame: a window at (x, 20) with two tabs, two buttons and an input field.
void drawFrame(float x)
{
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(x, 20.0f));
    ImGui::SetNextWindowSize(ImVec2(300.0f, 200.0f));
    ImGui::Begin("Rects", nullptr, ImGuiWindowFlags_NoTitleBar);
    if (ImGui::BeginTabBar("##Tabs")) {
        for (const char* tab : {"主界面", "曲线"}) {
            if (ImGui::BeginTabItem(tab))
                ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    ImGui::Button("应用##Apply", ImVec2(100.0f, 30.0f));
    ImGui::Button("取消");
    static char text[16] = "";
    ImGui::InputText("##path", text, sizeof(text));
    ImGui::End();
    writeItemRects();
    ImGui::Render();
}

class ItemRects : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800.0f, 600.0f);
        io.DeltaTime = 1.0f / 60.0f;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        file = std::filesystem::temp_directory_path() / ("quarnel_rects_" + std::to_string(stamp) + ".txt");
    }
    void TearDown() override
    {
        setItemRectFile("");
        ImGui::DestroyContext();
        std::filesystem::remove(file);
    }
    std::filesystem::path file;
};

// Every labelled item is listed under its full label, tabs too (they name
// themselves before they are added); a moved window rewrites the file, an
// unchanged frame leaves it alone.
TEST_F(ItemRects, LabelledItemsAreWrittenWithTheirRectangles)
{
    setItemRectFile(file.string());
    // Tabs take their places in their second frame.
    drawFrame(10.0f);
    drawFrame(10.0f);
    auto rects = readRects(file);
    for (const char* label : {"主界面", "曲线", "应用##Apply", "取消", "##path"})
        EXPECT_EQ(rects.count(label), 1u) << label;
    const std::array<int, 4> apply = rects["应用##Apply"];
    EXPECT_EQ(apply[0], 10 + static_cast<int>(ImGui::GetStyle().WindowPadding.x));
    EXPECT_EQ(apply[2], 100);
    EXPECT_EQ(apply[3], 30);
    EXPECT_LT(rects["主界面"][0], rects["曲线"][0]);

    std::filesystem::remove(file);
    drawFrame(10.0f);
    EXPECT_FALSE(std::filesystem::exists(file)) << "an unchanged frame rewrote the file";

    drawFrame(110.0f);
    rects = readRects(file);
    EXPECT_EQ(rects["应用##Apply"][0], apply[0] + 100);
    EXPECT_EQ(rects["应用##Apply"][1], apply[1]);
}

TEST_F(ItemRects, NothingIsWrittenWithoutAFile)
{
    drawFrame(10.0f);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".part"));
}

}  // namespace
