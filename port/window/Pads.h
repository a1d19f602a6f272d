// Game pads over SDL2's game controller, joystick and haptic subsystems, in place of the system's
// XInput users and DirectInput game controllers.
// - Start: Start() brings the subsystems up (haptics are optional: without them no device has force
//   feedback); Stop() closes everything still open and takes them down. Every other call needs a
//   successful Start and does nothing (false, 0, null) without one.
// - State is polled: Update() makes SDL read the devices and notice arrivals and removals; reads
//   between two Updates give the same values. Pad events still pass through the window's queue,
//   where nobody needs them.
// - Controllers (pads whose layout SDL knows) stand in for XInput's pads: each attached controller
//   holds one of the users 0..3, the lowest free one when it arrives, until it is unplugged; a
//   fifth controller holds none and is not read. Controllers start enabled; while disabled they
//   read idle (buttons up, sticks centred), as XInput does when it is disabled.
// - Joysticks stand in for DirectInput's game controllers: every attached device, listed by
//   position 0..DeviceCount()-1 (positions change as devices come and go). A device opened from a
//   position reads only while acquired, as an exclusive foreground device does. It outlives being
//   unplugged: reads then fail, and acquiring it again takes up a device of the same kind (same
//   SDL GUID) that was plugged in since and is not open.
// Main thread only.
#pragma once
#include "misc/Types.h"

namespace KV {
namespace Pads {

Bool Start();
void Stop();
Bool Started();

// Reads every device and gives users to controllers that arrived.
void Update();

// --- controllers, by user ---
constexpr Int USERS = 4;

struct ControllerState {
  Bool a, b, x, y, leftShoulder, rightShoulder, leftThumb, rightThumb, start, back;
  Bool up, down, left, right;       // the directional pad
  Int leftX, leftY, rightX, rightY; // -32768..32767, y up positive
  Int leftTrigger, rightTrigger;    // 0..255
};
// False when no controller holds the user (never plugged in, or unplugged).
Bool ReadController(Int user, ControllerState &state);
void EnableControllers(Bool on);

// --- devices attached now ---
Int DeviceCount();
// Whether the device at a position is a controller, and thus read by user instead.
Bool DeviceIsController(Int index);

struct Device; // an open joystick

// Opens the device at a position as a joystick, with auto-centre off; one with force-feedback axes
// also gets its constant-force effect (Cartesian, direction 0, level 0, infinite, not running).
// Null on failure or when the device is open already.
Device *Open(Int index);
void Close(Device *device);

struct JoystickState {
  Int axis[8];     // X, Y, Z, Rx, Ry, Rz, slider 0, slider 1: 0..65535, 32768 centred, y down
  UInt hat;        // first hat: hundredths of a degree clockwise from north; 0xFFFFFFFF centred
  Byte button[32]; // 0x80 down
};
// False when the device is unplugged and no device of its kind is back.
Bool Acquire(Device *device);
void Unacquire(Device *device); // also stops the effect
// False when the device is not acquired or was unplugged.
Bool ReadJoystick(Device *device, JoystickState &state);

// --- force feedback of joysticks ---
Int ForceAxes(const Device *device);  // force-feedback axes, 0..2
Bool HasEffect(const Device *device); // the constant-force effect exists
Bool StartEffect(Device *device);     // one iteration

} // namespace Pads
} // namespace KV
