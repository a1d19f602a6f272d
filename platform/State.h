// States of the program (the intro, the menu, the game) and the frame that runs the active one.
// A state is requested with set or setNow and becomes active at the start of the next frame, after
// the old state's shut. A state without an update, or none, ends the message loop.
#pragma once
#include "misc/Types.h"

namespace KV {

struct State {
  Flt time = 0; // seconds since the state became active
  Bool (*update)() = nullptr; // once per frame; false ends the program
  void (*draw)() = nullptr;
  Bool (*init)() = nullptr; // when it becomes active; false ends the program
  void (*shut)() = nullptr; // when it stops being active

  // constexpr: global states are ready before any constructor runs.
  constexpr State(Bool (*update)(), void (*draw)(), Bool (*init)() = nullptr, void (*shut)() = nullptr)
      : time(0), update(update), draw(draw), init(init), shut(shut) {}

  // Requests the state with a screen fade of fadeTime seconds (0 or less: none); nothing when it is
  // already the requested one.
  void set(Flt fadeTime = 0, Bool grabScreen = false);
  // Requests the state without a fade and without the check.
  void setNow();
};

extern State *ActiveState;
extern State *NextState;  // starts as &InitialState
extern State InitialState; // update ends the program, draw does nothing
extern State ExitState;    // no callbacks: requesting it ends the program at the next frame

// Runs the active state's shut and leaves no state active.
void EndActiveState();

// One frame; false ends the message loop.
Bool FrameUpdate();
Bool FrameDraw();

} // namespace KV
