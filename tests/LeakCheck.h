// SDL and the GL driver keep blocks for the life of the process, and the driver is unloaded by the
// end, so no suppression can name it: tests that open windows or devices make the leak checker
// (where there is one) look away while those live. The engine's own blocks stay checked by the
// engine's count.
#pragma once

extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

inline void LeakCheckPause() {
  if (__lsan_disable) __lsan_disable();
}
inline void LeakCheckResume() {
  if (__lsan_enable) __lsan_enable();
}
