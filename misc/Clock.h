// The frame clock: seconds since start, raw and smoothed frame deltas, game time with a speed
// factor, frames per second; and DeltaSmoother, the filter of frame deltas.
#pragma once
#include "misc/Types.h"

namespace KV {

// --- DeltaSmoother ---

// Modes: 0 the value itself; 1..3 the plain average of the last 2, 4, 8 values; 4..6 their average
// weighted by WyvillFalloff of the age; 7 and 8 the value clamped to x0.5..x2 and x0.75..x1.5 of
// the previous result.
struct DeltaSmoother {
  Byte mode = 0;
  Byte index = 0; // ring position
  Flt samples[8] = {};

  // constexpr, so that the global Clock is constant-initialised: usable before its constructor.
  constexpr explicit DeltaSmoother(Int mode = 0) : mode(Byte(mode < 0 ? 0 : (mode > 8 ? 8 : mode))) {}
  void setMode(Int mode); // a new mode starts with every sample equal to the first
  Flt update(Flt value);
};

// --- ClockClass ---

// update runs on the main thread only; secondsNow and msNow read only what create fixed and may
// be called from any thread.
struct ClockClass {
  Bool skipSmoothingNext = false; // the next update keeps the previous delta
  Bool hasPerfCounter = false;
  Int fpsFrames = 0;       // frames since fps was last computed
  UInt startMs = 0;        // millisecond timer at creation
  Int frames = 0;          // frames since start
  Long startCounter = 0;   // performance counter at creation
  Flt fps = 0;             // frames per second of the last measured second
  Flt rawDelta = 0;        // measured seconds between the last two updates
  Flt delta = 0;           // smoothed frame delta: the one the program steps with
  Flt gameDelta = 0;       // delta * speed
  Flt curTime = 0;         // seconds since creation at the last update
  Flt appTime = 0;         // sum of delta
  Flt gameTime = 0;        // sum of gameDelta
  Flt speed = 0;           // game-time factor, 1 after creation
  Flt fpsTime = 0;         // sum of rawDelta since fps was last computed
  Flt updateTime = 0;      // seconds taken by the last state update
  Flt drawTime = 0;        // seconds taken by the last frame draw
  Dbl secondsPerTick = 0;  // of the performance counter; 0.001 without one
  DeltaSmoother smoother;

  void create();
  Flt secondsNow() const;
  UInt msNow() const;
  void skipSmoothing() { skipSmoothingNext = true; }
  void sleep(Int ms); // nothing for ms <= 0
  void update();      // once per frame

 private:
  // Kept in double precision: float seconds quantise frame deltas after hours of running. The
  // Flt fields above are their rounded copies.
  Dbl curTimeExact = 0;
  Dbl appTimeExact = 0;
  Dbl gameTimeExact = 0;

  Dbl secondsNowExact() const;
};
extern ClockClass Clock;

} // namespace KV
