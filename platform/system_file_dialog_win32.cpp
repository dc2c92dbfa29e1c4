#include "platform/system_file_dialog.h"

#include "platform/win32_text.h"

#include <commdlg.h>

bool systemOpenFileDialogAvailable() {
    return true;
}

std::optional<std::string> showSystemOpenFileDialog(const std::string& startFolder) {
    wchar_t file[260] = {};
    // Pairs of name and patterns, each ending in a NUL, the list in a second NUL.
    static const wchar_t filter[] = L"CSV/文本文件\0*.csv;*.txt;*.tsv\0全部文件\0*.*\0";
    const std::wstring folder = toWide(startFolder);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = nullptr;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file;
    dialog.nMaxFile = 260;
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = L"选择数据文件";
    // The working folder stays where it was, not in the folder of the chosen file.
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!::GetOpenFileNameW(&dialog)) {
        return std::nullopt;
    }
    return toUtf8(file);
}
