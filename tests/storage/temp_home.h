// Points HOME and XDG_CONFIG_HOME (APPDATA on Windows) at a fresh temporary
// folder for each test, so no test reads or writes the real user's files.
#pragma once

#include "tests/test_os.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

// The environment belongs to the whole process, so tests on this fixture must not run side by side
// in one process.
class TempHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        saveEnv("HOME", savedHome);
        saveEnv("XDG_CONFIG_HOME", savedConfig);
        saveEnv("APPDATA", savedAppData);
        const std::filesystem::path folder = makeTempFolder("quarnel-test-");
        // A failure ends SetUp before any variable is changed. googletest then skips the test body
        // but still runs TearDown, with root empty.
        ASSERT_FALSE(folder.empty());
        root = utf8Text(folder);
        home = root + "/home";
        config = root + "/config";
        // The config folder is not created here, so a test starts without one.
        std::filesystem::create_directories(home);
        setEnv("HOME", home);
        setEnv("XDG_CONFIG_HOME", config);
        setEnv("APPDATA", config);
    }

    void TearDown() override {
        restoreEnv("HOME", savedHome);
        restoreEnv("XDG_CONFIG_HOME", savedConfig);
        restoreEnv("APPDATA", savedAppData);
        // Folders a test made unreadable must be opened again to be removed.
        std::error_code ec;
        // Each folder gets its permissions back before increment steps into it, which is why they
        // are changed during the walk. The forms with ec end the walk on an error where the plain
        // ones would throw.
        for (auto it = std::filesystem::recursive_directory_iterator(nativePath(root), ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code ignored;
            // is_directory follows links, so without the second check the target of a link would
            // have its permissions changed.
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
            }
        }
        std::filesystem::remove_all(nativePath(root), ec);
    }

    // Creates missing parent folders first. Binary mode keeps line ends as given, which matters
    // for CR LF texts on Windows.
    static void writeFile(const std::string& path, const std::string& content) {
        std::filesystem::create_directories(nativePath(path).parent_path());
        std::ofstream out(nativePath(path), std::ios::binary);
        out << content;
    }

    static std::optional<std::string> readFile(const std::string& path) {
        std::ifstream in(nativePath(path), std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string dataFolder() const { return config + "/quarnel"; }


    std::string root;
    std::string home;
    std::string config;

private:
    // Keeps an unset variable apart from an empty one, so that restoreEnv can unset it again.
    static void saveEnv(const char* name, std::optional<std::string>& slot) {
        const char* value = std::getenv(name);
        slot = value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restoreEnv(const char* name, const std::optional<std::string>& slot) {
        if (slot) {
            setEnv(name, *slot);
        } else {
            unsetEnv(name);
        }
    }

    std::optional<std::string> savedHome;
    std::optional<std::string> savedConfig;
    std::optional<std::string> savedAppData;
};
