// The program's entry: create the application, run its loop, delete it.
#include "Source/Game.h"
#include "misc/App.h"
#include "port/window/Window.h"

#include <cstdio>

#include <string>

using namespace KV;

int main(int argc, char **argv) {
  if (!ParseGameOptions(argc, argv, Options)) return 2;
  if (Options.help) {
    std::fputs(GameUsage, stdout);
    return 0;
  }
  if (Options.headless) Wnd::AskHeadless();
  else if (Wnd::Headless()) {
    std::fputs("Brennmoor: no display found; run it in a desktop session or under Xvfb (xvfb-run), or with "
               "--headless to run without a window\n", stderr);
    return 1;
  }
  // The command line as one text, as the application keeps it.
  static std::string commandLine;
  for (int i = 1; i < argc; i++) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  if (App.create(commandLine.c_str())) App.loop();
  App.del();
  return 0;
}
