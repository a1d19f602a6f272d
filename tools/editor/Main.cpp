// The editors' program: create the application, run its loop, delete it.
#include "tools/editor/EditorApp.h"
#include "misc/App.h"

#include <cstdio>
#include <string>

using namespace KV;

int main(int argc, char **argv) {
  if (!ParseEditorOptions(argc, argv, EditorOpts)) return 2;
  if (EditorOpts.help) {
    std::fputs(EditorUsage, stdout);
    return 0;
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
