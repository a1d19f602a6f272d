// Settings built into the game.
#pragma once
#include "misc/Secure.h"

// The key of "data.pak": 64 hexadecimal digits, the addend half first. The build passes the value
// of the CMake setting BRENNMOOR_DATA_PAK_KEY, which the data build uses as well.
#ifndef BRENNMOOR_DATA_PAK_KEY
#error "BRENNMOOR_DATA_PAK_KEY comes from the build"
#endif

// The cipher of "data.pak" from the key text.
KV::Secure DataPakSecure();
