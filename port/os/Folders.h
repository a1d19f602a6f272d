// Known folders of the user and of the system, from the XDG base and user directories:
//   desktop, documents   XDG_DESKTOP_DIR, XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs
//                        (~/.config when unset), else $HOME/Desktop, $HOME/Documents
//   application data     $XDG_DATA_HOME, else $HOME/.local/share
//   settings             $XDG_CONFIG_HOME, else $HOME/.config
//   common data          the first folder of $XDG_DATA_DIRS, else /usr/share
//   menu, menu programs  <application data>/applications (the menu entries of the user)
//   startup              <$XDG_CONFIG_HOME or ~/.config>/autostart
//   programs             /opt (add-on program packages)
// Favorites have no counterpart and are never known. Relative XDG values are ignored, as the XDG
// rules say. Results have no trailing "/". Stateless: the environment and the file are read on
// every call; callable from any thread while nobody changes the environment.
#pragma once
#include "misc/Types.h"

#include <string>

namespace KV {
namespace OS {

enum KnownFolderKind : Int {
  FOLDER_DESKTOP,
  FOLDER_PROGRAMS_INSTALL,
  FOLDER_MENU,
  FOLDER_MENU_PROGRAMS,
  FOLDER_STARTUP,
  FOLDER_FAVORITES,
  FOLDER_DOCUMENTS,
  FOLDER_APP_DATA,
  FOLDER_COMMON_APP_DATA,
  FOLDER_SETTINGS,
};

// Empty when the folder is not known (no home folder, or favorites).
std::u16string KnownFolder(KnownFolderKind kind);

} // namespace OS
} // namespace KV
