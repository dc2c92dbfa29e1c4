// The command line and the terminal of a console program.
#pragma once

#include <string>
#include <vector>

// The arguments after the program name, as UTF-8 whatever the system's code page.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Standard error is a terminal (not a file or a pipe).
bool standardErrorIsTerminal();
