// Pads over SDL2: start, controllers by user, joystick devices, force feedback.
#include "port/window/Pads.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace KV {
namespace Pads {

struct Device {
  Bool used = false, acquired = false;
  SDL_JoystickGUID guid{};            // the kind of device, to take up the same kind after a replug
  SDL_Joystick *joystick = nullptr;   // null while unplugged
  SDL_Haptic *haptic = nullptr;
  Int effect = -1, forceAxes = 0;
};

// A fixed pool: the engine opens at most four, and Stop can close them all.
static Device Opened[8];
static SDL_GameController *Users[USERS] = {};
static Bool PadsStarted = false, HapticStarted = false, ControllersEnabled = true;

// --- start ---

static void UpdateUsers();

Bool Start() {
  if (PadsStarted) return true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Whether the program is in front is the engine's decision (acquire, enable), not SDL's.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
  HapticStarted = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
  ControllersEnabled = true;
  PadsStarted = true;
  UpdateUsers();
  return true;
}

void Stop() {
  if (!PadsStarted) return;
  for (Device &d : Opened)
    if (d.used) Close(&d);
  for (SDL_GameController *&c : Users) {
    if (c) SDL_GameControllerClose(c);
    c = nullptr;
  }
  if (HapticStarted) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  HapticStarted = PadsStarted = false;
}

Bool Started() { return PadsStarted; }

void Update() {
  if (!PadsStarted) return;
  SDL_JoystickUpdate();
  UpdateUsers();
}

// --- controllers, by user ---

static Bool HeldByUser(SDL_JoystickID id) {
  for (SDL_GameController *c : Users)
    if (c && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return true;
  return false;
}

// Unplugged controllers free their user; arrivals take the lowest free one, as XInput gives them.
static void UpdateUsers() {
  for (SDL_GameController *&c : Users)
    if (c && !SDL_GameControllerGetAttached(c)) {
      SDL_GameControllerClose(c);
      c = nullptr;
    }
  Int count = SDL_NumJoysticks();
  for (Int i = 0; i < count; i++) {
    if (!SDL_IsGameController(i) || HeldByUser(SDL_JoystickGetDeviceInstanceID(i))) continue;
    Int user = 0;
    while (user < USERS && Users[user]) user++;
    if (user == USERS) return;
    Users[user] = SDL_GameControllerOpen(i);
  }
}

void EnableControllers(Bool on) { ControllersEnabled = on; }

// SDL's y grows downward; the negation of -32768 is kept in range.
static Int UpPositive(Int y) { return y == -32768 ? 32767 : -y; }

// SDL's triggers run 0..32767, XInput's 0..255.
static Int TriggerByte(Int t) { return t <= 0 ? 0 : (t * 255 + 16383) / 32767; }

Bool ReadController(Int user, ControllerState &s) {
  s = ControllerState();
  if (!PadsStarted || user < 0 || user >= USERS || !Users[user]) return false;
  SDL_GameController *c = Users[user];
  if (!SDL_GameControllerGetAttached(c)) return false;
  if (!ControllersEnabled) return true;
  auto button = [c](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; };
  auto axis = [c](SDL_GameControllerAxis a) { return Int(SDL_GameControllerGetAxis(c, a)); };
  s.a = button(SDL_CONTROLLER_BUTTON_A);
  s.b = button(SDL_CONTROLLER_BUTTON_B);
  s.x = button(SDL_CONTROLLER_BUTTON_X);
  s.y = button(SDL_CONTROLLER_BUTTON_Y);
  s.leftShoulder = button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  s.rightShoulder = button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
  s.leftThumb = button(SDL_CONTROLLER_BUTTON_LEFTSTICK);
  s.rightThumb = button(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
  s.start = button(SDL_CONTROLLER_BUTTON_START);
  s.back = button(SDL_CONTROLLER_BUTTON_BACK);
  s.up = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
  s.down = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  s.left = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  s.right = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  s.leftX = axis(SDL_CONTROLLER_AXIS_LEFTX);
  s.leftY = UpPositive(axis(SDL_CONTROLLER_AXIS_LEFTY));
  s.rightX = axis(SDL_CONTROLLER_AXIS_RIGHTX);
  s.rightY = UpPositive(axis(SDL_CONTROLLER_AXIS_RIGHTY));
  s.leftTrigger = TriggerByte(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  s.rightTrigger = TriggerByte(axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  return true;
}

// --- devices attached now ---

Int DeviceCount() {
  if (!PadsStarted) return 0;
  Int n = SDL_NumJoysticks();
  return n > 0 ? n : 0;
}

Bool DeviceIsController(Int index) {
  if (!PadsStarted || index < 0 || index >= DeviceCount()) return false;
  return SDL_IsGameController(index) == SDL_TRUE;
}

static Bool IsOpen(SDL_JoystickID id) {
  for (const Device &d : Opened)
    if (d.used && d.joystick && SDL_JoystickInstanceID(d.joystick) == id) return true;
  return false;
}

// Auto-centre off, and the constant-force effect over the first one or two force axes.
static void OpenForce(Device &d) {
  if (!HapticStarted || SDL_JoystickIsHaptic(d.joystick) != 1) return;
  d.haptic = SDL_HapticOpenFromJoystick(d.joystick);
  if (!d.haptic) return;
  UInt caps = SDL_HapticQuery(d.haptic);
  if (caps & SDL_HAPTIC_AUTOCENTER) SDL_HapticSetAutocenter(d.haptic, 0);
  Int axes = SDL_HapticNumAxes(d.haptic);
  d.forceAxes = axes <= 0 ? 0 : (axes > 2 ? 2 : axes);
  if (!d.forceAxes || !(caps & SDL_HAPTIC_CONSTANT)) return;
  SDL_HapticEffect effect;
  SDL_zero(effect);
  effect.type = SDL_HAPTIC_CONSTANT;
  effect.constant.direction.type = SDL_HAPTIC_CARTESIAN;
  effect.constant.length = SDL_HAPTIC_INFINITY;
  effect.constant.level = 0;
  d.effect = SDL_HapticNewEffect(d.haptic, &effect);
}

static void CloseJoystick(Device &d) {
  if (d.haptic) {
    if (d.effect >= 0) SDL_HapticDestroyEffect(d.haptic, d.effect);
    SDL_HapticClose(d.haptic);
  }
  if (d.joystick) SDL_JoystickClose(d.joystick);
  d.haptic = nullptr;
  d.joystick = nullptr;
  d.effect = -1;
}

static Bool OpenJoystick(Device &d, Int index) {
  d.joystick = SDL_JoystickOpen(index);
  if (!d.joystick) return false;
  d.guid = SDL_JoystickGetGUID(d.joystick);
  d.forceAxes = 0;
  OpenForce(d);
  return true;
}

Device *Open(Int index) {
  if (!PadsStarted || index < 0 || index >= DeviceCount()) return nullptr;
  if (IsOpen(SDL_JoystickGetDeviceInstanceID(index))) return nullptr;
  for (Device &d : Opened)
    if (!d.used) {
      d = Device();
      if (!OpenJoystick(d, index)) return nullptr;
      d.used = true;
      return &d;
    }
  return nullptr;
}

void Close(Device *d) {
  if (!d || !d->used) return;
  CloseJoystick(*d);
  *d = Device();
}

static Bool Attached(const Device *d) {
  return PadsStarted && d && d->used && d->joystick && SDL_JoystickGetAttached(d->joystick);
}

// An unplugged device takes up a device of its kind that was plugged in since and is not open.
static Bool Reattach(Device &d) {
  CloseJoystick(d);
  Int count = SDL_NumJoysticks();
  for (Int i = 0; i < count; i++) {
    SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
    if (std::memcmp(&guid, &d.guid, sizeof guid) != 0 || SDL_IsGameController(i) ||
        IsOpen(SDL_JoystickGetDeviceInstanceID(i)))
      continue;
    return OpenJoystick(d, i);
  }
  return false;
}

// --- joysticks ---

Bool Acquire(Device *d) {
  if (!PadsStarted || !d || !d->used) return false;
  if (!Attached(d) && !Reattach(*d)) return false;
  d->acquired = true;
  return true;
}

void Unacquire(Device *d) {
  if (!d || !d->used) return;
  if (d->acquired && d->effect >= 0 && Attached(d)) SDL_HapticStopEffect(d->haptic, d->effect);
  d->acquired = false;
}

// Hundredths of a degree clockwise from north, by (x + 1, y + 1) with y up.
static const UInt HatAngle[3][3] = {
    {22500, 27000, 31500}, // left: down, centre, up
    {18000, 0xFFFFFFFFu, 0},
    {13500, 9000, 4500},
};

Bool ReadJoystick(Device *d, JoystickState &s) {
  s = JoystickState();
  if (!Attached(d) || !d->acquired) {
    if (d && d->used) d->acquired = false; // lost, as a device is when it goes
    return false;
  }
  SDL_Joystick *j = d->joystick;
  Int axes = SDL_JoystickNumAxes(j), buttons = SDL_JoystickNumButtons(j);
  // Axes the device lacks read centred.
  for (Int i = 0; i < 8; i++) s.axis[i] = (i < axes ? Int(SDL_JoystickGetAxis(j, i)) : 0) + 32768;
  for (Int i = 0; i < 32; i++) s.button[i] = i < buttons && SDL_JoystickGetButton(j, i) ? 0x80 : 0;
  Uint8 hat = SDL_JoystickNumHats(j) > 0 ? SDL_JoystickGetHat(j, 0) : SDL_HAT_CENTERED;
  Int x = ((hat & SDL_HAT_RIGHT) ? 1 : 0) - ((hat & SDL_HAT_LEFT) ? 1 : 0);
  Int y = ((hat & SDL_HAT_UP) ? 1 : 0) - ((hat & SDL_HAT_DOWN) ? 1 : 0);
  s.hat = HatAngle[x + 1][y + 1];
  return true;
}

// --- force feedback of joysticks ---

Int ForceAxes(const Device *d) { return d && d->used ? d->forceAxes : 0; }
Bool HasEffect(const Device *d) { return d && d->used && d->effect >= 0; }

Bool StartEffect(Device *d) {
  if (!HasEffect(d) || !Attached(d)) return false;
  return SDL_HapticRunEffect(d->haptic, d->effect, 1) == 0;
}

} // namespace Pads
} // namespace KV
