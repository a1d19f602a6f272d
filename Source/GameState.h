// The game state: the world being played, its frame, its end; and the game globals it owns.
#pragma once
#include "Source/Objects.h"
#include "math/Vec.h"

// The object under the cursor or the crosshair, rebuilt every frame.
struct CursorTargetClass {
  KV::Bool valid = false;
  KV::Bool highlight = false;
  ObjRef obj;
  KV::Vec pos = KV::Vec(0, 0, 0);
  void clear() {
    valid = highlight = false;
    obj.clear();
    pos = KV::Vec(0, 0, 0);
  }
};
extern CursorTargetClass CursorTarget;

namespace KV {
struct State;
}
extern KV::State GameState;

extern KV::Bool FreeMouse;     // a Windows key or the fifth mouse button held: nothing picked, no view turn
extern KV::Bool ShowStats;     // the "Fps:" line
extern KV::Int SelectedSpell;  // 0 light, 1 heal, 2 fireball

KV::Bool GameStateInit();
void GameStateShut();
KV::Bool GameUpdate();
void GameDraw();
void GameRender();

// Frame steps.
void UpdateCursorTarget();
void UpdateAreaMusic();
// The camera without a player: the mouse camera by the buttons held, then the listener.
void UpdateGameCamera();
// The loader thread: loads every area around the camera once; runs while the main thread waits.
KV::Bool WorldLoaderRunning();

// Heads-up display.
void DrawLoadingScreen();
void DrawCrosshair();
// The fraction of a maximum; 0 for a maximum of 0 or less (a hero without mana).
KV::Flt BarFraction(KV::Flt value, KV::Flt maximum);
