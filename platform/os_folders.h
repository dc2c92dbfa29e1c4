// The desktop side of the operating system that storage needs: per-user
// folders, the user's name and the mounted removable drives. Headless.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// $HOME when it is an absolute path; empty otherwise.
std::string homeDirectory();

// $XDG_CONFIG_HOME when absolute, else ~/.config; empty when neither is known.
std::string userConfigDirectory();

// The program's own data folder inside the config folder, created with its
// parents when missing (failure is ignored); empty when there is no home.
std::string appDataFolder();

// XDG_DESKTOP_DIR from the text of a user-dirs.dirs file, $HOME expanded;
// empty when the file names no usable desktop folder.
std::string desktopDirFromUserDirs(std::string_view userDirsText, std::string_view home);

// The user's desktop folder (localised name from user-dirs.dirs, else
// ~/Desktop); empty when it does not exist or user-dirs.dirs makes it the
// home folder itself.
std::string desktopDirectory();

// Login name of the current user from the password database; empty when unknown.
std::string currentUserName();

// The roots the file browser offers after the desktop and the home folder:
// "/" and then the mount points directly under /media/<user> and
// /run/media/<user>, sorted; on Windows the drive roots ("C:\\") in the
// system's order.
std::vector<std::string> fileSystemRoots();
