#include "platform/os_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    return value;
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

std::string readSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string homeDirectory() {
    return absoluteEnv("HOME");
}

std::string userConfigDirectory() {
    std::string config = absoluteEnv("XDG_CONFIG_HOME");
    if (!config.empty()) {
        return config;
    }
    const std::string home = homeDirectory();
    return home.empty() ? std::string() : home + "/.config";
}

std::string appDataFolder() {
    const std::string config = userConfigDirectory();
    if (config.empty()) {
        return {};
    }
    std::string folder = config;
    if (folder.back() != '/') {
        folder += '/';
    }
    folder += "quarnel";
    // Looked up and created on every call, so a folder deleted while the
    // program runs comes back with the next save.
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

std::string desktopDirectory() {
    const std::string home = homeDirectory();
    const std::string config = userConfigDirectory();
    if (!config.empty()) {
        const std::string fromFile =
            desktopDirFromUserDirs(readSmallFile(config + "/user-dirs.dirs"), home);
        // "$HOME/" is how the desktop tools record that there is no desktop
        // folder; the home folder is a root of its own already.
        std::error_code ec;
        if (!home.empty() && !fromFile.empty() && fs::equivalent(fromFile, home, ec)) {
            return {};
        }
        if (isDirectory(fromFile)) {
            return fromFile;
        }
    }
    if (!home.empty() && isDirectory(home + "/Desktop")) {
        return home + "/Desktop";
    }
    return {};
}

std::string currentUserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr) {
        return {};
    }
    return found->pw_name;
}

namespace {

// Mount points directly under /media/<user> and /run/media/<user>, sorted.
std::vector<std::string> mountedFolders() {
    std::vector<std::string> mounts;
    const std::string user = currentUserName();
    if (user.empty()) {
        return mounts;
    }
    for (const std::string& base : {"/media/" + user, "/run/media/" + user}) {
        struct stat baseInfo{};
        if (stat(base.c_str(), &baseInfo) != 0) {
            continue;
        }
        std::error_code ec;
        fs::directory_iterator it(base, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string path = it->path().string();
            struct stat info{};
            // A mount point lies on another device than its parent; this
            // leaves out folders left behind by an unclean unmount.
            if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_dev != baseInfo.st_dev) {
                mounts.push_back(path);
            }
        }
    }
    std::sort(mounts.begin(), mounts.end());
    return mounts;
}

}  // namespace

std::vector<std::string> fileSystemRoots() {
    std::vector<std::string> roots{"/"};
    const std::vector<std::string> mounts = mountedFolders();
    roots.insert(roots.end(), mounts.begin(), mounts.end());
    return roots;
}
