// The system's own open-file dialog where the system has one (Windows);
// elsewhere the UI draws its own dialog.
#pragma once

#include <optional>
#include <string>

// Whether showSystemOpenFileDialog shows anything on this system.
bool systemOpenFileDialogAvailable();

// Shows the modal dialog titled "选择数据文件" with the filters "CSV/文本文件"
// (*.csv;*.txt;*.tsv) and "全部文件" (*.*), starting in startFolder when it
// is not empty (a folder that does not exist is ignored by the system). The
// chosen file's full path as UTF-8; nothing when the user cancelled.
std::optional<std::string> showSystemOpenFileDialog(const std::string& startFolder);
