// The World Editor's environment window through the editors' program as a user reaches it: the
// program starts on the Data Browser (the editors' environment), the World Editor's tab is clicked,
// then "World/Environment" with pushed mouse events. Showing the window, and switching editors
// away and back (which pushes it), leave the views' picture as it was; a change typed into it
// reaches the views at once.
#include "WorldScreenFixture.h"
#include "edit/world/Environment.h"
#include "edit/world/WorldEditorScreen.h"
#include "graphics/Camera.h"
#include "input/Keyboard.h"
#include "mesh/Clouds.h"
#include "mesh/Water.h"
#include "misc/Text.h"
#include "platform/Window.h"
#include "port/window/Window.h"
#include "tools/editor/WorldEditorHost.h"

#include "SdlEvents.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>

namespace KV {
namespace {

using namespace Edit;

const Int W = 320, H = 180;

struct WorldEnvironment : KV::Test::WorldScreenTest {
  Material grass;
  // The renderer's records the editors and the window change, put back afterwards.
  DisplaySettings display;
  FogClass fog;
  Bool skyOn = false, sunDraw = false, planeOn = false;
  Vec4 horizon, skyColor;
  Flt frac = 0;
  Byte layers = 0;

  // The program's window, which the display draws into and the pushed events reach.
  static void SetUpTestSuite() {
    KV::Test::UseOffscreenVideo();
    ASSERT_TRUE(Wnd::Start());
    Wnd::WindowDesc desc;
    desc.title = u"editor";
    desc.width = W;
    desc.height = H;
    ASSERT_TRUE(Wnd::Create(desc));
    createDisplay(W, H);
  }
  static void TearDownTestSuite() {
    WorldScreenTest::TearDownTestSuite();
    Wnd::Destroy();
    Wnd::Stop();
  }
  void SetUp() override {
    display = Display.settings;
    fog = Fog;
    skyOn = Sky.on, sunDraw = Sun.draw, planeOn = Water.planeOn;
    horizon = Sky.horizonColor, skyColor = Sky.skyColor, frac = Sky.frac;
    layers = Clouds.layered.layers;
    KV::Test::WorldTest::SetUp();
    // The mouse as the Gui's input tests drive it: device steps of 0.005 screen units.
    App.active = true;
    App.flags |= APP_EXCLUSIVE_MOUSE;
    ASSERT_TRUE(Mouse.createDevice());
    Mouse.acquire();
    ASSERT_TRUE(Keyboard.createDevice());
    Keyboard.acquire();
    Mouse.speed(1);
    Mouse.pos = Mouse.devicePos = Vec2(0, 0);
    for (Byte &b : Mouse.buttons) b = 0;
    // The program: its controls, then the Data Browser it starts on.
    ActiveEditor = EDITOR_NONE;
    BuildEditorControls(*Gui.activeDesktop);
    SetActiveEditor(EDITOR_DATA_BROWSER);
    frame();
    grass.reset();
    grass.color = Vec4(0.3f, 0.7f, 0.2f, 1);
    makeAreas(grass, 0.1f);
    we.loadedCells = we.terrainCells = we.objectCells = RectangleI(0, 0, 1, 1);
    we.updateViewOptions();
  }
  void TearDown() override {
    closeScreen();
    Mouse.release();
    Keyboard.release();
    App.flags &= ~UInt(APP_EXCLUSIVE_MOUSE);
    Display.settings = display;
    Display.sendShaderParams();
    Fog = fog;
    Sky.setColors(horizon, skyColor);
    Sky.setStartFraction(frac);
    Sky.on = skyOn;
    Sun.draw = sunDraw;
    Water.planeOn = planeOn;
    Clouds.layered.configure(layers, ImageRef());
    KV::Test::WorldTest::TearDown();
  }

  // One turn of the editors' loop: the events, the devices, the Gui, the World Editor's frame.
  static void frame() {
    Wnd::Event e;
    while (Wnd::TakeEvent(e)) WindowProc(e);
    Keyboard.clear();
    Mouse.clear();
    Keyboard.update();
    Mouse.update();
    Gui.update();
    UpdateWorldEditor();
  }
  static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
  static void moveTo(Vec2 to) {
    Int dx = Int(std::lround((to.x - Mouse.pos.x) / 0.005f)), dy = -Int(std::lround((to.y - Mouse.pos.y) / 0.005f));
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    if (dx || dy) push(e);
    frame();
    frame();
  }
  static void click(Vec2 at) {
    moveTo(at);
    push(KV::Test::ButtonEvent(SDL_BUTTON_LEFT, true));
    frame();
    push(KV::Test::ButtonEvent(SDL_BUTTON_LEFT, false));
    frame();
    frame(); // the callbacks the click queued
  }
  static void type(const char *text) {
    for (const char *c = text; *c; c++) {
      SDL_Event e;
      SDL_zero(e);
      e.type = SDL_TEXTINPUT;
      e.text.text[0] = *c;
      push(e);
      frame();
    }
  }
  static void tap(SDL_Scancode code) {
    push(KV::Test::KeyEvent(code, true));
    frame();
    push(KV::Test::KeyEvent(code, false));
    frame();
  }
  static Vec2 centre(const GuiObj &o) {
    Vec2 p = o.screenPos();
    return Vec2(p.x + o.rect.width() / 2, p.y - o.rect.height() / 2);
  }
  // The menu bar's entry, then the row of its drop-down menu, by name.
  static void chooseMenu(CChar *entryName, CChar *itemName) {
    Int entry = MainMenu.entryOf(Str(entryName));
    ASSERT_GE(entry, 0);
    const Menu::Entry &e = MainMenu.entries[entry];
    Vec2 bar = MainMenu.screenPos();
    click(Vec2(bar.x + e.x + e.width / 2, bar.y - MainMenu.rect.height() / 2));
    ASSERT_EQ(Gui.openContextMenu, &e.menu) << "the entry's menu drops down";
    const CMenu &m = e.menu;
    Int row = -1;
    for (Int i = 0; i < m.items.count; i++)
      if (EqualText(m.items[i].name.text(), itemName)) row = i;
    ASSERT_GE(row, 0);
    // The rows are drawn in the menu's inner rectangle (screen units), one under another.
    click(Vec2((m.inner.min.x + m.inner.max.x) / 2, m.inner.max.y - m.list.rowTop(row) - m.list.rowHeight / 2));
  }

  Viewport4::View &main() { return we.gui().views.mainView(); }
  // The main view's rectangle in pixels, drawn and read back.
  struct Shot {
    std::vector<Byte> px;
    Int x0, y0, x1, y1;
  };
  // With the mouse over the main view's middle: the cursor drawn on the terrain follows it.
  Shot shot(const std::string &name) {
    moveTo(centre(main().viewport));
    Shot s;
    s.px = drawScreen(W, H, "world_environment_" + name + ".png");
    const Rectangle &r = main().viewport.rect;
    Vec2 p = main().viewport.screenPos();
    auto px = [](Flt sx) { return Int((sx + Display.extent.x) * W / (2 * Display.extent.x)); };
    auto py = [](Flt sy) { return Int((Display.extent.y - sy) * H / (2 * Display.extent.y)); };
    s.x0 = px(p.x) + 1, s.x1 = px(p.x + r.width()) - 1;
    s.y0 = py(p.y) + 1, s.y1 = py(p.y - r.height()) - 1;
    return s;
  }
  static const Byte *at(const Shot &s, Int x, Int y) { return &s.px[(size_t(y) * W + x) * 4]; }
  static Int differing(const Shot &a, const Shot &b) {
    Int n = 0;
    for (Int y = a.y0; y <= a.y1; y++)
      for (Int x = a.x0; x <= a.x1; x++)
        for (Int c = 0; c < 3; c++)
          if (at(a, x, y)[c] != at(b, x, y)[c]) {
            n++;
            break;
          }
    return n;
  }
};

TEST_F(WorldEnvironment, ShowingItChangesNothingAndATypedChangeReachesTheViews) {
  click(centre(ModeTabs.tab(EDITOR_WORLD)));
  ASSERT_EQ(ActiveEditor, EDITOR_WORLD);
  // The main view looks down the slope over the terrain towards the sky.
  for (Viewport4::View &v : we.gui().views.views) {
    v.camera.setOrbit(Vec(64, 6, 64), 0.4f, -0.35f, 0, 110);
    v.viewport.from = 0.5f;
    v.viewport.range = 400;
  }
  const Shot before = shot("before");
  // The terrain fills the middle of the main view, the sky its top (the editors' blue atmosphere).
  const Int cx = (before.x0 + before.x1) / 2, ty = before.y0 + 2, my = (before.y0 + 3 * before.y1) / 4;
  const Byte *ground = at(before, cx, my), *sky = at(before, cx, ty);
  ASSERT_GT(ground[1], ground[2] + 20) << "grass";
  ASSERT_GT(sky[2], sky[0] + 20) << "the sky's blue";

  ASSERT_EQ(we.gui().toolWindow, nullptr);
  chooseMenu(u"World", u"Environment");
  EnvironmentWindow *env = dynamic_cast<EnvironmentWindow *>(we.gui().toolWindow);
  ASSERT_NE(env, nullptr);
  EXPECT_FALSE(env->hidden);
  // It shows the editors' environment: the sky on with its colours, the sun, clouds and water off.
  EXPECT_TRUE(env->groups[ENV_SKY].enable.on);
  EXPECT_FLOAT_EQ(env->values.skyFraction, 0.9f);
  EXPECT_FALSE(env->groups[ENV_FOG].enable.on);
  EXPECT_FALSE(env->groups[ENV_SUN].enable.on);
  EXPECT_FALSE(env->groups[ENV_CLOUDS].enable.on);
  EXPECT_FALSE(env->groups[ENV_WATER].enable.on);
  EXPECT_EQ(differing(before, shot("shown")), 0) << "showing the window changes nothing in the view";

  // Away to the Model Editor (which resets the environment) and back: the activation pushes the
  // window, and the picture is still the same.
  click(centre(ModeTabs.tab(EDITOR_MODEL)));
  ASSERT_EQ(ActiveEditor, EDITOR_MODEL);
  EXPECT_TRUE(env->hidden);
  click(centre(ModeTabs.tab(EDITOR_WORLD)));
  ASSERT_EQ(ActiveEditor, EDITOR_WORLD);
  EXPECT_EQ(differing(before, shot("pushed")), 0) << "the push of the window as shown changes nothing";

  // Fog on, then a density typed into its row: the view's terrain greys at once.
  chooseMenu(u"World", u"Environment");
  ASSERT_FALSE(env->hidden);
  click(centre(env->groups[ENV_FOG].enable));
  EXPECT_TRUE(env->groups[ENV_FOG].enable.on);
  EXPECT_TRUE(Fog.on) << "the box reaches the renderer";
  TextLine &density = env->groups[ENV_FOG].rows.elm(0).textLine;
  click(centre(density));
  ASSERT_EQ(Gui.keyboardFocus, &density);
  // The shown value erased from its end, as a user does, then the new one.
  tap(SDL_SCANCODE_END);
  for (Int i = 0; i < 16 && density.text.length(); i++) tap(SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(density.text.length(), 0);
  type("0.05");
  EXPECT_FLOAT_EQ(Fog.density, 0.05f) << "each typed character reaches the renderer";
  const Shot fogged = shot("fog");
  const Byte *g = at(fogged, cx, my);
  const Int spreadBefore = std::abs(ground[1] - ground[0]) + std::abs(ground[1] - ground[2]);
  const Int spreadAfter = std::abs(g[1] - g[0]) + std::abs(g[1] - g[2]);
  EXPECT_LT(spreadAfter * 2, spreadBefore) << "the grass greys towards the fog's colour";
  for (Int c = 0; c < 3; c++) EXPECT_NEAR(g[c], 128, 40) << "channel " << c;
  EXPECT_TRUE(Sky.on) << "the other groups stay as they were";
}

} // namespace
} // namespace KV
