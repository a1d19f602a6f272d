// Two small world classes: the door that may lead into another world (its "world" and "pos"
// parameters name the world and the waypoint the player arrives at), and the torch holder, a
// static object holding items (a torch) at a fixed place of its own.
//
// Threads: the world's driving thread.
#pragma once
#include "Source/Item.h"
#include "game/ObjClasses.h"
#include "misc/Memv.h"
#include "misc/Str.h"

struct Door : KV::Game::Door {
  KV::Str world;    // empty: an ordinary door
  KV::Str waypoint; // where in world the player arrives (param "pos"; a field named pos would hide pos())

  void create(KV::ObjectParams &params) override;
  KV::UInt drawMain() override;
  void save(KV::File &f) override;
  KV::Bool load(KV::File &f) override;
};

struct Torchiere : KV::Game::Static {
  KV::MemvOf<Item> held{32}; // the items it holds (items() gives them to the world)

  void create(KV::ObjectParams &params) override;
  KV::Memv *items() override { return &held; }
  void onItemRemoving(KV::Game::Obj &item) override;
  void onItemAdded(KV::Game::Obj &item) override;
  KV::Bool update() override;
  KV::UInt drawMain() override;
  void drawShadowMap() override;
  void drawBlend() override;
  void drawPalettePass0() override;
  KV::Bool load(KV::File &f) override;
};

extern KV::MemvOf<Door> Doors;
extern KV::MemvOf<Torchiere> Torchieres;
