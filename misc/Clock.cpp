// Frame clock: DeltaSmoother, ClockClass and the one Clock.
#include "misc/Clock.h"
#include "math/Scalar.h"
#include "port/os/Time.h"

namespace KV {

ClockClass Clock;

// --- DeltaSmoother ---

static Int ClampMode(Int mode) { return mode < 0 ? 0 : (mode > 8 ? 8 : mode); }

void DeltaSmoother::setMode(Int m) {
  m = ClampMode(m);
  if (m == mode) return;
  mode = Byte(m);
  for (Flt &s : samples) s = samples[0];
}

Flt DeltaSmoother::update(Flt x) {
  switch (mode) {
    case 1:
    case 2:
    case 3: {
      Int n = 1 << mode; // 2, 4, 8
      // The ring position is taken modulo the ring: after a switch from a larger ring it may lie
      // outside, and the new value would then be left out of the average.
      Int at = index % n;
      samples[at] = x;
      Flt sum = 0;
      for (Int i = 0; i < n; i++) sum += samples[i];
      index = Byte((at + 1) % n);
      return sum * (1.0f / Flt(n)); // 0.5, 0.25, 0.125: exact
    }
    case 4:
    case 5:
    case 6: {
      Int n = 1 << (mode - 3);
      Int at = index % n;
      samples[at] = x;
      Flt sum = 0, weights = 0;
      for (Int age = n - 1; age >= 0; age--) {
        Flt w = WyvillFalloff(Flt(age) / Flt(n));
        sum += samples[(at - age + n) % n] * w;
        weights += w;
      }
      index = Byte((at + 1) % n);
      return sum / weights; // the newest value has weight 1, so weights >= 1
    }
    case 7:
    case 8: {
      Flt prev = samples[0];
      if (prev != 0) x = (mode == 7) ? Clamp(x, prev * 0.5f, prev * 2.0f) : Clamp(x, prev * 0.75f, prev * 1.5f);
      samples[0] = x;
      return x;
    }
    default: samples[0] = x; return x;
  }
}

// --- ClockClass ---

void ClockClass::create() {
  ULong frequency = OS::PerfFrequency();
  hasPerfCounter = frequency != 0;
  if (hasPerfCounter) {
    secondsPerTick = 1.0 / Dbl(frequency);
    startCounter = Long(OS::PerfCounter());
  } else secondsPerTick = 0.001;
  startMs = OS::TimerMs();
  speed = 1;
  smoother.setMode(5);
}

Dbl ClockClass::secondsNowExact() const {
  if (hasPerfCounter) return Dbl(OS::PerfCounter() - ULong(startCounter)) * secondsPerTick;
  return Dbl(msNow()) * 0.001; // unsigned: a wrapped timer still gives a positive time
}

Flt ClockClass::secondsNow() const { return Flt(secondsNowExact()); }

UInt ClockClass::msNow() const { return OS::TimerMs() - startMs; }

void ClockClass::sleep(Int ms) {
  if (ms > 0) OS::SleepMs(ms);
}

void ClockClass::update() {
  if (curTimeExact == 0) skipSmoothingNext = true; // the first update steps with 0
  Dbl now = secondsNowExact();
  rawDelta = Flt(now - curTimeExact);
  curTimeExact = now;
  curTime = Flt(now);
  if (skipSmoothingNext) skipSmoothingNext = false; // delta stays: a long pause is not stepped over
  else delta = smoother.update(rawDelta);

  fpsFrames = Int(UInt(fpsFrames) + 1); // wrapping: a year of frames must not overflow
  frames = Int(UInt(frames) + 1);
  gameDelta = speed * delta;
  appTimeExact += delta;
  gameTimeExact += gameDelta;
  appTime = Flt(appTimeExact);
  gameTime = Flt(gameTimeExact);

  fpsTime += rawDelta;
  if (fpsTime >= 1) {
    fps = Flt(fpsFrames) / fpsTime;
    fpsTime = 0;
    fpsFrames = 0;
  }
}

} // namespace KV
