// Where a chosen path goes: a folder moves the file tree, a file becomes the
// current path and, when asked, is processed.
#include "app/app.h"
#include "storage/paths.h"

void App::selectPath(const std::string& pathText, const std::string& source, bool process)
{
    const std::string p = normalizePath(pathText);
    if (p.empty())
        return;
    if (isDirectoryPath(p)) {
        navigateToDirectory(fileTree, p);
        writeLog(LogLevel::Info, source + ": 已定位目录 -> " + p);
        return;
    }
    // The field shows at most 511 bytes; the job and the log line get the whole path.
    setFilePathField(p);
    locatePathInFileTree(p);
    writeLog(LogLevel::Info, source + ": 已选择文件 -> " + p);
    if (process)
        requestProcessing(source);
}
