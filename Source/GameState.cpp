// The game state: start, frame logic and end, its drawing and heads-up display, and the camera
// without a player.
#include "Source/GameState.h"
#include "Source/AreaLook.h"
#include "Source/Camera.h"
#include "Source/Horse.h"
#include "Source/Interaction.h"
#include "Source/Inventory.h"
#include "Source/Player.h"
#include "Source/Storage.h"
#include "Source/Game.h"
#include "Source/GameKeys.h"
#include "Source/GameMenu.h"
#include "Source/Menu.h"
#include "Source/Options.h"
#include "Source/Quest.h"
#include "Source/Save.h"
#include "Source/StartUp.h"
#include "game/Waypoint.h"
#include "game/World.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/Image.h"
#include "graphics/Renderer.h"
#include "graphics/TextStyle.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Touch.h"
#include "misc/Clock.h"
#include "misc/FileSystem.h"
#include "misc/Thread.h"
#include "physics/Physics.h"
#include "platform/State.h"
#include "sound/Music.h"
#include "sound/SoundBuffer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using namespace KV;

// Runs play as a state of four callbacks. GameStateInit loads the save or starts a new world, and
// the first GameUpdate hands that world to a loader thread. While the thread object exists,
// GameUpdate only sleeps and counts frames, and GameDraw shows the loading screen until it can
// delete the finished thread. From then on an update goes from input through the gui to the world
// and last the camera. GameStateShut ends the loader before it unloads the world.
State GameState(GameUpdate, GameDraw, GameStateInit, GameStateShut);
CursorTargetClass CursorTarget;
Bool FreeMouse = false, ShowStats = false;
Int SelectedSpell = 0;

// The loader: only the main thread creates and deletes it; while it runs it alone drives the world.
// It streams from the camera's place taken when it starts and touches no frame time: the main
// thread keeps the clock running for the loading screen.
static struct {
  Thread thread;
  ImageRef logo;
  Vec2 centre; // written before the thread starts
} WorldLoader;

static Playlist ForestPlaylist, DungeonPlaylist, CombatPlaylist;

enum GameKey : Int {
  KEY_ESC = 1, KEY_1 = 2, KEY_2 = 3, KEY_3 = 4, KEY_ENTER_ = 28, KEY_F1 = 59, KEY_F2 = 60, KEY_F3 = 61,
  KEY_F12 = 88, KEY_BACKSPACE = 14, KEY_CAPS_LOCK = 58, KEY_GRAVE = 41,
};

static Bool Pushed(Int key) { return Keyboard.keyState[key] & KEY_PUSHED; }
static Bool Held(Int key) { return Keyboard.keyState[key] & KEY_ON; }

// --- start and end ---

Bool GameStateInit() {
  Mouse.consumeAll();
  Keyboard.consumeAll();
  UpdateCursorVisibility();
  BuildGameMenu(GameMenuSet);
  // The playlists outlive the state, so the count is tested to keep a second entry from adding the
  // songs again.
  if (!ForestPlaylist.songs.count) ForestPlaylist.addSong(u"music/forest.ogg");
  if (!DungeonPlaylist.songs.count)
    for (CChar *s : {u"music/dungeon 0.ogg", u"music/dungeon 1.ogg", u"music/dungeon 2.ogg"}) DungeonPlaylist.addSong(s);
  if (!CombatPlaylist.songs.count) CombatPlaylist.addSong(u"music/combat.ogg");
  TheWorld.setStreamingMode(0, Display.settings.viewFar);
  RegisterGameObjects();
  if (!NewGameHero) {
    if (!LoadGame(SaveFilePath())) {
      // A failed load may leave part of a world behind, so it is unloaded before the menu takes
      // over.
      GameSave.unload();
      MenuState.setNow();
    }
    return true;
  }
  GameSave.startWorld(u"world/land.world");
  const Game::Waypoint *start = FindWaypoint(u"start");
  // Without a start point the world runs with no player; the bars and hints then draw nothing and
  // the mouse drives the camera.
  if (!start || !start->points.count) return true;
  ObjectParams player;
  // A hero that has a file becomes the base of a fresh set, any other is copied. Either way the
  // type below is set on the local set and the chosen hero stays unchanged.
  if (CChar *file = ObjectParamsStore.fileName(NewGameHero)) player.setBase(ObjectParamsRef().load(file));
  else player = *NewGameHero;
  player.setType(true, u"OBJ_PLAYER");
  Matrix m;
  m.identity();
  m.orn().scale(player.scale());
  m.pos = start->points[0].pos;
  // Its area is not loaded yet: the world keeps the player in the area's stored objects, and the
  // loader brings it out with the area. The loader streams around the camera, so the camera
  // starts at the player; the player's view takes it over in the first frame of play.
  TheWorld.createObject(player, m);
  CurrentCamera.setOrbit(m.pos, CurrentCamera.yaw, CurrentCamera.pitch, 0, 0);
  return true;
}

Game::Waypoint *FindWaypoint(const Str &name) {
  if (!name.length()) return nullptr;
  return WaypointStore.getOrExit((TheWorld.dataPath + u"Waypoint/" + name).text(), nullptr, false);
}

void GameStateShut() {
  {
    // The block releases the lock before the thread is deleted. Held any longer, it could leave
    // the loader waiting for the lock while this thread waits for the loader.
    ThreadLockGuard guard(TheWorld.areaLock); // a loader still running reads the flag under it
    TheWorld.holdAreas();
  }
  // Must come before GameSave.unload, since a running loader still works on that world.
  WorldLoader.thread.del(-1);
  WorldLoader.logo.release();
  Music.play(nullptr);
  InventoryGui.hide();
  QuestSet.clear();
  UpdateCursorVisibility();
  GameMenuSet.clear();
  GameSave.unload();
}

// --- the frame ---

// The first update's streaming: every area around the camera loads now. Its object and physics
// step follows in the first playing frame, on the main thread.
static Bool LoaderTurn(Thread &) {
  TheWorld.stream(WorldLoader.centre);
  // False ends the thread after this single turn, which GameDraw then notices.
  return false;
}

static void StartWorldLoader() {
  WorldLoader.logo.load(u"gfx/logo/kalvoran.gfx");
  const Vec &at = CurrentCamera.matrix.pos;
  // Areas are chosen on the ground plane, so z fills the second coordinate and height is left out.
  WorldLoader.centre = Vec2(at.x, at.z);
  WorldLoader.thread.create(LoaderTurn, 0, 0, 0, nullptr);
  Renderer.startFade(0.5f, true);
}

Bool WorldLoaderRunning() { return WorldLoader.thread.created(); }

Bool GameUpdate() {
  // Tests that the thread exists, not that it is running: a finished loader still holds play back
  // until GameDraw has deleted it.
  if (WorldLoader.thread.created()) {
    // About 24 loading frames a second, which leaves the processor to the loader.
    std::this_thread::sleep_for(std::chrono::milliseconds(41));
    CountFrame();
    return true;
  }
  FreeMouse = Keyboard.win || (Mouse.buttons[4] & BUTTON_ON);
  if (Pushed(KEY_ESC)) ToggleGameMenu(GameMenuSet);
  if (Pushed(KEY_ENTER_)) {
    ToggleOptions();
    Keyboard.consume(KEY_ENTER_); // the options window closes on Enter: not on the push that opened it
  }
  if (Pushed(KEY_F12)) {
    Str folder = UserFolder(USER_DATA);
    if (folder.length()) Renderer.saveScreenshot(folder + u"Screenshot/", u"jpg");
  }
  if (Pushed(KEY_F1)) ShowStats = !ShowStats;
  if (Pushed(KEY_F2)) SaveGame(SaveFilePath());
  if (Pushed(KEY_F3)) LoadGame(SaveFilePath());
  if (Pushed(KEY_1)) SelectedSpell = 0;
  if (Pushed(KEY_2)) SelectedSpell = 1;
  if (Pushed(KEY_3)) SelectedSpell = 2;
  UpdateSpellSwipe();
  UpdateTouchZones();
  GameSave.update();
  InventoryGui.refreshIfPending();
  Gui.update();
  StorageGui.update();
  GameKeys();
  CountFrame();
  // The frame ends here once the loader starts, so that nothing below touches the world beside it.
  if (!TheWorld.updated) {
    StartWorldLoader();
    return true;
  }
  // The target is found before the interaction that uses it, and the camera is updated after the
  // world so that it sees this frame's positions.
  UpdateCursorTarget();
  HandleInteraction();
  const Vec &at = CurrentCamera.matrix.pos;
  TheWorld.update(Vec2(at.x, at.z));
  UpdateSkyDrift();
  UpdateAreaMusic();
  UpdateGameCamera();
  return true;
}

void UpdateSpellSwipe() {
  for (Int i = Touches.count - 1; i >= 0; i--) {
    const Touch &t = Touches[i];
    if (t.reserved[0] != TOUCH_SPELL) continue;
    // Counts the fifths of a unit crossed in this frame by rounding the whole drag before and
    // after it, so slow drags add up. From 0.08 to 0.12 the rounded values are 0 and 1: one step.
    // Right and up count forward, left and down backward.
    const Flt sum = (t.pos.x - t.startPos.x) + (t.pos.y - t.startPos.y), before = sum - (t.delta.x + t.delta.y);
    const Int steps = Int(std::floor(sum * 5 + 0.5f)) - Int(std::floor(before * 5 + 0.5f));
    Int spell = (SelectedSpell + steps) % 3;
    // The remainder keeps its sign in C++: one step back from spell 0 gives -1, which becomes 2.
    if (spell < 0) spell += 3;
    SelectedSpell = spell;
  }
}

static Bool Within(const Vec2 &p, Flt x, Flt y, Flt r) { return (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y) <= r * r; }

void UpdateTouchZones() {
  const Flt w = Display.extent.x, h = Display.extent.y;
  for (Int i = Touches.count - 1; i >= 0; i--) {
    Touch &t = Touches[i];
    // The role is chosen once, at the push, and stays with the finger wherever it moves.
    // UpdateSpellSwipe runs earlier in the frame, so it sees a new role one frame later.
    if (!(t.state & BUTTON_PUSHED)) continue;
    // A touch on a gui object belongs to the gui; the bare desktop counts as the world.
    if (t.guiObj && t.guiObj != Gui.activeDesktop) continue;
    const Vec2 p = t.pos;
    UInt role = TOUCH_LOOK;
    // The first match wins, so order matters where zones overlap. With w = 1.6 and h = 1 the spell
    // circle is centred at (1.45, -0.85), and the corner from x 1.5 and y -0.9 cuts into it and
    // goes first. The two toggles at the top keep TOUCH_LOOK.
    if (Within(p, -0.9f, -0.5f, 0.2f)) role = TOUCH_STICK;
    else if (p.x >= w - 0.1f && p.y <= 0.1f - h) role = TOUCH_BOTTOM_RIGHT;
    else if (p.x >= w - 0.1f && p.y >= h - 0.1f) role = TOUCH_TOP_RIGHT;
    else if (Within(p, w - 0.15f, 0.15f - h, 0.1f)) role = TOUCH_SPELL;
    else if (Within(p, w - 0.2f, 0.35f - h, 0.1f)) role = TOUCH_ACTION_0;
    else if (Within(p, w - 0.1f, 0.35f - h, 0.1f)) role = TOUCH_ACTION_1;
    else if (p.x <= 0.2f - w && p.y >= h - 0.1f) ToggleGameMenu(GameMenuSet);
    else if (std::fabs(p.x) <= 0.5f && p.y >= h - 0.1f) ShowStats = !ShowStats;
    t.reserved[0] = role;
  }
}

void UpdateAreaMusic() {
  // Combat outranks the dungeon, and the forest is what remains.
  Music.play(CombatNearPlayer() ? &CombatPlaylist : IsDungeonWorld() ? &DungeonPlaylist : &ForestPlaylist);
}

UInt MouseCameraFlags() {
  // The wheel moves the camera only when no gui object under it wants it; the desktop does not
  // count as one.
  const Bool wheel = Mouse.wheel != 0 && (!Gui.wheelTarget || Gui.wheelTarget == Gui.activeDesktop);
  UInt flags = (Mouse.buttons[0] & BUTTON_ON)   ? MOUSE_CAMERA_PAN_GROUND
               : (Mouse.buttons[1] & BUTTON_ON) ? MOUSE_CAMERA_PAN
                                                : MOUSE_CAMERA_TURN;
  if (wheel) flags |= MOUSE_CAMERA_ZOOM;
  return flags;
}

void UpdateGameCamera() {
  if (Pushed(KEY_GRAVE)) {
    ViewMode = (ViewMode + 1) % 3;
    UpdateCursorVisibility();
  }
  const Bool wheel = Mouse.wheel != 0 && (!Gui.wheelTarget || Gui.wheelTarget == Gui.activeDesktop);
  // When the player's camera has taken the frame, the free camera and its listener below must not
  // override it.
  if (UpdatePlayerCamera(wheel)) return;
  MouseCamera(0.1f, 1000, MouseCameraFlags());
  CurrentCamera.computeVelocities(2).makeActive();
  // The quarter turn makes yaw 0 face along +z: cos gives 0 and sin gives 1.
  const Flt a = CurrentCamera.yaw + PI_2;
  SoundListener.pos(CurrentCamera.at, CurrentCamera.vel);
  SoundListener.orient(Vec(std::cos(a), 0, std::sin(a)), Vec(0, 1, 0));
}

// --- drawing ---

void GameRender() { TheWorld.draw(WorldView::Current()); }

void DrawLoadingScreen() {
  ClearColorDepth(Color(0, 0, 0, 255));
  if (Image *logo = WorldLoader.logo.resource()) logo->drawFs(Color(255, 255, 255, 128), Color(0, 0, 0, 0), 0, 0, 1, 0, 0, false);
  const Flt w = Display.extent.x, h = Display.extent.y;
  TextStyle style = DefaultTextStyle;
  style.align = Vec2(0, 0);
  DrawTextAt(style, Vec2(0, 0.2f - h), u"Loading...");
  // Clamped so that the bar stays on the screen; at 0.5 it reaches from the left edge to the
  // middle.
  const Flt p = std::clamp(Flt(TheWorld.loadProgress.load()), 0.0f, 1.0f);
  if (p > 0) Rectangle(-w, -h, -w + 2 * w * p, -h + 0.01f).draw(Color(255, 255, 255, 255), true);
}

void DrawCrosshair() {
  if (Mouse.visible() || FreeMouse) return;
  const Color centre(255, 255, 255, 208), end(255, 255, 255, 32);
  for (const Vec2 &to : {Vec2(0.02f, 0), Vec2(-0.02f, 0), Vec2(0, 0.02f), Vec2(0, -0.02f)})
    DrawBatch.line2DColors(centre, end, Vec2(0, 0), to);
  DrawBatch.flush();
}

// A maximum of 0, as for a character without mana, gives an empty bar instead of a division by
// zero.
Flt BarFraction(Flt value, Flt maximum) { return maximum > 0 ? value / maximum : 0; }

static Image *HudImage(CChar *name) { return static_cast<Image *>(ImageStore.getOrExit(name, nullptr, false)); }

void DrawBar(const Color &colour, const Rectangle &rect, Flt value, Flt shown) {
  // The stretch between the real and the trailing value is drawn faded. With value 0.5 and shown
  // 0.8 the faded part reaches 0.8 and the full colour covers it up to 0.5. Taking the lower and
  // higher of the two makes a gain work like a loss.
  const Flt low = std::clamp(std::min(value, shown), 0.0f, 1.0f), high = std::clamp(std::max(value, shown), 0.0f, 1.0f);
  const Rectangle inner(rect.min.x + 0.008f, rect.min.y + 0.008f, rect.max.x - 0.008f, rect.max.y - 0.008f);
  const Flt w = inner.max.x - inner.min.x, h = inner.max.y - inner.min.y;
  const Color none(0, 0, 0, 0);
  Image *progress = HudImage(u"gfx/bar/progress.gfx");
  HudImage(u"gfx/bar/bar.gfx")->drawColor(Color(255, 255, 255, 255), none, rect);
  Color faded = colour;
  faded.a = Byte(colour.a * 0.4f + 0.5f);
  // The faded part goes first, as the solid one is drawn over it. The image is cut at the same
  // fraction as the width, so it is not squeezed.
  if (high > 0) progress->drawPart(faded, none, inner.min.x, inner.max.y, w * high, h, 0, 0, high, 1);
  if (low > 0) progress->drawPart(colour, none, inner.min.x, inner.max.y, w * low, h, 0, 0, low, 1);
  HudImage(u"gfx/bar/border.gfx")->drawColor(Color(255, 255, 255, 255), none, rect);
}

// Kept between frames so that the bars can trail the real values; from 0 they fill up when first
// drawn.
Flt HealthBarShown = 0, ManaBarShown = 0;

void DrawPlayerBars(Flt health, Flt maxHealth, Flt mana, Flt maxMana, Flt breath) {
  const Flt w = Display.extent.x, h = Display.extent.y, dt = Clock.delta;
  const Flt healthNow = BarFraction(health, maxHealth), manaNow = BarFraction(mana, maxMana);
  // At 0.4 a second a full bar takes 2.5 s to empty.
  MoveTowards(HealthBarShown, healthNow, 0.4f * dt);
  MoveTowards(ManaBarShown, manaNow, 0.4f * dt);
  DrawBar(Color(255, 0, 0, 255), Rectangle(-w + 0.05f, -h + 0.12f, -w + 0.45f, -h + 0.17f), healthNow, HealthBarShown);
  DrawBar(Color(0, 100, 255, 255), Rectangle(-w + 0.05f, -h + 0.05f, -w + 0.45f, -h + 0.10f), manaNow, ManaBarShown);
  // Shown only to a living player short of breath. Passing breath twice leaves no faded stretch,
  // so this bar does not trail.
  if (health > 0 && breath < 0.99f) DrawBar(Color(0, 173, 255, 255), Rectangle(w - 0.7f, -h + 0.05f, w - 0.3f, -h + 0.10f), breath, breath);
}

void DrawBars() {
  if (Player *p = ThePlayer()) DrawPlayerBars(p->health, p->maxHealth, p->mana, p->maxMana, p->breath);
}

void DrawHints() {
  Player *p = ThePlayer();
  if (!p || !p->alive()) return;
  CChar *hint = nullptr;
  // Leaving the water goes before mounting, as both hints name the same key and share one place.
  if (p->canLeaveWater) {
    hint = u"Press Z to get out of water";
  } else if (!Mouse.visible() && CursorTarget.obj.valid() && !p->horse.valid()) {
    Horse *h = dynamic_cast<Horse *>(CursorTarget.obj.object);
    if (h && p->inUseRange(h)) hint = u"Press Z to mount";
  }
  if (!hint) return;
  TextStyle style = DefaultTextStyle;
  style.align = Vec2(0, 0);
  DrawTextAt(style, Vec2(0, 0.1f - Display.extent.y), hint);
}

void DrawSpellIcon() {
  CChar *name = SelectedSpell == 0 ? u"gfx/spell/light.gfx" : SelectedSpell == 1 ? u"gfx/spell/heal.gfx"
              : SelectedSpell == 2 ? u"gfx/spell/fire.gfx" : nullptr;
  // A selection outside 0 to 2 has no icon and draws nothing.
  if (!name) return;
  const Flt w = Display.extent.x, h = Display.extent.y;
  HudImage(name)->drawFit(Rectangle(w - 0.25f, -h + 0.05f, w - 0.05f, -h + 0.25f));
}

void GameDraw() {
  if (WorldLoader.thread.created()) {
    DrawLoadingScreen();
    // The loading screen is still drawn in the frame that finds the loader finished; deleting the
    // thread then lets the next GameUpdate play.
    if (!WorldLoader.thread.active()) {
      WorldLoader.thread.del(-1);
      WorldLoader.logo.release();
      TheWorld.tellClockOfLoads();
      Renderer.startFade(1, false);
    }
    return;
  }
  const Int motion = Display.settings.motionMode;
  // Motion effects are switched off for the other render paths during this render only, and the
  // player's setting is put back afterwards.
  if (Renderer.path != 0) Display.motionMode(0);
  Renderer.wireframe = Held(KEY_BACKSPACE);
  Renderer.render(GameRender);
  if (Renderer.path != 0) Display.motionMode(motion);
  if (Held(KEY_CAPS_LOCK)) Physics.drawDebug();
  DrawCrosshair();
  DrawBars();
  DrawSpellIcon();
  DrawHints();
  Gui.draw();
  // Drawn after the gui so that the held item lies over the windows.
  InventoryGui.drawHeld();
  DrawStats();
}

void DrawStats() {
  if (!ShowStats) return;
  TextStyle style = DefaultTextStyle;
  style.align = Vec2(0, 0);
  const Str text = Str(u"Fps:") + Clock.fps + u", ViewRange:" + Display.settings.viewFar;
  DrawTextAt(style, Vec2(0, Display.extent.y - 0.1f), text.text());
}
