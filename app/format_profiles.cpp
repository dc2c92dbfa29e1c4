// The saved formats of the data folder's formats/: read for every load,
// listed, renamed and deleted on the settings page.
#include "app/app.h"

#include "app/logic/format_names.h"
#include "engine/text.h"
#include "platform/open_folder.h"
#include "storage/paths.h"

#include <memory>

namespace {

std::string stemOf(const std::string& fileName) {
    return utf8FromPath(pathFromUtf8(fileName).stem());
}

}  // namespace

void App::reloadFormatProfiles() {
    formatProfiles = loadUserFormatProfiles();
    // A forced layout stays as it was.
    auto choice = std::make_shared<LayoutChoice>(*layoutChoice);
    choice->userProfiles = formatProfiles.profiles;
    layoutChoice = std::move(choice);
    // Told once while it lasts: a file mended and broken again is told again.
    std::set<std::string> current;
    for (const auto& problem : formatProfiles.problems) {
        if (formatProblemsLogged.count(problem) == 0 && current.count(problem) == 0) {
            writeLog(LogLevel::Warn, "已跳过无效的格式文件：" + problem);
        }
        current.insert(problem);
    }
    formatProblemsLogged = std::move(current);
}

std::string App::onRenameFormatProfile(std::size_t index, const std::string& typedName) {
    if (index >= formatProfiles.files.size()) {
        return "该格式文件已不在列表中。";
    }
    const FormatProfileFile file = formatProfiles.files[index];
    const std::string name = trimWhitespace(typedName);
    if (name == stemOf(file.fileName)) {
        return {};
    }
    // Another file's name, or a layout a file would then be read with by that name.
    std::vector<std::string> taken;
    for (const auto& layout : layoutsToTry(std::string(), {})) {
        taken.push_back(layout.configName);
    }
    for (std::size_t i = 0; i < formatProfiles.files.size(); ++i) {
        if (i != index) {
            const auto& other = formatProfiles.files[i];
            taken.push_back(stemOf(other.fileName));
            taken.insert(taken.end(), other.names.begin(), other.names.end());
        }
    }
    if (std::string problem = formatNameProblem(name, taken); !problem.empty()) {
        return problem;
    }
    std::string error;
    if (!renameFormatProfileFile(file.path, name, error)) {
        writeLog(LogLevel::Warn, "格式重命名失败：" + error);
        reloadFormatProfiles();
        return error;
    }
    writeLog(LogLevel::Info, "格式已重命名：" + file.fileName + " -> " + name + ".json");
    reloadFormatProfiles();
    return {};
}

void App::onDeleteFormatProfile(std::size_t index) {
    if (index >= formatProfiles.files.size()) {
        return;
    }
    const FormatProfileFile file = formatProfiles.files[index];
    std::string error;
    if (deleteFormatProfileFile(file.path, error)) {
        writeLog(LogLevel::Info, "格式已删除：" + file.fileName);
    } else {
        writeLog(LogLevel::Warn, "格式删除失败：" + error);
    }
    reloadFormatProfiles();
}

void App::onOpenFormatsFolder() {
    const std::string folder = makeUserFormatProfilesFolder();
    if (folder.empty()) {
        writeLog(LogLevel::Warn, "没有可用的数据文件夹，无法打开格式文件夹。");
    } else if (openFolder(folder)) {
        writeLog(LogLevel::Info, "onOpenFormatsFolder: 打开文件夹 -> " + folder);
    } else {
        writeLog(LogLevel::Warn, "无法打开文件夹：" + folder);
    }
}
