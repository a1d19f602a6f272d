// States and the frame: switching at the start of a frame, update, draw and presentation.
#include "platform/State.h"
#include "misc/App.h"
#include "input/Mouse.h"
#include "graphics/Display.h"
#include "graphics/Renderer.h"
#include "gui/Gui.h"
#include "misc/Clock.h"

namespace KV {

// If no other state was requested before the first frame, this false ends the loop at once.
static Bool InitialUpdate() { return false; }
static void InitialDraw() {}

State InitialState(InitialUpdate, InitialDraw);
State ExitState(nullptr, nullptr);
State *ActiveState = nullptr;
State *NextState = &InitialState;

void State::set(Flt fadeTime, Bool grabScreen) {
  // Without this check, repeating a request every frame would restart the fade each time.
  if (NextState == this) return;
  NextState = this;
  Renderer.startFade(fadeTime, grabScreen);
}

void State::setNow() { NextState = this; }

void EndActiveState() {
  if (ActiveState && ActiveState->shut) ActiveState->shut();
  // Clearing the pointer keeps a second call from running shut again.
  ActiveState = nullptr;
}

Bool FrameUpdate() {
  if (ActiveState) ActiveState->time += Clock.delta;
  // Requesting the state that is already active runs neither its shut nor its init.
  if (NextState != ActiveState) {
    if (ActiveState && ActiveState->shut) ActiveState->shut();
    ActiveState = NextState;
    if (!ActiveState) return false;
    // A failed init leaves the state active, so that its shut runs at shutdown.
    if (ActiveState->init && !ActiveState->init()) return false;
    // Reset after init, so the first update sees 0 whatever init stored there.
    ActiveState->time = 0;
    Clock.skipSmoothing();
    Renderer.clearEffectTargets();
  }
  if (!ActiveState || !ActiveState->update) return false;
  Display.viewRect(nullptr);
  Flt start = Clock.secondsNow();
  Bool ok = ActiveState->update();
  Clock.updateTime = Clock.secondsNow() - start;
  return ok;
}

Bool FrameDraw() {
  // A frame that can't be shown is skipped with true, because false would end the loop.
  if (App.minimized || (Display.full && !App.active) || !Display.canDraw()) return true;
  if (!ActiveState || !ActiveState->draw) return false;
  // No return may come between here and leave, or the lock stays held.
  DisplayLock.enter();
  Flt start = Clock.secondsNow();
  Display.viewRect(nullptr);
  ActiveState->draw();
  Renderer.drawFade();
  Gui.drawDrag();
  Mouse.drawCursor();
  Flt presentStart = Clock.secondsNow();
  Present();
  // drawTime includes presentation, which is also summed separately while passTiming is on.
  Flt end = Clock.secondsNow();
  Clock.drawTime = end - start;
  if (Renderer.passTiming) {
    Renderer.presentTimeSum += end - presentStart;
    Renderer.presentCount++;
  }
  DisplayLock.leave();
  return true;
}

} // namespace KV
