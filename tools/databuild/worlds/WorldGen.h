// The generator of a world from its source: the editor world written area by area through the
// World Editor (heights, material weights, objects, lakes, waypoints), then the world build into
// an empty folder that takes the place of "world/N.world" only once it is complete.
//
// Threads: the calling thread drives the World Editor; the build runs on its own thread while the
// caller polls every 41 ms.
#pragma once
#include "misc/Types.h"

#include <functional>
#include <string>
#include <vector>

namespace KV {

struct WorldGenOptions {
  std::string source;  // .../N/world.txt; N names the world
  std::string outRoot; // the world goes to outRoot + "/world/N.world"
  std::string tempDir; // the editor world's folder N.world.edit is made there and removed after; "": beside the world
  // Called at least every 41 ms while the build runs and after each area written: the fraction
  // done, the stage's text. Returning false asks for a stop.
  std::function<bool(double fraction, const std::string &stage)> poll;
  // Test hook: the process ends at once (SIGKILL) when the build has written its first area file.
  bool dieAtFirstAreaFile = false;
  // Not empty: the editor world is saved into this folder too (World Editor's saveWorld).
  std::string editorWorld;
};

struct WorldGenReport {
  std::string worldPath; // outRoot + "/world/N.world"
  Int areas = 0, objects = 0;
  double writeSeconds = 0, buildSeconds = 0;
  bool stopped = false; // a stop was asked: the old world is in place
};

// The world's name of a source path ("data/world/land/world.txt" gives "land"); "" when unusable.
std::string WorldNameOf(const std::string &source);

// Generates the world; resources (obj/SET.obj, meshes, materials) come through the pak set. False
// with the error (a source error reads "file:line: text") or when stopped; the old
// "world/N.world" is then left as it was.
bool GenerateWorld(const WorldGenOptions &options, WorldGenReport &report, std::string &error);

// The worlds step: every data/world/N/world.txt below sourceDir into out_dir/world/N.world, the
// resources taken from the earlier steps' folders beside out_dir (a plain pak of them, made in a
// temporary file, is added to the pak set while it runs). Progress through StepProgress.
bool BuildWorlds(const std::string &sourceDir, const std::string &out_dir);
// The files the worlds step reads: every world source, then every object source.
std::vector<std::string> WorldStepInputs(const std::string &sourceDir);

} // namespace KV
