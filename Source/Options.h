// The options window: display, sound, Gui and mouse settings on two tabs, each change applied at
// once; the layout comes from "gui/options.gobj", the choices and mappings from here.
#pragma once
#include "gui/GuiObjSet.h"

struct OptionsSetClass : KV::GuiObjSet {
  KV::Tabs tabs;
};
extern OptionsSetClass OptionsSet;

namespace OptionsClass {
struct Window : KV::Window {
  void update(const KV::GuiContext &c) override;
  static void refresh(OptionsSetClass &set);
};
} // namespace OptionsClass

// Built once by the game's start.
void BuildOptions();
KV::Bool OptionsBuilt();
void OptionsRefresh();
// The bump choices and which controls show, by the render path, shadow mode and motion blur.
void OptionsApply(OptionsSetClass &set);
void ToggleOptions();
KV::Bool IsOptionsShown();

// The mouse slider and the Gui-scale bar: slider value or bar fraction to the setting and back.
KV::Flt MouseSpeedOfSlider(KV::Flt s);
KV::Flt SliderOfMouseSpeed(KV::Flt v);
KV::Flt GuiScaleOfFraction(KV::Flt f);
KV::Flt FractionOfGuiScale(KV::Flt v);
