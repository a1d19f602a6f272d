// The display device: creation, modes, reset, gamma, presentation, clears, deletion.
#include "graphics/Display.h"
#include "graphics/Image.h"
#include "graphics/DrawBatch.h"
#include "graphics/VertexBuffer.h"
#include "graphics/Font.h"
#include "graphics/MainShader.h"
#include "graphics/Renderer.h"
#include "misc/Clock.h"
#include "misc/Sort.h"
#include "misc/Str.h"
#include "misc/App.h"
#include "port/window/Window.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace KV {

// Brings up the graphics device, chooses and changes its mode, presents frames and takes
// everything down again. findMode turns the wanted size into presentParams, which the device reset
// then consumes, both at creation and on each mode change that modeTry carries through. reset
// releases what depends on the device, resets it, rebuilds and reapplies states through
// afterReset. A null D3DDevice means no device: mode changes are then just stored for create to
// use. DisplayLock guards device work, while the technique hooks have a lock of their own.
DisplayClass Display;
GPU::Device *D3DDevice = nullptr;
DisplayGuiHooks GuiHooks;
void (*DisplayCursorRebuild)() = nullptr;

// --- lock ---

// DisplayLock's GPU part: the device's context follows the lock from thread to thread.
static void DeviceContextCurrent(Bool current) {
  // The lock can be taken before createDevice or after del, when there is no context to move.
  if (D3DDevice) D3DDevice->makeCurrent(current);
}
// The variable exists only so that its initialiser installs the hook during static initialisation;
// the comma expression drops the call's result and yields true.
[[maybe_unused]] static const Bool ContextHookSet = (DisplayLockClass::setContextHook(DeviceContextCurrent), true);

// --- results ---

CChar8 *ResetResultName(Int r) {
  switch (r) {
    case RESET_OK: return "RESET_OK";
    case RESET_DEVICE_NOT_CREATED: return "RESET_DEVICE_NOT_CREATED";
    case RESET_CUSTOM_LOST_FAILED: return "RESET_CUSTOM_LOST_FAILED";
    case RESET_CUSTOM_RESET_FAILED: return "RESET_CUSTOM_RESET_FAILED";
    case RESET_DEVICE_RESET_FAILED: return "RESET_DEVICE_RESET_FAILED";
    case RESET_RENDER_TARGET_FAILED: return "RESET_RENDER_TARGET_FAILED";
  }
  return "RESET_UNKNOWN";
}

// a is the result for the new mode and b the result for going back to the old one.
void ExitResetFailed(Int a, Int b) {
  Str text = "Can't set new display mode: ";
  text += ResetResultName(a);
  text += "\nCan't set old display mode: ";
  text += ResetResultName(b);
  ExitWithError(text.text());
}

// A size known to App goes before the one the device reported.
static Int DesktopW() { return App.screenWidth > 0 ? App.screenWidth : Display.desktopWidth; }
static Int DesktopH() { return App.screenHeight > 0 ? App.screenHeight : Display.desktopHeight; }

// --- scene ---

void BeginScene() {
  if (D3DDevice) {
    D3DDevice->beginScene();
    // inScene follows the device's scene, and reset reads it to leave the scene as it found it.
    Display.inScene = true;
  }
}

void EndScene() {
  if (D3DDevice) {
    D3DDevice->endScene();
    Display.inScene = false;
  }
}

Bool DisplayClass::created() const { return D3DDevice != nullptr; }

// --- creation ---

static Bool DesktopModeChanged = false;

// DesktopModeChanged records that this function switched the window, so the way back does nothing
// unless there is something to undo. When the switch back fails the flag stays set and a later
// call tries again.
Bool ChangeDesktopMode(Bool ours) {
  // The window layer switches the window to cover the desktop; the desktop's own resolution stays.
  if (ours) {
    if (DesktopW() == Display.width && DesktopH() == Display.height) return true;
    if (!Wnd::Exists() || !Wnd::SetFullScreen(true)) return false;
    DesktopModeChanged = true;
  } else if (DesktopModeChanged) {
    if (Wnd::Exists() && !Wnd::SetFullScreen(false)) return false;
    DesktopModeChanged = false;
  }
  return true;
}

static Int CompareModes(const VecI2 &a, const VecI2 &b) {
  if (a.x != b.x) return a.x < b.x ? -1 : 1;
  if (a.y != b.y) return a.y < b.y ? -1 : 1;
  return 0;
}

void DisplayClass::createDevice() {
  std::string error;
  D3DDevice = GPU::CreateDevice(Wnd::NativeWindow(), error);
  if (!D3DDevice) {
    std::fprintf(stderr, "GPU device: %s\n", error.c_str()); // the reason, for whoever set the machine up
    ExitWithError(LangText(u"Direct3D not found.\nPlease install the newest DirectX.", LANG_POLISH,
                           u"Direct3D nie odnaleziony.\nProszę zainstalować najnowszy DirectX."));
  }
  adapterDescription = D3DDevice->adapterDescription();
  const GPU::Caps &caps = D3DDevice->caps();
  if (caps.nullReference)
    ExitWithError(LangText(u"Video Card supporting minimum requirements not found.", LANG_POLISH,
                           u"Nie odnaleziono karty graficznej spełniającej minimalne wymagania."));
  // Major versions of 3 and up count as 3, and anything below 2 becomes 0, which the next test
  // refuses unless APP_ACCEPT_WEAK_GPU is set.
  shaderModel = caps.pixelShaderMajor >= 3 ? 3 : caps.pixelShaderMajor == 2 ? 2 : 0;
  if (shaderModel < 2 && !(App.flags & APP_ACCEPT_WEAK_GPU))
    ExitWithError(LangText(u"Minimum Shader Model 2.0 required.\nA better video card or installing drivers is required.",
                           LANG_POLISH,
                           u"Minimum Shader Model 2.0 wymagany.\nWymagana jest lepsza kart graficzna lub doinstalowanie sterowników."));
  simultaneousRenderTargets = Byte(caps.simultaneousRenderTargets);

  std::vector<GPU::DisplayMode> list;
  D3DDevice->displayModes(list);
  modes.clear();
  for (const GPU::DisplayMode &m : list) {
    VecI2 size(m.width, m.height);
    Bool known = false;
    // The device's list may hold a size more than once, so each size is kept a single time.
    for (Int i = 0; i < modes.count; i++) known |= modes[i] == size;
    if (!known) modes.add(size);
  }
  // Ascending width, then height. findMode relies on this order when it settles ties.
  SortElms(&modes[0], modes.count, CompareModes);
  GPU::DisplayMode desk = D3DDevice->desktopMode();
  desktopWidth = desk.width;
  desktopHeight = desk.height;
  // A size not set beforehand takes the desktop's, or 800 x 600 if that is unknown too. This has
  // to come before findMode, which compares the size with the desktop and the mode list.
  if (width <= 0) width = DesktopW() > 0 ? DesktopW() : 800;
  if (height <= 0) height = DesktopH() > 0 ? DesktopH() : 600;

  // Must run before the device reset below, because it fills presentParams.
  if (!findMode()) ExitWithError(u"Valid display mode not found.");
  if ((App.flags & APP_FULL_BY_DESKTOP_MODE) && full) {
    if (!ChangeDesktopMode(true)) ExitWithError(u"Can't set fullscreen mode.");
    applyWindowMode();
  }
  hardwareDevice = D3DDevice->reset(presentParams);
  if (!hardwareDevice) {
    nullDevice = true;
    ExitWithError(LangText(u"Can't create Direct3D Device.", LANG_POLISH, u"Nie można utworzyć Direct3D."));
  }
}

// Adjusts the wanted mode to what the device offers and fills presentParams; it does not touch the
// device's current mode. width, height, full and the multisample level may all come out changed,
// so callers compare again afterwards. On false presentParams keeps its old content, though full
// may already have been switched on.
Bool DisplayClass::findMode() {
  // create already holds this lock when it gets here through createDevice, so the lock has to
  // nest.
  DisplayLockScope lock;
  if (!D3DCreated()) return false;
  // With fewer than four simultaneous render targets, path 0 is replaced by path 1 in the setting,
  // the path in use and the reflection path.
  if (simultaneousRenderTargets < 4) {
    if (Renderer.pathSetting == 0) Renderer.pathSetting = 1;
    if (Renderer.path == 0) Renderer.path = 1;
    if (Renderer.reflectionPath == 0) Renderer.reflectionPath = 1;
  }
  Int dw = DesktopW(), dh = DesktopH();
  // A window that would fill or exceed the desktop becomes full screen. On a 1920 x 1080 desktop,
  // 1920 x 1080 and 2000 x 500 switch, while 1920 x 1000 stays a window.
  if (!full && ((width == dw && height == dh) || width > dw || height > dh)) full = true;
  if (full) {
    if (!modes.count) return false;
    Int found = -1;
    for (Int i = 0; i < modes.count; i++)
      if (modes[i].x == width && modes[i].y == height) found = i;
    if (found < 0) {
      // Nearest pixel count; the later mode wins a tie.
      Long want = Long(width) * height, best = -1;
      // Going backwards with a strict comparison is what lets the later mode win. For a wanted
      // 1000 x 700, 1024 x 768 is 86432 pixels off and 800 x 600 is 220000 off, so the first is
      // taken.
      for (Int i = modes.count - 1; i >= 0; i--) {
        Long d = Long(modes[i].x) * modes[i].y - want;
        if (d < 0) d = -d;
        if (best < 0 || d < best) {
          best = d;
          found = i;
        }
      }
    }
    width = modes[found].x;
    height = modes[found].y;
  }
  // Super-sampling excludes multisampling; otherwise the wanted level is cut to what the device
  // reports.
  if (Renderer.forbidsMultiSample() || settings.superSample) {
    settings.multiSample = 0;
  } else {
    Int levels = 0;
    if (!D3DDevice->checkMultiSample(levels))
      settings.multiSample = 0;
    else if (settings.multiSample > levels)
      settings.multiSample = Byte(levels);
  }
  presentParams = GPU::PresentParams();
  presentParams.width = width;
  presentParams.height = height;
  presentParams.format = GPU::FORMAT_A8R8G8B8;
  presentParams.backBufferCount = settings.sync ? 2 : 1;
  // With APP_FULL_BY_DESKTOP_MODE the device always presents to a window, and ChangeDesktopMode
  // makes that window cover the desktop.
  presentParams.windowed = (App.flags & APP_FULL_BY_DESKTOP_MODE) ? true : !full;
  presentParams.sync = settings.sync;
  return true;
}

void DisplayClass::readCaps() {
  const GPU::Caps &caps = D3DDevice->caps();
  GPU::DisplayMode m = D3DDevice->desktopMode();
  refreshRate = m.refreshRate;
  // Clamped to 1..255 before the cast, since a larger value would wrap in a Byte.
  maxAnisotropy = Byte(caps.maxAnisotropy < 1 ? 1 : caps.maxAnisotropy > 255 ? 255 : caps.maxAnisotropy);
  texturePow2 = caps.texturePow2;
  volumePow2 = caps.volumePow2;
  cubePow2 = caps.cubePow2;
  mrtEqualBitDepths = !caps.mrtIndependentBitDepths;
  mrtPostBlend = caps.mrtPostPixelShaderBlending;
}

Bool DisplayClass::checkFormat(UInt use, GPU::TextureKind kind, Int type) const {
  GPU::Format f = ImageTypeFormat(type);
  // The device pointer is tested under the lock because del clears it under the same lock.
  DisplayLockScope lock;
  return D3DDevice && f != GPU::FORMAT_NONE && D3DDevice->checkFormat(use, kind, f);
}

// Keeps the ramp found at start as the base for every later gamma change. When no entry reaches
// 16, a failed read included, a linear ramp takes its place.
void DisplayClass::saveGamma() {
  if (!D3DDevice || !D3DDevice->getGammaRamp(savedGamma)) std::memset(&savedGamma, 0, sizeof(savedGamma));
  UShort *entries = savedGamma.red; // red, green and blue follow each other
  UShort top = 0;
  for (Int i = 0; i < 768; i++)
    if (entries[i] > top) top = entries[i];
  if (top < 16) {
    // 257 spreads 0..255 over the full 16 bits: 255 * 257 = 65535.
    for (Int i = 0; i < 256; i++) savedGamma.red[i] = savedGamma.green[i] = savedGamma.blue[i] = UShort(i * 257);
  } else if (top < 256) {
    // A ramp whose largest entry is below 256 is taken as 8-bit values and scaled the same way.
    for (Int i = 0; i < 768; i++) entries[i] = UShort(entries[i] * 257);
  }
  // A setting within 0.01 of zero leaves the desktop's ramp alone, since afterReset sends a ramp
  // only when this flag is set.
  gammaApplied = std::fabs(settings.gamma) > 0.01f;
}

void DisplayClass::gammaRamp(Flt g, GPU::GammaRamp &ramp) const {
  // A positive g gives an exponent below 1 and brightens: g = 1 makes x = -0.5 and e = 1 / 1.5,
  // while g = -1 makes e = 1.5 and darkens. At g = 0 the exponent is 1 and the saved ramp comes
  // back.
  Flt x = -g / 2, e = x >= 0 ? 1 + x : 1 / (1 - x);
  const UShort *src = savedGamma.red;
  UShort *dst = ramp.red;
  for (Int i = 0; i < 768; i++) {
    Dbl v = std::pow(src[i] / 65535.0, Dbl(e)) * 65535.0;
    dst[i] = UShort(std::floor(v + 0.5)); // v is never negative: half away from zero
  }
}

DisplayClass &DisplayClass::gamma(Flt g) {
  // Stored even without a device. Each ramp is computed from savedGamma and not from the last one
  // sent, so repeated calls do not add up.
  settings.gamma = g;
  gammaApplied = true;
  if (!D3DDevice) return *this;
  GPU::GammaRamp ramp;
  gammaRamp(g, ramp);
  DisplayLockScope lock;
  // Sent twice, the first time changed, for drivers that ignore an unchanged ramp.
  GPU::GammaRamp changed = ramp;
  // Flipping the lowest bit of one entry is enough to make the two ramps differ.
  changed.blue[0] ^= 1;
  D3DDevice->setGammaRamp(changed);
  D3DDevice->setGammaRamp(ramp);
  return *this;
}

void DisplayClass::afterReset() {
  Int dw = DesktopW(), dh = DesktopH();
  // Only a window smaller than the desktop in both directions is remembered; toggleFull goes back
  // to this size when leaving full screen.
  if (!full && width < dw && height < dh) {
    App.windowedWidth = width;
    App.windowedHeight = height;
  }
  if (gammaApplied) gamma(settings.gamma);
  setDefaultStates();
  aspectInUse = 0;
  aspectMode(settings.aspect);
}

void DisplayClass::applyWindowMode() {
  if (!Wnd::Exists()) return;
  Int dw = DesktopW(), dh = DesktopH();
  if (full) {
    Wnd::SetFullScreen(true);
    return;
  }
  Wnd::SetFullScreen(false);
  if (width < dw && height < dh) {
    // The frame belongs to the outer size: on a 1920 wide desktop, a 1280 window with a 16 wide
    // frame is 1296 across and centres at x = 312.
    Int ow = width + App.frameWidth, oh = height + App.frameHeight;
    // A negative position means not chosen yet. The computed value is kept in App, so later calls
    // reuse it instead of aligning again.
    if (App.windowX < 0) App.windowX = App.xAlign < 0 ? 0 : App.xAlign == 0 ? (dw - ow) / 2 : dw - ow;
    // The vertical alignment runs upwards: a positive yAlign is the top of the screen, a negative
    // one the bottom.
    if (App.windowY < 0) App.windowY = App.yAlign > 0 ? 0 : App.yAlign == 0 ? (dh - oh) / 2 : dh - oh;
    Wnd::SetPosition(App.windowX, App.windowY);
  } else {
    Wnd::SetPosition(0, 0);
  }
}

// The order matters: the device comes first because saveGamma and readCaps query it, and saveGamma
// must precede afterReset, which may send a ramp built from savedGamma. The scene is open when
// GuiHooks.create runs and stays open on return.
void DisplayClass::create() {
  DisplayLockScope lock;
  createDevice();
  saveGamma();
  readCaps();
  if (!Renderer.createTargets())
    ExitWithError(u"Can't create RenderTargets.\nYour video card doesn't support some formats,\nor you're out of video ram.");
  LoadMainShader();
  defaultStateCache();
  DrawBatch.create();
  CreateDefaultFont();
  Renderer.loadEffectImages();
  Renderer.create();
  afterReset();
  BeginScene();
  if (GuiHooks.create) GuiHooks.create();
  // Settings that live in the device or in shader parameters take effect now.
  Byte filter = settings.texFilter;
  // The setting is zeroed before the filter is passed back, so texFilter meets a changed value
  // unless the filter is 0 itself.
  settings.texFilter = 0;
  texFilter(filter);
  texMipFilter(settings.texMipFilter);
  sendShaderParams();
}

// --- reset ---

ResetResult DisplayClass::reset() {
  DisplayLockScope lock;
  if (!D3DDevice) return RESET_DEVICE_NOT_CREATED;
  // The destructor clears the flag on every return below.
  struct Resetting {
    Resetting() { Display.resetting = true; }
    ~Resetting() { Display.resetting = false; }
  } resettingScope;
  Bool wasInScene = inScene;
  if (inScene) EndScene();
  Renderer.releaseTargets();
  DrawBatch.releaseBuffers();
  if (lostCallback && !lostCallback()) return RESET_CUSTOM_LOST_FAILED;
  if ((App.flags & APP_FULL_BY_DESKTOP_MODE) && !ChangeDesktopMode(full)) return RESET_DEVICE_RESET_FAILED;
  while (!D3DDevice->reset(presentParams)) {
    // A device in the background waits until it can be reset.
    if (!Wnd::Exists() || Wnd::HasFocus()) return RESET_DEVICE_RESET_FAILED;
    Clock.sleep(100);
  }
  if (!Renderer.createTargets()) return RESET_RENDER_TARGET_FAILED;
  DrawBatch.createBuffers();
  if (DisplayCursorRebuild) DisplayCursorRebuild();
  readCaps();
  afterReset();
  BeginScene();
  Renderer.clearEffectTargets();
  // The scene was opened for clearing the effect targets; it is closed again if the caller had
  // none open.
  if (!wasInScene) EndScene();
  Clock.skipSmoothing();
  if (resetCallback && !resetCallback()) return RESET_CUSTOM_RESET_FAILED;
  return RESET_OK;
}

// Zero or negative sizes and a negative f keep the current values. On failure the members are left
// at the new mode, so that mode's second call sees a difference and really resets back to the old
// one.
ResetResult DisplayClass::modeTry(Int w, Int h, Int f) {
  if (w <= 0) w = width;
  if (h <= 0) h = height;
  Bool fs = f < 0 ? full : f != 0;
  if (w == width && h == height && fs == full) return RESET_OK;
  if (!D3DDevice) {
    width = w;
    height = h;
    full = fs;
    return RESET_OK;
  }
  Int oldW = width, oldH = height;
  Bool oldFull = full;
  width = w;
  height = h;
  full = fs;
  if (!findMode()) return RESET_DEVICE_NOT_CREATED;
  // Compared again because findMode may have moved the request onto the mode in use: asking for
  // 1000 x 700 at full screen can end at the 1024 x 768 already set, and no reset is needed.
  if (width == oldW && height == oldH && full == oldFull) return RESET_OK;
  ResetResult r = reset();
  if (r != RESET_OK) return r;
  applyWindowMode();
  return RESET_OK;
}

void DisplayClass::mode(Int w, Int h, Int f) {
  Int oldW = width, oldH = height;
  Bool oldFull = full;
  ResetResult first = modeTry(w, h, f);
  if (first == RESET_OK) return;
  // oldFull arrives as 0 or 1, never negative, so the old state is asked for explicitly.
  ResetResult second = modeTry(oldW, oldH, oldFull);
  if (second != RESET_OK) ExitResetFailed(first, second);
}

void DisplayClass::toggleFull(Bool toWindowSize) {
  if (!D3DDevice) {
    full = !full;
    return;
  }
  if (full)
    mode(App.windowedWidth, App.windowedHeight, 0);
  else if (toWindowSize)
    mode(App.windowedWidth, App.windowedHeight, 1);
  else
    mode(DesktopW(), DesktopH(), 1);
}

void DisplayClass::setFull(Bool f, Bool toWindowSize) {
  if (!D3DDevice)
    full = f;
  else if (f != full)
    toggleFull(toWindowSize);
}

// A failed present is answered with a reset in the current mode. No other mode is left to return
// to, so the same result fills both places of the message.
Bool Present() {
  if (!D3DDevice) return true;
  EndScene();
  if (!D3DDevice->present()) {
    ResetResult r = Display.reset();
    if (r != RESET_OK) ExitResetFailed(r, r);
  }
  // EndScene above cleared inScene, so reset leaves the scene closed too and this opens it exactly
  // once on either path.
  BeginScene();
  return true;
}

// --- clears ---

static UInt D3DColor(Color c) { return (UInt(c.a) << 24) | (UInt(c.r) << 16) | (UInt(c.g) << 8) | c.b; }

void ClearDepth() { D3DDevice->clear(GPU::CLEAR_ZBUFFER, 0, 1, 0); }
void ClearColor(Color c) { D3DDevice->clear(GPU::CLEAR_TARGET, D3DColor(c), 1, 0); }
void ClearColorDepth(Color c) {
  // The depth flag is added only with a depth buffer bound, so the colour can be cleared without
  // one.
  D3DDevice->clear(UInt(GPU::CLEAR_TARGET) | (Renderer.depthBound ? UInt(GPU::CLEAR_ZBUFFER) : 0u), D3DColor(c), 1, 0);
}
void ClearDepthStencil(Byte s) {
  if (!Renderer.depthBound) return;
  // Stencil is cleared only when the bound depth format has it; otherwise s has no effect.
  D3DDevice->clear(UInt(GPU::CLEAR_ZBUFFER) | (Renderer.depthHasStencil ? UInt(GPU::CLEAR_STENCIL) : 0u), 0, 1, s);
}

// --- technique hooks ---

static ThreadLock TechHookLock;

void DisplayClass::setTechHook(TechHook hook) {
  ThreadLockGuard g(TechHookLock);
  techHook1 = hook;
}
void DisplayClass::setTechHook2(TechHook2 hook) {
  ThreadLockGuard g(TechHookLock);
  techHook2_ = hook;
}
void DisplayClass::setTechHook3(TechHook3 hook) {
  ThreadLockGuard g(TechHookLock);
  techHook3_ = hook;
}
// Returns a copy taken under the lock. The caller runs the hook outside it, so a replaced hook may
// still be called shortly after setTechHook returns.
DisplayClass::TechHook DisplayClass::techHook() {
  ThreadLockGuard g(TechHookLock);
  return techHook1;
}
DisplayClass::TechHook2 DisplayClass::techHook2() {
  ThreadLockGuard g(TechHookLock);
  return techHook2_;
}
DisplayClass::TechHook3 DisplayClass::techHook3() {
  ThreadLockGuard g(TechHookLock);
  return techHook3_;
}

// --- deletion ---

void DisplayClass::del() {
  // Runs while the device, fonts and shaders still exist, and before the lock is taken.
  if (GuiHooks.del) GuiHooks.del();
  DisplayLockScope lock;
  // gamma(0) sends the saved ramp, which gives the desktop its own gamma back; it needs the device
  // and so comes early.
  if (gammaApplied && D3DDevice) gamma(0);
  EndScene();
  {
    DisplayLockStepOut out; // the technique sets, the shader store and VertexDecls lock before DisplayLock
    VertexDecls.del();
    DrawBatch.del();
    DeleteShaders();
  }
  DeleteFonts();
  Renderer.del();
  {
    DisplayLockStepOut out; // the store's lock comes before DisplayLock
    ImageStore.del();
  }
  modes.del();
  // Swapping with an empty string lets go of the buffer, which clear() need not do.
  std::string().swap(adapterDescription);
  if (D3DDevice) {
    GPU::Device *device = D3DDevice;
    // The pointer is cleared before the deletion, so code that tests D3DDevice meanwhile, such as
    // DeviceContextCurrent, no longer reaches the dying device.
    D3DDevice = nullptr;
    GPU::DeleteDevice(device);
  }
}

} // namespace KV
