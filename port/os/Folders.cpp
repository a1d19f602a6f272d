// Known folders over the XDG environment variables, user-dirs.dirs and the password database.
#include "port/os/Folders.h"
#include "port/os/Utf8.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace KV {
namespace OS {

static std::string Absolute(const char *value) { return value && value[0] == '/' ? value : std::string(); }

static std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// base + sub (sub starts with "/"); nothing without a base. The root as base adds no second "/".
static std::string Join(const std::string &base, const std::string &sub) {
  if (base.empty()) return base;
  return base == "/" ? sub : base + sub;
}

static std::string HomeFolder() {
  std::string home = Absolute(std::getenv("HOME"));
  if (!home.empty()) return WithoutTrailingSlash(home);
  char buf[4096];
  passwd pw, *found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf, sizeof(buf), &found) == 0 && found) return WithoutTrailingSlash(Absolute(pw.pw_dir));
  return std::string();
}

// $name when it is absolute, else home + fallback (nothing without a home).
static std::string XdgBase(const char *name, const char *fallback) {
  std::string v = Absolute(std::getenv(name));
  if (!v.empty()) return WithoutTrailingSlash(v);
  return Join(HomeFolder(), fallback);
}

// The value of key in user-dirs.dirs: lines key="$HOME/sub" or key="/abs", backslash escapes the
// next character. Empty when the file or the line is missing or the value is not of these forms.
static std::string UserDir(const char *key) {
  std::string config = XdgBase("XDG_CONFIG_HOME", "/.config");
  if (config.empty()) return config;
  FILE *f = std::fopen((config + "/user-dirs.dirs").c_str(), "r");
  if (!f) return std::string();
  std::string result;
  char line[4096];
  size_t keyLen = std::strlen(key);
  while (std::fgets(line, sizeof(line), f)) {
    const char *p = line;
    while (*p == ' ' || *p == '\t') p++;
    if (std::strncmp(p, key, keyLen) || p[keyLen] != '=' || p[keyLen + 1] != '"') continue;
    p += keyLen + 2;
    std::string value;
    Bool closed = false;
    for (; *p && *p != '\n'; p++) {
      if (*p == '\\' && p[1] && p[1] != '\n') value += *++p;
      else if (*p == '"') {
        closed = true;
        break;
      } else value += *p;
    }
    if (!closed) continue;
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
      result = value.size() == 5 ? HomeFolder() : Join(HomeFolder(), value.substr(5));
    } else {
      result = Absolute(value.c_str());
    }
  }
  std::fclose(f);
  return WithoutTrailingSlash(result);
}

static std::string UserDirOr(const char *key, const char *homeSub) {
  std::string dir = UserDir(key);
  if (!dir.empty()) return dir;
  return Join(HomeFolder(), homeSub);
}

static std::string FirstDataDir() {
  const char *dirs = std::getenv("XDG_DATA_DIRS");
  if (dirs) {
    const char *end = std::strchr(dirs, ':');
    std::string first = end ? std::string(dirs, size_t(end - dirs)) : std::string(dirs);
    first = Absolute(first.c_str());
    if (!first.empty()) return WithoutTrailingSlash(first);
  }
  return "/usr/share";
}

std::u16string KnownFolder(KnownFolderKind kind) {
  std::string path;
  switch (kind) {
    case FOLDER_DESKTOP: path = UserDirOr("XDG_DESKTOP_DIR", "/Desktop"); break;
    case FOLDER_DOCUMENTS: path = UserDirOr("XDG_DOCUMENTS_DIR", "/Documents"); break;
    case FOLDER_PROGRAMS_INSTALL: path = "/opt"; break;
    case FOLDER_MENU:
    case FOLDER_MENU_PROGRAMS: path = Join(XdgBase("XDG_DATA_HOME", "/.local/share"), "/applications"); break;
    case FOLDER_STARTUP: path = Join(XdgBase("XDG_CONFIG_HOME", "/.config"), "/autostart"); break;
    case FOLDER_FAVORITES: break;
    case FOLDER_APP_DATA: path = XdgBase("XDG_DATA_HOME", "/.local/share"); break;
    case FOLDER_COMMON_APP_DATA: path = FirstDataDir(); break;
    case FOLDER_SETTINGS: path = XdgBase("XDG_CONFIG_HOME", "/.config"); break;
  }
  return TextFromUtf8(path.data(), path.size());
}

} // namespace OS
} // namespace KV
