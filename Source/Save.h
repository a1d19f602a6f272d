// The saved state of the worlds the player left during this game, world changes through doors,
// and the save file: camera, two game values, the current world's name and the world records.
//
// Threads: the main thread (the loader never reaches these).
#pragma once
#include "misc/File.h"
#include "misc/Memb.h"
#include "misc/Str.h"

// Set once the quest was done (the characters' value; saved here).
extern KV::Bool QuestDone;

struct WorldRecord {
  KV::Str name; // a world folder
  KV::File data; // growable memory: the world manager's saved state of that world
};

struct GameSaveClass {
  KV::Str currentWorld;
  KV::Memb<WorldRecord> worlds{32};
  KV::Str pendingWorld, pendingWaypoint; // a door's change, carried out by the next frame

  // The world being played into its record (made when missing).
  void storeCurrentWorld();
  // The last record whose name is name as a path, any case; null when none.
  WorldRecord *worldRecord(const KV::Str &name);
  // A new game in world.
  void startWorld(const KV::Str &world);
  void requestChange(const KV::Str &world, const KV::Str &waypoint);
  void update();
  // Stores the world left (without the player), rebuilds world from its record or loads it from
  // its folder; the player comes along, placed at the waypoint's first point when there is one.
  void changeWorld(const KV::Str &world, const KV::Str &waypoint);
  void unload();
};
extern GameSaveClass GameSave;

// The save file in the user's data folder ("save.sav"); empty when there is no such folder.
KV::Str SaveFilePath();
// Every byte is checked and the file replaced whole: false leaves the old file as it was.
KV::Bool SaveGame(const KV::Str &name);
// The disk file, checked whole before anything changes: false for a missing or damaged file
// (nothing changed) and when the saved world could not be rebuilt (then it is unloaded).
KV::Bool LoadGame(const KV::Str &name);
// After a world was (re)loaded: nothing under the cursor, no storage window's character, the
// listener far away, the world's look.
void ResetGameState();
// The current world's name contains "Dungeon", any case.
KV::Bool IsDungeonWorld();
