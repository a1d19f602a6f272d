// The Gui's skin (tools/databuild/gui/GuiSkin.h): a small canvas with antialiased shapes from
// signed distances, the panels, icons, cursors and the shadow, and the writing of each image.
#include "tools/databuild/gui/GuiSkin.h"

#include "graphics/Display.h"
#include "graphics/Image.h"
#include "gui/Gui.h"
#include "misc/FileSystem.h"
#include "misc/Str.h"
#include "port/gpu/RecordingDevice.h"
#include "port/os/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace KV {

const char *GuiSkinFile(int i) {
  // The manager's slots name some files twice (the two diagonal cursors): each file once, in slot order.
  static const std::vector<const char *> files = [] {
    std::vector<const char *> r;
    for (const char *f : GuiImageFiles)
      if (std::find_if(r.begin(), r.end(), [f](const char *g) { return std::strcmp(f, g) == 0; }) == r.end()) r.push_back(f);
    return r;
  }();
  return i >= 0 && size_t(i) < files.size() ? files[size_t(i)] : nullptr;
}

const char *GuiEntryIconFile(int i) {
  static const char *const files[] = {"Gui/drive.gfx", "Gui/folder.gfx", "Gui/file.gfx", "Gui/folder_green.gfx",
                                      "Gui/folder_blue.gfx"};
  return i >= 0 && size_t(i) < sizeof files / sizeof *files ? files[i] : nullptr;
}

namespace {

// --- canvas ---

struct P {
  Flt x, y;
};
P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
Flt Dot(P a, P b) { return a.x * b.x + a.y * b.y; }
Flt Len(P a) { return std::sqrt(Dot(a, a)); }

struct Rgba {
  Flt r, g, b, a;
};

// Straight (not premultiplied) colours, y down, pixel centres at +0.5.
struct Canvas {
  Int size;
  std::vector<Rgba> px;
  explicit Canvas(Int size) : size(size), px(size_t(size) * size, Rgba{1, 1, 1, 0}) {}

  // Paints colour over the canvas where the signed distance (pixels, negative inside) says.
  void shape(const std::function<Flt(P)> &distance, Rgba c) {
    for (Int y = 0; y < size; y++)
      for (Int x = 0; x < size; x++) {
        Flt cover = std::clamp(0.5f - distance({x + 0.5f, y + 0.5f}), 0.0f, 1.0f) * c.a;
        if (cover <= 0) continue;
        Rgba &d = px[size_t(y) * size + x];
        Flt a = cover + d.a * (1 - cover);
        if (a <= 0) continue;
        d.r = (c.r * cover + d.r * d.a * (1 - cover)) / a;
        d.g = (c.g * cover + d.g * d.a * (1 - cover)) / a;
        d.b = (c.b * cover + d.b * d.a * (1 - cover)) / a;
        d.a = a;
      }
  }
};

Flt Box(P p, P centre, P half, Flt radius) {
  Flt qx = std::fabs(p.x - centre.x) - half.x + radius, qy = std::fabs(p.y - centre.y) - half.y + radius;
  Flt outside = Len({std::max(qx, 0.0f), std::max(qy, 0.0f)});
  return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

Flt Segment(P p, P a, P b, Flt width) {
  P ab = b - a, ap = p - a;
  Flt t = std::clamp(Dot(ap, ab) / Dot(ab, ab), 0.0f, 1.0f);
  return Len({ap.x - ab.x * t, ap.y - ab.y * t}) - width * 0.5f;
}

Flt Triangle(P p, P a, P b, P c) {
  Flt d = std::min({Segment(p, a, b, 0), Segment(p, b, c, 0), Segment(p, c, a, 0)});
  auto side = [&](P u, P v) { return (v.x - u.x) * (p.y - u.y) - (v.y - u.y) * (p.x - u.x); };
  Flt s0 = side(a, b), s1 = side(b, c), s2 = side(c, a);
  Bool inside = (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
  return inside ? -d : d;
}

Rgba Grey(Flt v, Flt a = 1) { return {v, v, v, a}; }
Rgba Rgb(Int r, Int g, Int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1}; }
Rgba Mix(Rgba a, Rgba b, Flt t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t}; }

// --- panels ---

// 32 x 32: a rounded frame line and a highlight inside the outer 8 pixels (the quarter the Gui
// stretches as the border), a vertical gradient in the middle that it stretches as the body.
Canvas Panel(Rgba top, Rgba bottom, Rgba frame) {
  const Int n = 32;
  Canvas c(n);
  P centre{n * 0.5f, n * 0.5f}, half{n * 0.5f, n * 0.5f}; // the edge texels fully framed
  const Flt radius = 5;
  c.shape([&](P p) { return Box(p, centre, half, radius); }, frame);
  for (Int y = 0; y < n; y++) {
    Rgba body = Mix(top, bottom, std::clamp((y + 0.5f - 8) / (n - 16.0f), 0.0f, 1.0f));
    for (Int x = 0; x < n; x++) {
      Flt d = Box({x + 0.5f, y + 0.5f}, centre, {half.x - 1.25f, half.y - 1.25f}, radius - 1.25f);
      Flt cover = std::clamp(0.5f - d, 0.0f, 1.0f);
      Rgba &o = c.px[size_t(y) * n + x];
      o.r += (body.r - o.r) * cover;
      o.g += (body.g - o.g) * cover;
      o.b += (body.b - o.b) * cover;
    }
  }
  // A soft light line under the top edge.
  c.shape([&](P p) { return Segment(p, {radius + 1, 2.5f}, {n - radius - 1, 2.5f}, 1); }, Grey(1, 0.35f));
  return c;
}

Canvas CheckBox(Int state) {
  Canvas c = Panel(Grey(1), Grey(0.9f), Grey(0.35f));
  Rgba mark = Grey(0.15f);
  if (state == 1) {
    c.shape([](P p) { return Segment(p, {9, 16.5f}, {14, 21.5f}, 3.2f); }, mark);
    c.shape([](P p) { return Segment(p, {14, 21.5f}, {23, 10}, 3.2f); }, mark);
  } else if (state == 2) {
    c.shape([](P p) { return Segment(p, {10, 16}, {22, 16}, 3.5f); }, mark);
  }
  return c;
}

// --- icons and cursors ---

// 64 x 64, white on transparent.
Canvas Icon(const std::function<Flt(P)> &distance) {
  Canvas c(64);
  c.shape(distance, Grey(1));
  return c;
}

Flt Arrow(P p, Int direction) { // 0 up, 1 right, 2 down, 3 left: a triangle pointing that way
  // Turn p so that the arrow always points up.
  P q = p - P{32, 32};
  for (Int i = 0; i < direction; i++) q = {q.y, -q.x};
  q = {q.x + 32, q.y + 32};
  return Triangle(q, {32, 16}, {52, 44}, {12, 44}) - 1;
}

// 32 x 32 cursors: a white double arrow along the direction (degrees), outlined in black, centred.
Canvas Cursor(Flt degrees, Bool bar) {
  Canvas c(32);
  Flt rad = degrees * 3.14159265f / 180, cs = std::cos(rad), sn = std::sin(rad);
  auto shape = [=](P p) {
    P q = p - P{16, 16};
    P r{q.x * cs + q.y * sn, -q.x * sn + q.y * cs}; // along the arrow in x
    Flt d = Segment(r, {-8, 0}, {8, 0}, 2.5f);
    d = std::min(d, Triangle(r, {-13, 0}, {-6, -5.5f}, {-6, 5.5f}));
    d = std::min(d, Triangle(r, {13, 0}, {6, -5.5f}, {6, 5.5f}));
    if (bar) d = std::min(d, Segment(r, {0, -10}, {0, 10}, 2.5f));
    return d;
  };
  c.shape([&](P p) { return shape(p) - 1.5f; }, Grey(0));
  c.shape(shape, Grey(1));
  return c;
}

// 64 x 64 black; alpha full in the middle third and falling to 0 across the outer third of each side.
Canvas Shadow() {
  Canvas c(64);
  auto fall = [](Flt t) {
    Flt e = std::clamp(std::min(t, 1 - t) / 0.33f, 0.0f, 1.0f);
    return e * e * (3 - 2 * e);
  };
  for (Int y = 0; y < 64; y++)
    for (Int x = 0; x < 64; x++) c.px[size_t(y) * 64 + x] = Rgba{0, 0, 0, fall((x + 0.5f) / 64) * fall((y + 0.5f) / 64)};
  return c;
}

// The window background is stretched over the whole window: opaque, no frame, a faint gradient.
Canvas Back() {
  Canvas c(32);
  for (Int y = 0; y < 32; y++)
    for (Int x = 0; x < 32; x++) c.px[size_t(y) * 32 + x] = Mix(Grey(1), Grey(0.93f), (y + 0.5f) / 32);
  return c;
}

Canvas Make(Int i) {
  switch (i) {
  case 0: return Panel(Grey(0.96f), Grey(0.82f), Grey(0.42f));                 // button
  case 1: case 2: case 3: return CheckBox(i - 1);
  case 4: return Panel(Grey(0.55f), Grey(0.68f), Grey(0.3f));                  // progress trough
  case 5: return Panel(Rgb(120, 180, 250), Rgb(50, 110, 210), Rgb(30, 70, 150)); // progress bar
  case 6: return Panel(Grey(0.97f), Grey(0.86f), Grey(0.55f));                 // list column
  case 7: return Panel(Grey(0.98f), Grey(0.9f), Grey(0.65f));                  // menu bar
  case 8: return Panel(Grey(1), Grey(0.96f), Grey(0.5f));                      // context menu
  case 9: return Panel(Rgb(255, 255, 232), Rgb(248, 246, 212), Grey(0.45f));   // tooltip
  case 10: return Panel(Grey(0.8f), Grey(0.88f), Grey(0.6f));                  // scroll bar
  case 11: return Panel(Grey(0.7f), Grey(0.78f), Grey(0.45f));                 // slider track
  case 12: return Panel(Grey(1), Grey(0.85f), Grey(0.35f));                    // slider handle
  case 13: return Shadow();
  case 14: return Panel(Rgb(96, 140, 210), Rgb(48, 92, 168), Rgb(24, 48, 100)); // window bar
  case 15: return Back();                                                      // window background
  case 16: return Icon([](P p) { return Box(p, {32, 46}, {18, 4}, 1.5f); });
  case 17: return Icon([](P p) { return std::max(Box(p, {32, 32}, {18, 18}, 2), -Box(p, {32, 34}, {13, 11}, 1)); });
  case 18:
    return Icon([](P p) { return std::min(Segment(p, {16, 16}, {48, 48}, 8), Segment(p, {48, 16}, {16, 48}, 8)); });
  case 19: // drag: a four-way cross
    return Icon([](P p) {
      Flt d = std::min(Segment(p, {14, 32}, {50, 32}, 6), Segment(p, {32, 14}, {32, 50}, 6));
      for (Int k = 0; k < 4; k++) {
        P q = p - P{32, 32};
        for (Int i = 0; i < k; i++) q = {q.y, -q.x};
        d = std::min(d, Triangle({q.x + 32, q.y + 32}, {32, 4}, {42, 16}, {22, 16}));
      }
      return d;
    });
  case 20: return Cursor(0, false);    // left or right edge
  case 21: return Cursor(90, false);   // top or bottom edge
  case 22: return Cursor(-45, false);  // towards the right top
  case 23: return Cursor(45, false);   // towards the right bottom
  case 24: return Cursor(0, true);     // list column
  case 25: // check mark
    return Icon([](P p) { return std::min(Segment(p, {14, 34}, {27, 47}, 8), Segment(p, {27, 47}, {51, 17}, 8)); });
  case 26: return Icon([](P p) { return Arrow(p, 2); });
  case 27: return Icon([](P p) { return Arrow(p, 3); });
  case 28: return Icon([](P p) { return Arrow(p, 1); });
  default: return Icon([](P p) { return Arrow(p, 0); });
  }
}

// --- the entry icons of the browsers and the code editor's project list ---

// 64 x 64, in colour: a drive (a grey box with a light), folders (a tab and a body: yellow for a
// folder, green for a library, blue for an application) and a file (a white page with a folded
// corner), outlined so that they read on light and dark rows.
enum EntryIcon : Int { ICON_DRIVE, ICON_FOLDER, ICON_FILE, ICON_FOLDER_GREEN, ICON_FOLDER_BLUE };

Canvas BrowserIcon(Int i) {
  Canvas c(64);
  Rgba line = Grey(0.25f);
  if (i == ICON_DRIVE) {
    c.shape([](P p) { return Box(p, {32, 38}, {26, 13}, 4); }, line);
    c.shape([](P p) { return Box(p, {32, 38}, {24, 11}, 3); }, Grey(0.72f));
    c.shape([](P p) { return Box(p, {47, 42}, {4, 3}, 1.5f); }, Rgb(60, 200, 90));
  } else if (i == ICON_FOLDER || i == ICON_FOLDER_GREEN || i == ICON_FOLDER_BLUE) {
    Rgba body = i == ICON_FOLDER ? Rgb(240, 196, 80) : i == ICON_FOLDER_GREEN ? Rgb(80, 190, 80) : Rgb(70, 130, 230);
    c.shape([](P p) { return std::min(Box(p, {22, 16}, {14, 6}, 3), Box(p, {32, 36}, {28, 20}, 4)); }, line);
    c.shape([](P p) { return std::min(Box(p, {22, 16}, {12, 4}, 2), Box(p, {32, 36}, {26, 18}, 3)); }, body);
  } else {
    auto page = [](P p, Flt grow) {
      Flt body = Box(p, {32, 32}, {20 + grow, 27 + grow}, 2);
      // The folded corner cut off the top right.
      return std::max(body, -Triangle(p, {54, 2}, {54, 20 - grow}, {36 + grow, 2}));
    };
    c.shape([&](P p) { return page(p, 2); }, line);
    c.shape([&](P p) { return page(p, 0); }, Grey(1));
    c.shape([](P p) { return Triangle(p, {40, 6}, {50, 16}, {40, 16}); }, Grey(0.75f));
  }
  return c;
}

Byte ToByte(Flt v) { return Byte(std::clamp(Int(v * 255 + 0.5f), 0, 255)); }

bool Write(const Str &file, const Canvas &c) {
  Image img;
  if (!img.createTry(c.size, c.size, 1, B8G8R8A8, IMAGE_2D, 0, false) || !img.lock(IMAGE_LOCK_WRITE)) return false;
  for (Int y = 0; y < c.size; y++)
    for (Int x = 0; x < c.size; x++) {
      const Rgba &p = c.px[size_t(y) * c.size + x];
      img.color(x, y, Color(ToByte(p.r), ToByte(p.g), ToByte(p.b), ToByte(p.a)));
    }
  img.unlock();
  // Weighted by alpha, so that the white of transparent texels does not pale smaller levels.
  img.updateMipMaps(true);
  return img.saveFile(file);
}

} // namespace

bool BuildGuiSkin(const std::string &out_dir) {
  GPU::RecordingDevice device;
  GPU::Device *before = D3DDevice;
  if (!before) D3DDevice = &device;
  const Str root = Str(OS::TextFromUtf8(out_dir.c_str()).c_str());
  bool ok = FolderCreate(root + u"/Gui");
  for (Int i = 0; ok && i < 30; i++) {
    Str name = root;
    name += u"/";
    name += GuiSkinFile(i);
    ok = Write(name, Make(i));
  }
  for (Int i = 0; ok && GuiEntryIconFile(i); i++) ok = Write(root + u"/" + GuiEntryIconFile(i), BrowserIcon(i));
  D3DDevice = before;
  return ok;
}

} // namespace KV
