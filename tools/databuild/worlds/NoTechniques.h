// While it lives, meshes that load or build pick no techniques: the tools make no renderer and
// write no techniques (the game picks them when it loads the meshes).
#pragma once
#include "graphics/Display.h"

namespace KV {

class NoTechniques {
 public:
  NoTechniques() : hook1_(Display.techHook()), hook2_(Display.techHook2()), hook3_(Display.techHook3()) {
    Display.setTechHook(None);
    Display.setTechHook2(NoForward);
    Display.setTechHook3(NoBlendLight);
  }
  ~NoTechniques() {
    Display.setTechHook(hook1_);
    Display.setTechHook2(hook2_);
    Display.setTechHook3(hook3_);
  }
  NoTechniques(const NoTechniques &) = delete;
  NoTechniques &operator=(const NoTechniques &) = delete;

 private:
  static ShaderTech *None(Int, const MaterialSet *, UInt, Int, Bool) { return nullptr; }
  static ForwardTechSet *NoForward(const MaterialSet *, UInt, Int, Bool) { return nullptr; }
  static BlendLightTechSet *NoBlendLight(const MaterialSet *, UInt) { return nullptr; }
  decltype(Display.techHook()) hook1_;
  decltype(Display.techHook2()) hook2_;
  decltype(Display.techHook3()) hook3_;
};

} // namespace KV
