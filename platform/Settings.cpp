// Engine settings file: aspect text, loading (keys, limits, receivers), saving.
#include "platform/Settings.h"
#include "graphics/Display.h"
#include "graphics/Renderer.h"
#include "gui/GuiSkin.h"
#include "misc/NumberText.h"
#include "misc/Text.h"
#include "misc/TextFile.h"
#include "misc/App.h"
#include "input/Mouse.h"
#include "sound/SoundVolume.h"

#include <cmath>

namespace KV {

// --- aspect text ---

Str AspectToText(Flt r) {
  // A ratio within 0.0002 of a named one gets the name, so 1.3333 is still written as "4:3"
  // although a float holds neither it nor 4/3 exactly.
  struct Named { Flt ratio; CChar8 *text; };
  static const Named named[] = {{4.0f / 3, "4:3"}, {1.25f, "5:4"}, {16.0f / 9, "16:9"}, {1.6f, "16:10"}};
  for (const Named &n : named)
    if (std::fabs(r - n.ratio) <= 2e-4f) return n.text;
  // Zero, negative and tiny ratios all become "0", which AspectFromText reads back as 0.
  if (r <= 2e-4f) return "0";
  Str s;
  s += r;
  return s;
}

// Only a text with exactly one colon is a quotient: "16:10" is split into "16" and "10" and gives
// 1.6. "4:3:2" goes to ParseFlt whole, like a text without a colon.
Flt AspectFromText(CChar *text) {
  if (!text) return 0;
  CChar *colon = nullptr;
  Int colons = 0;
  for (CChar *c = text; *c; c++)
    if (*c == ':') {
      colons++;
      colon = c;
    }
  if (colons != 1) return ParseFlt(text);
  // The part before the colon is copied because ParseFlt takes a whole text and has no end
  // argument. The part after it already ends with the text.
  Str first;
  for (CChar *c = text; c < colon; c++) first += *c;
  Flt a = ParseFlt(first.text()), b = ParseFlt(colon + 1);
  // A zero divisor gives 0 instead of infinity, so "5:0" means the same as "0".
  return b != 0 ? a / b : 0;
}

// --- loading ---

static Int Limit(Int v, Int min, Int max) { return v < min ? min : v > max ? max : v; }
// Callers must pass float bounds here: with a Flt value and Int bounds neither overload fits
// better and the call is ambiguous. That is why they write 0.0f and 1.0f.
static Flt Limit(Flt v, Flt min, Flt max) { return v < min ? min : v > max ? max : v; }

// A key missing from the file leaves its setting as it was, and an unknown key matches no branch.
// If a key occurs twice, the later one wins, since each is applied as it is met.
Bool LoadSettings(const Str &name) {
  TextFile f;
  if (!f.openRead(name)) return false;
  DisplayClass &d = Display;
  while (f.nextItemInBlock()) {
    // This refers to the reader's own token and is no copy. The else-if chain makes no further
    // comparison once a key has matched, so a branch can read its value without disturbing the
    // search.
    const Str &key = f.token;
    auto is = [&key](CChar8 *k) { return EqualText(key, k); };
    // Where a limited value ends in a Byte, the limit is applied to the Int first. "MultiSample =
    // 300" becomes 255 that way, while narrowing first would turn 300 into 44.
    if (is("Width")) d.width = f.readInt();
    else if (is("Height")) d.height = f.readInt();
    else if (is("Fullscreen")) d.full = f.readBool();
    else if (is("Sync")) d.settings.sync = f.readBool();
    else if (is("Renderer")) Renderer.setPath(Limit(f.readInt(), 0, 2));
    else if (is("Aspect")) d.aspectMode(AspectFromText(f.readToken().text()));
    else if (is("MultiSample")) d.settings.multiSample = Byte(Limit(f.readInt(), 0, 255));
    else if (is("SuperSample")) d.settings.superSample = Byte(Limit(f.readInt(), 0, 5));
    else if (is("EdgeSoften")) d.edgeSoften(Limit(f.readInt(), 0, 4));
    else if (is("BumpMapping")) d.bumpMode(Limit(f.readInt(), 0, 3));
    else if (is("Shadows")) d.shadowMode(Limit(f.readInt(), 0, 2));
    else if (is("ShadowSoft")) d.shadowSoft(Byte(Limit(f.readInt(), 0, 2)));
    else if (is("ShadowMapNum")) d.shadowMapNum(Byte(Limit(f.readInt(), 0, 255)));
    else if (is("ShadowMapSize")) {
      // Bounded above as well: one bad value would otherwise fail every start.
      Int v = f.readInt();
      // Values below 1 mean the default of 512, not the smallest size; values between the bounds
      // are taken as they are.
      d.settings.shadowMapSize = v < 1 ? 512 : v > SHADOW_MAP_SIZE_MAX ? SHADOW_MAP_SIZE_MAX : v;
    } else if (is("CloudsMapSize")) {
      Int v = f.readInt();
      // Here too a value below 1 selects a default, 80. Larger values are not bounded at this
      // point.
      d.settings.cloudsMapSize = v < 1 ? 80 : v;
    } else if (is("MotionBlur")) d.motionMode(Limit(f.readInt(), 0, 2));
    else if (is("MotionBlurLeaks")) d.motionLeaks(Byte(Limit(f.readInt(), 0, 3)));
    else if (is("DepthOfField")) d.dofMode(Limit(f.readInt(), 0, 2));
    else if (is("MaxLights")) d.maxLights(Byte(Limit(f.readInt(), 0, 8)));
    else if (is("Hdr")) d.settings.hdr = f.readBool();
    else if (is("HpRt")) d.settings.hpRt = f.readBool();
    else if (is("AmbientMode")) d.ambientMode(Limit(f.readInt(), 0, 4));
    else if (is("AmbientSoft")) d.ambientSoft(Byte(Limit(f.readInt(), 0, 3)));
    else if (is("GrassRange")) d.grassRange(f.readFlt());
    else if (is("TexFilter")) d.texFilter(Byte(Limit(f.readInt(), 1, 16)));
    else if (is("TexLod")) d.texLod(Byte(Limit(f.readInt(), 0, 16)));
    else if (is("TexDetail")) d.texDetail(Limit(f.readInt(), 0, 2));
    else if (is("TexReflect")) d.texReflect(Limit(f.readInt(), 0, 2));
    else if (is("Tesselation")) d.tesselation(f.readBool());
    else if (is("ShadowJitter")) d.shadowJitter(f.readBool());
    else if (is("MotionBlurSmooth")) d.motionSmooth(f.readBool());
    else if (is("MotionBlurSkyVel")) d.motionSkyVel(f.readBool());
    else if (is("Dither")) d.dither(f.readBool());
    else if (is("ParticlesSoft")) d.particlesSoft(f.readBool());
    else if (is("ParticlesSmooth")) d.particlesSmooth(f.readBool());
    else if (is("AmbientJitter")) d.ambientJitter(f.readBool());
    else if (is("AmbientNormal")) d.ambientNormal(f.readBool());
    else if (is("AmbientHalfRes")) d.ambientHalfRes(f.readBool());
    else if (is("VolumetricLights")) d.volumetricLights(f.readBool());
    else if (is("GrassShadow")) d.grassShadow(f.readBool());
    else if (is("GrassMirror")) d.grassMirror(f.readBool());
    else if (is("TexMipFilter")) d.texMipFilter(f.readBool());
    else if (is("TexMacro")) d.texMacro(f.readBool());
    else if (is("Gamma")) d.gamma(Limit(f.readFlt(), -1.0f, 1.0f));
    else if (is("GuiScale")) SetGuiScale(Limit(f.readFlt(), 0.3f, 3.0f));
    else if (is("GuiSkin")) GuiSkin = Byte(f.readInt());
    else if (is("MouseSpeed")) {
      Flt v = f.readFlt();
      // Zero and negative speeds count as unset and give 1; the others are limited. So 0 gives 1,
      // 0.1 gives 0.33 and 5 gives 3.
      Mouse.speed(v <= 2e-4f ? 1 : Limit(v, 0.33f, 3.0f));
    } else if (is("VolumeGlobal")) SoundVolume.global = Limit(f.readFlt(), 0.0f, 1.0f);
    else if (is("VolumeSfx")) SoundVolume.sfx = Limit(f.readFlt(), 0.0f, 1.0f);
    else if (is("VolumeMusic")) SoundVolume.music = Limit(f.readFlt(), 0.0f, 1.0f);
    else if (is("VolumeAmbient")) SoundVolume.ambient = Limit(f.readFlt(), 0.0f, 1.0f);
    else if (is("VolumeVoice")) SoundVolume.voice = Limit(f.readFlt(), 0.0f, 1.0f);
  }
  // The volume branches only store their numbers. They are applied together here, once, whatever
  // order or selection of volume keys the file has.
  ApplySoundVolumes();
  // This has to follow the loop: width, height, full screen and the rest may come in any order,
  // and the mode search and the reset need their final values.
  if (Display.findMode()) {
    ResetResult r = Display.reset();
    if (r != RESET_OK) ExitResetFailed(r, r);
  }
  // True tells only that the file was opened, not that it held any known key.
  return true;
}

// --- saving ---

static void Line(TextFile &f, CChar8 *prefix, Int v) {
  // The prefix carries the key, its padding and the "= ", so the alignment of the file is decided
  // by the callers' literals.
  Str s = prefix;
  s += v;
  f.writeLine(s);
}
// Flags are written as 1 or 0. Passing an Int makes the call resolve to the overload above and not
// to this one again.
static void Line(TextFile &f, CChar8 *prefix, Bool v) { Line(f, prefix, Int(v ? 1 : 0)); }
// The number of digits comes from the global TextPrecisionFlt, which SaveSettings changes for as
// long as it writes.
static void Line(TextFile &f, CChar8 *prefix, Flt v) {
  Str s = prefix;
  s += v;
  f.writeLine(s);
}
static void Line(TextFile &f, CChar8 *prefix, const Str &v) {
  Str s = prefix;
  s += v;
  f.writeLine(s);
}

Bool SaveSettings(const Str &name) {
  TextFile f;
  if (!f.openWrite(name, TEXT_UTF16)) return false;
  // Changes a global for the length of the save and restores it in the destructor, so a return
  // added further down can't leave other number texts shortened. It is declared after the file is
  // open, so a failed open never touches the global.
  struct Precision { // at most 2 fraction digits, no trailing zeros: "1.5", "0.33"
    // The member initialiser runs before the constructor's body, so it keeps the old precision and
    // not -2.
    Int saved = TextPrecisionFlt;
    Precision() { TextPrecisionFlt = -2; }
    ~Precision() { TextPrecisionFlt = saved; }
  } precision;
  const DisplayClass &d = Display;
  const DisplaySettings &s = d.settings;
  // A maximised window saves the size it had before. Its current size could reach the screen's
  // width or height, and createWindow would turn that into full screen at the next start. For
  // example, 1024 x 768 maximised to 1920 x 1040 is saved as 1024 x 768. Without a known windowed
  // size the display's is used.
  Bool windowed = App.maximized && App.windowedWidth > 0 && App.windowedHeight > 0;
  // The key in each prefix has to match the one LoadSettings compares with; a key renamed on one
  // side only is no longer restored.
  Line(f, "Width            = ", windowed ? App.windowedWidth : d.width);
  Line(f, "Height           = ", windowed ? App.windowedHeight : d.height);
  Line(f, "Fullscreen       = ", d.full);
  Line(f, "Sync             = ", s.sync);
  Line(f, "Renderer         = ", Renderer.pathSetting);
  // Common ratios are stored by name, which keeps them exact: 16:9 written as a number would be
  // cut to two fraction digits.
  Line(f, "Aspect           = ", AspectToText(s.aspect));
  Line(f, "MultiSample      = ", Int(s.multiSample));
  Line(f, "SuperSample      = ", Int(s.superSample));
  Line(f, "EdgeSoften       = ", s.edgeSoften);
  Line(f, "BumpMapping      = ", s.bumpMode);
  Line(f, "Tesselation      = ", s.tesselation);
  Line(f, "Shadows          = ", s.shadowMode);
  Line(f, "ShadowSoft       = ", Int(s.shadowSoft));
  Line(f, "ShadowJitter     = ", s.shadowJitter);
  Line(f, "ShadowMapNum     = ", Int(s.shadowMapNum));
  Line(f, "ShadowMapSize    = ", s.shadowMapSize);
  Line(f, "CloudsMapSize    = ", s.cloudsMapSize);
  Line(f, "MotionBlur       = ", s.motionMode);
  Line(f, "MotionBlurSmooth = ", s.motionSmooth);
  Line(f, "MotionBlurLeaks  = ", Int(s.motionLeaks));
  Line(f, "MotionBlurSkyVel = ", s.motionSkyVel);
  Line(f, "DepthOfField     = ", s.dofMode);
  Line(f, "MaxLights        = ", Int(s.maxLights));
  Line(f, "Hdr              = ", s.hdr);
  Line(f, "HpRt             = ", s.hpRt);
  Line(f, "Dither           = ", s.dither);
  Line(f, "ParticlesSoft    = ", s.particlesSoft);
  Line(f, "ParticlesSmooth  = ", s.particlesSmooth);
  Line(f, "AmbientMode      = ", s.ambientMode);
  Line(f, "AmbientSoft      = ", Int(s.ambientSoft));
  Line(f, "AmbientJitter    = ", s.ambientJitter);
  Line(f, "AmbientNormal    = ", s.ambientNormal);
  Line(f, "AmbientHalfRes   = ", s.ambientHalfRes);
  Line(f, "VolumetricLights = ", s.volumetricLights);
  Line(f, "GrassRange       = ", s.grassRange);
  Line(f, "GrassShadow      = ", s.grassShadow);
  Line(f, "GrassMirror      = ", s.grassMirror);
  Line(f, "TexFilter        = ", Int(s.texFilter));
  Line(f, "TexMipFilter     = ", s.texMipFilter);
  Line(f, "TexLod           = ", Int(s.texLod));
  Line(f, "TexMacro         = ", s.texMacro);
  Line(f, "TexDetail        = ", s.texDetail);
  Line(f, "TexReflect       = ", s.texReflect);
  Line(f, "Gamma            = ", s.gamma);
  Line(f, "GuiScale         = ", s.guiScale);
  Line(f, "GuiSkin          = ", Int(GuiSkin));
  f.writeLine(Str());
  Line(f, "MouseSpeed = ", Mouse.getSpeed());
  f.writeLine(Str());
  Line(f, "VolumeGlobal  = ", SoundVolume.global);
  Line(f, "VolumeSfx     = ", SoundVolume.sfx);
  Line(f, "VolumeMusic   = ", SoundVolume.music);
  Line(f, "VolumeAmbient = ", SoundVolume.ambient);
  Line(f, "VolumeVoice   = ", SoundVolume.voice);
  // The result of the final flush is the result of the whole save.
  return f.flush();
}

} // namespace KV
