// The player's use of the world: the object under the cursor or the crosshair, using it with the
// left button or F, walking to a clicked point; and whether a fight near the player calls for the
// combat music.
#include "Source/AI.h"
#include "Source/Door.h"
#include "Source/GameState.h"
#include "Source/Horse.h"
#include "Source/Inventory.h"
#include "Source/Player.h"
#include "Source/Storage.h"
#include "game/World.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "math/Ball.h"
#include "physics/Physics.h"
#include "physics/Query.h"

using namespace KV;

// Finds what the player points at and acts on it. UpdateCursorTarget casts a ray and fills
// CursorTarget, and HandleInteraction reads that result, so the target has to be current when it
// runs. A press that is used is consumed, which keeps later readers from acting on it again. The
// combat check stands apart and searches the world around the player.
static constexpr Int KEY_F = 33;
static constexpr UInt PICK_GROUPS = ~((1u << 1) | (1u << 4) | (1u << 5)); // all but 1, 4 and 5

void UpdateCursorTarget() {
  CursorTarget.clear();
  Player *player = ThePlayer();
  if (!player || player->health <= 0) return;
  // Over a control other than the desktop the target stays invalid, so HandleInteraction neither
  // uses an object nor walks.
  if (Mouse.visible() && Gui.mouseFocus && Gui.mouseFocus != Gui.activeDesktop) return;
  // A grabbed item stays the target wherever the pointer is, without a ray and without a
  // highlight. This comes before the FreeMouse test, so it holds then as well.
  if (player->grab.is() && player->grab.grabbed)
    if (Item *item = dynamic_cast<Item *>(player->grab.grabbed->getOwner())) {
      CursorTarget.valid = true;
      CursorTarget.obj.set(item);
      CursorTarget.pos = item->pos();
      return;
    }
  if (FreeMouse) return;
  Vec from, dir;
  ScreenToRay(Mouse.visible() ? Mouse.pos : Vec2(0, 0), from, dir);
  QueryHit hit;
  if (!Physics.rayCast(from, dir * Display.settings.viewFar, &hit, PICK_GROUPS)) return;
  CursorTarget.valid = true;
  CursorTarget.obj.set(hit.owner);
  CursorTarget.pos = hit.pos;
  // Under the crosshair an object out of reach is still the target but is not highlighted. With
  // the cursor it is, since a click makes the player approach it.
  if (!Mouse.visible() && !player->inUseRange(hit.owner)) return;
  // Living characters light up only for the cursor, matching HandleInteraction, where F does not
  // attack them.
  if (Chr *chr = dynamic_cast<Chr *>(hit.owner)) CursorTarget.highlight = Mouse.visible() || !chr->alive();
  else if (dynamic_cast<Horse *>(hit.owner)) CursorTarget.highlight = !player->horse.valid();
  else CursorTarget.highlight = hit.owner != nullptr;
}

void HandleInteraction() {
  Player *player = ThePlayer();
  if (player && player->alive()) {
    const Bool cursor = Mouse.visible();
    const Bool used = cursor ? (Mouse.buttons[0] & BUTTON_PUSHED) : (Keyboard.keyState[KEY_F] & KEY_PUSHED);
    if (CursorTarget.valid && used && CursorTarget.obj.valid()) {
      // Consumed before the kind of object is known, so a press on something unusable is spent
      // too, and the storage check at the end does not take the same F as its own.
      Mouse.consume(0);
      Keyboard.consume(KEY_F);
      Game::Obj &obj = *CursorTarget.obj.object;
      Door *door = dynamic_cast<Door *>(&obj);
      Horse *horse = dynamic_cast<Horse *>(&obj);
      Item *item = dynamic_cast<Item *>(&obj);
      Torchiere *holder = dynamic_cast<Torchiere *>(&obj);
      Chr *chr = dynamic_cast<Chr *>(&obj);
      if (door || horse || (item && item->icon.resource()) || holder || chr) {
        if (!player->inUseRange(&obj)) {
          // Out of reach, a click walks up to the object, while F does nothing.
          if (cursor) player->approach(obj);
        } else if (door) {
          player->useDoor(*door);
        } else if (horse) {
          player->mount(*horse);
        } else if (item) {
          player->pickUp(*item);
        } else if (holder) {
          player->useTorch(*holder);
        } else if (chr->alive() && chr->type != CHR_QUEST_GIVER) {
          if (cursor) player->attack(*chr);
        } else {
          // Quest givers come here, and so do dead characters of every type.
          player->talk(*chr);
        }
      }
    }
    // Only a click that hit the ground walks: over a window nothing was hit, and the click is the window's.
    if (cursor && (Mouse.buttons[0] & BUTTON_PUSHED) && CursorTarget.valid && !CursorTarget.obj.valid() &&
        !player->slots[SLOT_CURSOR].valid()) {
      player->moveTo(CursorTarget.pos);
      Mouse.consume(0);
    }
  }
  if (StorageGui.isShown() && (Keyboard.keyState[KEY_F] & KEY_PUSHED)) {
    Keyboard.consume(KEY_F);
    // Hiding a shown inventory window closes the storage by itself, but hiding one already hidden
    // returns early, so the storage is closed explicitly as well. This block also works without a
    // living player.
    InventoryGui.hide();
    StorageGui.close();
  }
}

Bool CombatNearPlayer() {
  Player *player = ThePlayer();
  if (!player) return false;
  Memc<Game::Obj *> near;
  TheWorld.findInBall(near, Ball(15, player->pos()), 3);
  for (Int i = near.count - 1; i >= 0; i--) {
    const AI *ai = dynamic_cast<AI *>(near[i]);
    if (ai && ai->alive() && ai->action == ACTION_ATTACK && !ai->target.differs(player)) return true;
  }
  return false;
}
