/*
 * Reports no system dialog here, so a request returns nothing.
 */
#include "platform/system_file_dialog.h"

bool systemOpenFileDialogAvailable() {
    return false;
}

std::optional<std::string> showSystemOpenFileDialog(const std::string&) {
    return std::nullopt;
}
