// Shared set-up of the controller tests: a private HOME and config folder, a
// Dear ImGui context without any backend, a clipboard that records what it
// is given, and helpers that poll frames the way the page frame does.
#pragma once

#include "app/app.h"
#include "engine/column_analyzer.h"
#include "platform/clipboard.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// A result as the pipeline would return it for these columns.
inline ProcessingResult analysedResult(std::vector<std::string> headers, std::vector<std::vector<double>> columns) {
    ProcessingResult r;
    ColumnAnalyzer analyzer;
    analyzer.bind(columns, headers);
    analyzer.analyzeCelsius(-1, ProgressCallback());
    r.dataC = analyzer.dataC;
    r.dataK = analyzer.dataK;
    r.messages = analyzer.messages;
    r.headers = std::move(headers);
    r.columns = std::move(columns);
    return r;
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-app-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home = pattern;
        std::filesystem::create_directories(home / ".config");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);

        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 720);
        io.IniFilename = nullptr;
        // Glyphs are baked on demand; no texture is ever drawn here.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;

        setClipboardTestSink([this](const std::string& text) {
            clipboardTexts.push_back(text);
            return clipboardAccepts;
        });
    }

    void TearDown() override {
        setClipboardTestSink({});
        ImGui::DestroyContext();
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }

    // The data folder the storage code uses under the private config folder.
    std::filesystem::path dataFolder() const { return home / ".config" / "quarnel"; }

    std::filesystem::path writeFile(const std::string& name, const std::string& content) const {
        const auto path = home / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    static void setPath(App& app, const std::string& path) {
        ASSERT_LT(path.size(), sizeof app.filePathText);
        std::snprintf(app.filePathText, sizeof app.filePathText, "%s", path.c_str());
    }

    // Polls frames until the job has been taken over; fails after a generous timeout.
    static void pollUntilIdle(App& app) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (app.jobRunning) {
            app.pollAsyncProcessing();
            if (std::chrono::steady_clock::now() > deadline) {
                FAIL() << "the job was not taken over in time";
            }
            std::this_thread::yield();
        }
    }

    static std::vector<std::string> logLines(const App& app) {
        std::vector<std::string> lines;
        std::istringstream in(app.logText);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // Log lines written after the first `skip` lines.
    static std::vector<std::string> logLinesAfter(const App& app, std::size_t skip) {
        auto lines = logLines(app);
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(skip, lines.size())));
        return lines;
    }


    std::filesystem::path home;
    std::vector<std::string> clipboardTexts;
    bool clipboardAccepts = true;
};
