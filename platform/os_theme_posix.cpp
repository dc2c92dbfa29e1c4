/*
 * Finds the light or dark preference by asking up to three sources in turn: the desktop portal
 * through gdbus, the GNOME setting through gsettings, then the GTK_THEME variable. The first
 * source that states a preference decides, and dark is the answer when none does. Each helper runs
 * as a child process whose standard output is read through a pipe, and its text goes to a parser
 * that returns nothing when it finds no preference. The caller is blocked while a helper runs,
 * with a separate deadline for each helper.
 */
#include "platform/os_theme.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The answer of one helper run, or nothing when it failed or took too long.
// The argument list is fixed by the caller; no shell is involved.
std::optional<std::string> runHelper(const std::vector<const char*>& argv, std::chrono::milliseconds timeout) {
    int pipeFds[2];
    // Both ends close on exec; the dup2 below gives the child a standard output without that flag,
    // so it keeps only that copy.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const char* a : argv) {
        args.push_back(const_cast<char*>(a));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or read would never report end of output after the
    // helper exits.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return std::nullopt;
    }

    std::string output;
    bool finished = false;
    // One deadline covers both reading and exiting; the steady clock keeps it unaffected by
    // changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd pfd{pipeFds[0], POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the time ran out, a negative value that poll failed; both leave finished
        // false and lead to the kill.
        if (ready <= 0) {
            break;
        }
        char buffer[256];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            finished = true;  // end of output
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
        if (output.size() > 4096) {
            break;  // no sensible answer is this long
        }
    }
    close(pipeFds[0]);

    int status = 0;
    // The waitpid after the kill reaps the child, which would otherwise stay as a zombie.
    if (!finished) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return std::nullopt;
    }
    // The output is complete; give the helper the rest of the time to exit.
    for (;;) {
        // waitpid has no timeout of its own, so this checks without blocking and sleeps 2 ms
        // between tries; 0 means the helper still runs.
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            break;
        }
        if (r < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        usleep(2000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return output;
}

// Spares a gdbus run when there is no bus to reach; the socket file is only checked for existence,
// not connected to.
bool hasSessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        return true;
    }
    // The systemd user bus is found without the variable.
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir == nullptr || *runtimeDir == '\0') {
        return false;
    }
    const std::string socket = std::string(runtimeDir) + "/bus";
    return access(socket.c_str(), F_OK) == 0;
}

constexpr std::chrono::milliseconds helperTimeout(400);

}  // namespace

std::optional<bool> parsePortalColorScheme(std::string_view gdbusOutput) {
    // gdbus prints the variant, e.g. "(<<uint32 1>>,)": 1 dark, 2 light, 0 none.
    const auto at = gdbusOutput.find("uint32 ");
    // 7 is the length of the searched text: with the match at index 3, as in the example, the
    // digit is read at index 10.
    if (at == std::string_view::npos || at + 7 >= gdbusOutput.size()) {
        return std::nullopt;
    }
    switch (gdbusOutput[at + 7]) {
    case '1':
        return false;
    case '2':
        return true;
    default:
        return std::nullopt;
    }
}

std::optional<bool> parseGsettingsColorScheme(std::string_view gsettingsOutput) {
    if (gsettingsOutput.find("'prefer-dark'") != std::string_view::npos) {
        return false;
    }
    if (gsettingsOutput.find("'prefer-light'") != std::string_view::npos) {
        return true;
    }
    // 'default' states no preference, like the portal's 0.
    return std::nullopt;
}

std::optional<bool> parseGtkThemeVariable(std::string_view gtkTheme) {
    if (gtkTheme.empty()) {
        return std::nullopt;
    }
    constexpr std::string_view darkSuffix = ":dark";
    // Adwaita:dark gives false and Adwaita alone gives true, so a variable that is not empty
    // always states a preference.
    const bool dark = gtkTheme.size() >= darkSuffix.size() &&
                      gtkTheme.substr(gtkTheme.size() - darkSuffix.size()) == darkSuffix;
    return !dark;
}

bool systemPrefersLightTheme() {
    if (hasSessionBus()) {
        const auto answer = runHelper({"gdbus", "call", "--session", "--timeout", "1", "--dest",
                                       "org.freedesktop.portal.Desktop", "--object-path",
                                       "/org/freedesktop/portal/desktop", "--method",
                                       "org.freedesktop.portal.Settings.Read", "org.freedesktop.appearance",
                                       "color-scheme"},
                                      helperTimeout);
        // A failed run and an answer without a preference both fall through to gsettings.
        if (answer) {
            if (const auto light = parsePortalColorScheme(*answer)) {
                return *light;
            }
        }
    }
    const auto answer =
        runHelper({"gsettings", "get", "org.gnome.desktop.interface", "color-scheme"}, helperTimeout);
    if (answer) {
        if (const auto light = parseGsettingsColorScheme(*answer)) {
            return *light;
        }
    }
    const char* gtkTheme = std::getenv("GTK_THEME");
    if (gtkTheme != nullptr) {
        if (const auto light = parseGtkThemeVariable(gtkTheme)) {
            return *light;
        }
    }
    return false;
}
