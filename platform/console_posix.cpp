#include "platform/console.h"

#include <unistd.h>

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool standardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}
