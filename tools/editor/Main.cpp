// The editors' program: create the application, run its loop, delete it.
#include "tools/editor/EditorApp.h"
#include "misc/App.h"
#include "port/window/Window.h"

#include <cstdio>
#include <string>

using namespace KV;

int main(int argc, char **argv) {
  if (!ParseEditorOptions(argc, argv, EditorOpts)) return 2;
  if (EditorOpts.help) {
    std::fputs(EditorUsage, stdout);
    return 0;
  }
  if (EditorOpts.headless) Wnd::AskHeadless();
  else if (Wnd::Headless()) {
    std::fputs("Editor: no display found; run it in a desktop session or under Xvfb (xvfb-run), or with "
               "--headless to run without a window\n", stderr);
    return 1;
  }
  static std::string commandLine;
  for (int i = 1; i < argc; i++) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  if (App.create(commandLine.c_str())) App.loop();
  App.del();
  return 0;
}
