// The look of the two kinds of world: dark and close in dungeons, sunny and far outdoors; and the
// drift of water and clouds while playing.
#pragma once
#include "misc/Types.h"

void SetAreaLook(KV::Bool dungeon);
// Every playing frame (from the game state's frame).
void UpdateSkyDrift();
