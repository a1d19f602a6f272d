// The options window (Source/Options.h). Sections: mappings, the controls' tables, building,
// refresh and visibility, the window.
#include "Source/Options.h"

#include "Source/StartUp.h"
#include "graphics/Display.h"
#include "graphics/Renderer.h"
#include "gui/Gui.h"
#include "gui/GuiSkin.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Touch.h"
#include "misc/NumberText.h"
#include "sound/SoundVolume.h"

#include <cstdlib>

using namespace KV;

// Connects the controls of the options layout to the display, sound, mouse and Gui settings.
// BuildOptions loads the layout once and gives the controls in two tables their callbacks; after
// that a change by the user runs its callback, which writes straight to the setting. Refresh goes
// the other way, from the settings to the controls, and ends in OptionsApply, which decides what
// is shown. A mapping used in a callback therefore needs its exact inverse in refresh, or a
// control would jump when the window is refreshed.
OptionsSetClass OptionsSet;
static Bool Built = false;

// --- mappings ---
Flt MouseSpeedOfSlider(Flt s) {
  // The middle of the slider is speed 1. Above it the speed grows linearly, below it as a
  // reciprocal, so equal distances speed up and slow down by the same factor: 1 gives 1.5, 0 gives
  // 1 / 1.5 = 0.667.
  const Flt x = s - 0.5f;
  return x >= 0 ? x + 1 : 1 / (1 - x);
}
// Inverse of the mapping above, split at speed 1: 1.5 gives 1, and 0.667 gives 1 - 1.5 + 0.5 = 0.
Flt SliderOfMouseSpeed(Flt v) { return v >= 1 ? v - 1 + 0.5f : 1 - 1 / v + 0.5f; }
Flt GuiScaleOfFraction(Flt f) {
  // The same curve with its neutral point at fraction 1 and half the slope: 1 gives scale 1, 0.5
  // gives 1 / 1.25 = 0.8, 0 gives 0.667.
  const Flt x = (f - 1) * 0.5f;
  return x >= 0 ? x + 1 : 1 / (1 - x);
}
// Inverse of GuiScaleOfFraction: 0.8 gives (1 - 1.25) * 2 + 1 = 0.5. The scale must not be zero,
// as it is a divisor.
Flt FractionOfGuiScale(Flt v) { return v >= 1 ? (v - 1) * 2 + 1 : (1 - 1 / v) * 2 + 1; }

// --- the controls' tables ---
static CChar8 *const OffOn[] = {"Off", "On"};
static CChar8 *const Renderers[] = {"Deferred", "Forward", "Simple"};
static CChar8 *const Supers[] = {"0", "1", "2", "3", "4", "5"};
static CChar8 *const Edges[] = {"Off", "Thin", "Fat", "FXAA", "MLAA"};
// The texts double as values: the callback converts the chosen text to a number and RowOf searches
// for it, so each entry must stay a plain number.
static CChar8 *const ShadowSizes[] = {"512", "1024", "1536", "2048"};
static CChar8 *const ShadowNumbers[] = {"1", "2", "3", "4", "5", "6"};
static CChar8 *const ShadowSofts[] = {"0", "1", "2"};
static CChar8 *const Bumps[] = {"Flat", "Normal", "Parallax", "Relief"};
static CChar8 *const Motions[] = {"Off", "Medium", "High"};
static CChar8 *const Leaks[] = {"Off", "Low", "Medium", "High"};
static CChar8 *const Aos[] = {"Off", "Low", "Medium", "High", "Ultra"};
static CChar8 *const Skins[] = {"Metallic", "Stone", "Dark", "Royal"};

// The cast is unchecked and the result is used at once, so the name must belong to a control of
// this type in the layout.
static ComboBox &Combo(OptionsSetClass &set, CChar *name) { return *static_cast<ComboBox *>(set.get(name, GO_COMBOBOX)); }
static Slider &SliderOf(OptionsSetClass &set, CChar *name) { return *static_cast<Slider *>(set.get(name, GO_SLIDER)); }
static Int Chosen(Ptr user) { return static_cast<ComboBox *>(user)->selected; }

// The list and refresh both write a mode through this same Str and VecI2 formatting, and the
// callback parses it back, so the formats have to stay in step.
static Str ModeText(CPtr record) { return Str() + *static_cast<const VecI2 *>(record); }
static ListColumn DisplayModeColumn(ModeText, -2, u"Size");

// One combo box: its name in the layout, its fixed choices and what a change does. Null choices
// mark the display mode box, whose list comes from Display.modes instead. The callback gets the
// box itself as its argument.
struct ComboRow {
  const CChar *name;
  CChar8 *const *choices;
  Int count;
  void (*changed)(Ptr combo);
};
static const ComboRow ComboRows[] = {
    {u"mode", nullptr, 0, [](Ptr p) {
       // The size is read from the text on the box's face, not from the row index, because refresh
       // sets that text directly from the current width and height.
       const VecI2 m = ParseVecI2(static_cast<ComboBox *>(p)->face.text.text());
       Display.mode(m.x, m.y, -1);
     }},
    {u"full", OffOn, 2, [](Ptr p) { Display.setFull(Chosen(p) != 0, false); }},
    {u"sync", OffOn, 2, [](Ptr p) { Display.sync(Chosen(p) != 0); }},
    {u"renderer", Renderers, 3, [](Ptr p) {
       // The path is set first because OptionsApply reads it to pick the bump rows and the visible
       // controls; the refresh then selects the rows again from the stored settings.
       Renderer.setPath(Chosen(p));
       OptionsApply(OptionsSet);
       OptionsRefresh();
     }},
    {u"super", Supers, 6, [](Ptr p) { Display.superSample(Byte(Chosen(p))); }},
    {u"edge", Edges, 5, [](Ptr p) { Display.edgeSoften(Chosen(p)); }},
    {u"shadow", OffOn, 2, [](Ptr p) {
       Display.shadowMode(Chosen(p) != 0);
       // The size, number, jitter and softness boxes depend on the shadow mode just set, so their
       // visibility is worked out again.
       OptionsApply(OptionsSet);
     }},
    {u"shadow size", ShadowSizes, 4, [](Ptr p) {
       const Int i = Chosen(p);
       // With no row selected the index is negative, and the test keeps it from reading outside
       // the table.
       if (i >= 0 && i < 4) Display.shadowMapSize(std::atoi(ShadowSizes[i]));
     }},
    {u"shadow number", ShadowNumbers, 6, [](Ptr p) { Display.shadowMapNum(Byte(Chosen(p) + 1)); }},
    {u"shadow soft", ShadowSofts, 3, [](Ptr p) { Display.shadowSoft(Byte(Chosen(p))); }},
    {u"shadow jitter", OffOn, 2, [](Ptr p) { Display.shadowJitter(Chosen(p) != 0); }},
    {u"bump", Bumps, 4, [](Ptr p) { Display.bumpMode(Chosen(p)); }},
    {u"motion", Motions, 3, [](Ptr p) {
       // One box drives two settings: row 0 is mode 0, row 1 is mode 2 without smoothing, row 2 is
       // mode 2 with smoothing. Refresh turns them back into a row as 1 + motionSmooth.
       const Int i = Chosen(p);
       Display.motionMode(i != 0 ? 2 : 0);
       Display.motionSmooth(i == 2);
       OptionsApply(OptionsSet);
     }},
    {u"motion leaks", Leaks, 4, [](Ptr p) { Display.motionLeaks(Byte(Chosen(p))); }},
    {u"ao", Aos, 5, [](Ptr p) { Display.ambientMode(Chosen(p)); }},
    {u"hdr", OffOn, 2, [](Ptr p) { Display.hdr(Chosen(p) != 0); }},
    {u"hprt", OffOn, 2, [](Ptr p) { Display.hpRt(Chosen(p) != 0); }},
    {u"skin", Skins, 4, [](Ptr p) { SetGuiStyle(Chosen(p)); }},
};

static Flt Value(Ptr slider) { return static_cast<Slider *>(slider)->value; }
// One slider: changed writes its value to the setting, current reads the setting back as a slider
// value. The two must be inverses of each other.
struct SliderRow {
  const CChar *name;
  void (*changed)(Ptr slider);
  Flt (*current)();
};
// Offsets and factors sit in both functions of a row: gamma slider 0.75 stores 0.25 and reads back
// 0.75, grass slider 0.5 stores a range of 50 and reads back 0.5.
static const SliderRow SliderRows[] = {
    {u"global", [](Ptr p) { SoundVolume.global(Value(p)); }, [] { return Flt(SoundVolume.global); }},
    {u"sounds", [](Ptr p) { SoundVolume.sfx(Value(p)); }, [] { return Flt(SoundVolume.sfx); }},
    {u"music", [](Ptr p) { SoundVolume.music(Value(p)); }, [] { return Flt(SoundVolume.music); }},
    {u"ambient", [](Ptr p) { SoundVolume.ambient(Value(p)); }, [] { return Flt(SoundVolume.ambient); }},
    {u"gamma", [](Ptr p) { Display.gamma(Value(p) - 0.5f); }, [] { return Display.settings.gamma + 0.5f; }},
    {u"mouse", [](Ptr p) { Mouse.speed(MouseSpeedOfSlider(Value(p))); }, [] { return SliderOfMouseSpeed(Mouse.getSpeed()); }},
    {u"grass", [](Ptr p) { Display.grassRange(Value(p) * 100); }, [] { return Display.settings.grassRange * 0.01f; }},
};

// --- building ---
Bool OptionsBuilt() { return Built; }

void BuildOptions() {
  OptionsSetClass &set = OptionsSet;
  // The replacement comes before load, so that the window made from the layout is of the class
  // whose update closes it on keys and touches.
  set.windows.replaceClass<OptionsClass::Window>();
  set.load(u"gui/options.gobj");
  set.hide();
  if (Gui.activeDesktop) set.addTo(*Gui.activeDesktop);
  Window &window = *static_cast<Window *>(set.get(Str(), GO_WINDOW));
  Region &strip = *static_cast<Region *>(set.get(u"tabs", GO_REGION));
  CChar *const tabNames[] = {u"Video", u"Audio & Misc"};
  set.tabs.create(tabNames, 2);
  set.tabs.place(strip.rect, 0, false);
  window.add(set.tabs);
  set.tabs.select(0);
  // The layout's two regions become children of the tabs, so choosing a tab switches between them;
  // the order must match tabNames.
  set.tabs.tab(0).add(*set.get(u"video", GO_REGION));
  set.tabs.tab(1).add(*set.get(u"audio", GO_REGION));
  for (const ComboRow &row : ComboRows) {
    ComboBox &box = Combo(set, row.name);
    if (row.choices) {
      box.setData(row.choices, row.count);
    } else {
      box.setColumns(&DisplayModeColumn, 1);
      box.menu.list.setData(Display.modes);
    }
    // The box is passed as its own user pointer, since the callbacks are plain functions and have
    // no other way to reach it.
    box.setCallback(row.changed, &box);
  }
  for (const SliderRow &row : SliderRows) {
    Slider &s = SliderOf(set, row.name);
    s.setCallback(row.changed, &s);
  }
  SlideBar &scale = *static_cast<SlideBar *>(set.get(u"scale", GO_SLIDEBAR));
  scale.setCallback([](Ptr p) { SetGuiScale(GuiScaleOfFraction(static_cast<SlideBar *>(p)->fraction())); }, &scale);
  scale.back.setDisabled(true);
  Built = true;
  OptionsClass::Window::refresh(set);
}

// --- refresh and visibility ---
static Int BumpRows(Int path) { return path == 0 ? 4 : path == 1 ? 2 : 0; }

void OptionsApply(OptionsSetClass &set) {
  const Int p = Renderer.pathSetting, sm = Display.settings.shadowMode, mb = Display.settings.motionMode;
  ComboBox &bump = Combo(set, u"bump");
  const Int selected = bump.selected;
  bump.setData(Bumps, BumpRows(p));
  // Keeps the selected row if the path still offers it, else takes the last one: row 3 on path 1
  // becomes row 1. On path 2 there are no rows and the index becomes -1.
  bump.select(selected < BumpRows(p) ? selected : BumpRows(p) - 1, true);
  auto show = [&](CChar *name, Bool on) { Combo(set, name).setHidden(!on); };
  show(u"shadow", p != 2);
  show(u"shadow size", p != 2 && sm == 1);
  show(u"shadow number", p != 2 && sm == 1);
  show(u"shadow jitter", p != 2 && sm == 1);
  // Softness needs path 0 but accepts any nonzero shadow mode, while size, number and jitter need
  // mode 1 and also appear on path 1.
  show(u"shadow soft", p == 0 && sm != 0);
  show(u"bump", p != 2);
  show(u"motion", p == 0);
  show(u"ao", p == 0);
  show(u"motion leaks", p == 0 && mb != 0);
}

// Row whose text equals the value as a number, so 1536 gives 2 in ShadowSizes. A value outside the
// table gives -1, no selection.
static Int RowOf(CChar8 *const *choices, Int count, Int value) {
  for (Int i = 0; i < count; i++)
    if (std::atoi(choices[i]) == value) return i;
  return -1;
}

void OptionsClass::Window::refresh(OptionsSetClass &set) {
  const DisplaySettings &d = Display.settings;
  Combo(set, u"mode").setText(Str() + VecI2(Display.width, Display.height), true, true);
  Combo(set, u"full").select(Display.full, true);
  Combo(set, u"sync").select(d.sync, true);
  Combo(set, u"hdr").select(d.hdr, true);
  Combo(set, u"hprt").select(d.hpRt, true);
  Combo(set, u"shadow jitter").select(d.shadowJitter, true);
  Combo(set, u"renderer").select(Renderer.pathSetting, true);
  Combo(set, u"super").select(d.superSample, true);
  Combo(set, u"edge").select(d.edgeSoften, true);
  Combo(set, u"shadow soft").select(d.shadowSoft, true);
  Combo(set, u"motion leaks").select(d.motionLeaks, true);
  Combo(set, u"ao").select(d.ambientMode, true);
  Combo(set, u"shadow").select(d.shadowMode != 0, true);
  Combo(set, u"shadow size").select(RowOf(ShadowSizes, 4, d.shadowMapSize), true);
  // The rows start at one map, so the row is the number less one; the callback adds it back.
  Combo(set, u"shadow number").select(d.shadowMapNum - 1, true);
  // At most the last of the rows the renderer offers; the setting itself is kept.
  const Int rows = BumpRows(Renderer.pathSetting);
  ComboBox &bump = Combo(set, u"bump");
  bump.setData(Bumps, rows);
  bump.select(d.bumpMode < rows ? d.bumpMode : rows - 1, true);
  Combo(set, u"motion").select(d.motionMode == 0 ? 0 : 1 + d.motionSmooth, true);
  Combo(set, u"skin").select(GuiSkin, true);
  for (const SliderRow &row : SliderRows) SliderOf(set, row.name).setValue(row.current(), true);
  static_cast<SlideBar *>(set.get(u"scale", GO_SLIDEBAR))->setFraction(FractionOfGuiScale(d.guiScale), true);
  // Comes last, as it works from the bump row selected above.
  OptionsApply(set);
}

void OptionsRefresh() { OptionsClass::Window::refresh(OptionsSet); }

// Both callers test for null: without a window ToggleOptions only updates the cursor, and
// IsOptionsShown answers false.
static Window *OptionsWindow() { return static_cast<Window *>(OptionsSet.find(Str(), GO_WINDOW)); }

void ToggleOptions() {
  if (Window *w = OptionsWindow()) w->fadeToggle();
  UpdateCursorVisibility();
}

Bool IsOptionsShown() {
  const Window *w = OptionsWindow();
  return w && !w->isHiddenOrFading();
}

// --- the window ---
static constexpr Int KEY_ESCAPE = 1;

void OptionsClass::Window::update(const GuiContext &c) {
  // While a context menu is open the closing keys are left alone, so they do not take the window
  // away beneath it.
  if (Gui.activeWindow == this && !Gui.openContextMenu) {
    if ((Keyboard.keyState[KEY_ESCAPE] & KEY_PUSHED) || (Keyboard.keyState[KEY_ENTER] & KEY_PUSHED) ||
        (Mouse.buttons[1] & BUTTON_PUSHED)) {
      // Consumed before the base update below, so that the press that closes the window is not
      // acted on again later in the frame.
      Keyboard.consumeAll();
      Mouse.consumeAll();
      fadeOut();
      UpdateCursorVisibility();
    }
    for (Int i = 0; i < Touches.count; i++)
      if (Touches[i].guiObj && contains(Touches[i].guiObj) && (Touches[i].state & BUTTON_DOUBLE)) {
        fadeOut();
        UpdateCursorVisibility();
      }
  }
  KV::Window::update(c);
}
