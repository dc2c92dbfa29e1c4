// The command line and the terminal of a console program.
#pragma once

#include <string>
#include <vector>

// The arguments after the program name, as UTF-8 whatever the system's code page.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Standard error is a terminal (not a file or a pipe).
bool standardErrorIsTerminal();

// From now on an interrupt (Ctrl+C; on Windows Ctrl+Break too) sets a flag
// instead of ending the program, so that a long run can end cleanly.
void catchInterrupt();
// An interrupt came since catchInterrupt().
bool interrupted();
