// The player's use of the object under the cursor, and the fight that calls for combat music.
//
// Threads: the main thread.
#pragma once
#include "misc/Types.h"

// The left button (cursor shown) or F uses CursorTarget: picks up, attacks, talks, approaches; a
// click on the ground walks there. F closes a shown storage window.
void HandleInteraction();
// A living computer character within 15 units of the player is attacking it.
KV::Bool CombatNearPlayer();
