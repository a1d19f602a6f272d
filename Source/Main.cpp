// The program's entry: create the application, run its loop, delete it.
#include "Source/Game.h"
#include "misc/App.h"

#include <string>

using namespace KV;

int main(int argc, char **argv) {
  if (!ParseGameOptions(argc, argv, Options)) return 2;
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
