// The game camera around the player in its three view modes (first person, third person,
// overhead), kept out of walls by sweeps, and the sound listener with it.
//
// Threads: the main thread.
#pragma once
#include "misc/Types.h"

extern KV::Flt FreeLookPitch, FreeLookYaw, FreeLookHold, CameraPull, CameraZoom;

// The camera's update with a player: false (nothing done) without one.
KV::Bool UpdatePlayerCamera(KV::Bool wheelZoom);
