// The Gui drawn on the GL device, headless, with a skin the test makes (every control with the
// skin built into engine.pak): a window with two buttons (the focused one outlined in exactly the
// focus colour, the pressed one at 0.75), a framed image and a tooltip with its text, against a
// golden image with probes; a window at alpha 0.5 blends half; the ripple at power 0 draws as
// directly; a blurred flat panel; the rectangular and the offset shadow; windows of buttons, and
// overlapping windows of mixed controls, drawn in a few draws, as the controls draw on their own;
// and a picture of sample windows written into the build folder to be looked at.
//
// Goldens live in tests/gui/golden/; KV_WRITE_GOLDENS=1 writes them from what is drawn.
#include "gui/Button.h"
#include "gui/CheckBox.h"
#include "gui/CMenu.h"
#include "gui/ComboBox.h"
#include "gui/List.h"
#include "gui/Region.h"
#include "gui/Slider.h"
#include "gui/Tabs.h"
#include "gui/TextLine.h"
#include "gui/Progress.h"
#include "gui/Text.h"
#include "gui/Viewport.h"
#include "graphics/Camera.h"
#include "gui/Desktop.h"
#include "gui/Gui.h"
#include "gui/MsgBox.h"
#include "gui/Window.h"
#include "gui/WindowEffect.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/Image.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "input/Mouse.h"
#include "port/window/Window.h"
#include "platform/Window.h"
#include "input/Keyboard.h"
#include "misc/App.h"
#include "misc/PakSet.h"

#include "graphics/HeadlessDisplay.h"
#include "LeakCheck.h"
#include "Golden.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace KV {
namespace {

const Int W = 192, H = 144;

struct Pixels {
  std::vector<Byte> p = std::vector<Byte>(size_t(W) * H * 4);
  const Byte *at(Int x, Int y) const { return &p[(size_t(y) * W + x) * 4]; }
};

Bool SavePng(const Pixels &px, const std::string &path) { return KV::Test::SaveRgbaPng(px.p, W, H, path); }

void ExpectGolden(const Pixels &px, const std::string &name, Int tolerance, Flt maxShare) {
  KV::Test::ExpectGoldenRgba(px.p, W, H, KV::Test::GoldenFolder(__FILE__), name, tolerance, maxShare);
}

// A skin image written as an engine image file and loaded through the image store, as the
// Gui's images are.
ImageRef SkinImage(const std::string &name, Int w, Int h, const std::function<Color(Int, Int)> &f) {
  Image img;
  EXPECT_TRUE(img.createTry(w, h, 1, R8G8B8A8, IMAGE_2D, 1, false));
  EXPECT_TRUE(img.lock(IMAGE_LOCK_WRITE));
  for (Int y = 0; y < h; y++)
    for (Int x = 0; x < w; x++) img.color(x, y, f(x, y));
  img.unlock();
  // One file a process: ctest runs the tests of this suite side by side.
  Str path = KV::Test::S(std::string(KV_TEST_OUTPUT) + "/gui_skin_" + name + "_" + std::to_string(getpid()) + ".gfx");
  EXPECT_TRUE(img.saveFile(path)) << name;
  ImageRef ref;
  ref.get(path);
  EXPECT_TRUE(ref) << name;
  std::remove(reinterpret_cast<const char *>(AnsiStr(path).text()));
  return ref;
}


// A window of every control: a list of twelve rows in a region too small for it (both bars), a
// combo box, tabs, a progress bar at a quarter, a slider, a check box, a focused text line with a
// selection and a text with a red code; beside it an open context menu with a checked item and a
// sub-menu.
struct EveryControl {
  struct Row {
    Str name;
    Flt value;
  };
  Window win;
  Region region;
  _List list;
  Memc<Row> rows;
  ComboBox combo;
  Tabs tabs;
  Progress progress;
  Slider slider;
  CheckBox check;
  Text text;
  TextStyle textStyle;
  TextLine line;
  MenuNode node;
  CMenu menu;
  EveryControl() {
    win.create(Rectangle(-1.3f, -0.95f, 1.3f, 0.95f), Str(u"Controls"));
    win.setBarHeight(0.12f);
    region.create().setRect(Rectangle(0.04f, -1.0f, 1.0f, -0.04f));
    win.add(region);
    for (Int i = 0; i < 12; i++) {
      Row &r = rows.New();
      r.name = u"Row ";
      r.name += i;
      r.value = Flt(i) * 1.5f;
    }
    ListColumn cols[2] = {{MEMBER_STR, Int(offsetof(Row, name)), Int(sizeof(Str)), 0.7f, Str(u"Name")},
                          {MEMBER_REAL, Int(offsetof(Row, value)), 4, 0.6f, Str(u"Value")}};
    list.create();
    list.flags |= LIST_MULTI_SELECT;
    list.elementHeight = 0.1f;
    list.textBase = 0.08f;
    list.columnHeight = 0.1f;
    list.setColumns(cols, 2);
    region.add(list);
    list.setData(rows);
    list.selection.add(2);
    combo.create(Rectangle(1.1f, -0.16f, 2.5f, -0.04f));
    static CChar *const colours[] = {u"red", u"green", u"blue"};
    combo.setData(colours, 3);
    combo.select(1, true);
    win.add(combo);
    static CChar *const names[] = {u"One", u"Two", u"Three"};
    tabs.create(names, 3).setRect(Rectangle(1.1f, -0.34f, 2.5f, -0.22f));
    tabs.select(1, true);
    win.add(tabs);
    progress.create(0);
    progress.backImage.clear();
    progress.barImage.clear();
    progress.backColor = Color(255, 255, 255, 255);
    progress.barColor = Color(0, 0, 255, 255);
    progress.setRect(Rectangle(1.1f, -0.5f, 2.5f, -0.4f));
    progress.setValue(0.25f);
    win.add(progress);
    slider.create().setRect(Rectangle(1.1f, -0.66f, 2.5f, -0.56f));
    slider.setValue(0.6f, true);
    win.add(slider);
    check.create(true).setRect(Rectangle(1.1f, -0.84f, 1.22f, -0.72f));
    win.add(check);
    textStyle = Gui.styles[7];
    textStyle.size = Vec2(0.14f, 0.14f);
    textStyle.color = Color(0, 0, 0, 255);
    text.create(Rectangle(0.04f, -1.56f, 1.6f, -1.36f), Str());
    text.style = &textStyle;
    text.setCodedText(Str(u"[col=ff0000]Red[/col] text"));
    win.add(text);
    line.create(Rectangle(0.04f, -1.3f, 1.6f, -1.12f), Str(u"selected text"));
    win.add(line);
    node.add(Str(u"Checked")).setFlags(CMENU_CHECKABLE).item.on = 1;
    node.add(Str(u"Plain"));
    node.add(Str(u"More")).add(Str(u"Leaf"));
    menu.create();
    menu.list.elementHeight = menu.list.textBase = 0.1f;
    menu.create(node);
    Gui.activeDesktop->add(win);
    Gui.activeDesktop->add(menu);
    menu.setPos(Vec2(0.5f, -0.1f));
    menu.show();
    line.activate();
    line.edit.selectionStart = 0;
    line.edit.cursor = 8;
  }
};

class GuiDraw : public testing::Test {
 protected:
  static void SetUpTestSuite() { KV::Test::CreateSuiteDisplay(KV_ENGINE_PAK, W, H); } // creates the Gui too
  static void TearDownTestSuite() { KV::Test::DeleteSuiteDisplay(); }
  void SetUp() override {
    App.active = true;
    // The goldens hold only the hand-made images below: the skin built into engine.pak stays out.
    for (Int slot = 0; slot < GUI_IMAGES; slot++) Gui.images[slot].release();
    for (Image *&icon : GuiImages.icons) icon = nullptr;
    // The skin: a framed button (white frame, grey face), a white tooltip back, a soft shadow.
    Gui.images[GUI_BUTTON] = SkinImage("button", 8, 8, [](Int x, Int y) {
      return x < 2 || y < 2 || x > 5 || y > 5 ? Color(255, 255, 255, 255) : Color(160, 160, 160, 255);
    });
    Gui.images[GUI_DESC] = SkinImage("desc", 4, 4, [](Int, Int) { return Color(255, 255, 255, 255); });
    Gui.images[GUI_SHADOW] = SkinImage("shadow", 16, 16, [](Int x, Int y) {
      Int d = std::min({x, y, 15 - x, 15 - y});
      return Color(255, 255, 255, Byte(std::min(255, d * 50)));
    });
    GuiImages.shadow = Gui.image(GUI_SHADOW);
    Gui.windowStyle.backImage.release();
    Gui.windowStyle.backColor = Color(220, 220, 220, 255);
    Gui.windowStyle.shadow = 0;
    Gui.windowStyle.borderColor = Color(30, 64, 128, 255);
    Gui.windowStyle.borderSize = 0;
    Mouse.pos = Vec2(0, 0);
    Gui.tooltipObject = nullptr;
  }
  void TearDown() override {
    for (Int slot : {GUI_BUTTON, GUI_DESC, GUI_SHADOW}) Gui.images[slot].release();
    GuiImages.shadow = nullptr;
    App.active = false;
  }

  static Pixels readBack() {
    Pixels px;
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, W, H, px.p.data()));
    return px;
  }
  // The Gui drawn over a cleared frame: its pixels, and the draws it took.
  static Pixels drawFrame(ULong &draws) {
    ClearColor(Color(64, 64, 64, 255));
    ULong before = D3DDevice->draws;
    Gui.draw();
    draws = D3DDevice->draws - before;
    return readBack();
  }
  // Screen point of a pixel's centre.
  static Vec2 at(Int x, Int y) {
    Vec2 e = Display.extent;
    return Vec2(-e.x + 2 * e.x * (x + 0.5f) / W, e.y - 2 * e.y * (y + 0.5f) / H);
  }
  static Int px(Flt sx) { return Int((sx + Display.extent.x) * W / (2 * Display.extent.x)); }
  static Int py(Flt sy) { return Int((Display.extent.y - sy) * H / (2 * Display.extent.y)); }
  static void near(const Pixels &p, Int x, Int y, Int r, Int g, Int b, Int tol, const char *what) {
    const Byte *c = p.at(x, y);
    EXPECT_NEAR(c[0], r, tol) << what << " at " << x << "," << y;
    EXPECT_NEAR(c[1], g, tol) << what << " at " << x << "," << y;
    EXPECT_NEAR(c[2], b, tol) << what << " at " << x << "," << y;
  }
};

// A window with two buttons and a framed image, placed on pixel boundaries.
struct Sample {
  Window win;
  Button a, b;
  GuiImage pic;
  Image red;
  Sample() {
    win.create(Rectangle(-1.2f, -0.8f, 0.3f, 0.8f), Str(u"Window"));
    win.setBarHeight(0.2f);
    a.create(Rectangle(0.1f, -0.2f, 0.7f, -0.4f + 0.0f), Str(u"One"));
    a.setRect(Rectangle(0.1f, -0.45f, 0.7f, -0.2f));
    b.create(Rectangle(0.1f, -0.85f, 0.7f, -0.6f), Str(u"Two"));
    b.mode = BUTTON_MODE_TOGGLE;
    b.on = true;
    win.add(a);
    win.add(b);
    pic.create(Rectangle(0.85f, -0.85f, 1.35f, -0.2f), Gui.images[GUI_DESC]);
    pic.color = Color(200, 40, 40, 255);
    pic.frameColor = Color(0, 0, 0, 255);
    win.add(pic);
    Gui.activeDesktop->add(win);
    a.activate();
  }
};

TEST_F(GuiDraw, AWindowWithButtonsAnImageAndATooltip) {
  DisplayLockScope lock;
  // The tooltips' style at half the default text size is 3 pixels high on this 144-pixel screen,
  // too small to read: here it is 16 pixels high, as a program sets its styles for its screen.
  const TextStyle tooltipStyle = Gui.styles[3];
  Gui.styles[3].size = PixelToScreenSize(VecI2(16, 16));
  Sample s;
  s.a.setDesc(Str(u"Tip"));
  Gui.tooltipObject = &s.a;
  Gui.tooltipTime = 1;
  Mouse.pos = Vec2(0.4f, -0.2f);
  ClearColor(Color(64, 64, 64, 255));
  Gui.draw();
  Pixels p = readBack();
  Vec2 off(s.win.clientRect.min.x, s.win.clientRect.max.y);
  Rectangle ra = s.a.rect + off, rb = s.b.rect + off, ri = s.pic.rect + off;
  AlignRectToPixels(ra);
  AlignRectToPixels(rb);
  SavePng(p, std::string(KV_TEST_OUTPUT) + "/gui_window_buttons.png");
  near(p, px(-1.15f), py(0.4f), 220, 220, 220, 3, "the panel");
  // The faces left of their texts (the frame's white still blends in there): pressed at 0.75.
  Int face = p.at(px(ra.min.x) + 3, py(ra.center().y))[0], pressed = p.at(px(rb.min.x) + 3, py(rb.center().y))[0];
  EXPECT_GT(face, 150);
  EXPECT_NEAR(pressed, face * 0.75f, 3);
  // The outline: exactly the focus colour around the focused button, nowhere around the other.
  auto outlined = [&](const Rectangle &r) {
    Int y = py(r.center().y), hits = 0;
    for (Int x = px(r.min.x) - 2; x <= px(r.min.x) + 2; x++) {
      const Byte *o = p.at(x, y);
      hits += o[0] == 96 && o[1] == 160 && o[2] == 224;
    }
    return hits;
  };
  EXPECT_EQ(outlined(ra), 1);
  EXPECT_EQ(outlined(rb + Vec2(0, 0)), 0);
  near(p, px(ri.center().x), py(ri.center().y), 200, 40, 40, 3, "the image");
  near(p, px(ri.min.x + 0.001f), py(ri.center().y), 0, 0, 0, 3, "its frame");
  // The tooltip box lies 32 pixels below the cursor.
  Memc<TextRow> lines;
  SplitTextLines(u"Tip", Gui.styles[3], 0, 0, lines);
  Rectangle tip = TooltipRect(Gui.styles[3], lines, Mouse.pos, true);
  EXPECT_NEAR(tip.max.y, -0.2f + 0.01f - 64 * Display.extent.y / H, 1e-5f);
  near(p, px(tip.min.x) + 1, py(tip.center().y), 255, 255, 255, 8, "the tooltip's back");
  // The box is sized to its text: 0.01 around the text's width and line height.
  EXPECT_NEAR(tip.width(), Gui.styles[3].textWidth(u"Tip") + 0.02f, 1e-5f);
  EXPECT_NEAR(tip.height(), Gui.styles[3].size.y + 0.02f, 1e-5f);
  Int backLeft = px(tip.min.x), backRight = px(tip.max.x) - 1;
  for (Int x : {backLeft, backRight}) near(p, x, py(tip.max.y) + 1, 255, 255, 255, 8, "the back's edge");
  // The text is there: dark ink (the style's grey 51 on the white back) inside the box shrunk by
  // 0.01, spanning most of the text's width, none on the back's margin.
  Rectangle inner = Rectangle(tip).extend(-0.01f);
  Int ink = 0, left = W, right = -1, margin = 0;
  for (Int y = py(tip.max.y); y < py(tip.min.y); y++)
    for (Int x = backLeft; x <= backRight; x++) {
      if (p.at(x, y)[0] >= 128) continue;
      Bool in = x >= px(inner.min.x) - 1 && x <= px(inner.max.x) && y >= py(inner.max.y) - 1 && y <= py(inner.min.y);
      if (!in) margin++;
      ink++;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  EXPECT_GT(ink, 25) << "the tooltip's text";
  EXPECT_EQ(margin, 0) << "ink outside the text's place";
  EXPECT_GE(right - left + 1, Int(0.7f * ScreenToPixelSize(Vec2(inner.width(), 0)).x)) << "the ink spans the text";
  EXPECT_LE(left, px(inner.min.x) + 2) << "the text starts at the box's left";
  ExpectGolden(p, "window_buttons_tooltip.png", 24, 0.01f);
  Gui.styles[3] = tooltipStyle;
}

// Three windows of twelve buttons with texts, whose texts are wider than the buttons (clipped):
// the controls' skins, texts and panels run on across controls and windows, so the frame is a few
// draws where it was two a button; the picture is exactly the one the buttons draw each on their
// own (a type of button of its own draws apart from the others).
struct ApartButton : Button {};
template <typename B> struct ButtonWindows {
  Window win[3];
  B buttons[3][12];
  ButtonWindows() {
    for (Int w = 0; w < 3; w++) {
      Flt x = -1.3f + w * 0.88f;
      win[w].create(Rectangle(x, -0.9f, x + 0.8f, 0.9f), Str(u"Window"));
      for (Int b = 0; b < 12; b++) {
        Flt bx = 0.02f + (b % 2) * 0.38f, by = -0.02f - (b / 2) * 0.24f;
        Str label(u"Button number ");
        label += b;
        buttons[w][b].create(Rectangle(bx, by - 0.2f, bx + 0.36f, by), label);
        win[w].add(buttons[w][b]);
      }
      Gui.activeDesktop->add(win[w]);
    }
  }
};

TEST_F(GuiDraw, ButtonsOfSeveralWindowsDrawInAFewDraws) {
  DisplayLockScope lock;
  ULong together = 0, apart = 0;
  Pixels a, b;
  Rectangle first;
  {
    ButtonWindows<Button> s;
    a = drawFrame(together);
    first = s.buttons[0][0].rect + Vec2(s.win[0].clientRect.min.x, s.win[0].clientRect.max.y);
    AlignRectToPixels(first);
  }
  {
    ButtonWindows<ApartButton> s;
    b = drawFrame(apart);
  }
  SavePng(a, std::string(KV_TEST_OUTPUT) + "/gui_button_windows.png");
  // A draw a window for each of: the panels, the border's lines, the skins, the texts.
  EXPECT_LE(together, 3u * 4);
  EXPECT_GE(apart, 3u * 12 * 2) << "a skin and a text a button";
  Int differ = 0;
  for (size_t i = 0; i < a.p.size(); i++) differ += a.p[i] != b.p[i];
  EXPECT_EQ(differ, 0);
  EXPECT_GT(a.at(px(first.min.x) + 3, py(first.center().y))[0], 150) << "a button's face";
}

// Windows of check boxes, sliders, text lines, combo boxes and texts in the skin built into
// engine.pak, the second and third window over the one before: the controls' quads and outlines
// run on across controls and windows in a few draws, and the picture is exactly the one the
// controls draw each on their own (types of their own draw apart from the others).
struct ApartCheckBox : CheckBox {};
struct ApartSlider : Slider {};
struct ApartTextLine : TextLine {};
struct ApartComboBox : ComboBox {};
struct ApartText : Text {};
template <typename C, typename S, typename L, typename B, typename T> struct MixedWindows {
  Window win[3];
  C checks[3][4];
  S sliders[3][4];
  L lines[3][4];
  B combos[3][4];
  T texts[3][4];
  MixedWindows() {
    static CChar *const items[] = {u"First", u"Second"};
    for (Int w = 0; w < 3; w++) {
      Flt x = -1.3f + w * 0.75f, y = 0.9f - w * 0.2f;
      win[w].create(Rectangle(x, y - 1.5f, x + 0.9f, y), Str(u"Window"));
      for (Int i = 0; i < 4; i++) {
        Flt top = -0.02f - i * 0.32f, h = 0.06f;
        checks[w][i].create(i & 1).setRect(Rectangle(0.02f, top - h, 0.02f + h, top));
        sliders[w][i].create().setRect(Rectangle(0.1f, top - h, 0.85f, top));
        sliders[w][i].value = 0.25f * i;
        lines[w][i].create(Rectangle(0.02f, top - 0.14f, 0.85f, top - 0.08f), Str(u"Line of text"));
        combos[w][i].create(Rectangle(0.02f, top - 0.22f, 0.5f, top - 0.16f)).setData(items, 2);
        combos[w][i].select(i & 1, true);
        texts[w][i].create(Rectangle(0.52f, top - 0.22f, 0.85f, top - 0.16f), Str(u"Some text"));
        for (GuiObj *o : {static_cast<GuiObj *>(&checks[w][i]), static_cast<GuiObj *>(&sliders[w][i]),
                          static_cast<GuiObj *>(&lines[w][i]), static_cast<GuiObj *>(&combos[w][i]),
                          static_cast<GuiObj *>(&texts[w][i])})
          win[w].add(*o);
      }
      Gui.activeDesktop->add(win[w]);
    }
  }
};

TEST_F(GuiDraw, MixedControlsOfOverlappingWindowsDrawInAFewDraws) {
  const GuiStyle testWindow = Gui.windowStyle;
  for (Int slot = 0; slot < GUI_IMAGES; slot++) Gui.images[slot].get(Str(GuiImageFiles[slot]));
  GuiImages.shadow = Gui.image(GUI_SHADOW);
  Gui.windowStyle.backImage = Gui.images[GUI_WIN_BACK];
  Gui.windowStyle.backColor = Color(255, 255, 255, 255);
  {
    DisplayLockScope lock;
    ULong together = 0, apart = 0;
    Pixels a, b;
    {
      MixedWindows<CheckBox, Slider, TextLine, ComboBox, Text> s;
      a = drawFrame(together);
    }
    {
      MixedWindows<ApartCheckBox, ApartSlider, ApartTextLine, ApartComboBox, ApartText> s;
      b = drawFrame(apart);
    }
    SavePng(a, std::string(KV_TEST_OUTPUT) + "/gui_mixed_windows.png");
    EXPECT_LE(together, 3u * 12) << "a few sections a window";
    EXPECT_GE(apart, 3u * 4 * 5) << "a control at least one draw";
    Int differ = 0;
    for (size_t i = 0; i < a.p.size(); i++) differ += a.p[i] != b.p[i];
    EXPECT_EQ(differ, 0);
  }
  Gui.windowStyle = testWindow;
  for (Int slot = 0; slot < GUI_IMAGES; slot++) Gui.images[slot].release();
  GuiImages.shadow = nullptr;
}

// Every control in one window, an open context menu and a message box of three lines, in the skin
// built into engine.pak, against a golden within 24 a channel on at most 1% of the pixels, with
// probes: the progress bar's edge at a quarter, the red code, the list's selected row, the check
// mark and the sub-menu arrow (shapes, not squares), the text line's selection and caret.
TEST_F(GuiDraw, EveryControlAContextMenuAndAMessageBox) {
  // The skin built into engine.pak, every image and the default window panel, as the Gui loads it.
  const GuiStyle testWindow = Gui.windowStyle;
  for (Int slot = 0; slot < GUI_IMAGES; slot++) {
    Gui.images[slot].get(Str(GuiImageFiles[slot]));
    EXPECT_TRUE(Gui.images[slot]) << GuiImageFiles[slot];
  }
  const Int icons[5] = {GUI_SHAPE_CHECK, GUI_SHAPE_ARROW_RIGHT, GUI_SHAPE_ARROW_LEFT, GUI_SHAPE_ARROW_UP, GUI_SHAPE_ARROW_DOWN};
  for (Int i = 0; i < 5; i++) GuiImages.icons[i] = Gui.image(icons[i]);
  GuiImages.shadow = Gui.image(GUI_SHADOW);
  Gui.windowStyle.backImage = Gui.images[GUI_WIN_BACK];
  Gui.windowStyle.backColor = Color(255, 255, 255, 255);
  {
    DisplayLockScope lock;
    EveryControl e;
    {
      DisplayLockStepOut out;
      Gui.addMsgBox(Str(u"Message"), Str(u"One\nTwo\nThree"));
      Gui.update();
    }
    Gui.keyboardFocus = &e.line; // the box came in front and took the focus
    e.line.edit.selectionStart = 0;
    e.line.edit.cursor = 8;
    Keyboard.caretHidden = false; // the blink in its shown phase
    ClearColor(Color(64, 64, 64, 255));
    Gui.draw();
    Pixels p = readBack();
    SavePng(p, std::string(KV_TEST_OUTPUT) + "/gui_every_control.png");
    Vec2 off(e.win.clientRect.min.x, e.win.clientRect.max.y);
    Rectangle bar = e.progress.rect + off;
    Flt barY = bar.center().y;
    near(p, px(bar.min.x + bar.width() * 0.125f), py(barY), 0, 0, 255, 3, "the bar below a quarter");
    near(p, px(bar.min.x + bar.width() * 0.6f), py(barY), 255, 255, 255, 3, "the background past it");
    Rectangle tr = e.text.rect + off;
    Int red = 0;
    for (Int y = py(tr.max.y); y <= py(tr.min.y); y++)
      for (Int x = px(tr.min.x); x <= px(tr.max.x); x++) {
        const Byte *q = p.at(x, y);
        red += q[0] > 150 && q[1] < 80 && q[2] < 80;
      }
    EXPECT_GT(red, 2) << "the coded word in red";
    Flt rowsTop = off.y - 0.04f - 0.1f;
    const Byte *sel = p.at(px(off.x + 0.04f + 0.6f), py(rowsTop - 0.25f));
    const Byte *plain = p.at(px(off.x + 0.04f + 0.6f), py(rowsTop - 0.55f));
    EXPECT_GT(sel[2] - sel[0], 20) << "the selected row is tinted blue";
    EXPECT_LT(std::abs(plain[2] - plain[0]), 8) << "a row that is not selected is not";
    const _List &ml = e.menu.list;
    Flt checkX = e.menu.inner.min.x + ml.columns[0].header.rect.center().x;
    Flt arrowX = e.menu.inner.min.x + ml.columns[3].header.rect.center().x;
    auto rowY = [&](Int r) { return e.menu.inner.max.y - ml.rowHeight * (r + 0.5f); };
    // The skin's tick and arrow are shapes: ink well darker than the white menu (245) on part of
    // the 5 x 5 pixels around their cell's centre (the icons are about that big here).
    auto ink = [&](Flt cx, Int row) {
      Int half = 2, dark = 0, all = 0;
      for (Int y = py(rowY(row)) - half; y <= py(rowY(row)) + half; y++)
        for (Int x = px(cx) - half; x <= px(cx) + half; x++, all++) dark += p.at(x, y)[0] < 170;
      return std::make_pair(dark, all);
    };
    auto tick = ink(checkX, 0), arrow = ink(arrowX, 2);
    EXPECT_GT(tick.first, 2) << "the check mark";
    EXPECT_LT(tick.first, tick.second * 3 / 4) << "the check mark is a tick, not a square";
    EXPECT_EQ(ink(checkX, 1).first, 0) << "no mark on the plain item";
    EXPECT_GT(arrow.first, 2) << "the sub-menu's arrow";
    EXPECT_LT(arrow.first, arrow.second * 3 / 4) << "the arrow is an arrow, not a square";
    EXPECT_EQ(ink(arrowX, 0).first, 0) << "no arrow without a sub-menu";
    // The focused line: its selection tinted up to the caret, the caret a dark bar there, the
    // rest of the line plain white.
    Rectangle lr = e.line.rect + off;
    TextStyle ls = e.line.textStyle();
    Flt textX = lr.min.x + 0.005f + 0.0025f, lineY = lr.center().y;
    Int caretX = px(textX + ls.textWidthStr(e.line.text, 8) + ls.spacing * ls.size.y);
    const Byte *picked = p.at(px(textX + ls.textWidthStr(e.line.text, 4)), py(lineY));
    EXPECT_GT(picked[2] - picked[0], 20) << "the selection is tinted";
    const Byte *rest = p.at(px(lr.max.x - 0.05f), py(lineY));
    EXPECT_GT(rest[0], 240) << "the line past its text is white";
    EXPECT_LT(std::abs(rest[2] - rest[0]), 4);
    Int darkest = 255;
    for (Int x = caretX; x <= caretX + 1; x++) darkest = std::min(darkest, Int(p.at(x, py(lineY))[0]));
    EXPECT_LT(darkest, 120) << "the caret at the selection's end";
    ExpectGolden(p, "every_control.png", 24, 0.01f);
    {
      DisplayLockStepOut out;
      MsgBoxes.del();
    }
  }
  Gui.windowStyle = testWindow;
  for (Int slot = 0; slot < GUI_IMAGES; slot++) Gui.images[slot].release();
  for (Image *&icon : GuiImages.icons) icon = nullptr;
}

TEST_F(GuiDraw, AWindowAtHalfAlphaBlendsHalf) {
  DisplayLockScope lock;
  Gui.windowStyle.backColor = Color(255, 255, 255, 255);
  Window w;
  w.create(Rectangle(-0.5f, -0.5f, 0.5f, 0.5f), Str());
  w.barVisible = false;
  w.setRect(w.rect);
  Gui.activeDesktop->add(w);
  ClearColor(Color(0, 0, 0, 255));
  Gui.draw();
  Pixels full = readBack();
  near(full, W / 2, H / 2, 255, 255, 255, 1, "alpha 1");
  w.alpha = 0.5f;
  ClearColor(Color(0, 0, 0, 255));
  Gui.draw();
  Pixels half = readBack();
  near(half, W / 2, H / 2, 128, 128, 128, 2, "alpha 0.5");
  near(half, 4, 4, 0, 0, 0, 0, "outside the window");
}

TEST_F(GuiDraw, TheRippleAtPowerZeroDrawsAsDirectly) {
  DisplayLockScope lock;
  Sample s;
  ClearColor(Color(64, 64, 64, 255));
  Gui.draw();
  Pixels direct = readBack();
  RippleEffect fx;
  fx.power = 0;
  s.win.effect = &fx;
  ClearColor(Color(64, 64, 64, 255));
  Gui.draw();
  Pixels rippled = readBack();
  Int worst = 0, off = 0;
  for (size_t i = 0; i < direct.p.size(); i++) {
    if (i % 4 == 3) continue;
    Int d = std::abs(direct.p[i] - rippled.p[i]);
    worst = std::max(worst, d);
    if (d > 2) off++;
  }
  // Antialiased text edges blend once more through the effect image.
  EXPECT_LE(off, W * H / 200) << "worst " << worst;
  if (off > W * H / 200) SavePng(rippled, std::string(KV_TEST_OUTPUT) + "/drawn_ripple.png");
  fx.power = 0.05f;
  ClearColor(Color(64, 64, 64, 255));
  Gui.draw();
  Pixels moved = readBack();
  EXPECT_NE(moved.p, direct.p) << "a power moves the picture";
  s.win.effect = nullptr;
}

TEST_F(GuiDraw, ABlurredFlatPanelIsItsColourTintedAndAdded) {
  DisplayLockScope lock;
  GuiStyle style;
  style.shadow = 0;
  style.backColor = Color(255, 255, 255, 255);
  style.borderColor = Color(0, 0, 0, 0);
  style.blurColor = Color(40, 0, 0, 255);
  ClearColor(Color(100, 100, 100, 255));
  Rectangle panel(-0.6f, -0.6f, 0.6f, 0.6f);
  SetClipRect(nullptr);
  style.draw(panel);
  Pixels p = readBack();
  near(p, W / 2, H / 2, 140, 100, 100, 3, "blurred flat grey plus the blur colour");
  near(p, px(-0.55f), py(0.55f), 140, 100, 100, 3, "also near its corner");
  near(p, 2, 2, 100, 100, 100, 0, "outside");
  // A tint halves the blurred picture.
  style.backColor = Color(128, 128, 128, 255);
  style.blurColor = Color(0, 0, 0, 255);
  ClearColor(Color(200, 200, 200, 255));
  style.draw(panel);
  Pixels t = readBack();
  near(t, W / 2, H / 2, 100, 100, 100, 3, "tinted");
  // A panel reaching past the screen is clipped to it.
  style.draw(Rectangle(-5, -5, 5, 5));
  near(readBack(), 1, 1, 100, 100, 100, 3, "the whole screen, tinted");
}

TEST_F(GuiDraw, TheShadowIsRectangularOnlyForOpaqueUnshiftedPanels) {
  DisplayLockScope lock;
  struct Case {
    Byte backAlpha;
    Flt offset;
    Bool centreShaded, shifted;
  };
  // Offset shadows are drawn with their centre (seen through a see-through panel) and shifted
  // right and down; the rectangular one is a frame.
  const Case cases[] = {
      {255, 0, false, false},
      {200, 0, true, false},
      {255, 0.8f, false, true}, // the opaque panel hides the centre
  };
  Rectangle panel(-0.5f, -0.5f, 0.5f, 0.5f);
  for (const Case &c : cases) {
    GuiStyle style;
    style.shadow = 255;
    style.shadowSize = 0.2f;
    style.shadowOffset = c.offset;
    style.backColor = Color(255, 255, 255, c.backAlpha);
    ClearColor(Color(255, 255, 255, 255));
    SetClipRect(nullptr);
    style.draw(panel);
    Pixels p = readBack();
    Int centre = p.at(W / 2, H / 2)[0];
    if (c.centreShaded) EXPECT_LT(centre, 250) << Int(c.backAlpha) << " " << c.offset;
    else EXPECT_GE(centre, 254) << Int(c.backAlpha) << " " << c.offset;
    Int left = p.at(px(-0.5f - 0.1f), H / 2)[0], right = p.at(px(0.5f + 0.1f), H / 2)[0];
    if (c.shifted) EXPECT_LT(right + 30, left) << "the right side is darker";
    else EXPECT_NEAR(left, right, 12);
  }
}

// A larger picture of sample windows, written into the build folder to be looked at.
class GuiPicture : public testing::Test {
 protected:
  static constexpr Int PW = 480, PH = 320;
  static void SetUpTestSuite() { KV::Test::CreateSuiteDisplay(KV_ENGINE_PAK, PW, PH); }
  static void TearDownTestSuite() { KV::Test::DeleteSuiteDisplay(); }
};

// Probes of three controls on the desktop: the progress bar's edge at a quarter, a red code in a
// text, a viewport whose callback clears its own rect only and leaves the camera as it was.
TEST_F(GuiDraw, ProgressTextAndViewportProbes) {
  DisplayLockScope lock;
  GuiContext c = GuiContext::forDesktop(*Gui.activeDesktop);
  Vec2 o = c.offset; // controls on the desktop are placed from here
  Progress bar;
  bar.create(0);
  bar.backImage.clear();
  bar.barImage.clear();
  bar.barColor = Color(0, 0, 255, 255);
  bar.frameColor = Color(0, 0, 0, 0);
  bar.setRect(Rectangle(at(20, 0).x - o.x, at(0, 30).y - o.y, at(120, 0).x - o.x, at(0, 10).y - o.y));
  bar.setValue(0.25f);
  Gui.activeDesktop->add(bar);
  Text text;
  text.create(Rectangle(at(20, 0).x - o.x, at(0, 90).y - o.y, at(180, 0).x - o.x, at(0, 50).y - o.y), Str());
  TextStyle big = Gui.styles[7];
  big.size = Vec2(0.25f, 0.25f);
  big.color = Color(255, 255, 255, 255);
  text.style = &big;
  text.setCodedText(Str(u"[col=ff0000]WW[/col]WW"));
  Gui.activeDesktop->add(text);
  ClearColor(Color(0, 0, 0, 255));
  Gui.draw();
  Pixels p = readBack();
  near(p, 30, 20, 0, 0, 255, 2, "the bar");
  near(p, 43, 20, 0, 0, 255, 2, "the bar up to a quarter");
  near(p, 47, 20, 255, 255, 255, 2, "past a quarter: the background");
  Int red = 0, white = 0;
  for (Int y = 50; y < 90; y++)
    for (Int x = 20; x < 180; x++) {
      const Byte *q = p.at(x, y);
      if (q[0] > 150 && q[1] < 60 && q[2] < 60) red++;
      if (q[0] > 150 && q[1] > 150 && q[2] > 150) white++;
    }
  EXPECT_GT(red, 5) << "the coded characters in red";
  EXPECT_GT(white, 5) << "the rest in the style's colour";
  bar.del();
  text.del();

  static Vec camPos;
  Viewport view;
  view.create([](Viewport &) {
    ClearColor(Color(255, 0, 0, 255));
    CurrentCamera.matrix.pos = Vec(5, 6, 7);
    CurrentCamera.makeActive();
  });
  view.color = Color(0, 0, 0, 0);
  view.setRect(Rectangle(at(40, 0).x - o.x, at(0, 100).y - o.y, at(100, 0).x - o.x, at(0, 40).y - o.y));
  Gui.activeDesktop->add(view);
  camPos = CurrentCamera.matrix.pos;
  ClearColor(Color(0, 0, 0, 255));
  Gui.draw();
  Pixels v = readBack();
  near(v, 70, 70, 255, 0, 0, 2, "inside the viewport");
  near(v, 20, 70, 0, 0, 0, 2, "outside it");
  near(v, 70, 120, 0, 0, 0, 2, "below it");
  EXPECT_EQ(CurrentCamera.matrix.pos.x, camPos.x) << "the camera is restored";
  EXPECT_EQ(CurrentCamera.matrix.pos.z, camPos.z);
  Int calls = 0;
  view.user = &calls;
  view.drawCallback = [](Viewport &vp) { ++*static_cast<Int *>(vp.user); };
  view.move(Vec2(10, 0)); // out of the screen
  Gui.draw();
  EXPECT_EQ(calls, 0) << "an empty cut rect calls nothing";
  view.del();
}

// The input method's composition under a focused line: its caret where the composition's cursor
// is, its target clause highlighted as a selection, nothing highlighted outside it.
TEST_F(GuiDraw, TheCompositionShowsItsCaretAndClauseUnderTheLine) {
  DisplayLockScope lock;
  TextStyle saved = Gui.styles[4];
  Gui.styles[4].size = Vec2(0.2f, 0.2f); // large enough to probe
  TextLine line;
  line.create(Rectangle(at(20, 0).x, at(0, 30).y, at(170, 0).x, at(0, 10).y), Str(u"x"));
  Gui.activeDesktop->add(line);
  line.activate();
  // What the keyboard's update does for a focused line (there is no keyboard device here).
  Keyboard.ime(IsType(Gui.keyboardFocus, GO_TEXTLINE));
  // Without a window there is no SDL queue: the window layer's event goes to the window procedure
  // directly (the route from SDL is the text line's input test).
  auto compose = [](const char16_t *text, Int start, Int length) {
    Wnd::Event w;
    w.type = Wnd::EVENT_TEXT_EDIT;
    w.text = text;
    w.a = start;
    w.b = length;
    WindowProc(w);
  };
  auto draw = [](Bool caretHidden) {
    Keyboard.caretHidden = caretHidden;
    ClearColor(Color(64, 64, 64, 255));
    Gui.draw();
    return readBack();
  };
  const TextStyle &style = Gui.styles[4];
  Str comp(u"abcd");
  Flt left = line.screenPos().x, bottom = line.screenPos().y - line.rect.height();
  // The pen before character i: the widths of those before it, each with its spacing.
  auto pen = [&](Int i) { return px(left + (i ? style.textWidthStr(comp, i) + style.spacing * style.size.y : 0)); };
  ASSERT_GE(pen(3) - pen(2), 3) << "characters wide enough to tell the caret's place";
  // Rows of the box's text only (the line's own caret lies above).
  Int y0 = py(bottom - 0.02f), y1 = py(bottom - style.size.y * 0.8f);
  ASSERT_LT(y0, y1);

  compose(u"abcd", 2, 0); // the caret before "c", nothing to highlight
  ASSERT_EQ(KV::Test::U(Keyboard.composition), u"abcd");
  Pixels shown = draw(false), hidden = draw(true);
  Int caretX = pen(2), changed = 0, stray = 0;
  for (Int y = y0; y <= y1; y++)
    for (Int x = 0; x < W; x++) {
      const Byte *a = shown.at(x, y), *b = hidden.at(x, y);
      if (std::abs(a[0] - b[0]) < 30) continue;
      if (x >= caretX - 1 && x <= caretX + 2 && a[0] < b[0]) changed++;
      else stray++;
    }
  EXPECT_GT(changed, 3) << "a dark caret at the composition's cursor";
  EXPECT_EQ(stray, 0) << "and nothing else blinks";

  compose(u"abcd", 2, 2); // the clause "cd", the caret at its start
  EXPECT_EQ(Keyboard.clauseStart, 2);
  EXPECT_EQ(Keyboard.clauseEnd, 4);
  Pixels p = draw(true);
  Int a = pen(2), b = pen(4);
  Int inside = 0, outside = 0;
  for (Int y = y0; y <= y1; y++)
    for (Int x = 0; x < W; x++) {
      const Byte *q = p.at(x, y);
      if (q[2] - q[0] <= 20) continue;
      if (x >= a - 1 && x <= b + 1) inside++;
      else outside++;
    }
  EXPECT_GT(inside, (b - a) * (y1 - y0) / 2) << "the clause is tinted as a selection";
  EXPECT_EQ(outside, 0) << "and nothing beside it";

  compose(u"", 0, 0);
  Pixels none = draw(true);
  Int box = 0;
  for (Int y = y0; y <= y1; y++)
    for (Int x = 0; x < W; x++) box += none.at(x, y)[0] > 200;
  EXPECT_EQ(box, 0) << "no composition, no box";
  Keyboard.caretHidden = false;
  Gui.styles[4] = saved;
  line.del();
}

TEST_F(GuiPicture, SampleWindowsForALook) {
  App.active = true;
  Gui.images[GUI_BUTTON] = SkinImage("button", 8, 8, [](Int x, Int y) {
    return x < 2 || y < 2 || x > 5 || y > 5 ? Color(235, 235, 240, 255) : Color(150, 160, 175, 255);
  });
  Gui.images[GUI_DESC] = SkinImage("desc", 4, 4, [](Int, Int) { return Color(255, 255, 230, 255); });
  Gui.images[GUI_SHADOW] = SkinImage("shadow", 16, 16, [](Int x, Int y) {
    Int d = std::min({x, y, 15 - x, 15 - y});
    return Color(255, 255, 255, Byte(std::min(255, d * 40)));
  });
  Gui.images[GUI_WIN_CLOSE] = SkinImage("close", 8, 8, [](Int x, Int y) {
    return x == y || x == 7 - y ? Color(255, 255, 255, 255) : Color(170, 40, 40, 255);
  });
  GuiImages.shadow = Gui.image(GUI_SHADOW);
  Gui.windowStyle.backImage.release();
  Gui.windowStyle.backColor = Color(225, 228, 235, 255);
  Gui.windowStyle.borderColor = Color(30, 64, 128, 255);
  {
    DisplayLockScope lock;
    Window first, second;
    Button a, b, c, d;
    GuiImage pic;
    first.create(Rectangle(-1.35f, -0.75f, -0.1f, 0.85f), Str(u"Inventory"));
    a.create(Rectangle(0.05f, -0.2f, 0.6f, -0.08f), Str(u"Use"));
    b.create(Rectangle(0.05f, -0.36f, 0.6f, -0.24f), Str(u"Drop"));
    b.mode = BUTTON_MODE_TOGGLE;
    b.on = true;
    pic.create(Rectangle(0.7f, -0.6f, 1.15f, -0.08f), Gui.images[GUI_DESC]);
    pic.color = Color(90, 140, 200, 255);
    for (GuiObj *o : std::vector<GuiObj *>{&a, &b, &pic}) first.add(*o);
    second.create(Rectangle(0.1f, -0.4f, 1.35f, 0.7f), Str(u"Options"));
    second.closeButton().image = Gui.images[GUI_WIN_CLOSE];
    second.closeButton().show();
    c.create(Rectangle(0.05f, -0.2f, 0.7f, -0.08f), Str(u"Sound"));
    d.create(Rectangle(0.05f, -0.36f, 0.7f, -0.24f), Str(u"Display"));
    second.add(c);
    second.add(d);
    Gui.activeDesktop->add(first);
    Gui.activeDesktop->add(second);
    a.activate();
    a.setDesc(Str(u"Uses the chosen item"));
    {
      DisplayLockStepOut out; // as in the frame: boxes are asked for and the Gui updated outside it
      Gui.addMsgBox(Str(u"Message"), Str(u"Hello from the Gui\nwith two lines"));
      Gui.update();
    }
    Gui.tooltipObject = &a;
    Gui.tooltipTime = 1;
    Mouse.pos = Vec2(-0.9f, 0.62f);
    ClearColor(Color(40, 60, 80, 255));
    Gui.draw();
    Image shot;
    ASSERT_TRUE(shot.createTry(PW, PH, 1, R8G8B8A8, IMAGE_SOFT, 1, false));
    std::vector<Byte> p(size_t(PW) * PH * 4);
    ASSERT_TRUE(D3DDevice->readBackBuffer(0, 0, PW, PH, p.data()));
    for (Int y = 0; y < PH; y++)
      for (Int x = 0; x < PW; x++) {
        const Byte *q = &p[(size_t(y) * PW + x) * 4];
        shot.color(x, y, Color(q[0], q[1], q[2], 255));
      }
    std::string path = std::string(KV_TEST_OUTPUT) + "/gui_sample_windows.png";
    EXPECT_TRUE(shot.exportPNG(KV::Test::S(path))) << path;
    {
      DisplayLockStepOut out; // a box's deletion takes the message lock, which comes before it
      MsgBoxes.del();
    }
    Gui.tooltipObject = nullptr;
    // The window of every control, on its own.
    first.hide();
    second.hide();
    auto solid = [](Color c) { return [c](Int, Int) { return c; }; };
    Gui.images[GUI_CMENU] = SkinImage("cmenu", 4, 4, solid(Color(255, 255, 255, 255)));
    Gui.images[GUI_SLIDER0] = SkinImage("slider0", 4, 4, solid(Color(150, 160, 175, 255)));
    Gui.images[GUI_SLIDER1] = SkinImage("slider1", 4, 4, solid(Color(60, 90, 140, 255)));
    Gui.images[GUI_CHECKBOX1] = SkinImage("checkbox1", 8, 8, [](Int x, Int y) {
      return x == y || x + y == 7 ? Color(20, 20, 20, 255) : Color(245, 245, 245, 255);
    });
    const Int icons[3] = {GUI_SHAPE_CHECK, GUI_SHAPE_ARROW_RIGHT, GUI_SHAPE_ARROW_DOWN};
    for (Int i : icons) Gui.images[i] = SkinImage("icon", 8, 8, [](Int x, Int y) {
      return Color(255, 255, 255, Byte(Abs(x - 3.5f) + Abs(y - 3.5f) < 4 ? 255 : 0));
    });
    GuiImages.icons[0] = Gui.image(GUI_SHAPE_CHECK);
    GuiImages.icons[1] = Gui.image(GUI_SHAPE_ARROW_RIGHT);
    GuiImages.icons[4] = Gui.image(GUI_SHAPE_ARROW_DOWN);
    EveryControl every;
    ClearColor(Color(40, 60, 80, 255));
    Gui.draw();
    ASSERT_TRUE(D3DDevice->readBackBuffer(0, 0, PW, PH, p.data()));
    for (Int y = 0; y < PH; y++)
      for (Int x = 0; x < PW; x++) {
        const Byte *q = &p[(size_t(y) * PW + x) * 4];
        shot.color(x, y, Color(q[0], q[1], q[2], 255));
      }
    path = std::string(KV_TEST_OUTPUT) + "/gui_sample_controls.png";
    EXPECT_TRUE(shot.exportPNG(KV::Test::S(path))) << path;
    for (Int slot : {GUI_CMENU, GUI_SLIDER0, GUI_SLIDER1, GUI_CHECKBOX1, GUI_SHAPE_CHECK, GUI_SHAPE_ARROW_RIGHT, GUI_SHAPE_ARROW_DOWN})
      Gui.images[slot].release();
    GuiImages.icons[0] = GuiImages.icons[1] = GuiImages.icons[4] = nullptr;
  }
  for (Int slot : {GUI_BUTTON, GUI_DESC, GUI_SHADOW, GUI_WIN_CLOSE}) Gui.images[slot].release();
  GuiImages.shadow = nullptr;
  App.active = false;
}

} // namespace
} // namespace KV
