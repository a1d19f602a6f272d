// The game state: the world being played, its frame, its end; and the game globals it owns.
#pragma once
#include "Source/Objects.h"
#include "math/Color.h"
#include "math/Rectangle.h"
#include "math/Vec.h"
#include "misc/Str.h"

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

namespace KV {
namespace Game {
struct Waypoint;
}
} // namespace KV
// The current world's waypoint of that name (a missing file ends the program); null for "".
KV::Game::Waypoint *FindWaypoint(const KV::Str &name);

// The role the game gives a touch in its first word, in the frame it starts.
enum TouchRole : KV::UInt {
  TOUCH_LOOK = 1, TOUCH_STICK = 2, TOUCH_BOTTOM_RIGHT = 3, TOUCH_TOP_RIGHT = 4, TOUCH_SPELL = 5, TOUCH_ACTION_0 = 6,
  TOUCH_ACTION_1 = 7,
};

// Frame steps.
// Touches of the spell role step the spell by 0.2 screen units of diagonal drag.
void UpdateSpellSwipe();
void UpdateTouchZones();
void UpdateCursorTarget();
void UpdateAreaMusic();
// The camera without a player: the mouse camera by the buttons held, then the listener.
void UpdateGameCamera();
// The mouse camera's mode: pan over the ground with the left button, pan with the right, else
// turn; zoom while the wheel moved over the game (no control, or the desktop, takes it).
KV::UInt MouseCameraFlags();
// The loader thread: loads every area around the camera once; runs while the main thread waits.
KV::Bool WorldLoaderRunning();

// Heads-up display.
void DrawLoadingScreen();
void DrawCrosshair();
// A bar of value with the eased shown value behind it: the gap faded, both as fractions 0..1.
void DrawBar(const KV::Color &colour, const KV::Rectangle &rect, KV::Flt value, KV::Flt shown);
void DrawBars();
// The player's health and mana bars, their shown values eased towards them by 0.4 a second, and
// the air bar while breath (0..1) is below 0.99 and the player lives.
void DrawPlayerBars(KV::Flt health, KV::Flt maxHealth, KV::Flt mana, KV::Flt maxMana, KV::Flt breath);
extern KV::Flt HealthBarShown, ManaBarShown;
void DrawSpellIcon();
void DrawHints();
// With ShowStats: the frames per second and the view range at the top.
void DrawStats();
// The fraction of a maximum; 0 for a maximum of 0 or less (a hero without mana).
KV::Flt BarFraction(KV::Flt value, KV::Flt maximum);
