// The editors' program: its options, then the application's life.
#include "tools/editor/EditorApp.h"
#include "platform/Window.h"

#include <cstdio>

using namespace KV;

int main(int argc, char **argv) {
  if (!ParseEditorOptions(argc, argv, EditorOpts)) return 2;
  if (EditorOpts.help) {
    std::fputs(EditorUsage, stdout);
    return 0;
  }
  return RunApplication("Editor", EditorOpts.headless, argc, argv);
}
