/*
 * Hands over argv unchanged and turns SIGINT into a flag that callers poll.
 */
#include "platform/console.h"

#include <csignal>
#include <unistd.h>

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool standardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

namespace {

// A type a signal handler may write; nothing resets it, so one interrupt stays seen.
volatile std::sig_atomic_t interruptSeen = 0;

void onInterrupt(int) {
    interruptSeen = 1;
}

}  // namespace

void catchInterrupt() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

bool interrupted() {
    return interruptSeen != 0;
}
