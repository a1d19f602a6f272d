// The program's entry: its options, then the application's life.
#include "Source/Game.h"
#include "platform/Window.h"

#include <cstdio>

using namespace KV;

int main(int argc, char **argv) {
  if (!ParseGameOptions(argc, argv, Options)) return 2;
  if (Options.help) {
    std::fputs(GameUsage, stdout);
    return 0;
  }
  return RunApplication("Brennmoor", Options.headless, argc, argv);
}
