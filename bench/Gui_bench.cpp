// The Gui's frame: 10 windows of 50 buttons with text at 1280 × 720 headless, the cursor
// sweeping across them; every frame updates, draws and waits for the GPU (glFinish). Reference:
// Dear ImGui (Debian's 1.86) drawing the same windows of buttons in DejaVu Sans through its
// OpenGL 3 backend, on the same context. The CPU column of the frames is the main thread's time
// (the toolkit and the driver's submission); beside them ImGui from NewFrame to Render without its
// backend, and our update alone (input routing and control updates, no drawing); and ImGui at our
// skins' cost profile (BM_ImGuiFrameSkinned): the window style's shadow behind each window and
// each button's face the nine cells of an image, sampled through the display's filter. Then the
// mixed frame: 10 windows of 10 check boxes, 10 sliders, 10 text lines, 10 closed combo boxes and
// 10 texts each, against ImGui's Checkbox, SliderFloat, InputText, Combo and Text in the same
// places, also with the window style's shadows (BM_ImGuiMixedShadowed).
// The list: 100,000 records bound to a list and sorted by a Str and by a Flt column, against
// std::sort of the same index array with a direct comparison of the same keys; and a frame drawing
// that list in a region against one drawing a list of 100 records.
// The Gui objects file: GuiObjSet::load of a 2,000-control ".gobj" in memory (100 windows of 19
// buttons) against a minimal reader of the same bytes into plain structs, and GuiObjs2::save of that
// set against a raw writer putting the same bytes from plain structs.
// The file dialog: WindowIO::refresh of a folder of 10,000 ".mesh" files (and 20 folders) against
// a FileSearch loop keeping the same entries (hidden ones and other extensions skipped, sizes read)
// and std::sort of them by type and name.
#include "BenchDisplay.h"
#include "edit/GuiObjs2.h"
#include "graphics/Display.h"
#include "graphics/Image.h"
#include "graphics/RenderState.h"
#include "gui/Button.h"
#include "gui/CheckBox.h"
#include "gui/ComboBox.h"
#include "gui/List.h"
#include "gui/Region.h"
#include "gui/Slider.h"
#include "gui/Text.h"
#include "gui/TextLine.h"
#include "gui/Gui.h"
#include "gui/Window.h"
#include "gui/WindowIO.h"
#include "misc/FileSystem.h"
#include "input/Mouse.h"
#include "misc/App.h"
#include "misc/Clock.h"
#include "misc/PakSet.h"
#include "misc/File.h"
#include "misc/Text.h"

#include "RawGL.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <random>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <memory>
#include <vector>

using namespace KV;

namespace {

constexpr Int W = 1280, H = 720, WINDOWS = 10, COLUMNS = 5, ROWS = 10;
// Window and button sizes in screen units (the screen is 2 × 16/9 by 2): windows in a 5 × 2 grid.
constexpr Flt WIN_W = 0.68f, WIN_H = 0.95f, BUTTON_W = 0.12f, BUTTON_H = 0.07f, GAP = 0.01f;

struct Scene {
  Scene() {
    CreateBenchDisplay(W, H);
    App.active = true;
  }
  ~Scene() {
    Display.del();
    Paks.del();
  }
};

// This run's own temporary folder (the skin image, the dialog's files), so that runs at once never
// share files; removed when the program ends.
const std::string &RunFolder() {
  struct Folder {
    std::string path;
    Folder() {
      char pattern[] = "/tmp/kv_gui_bench_XXXXXX";
      if (!mkdtemp(pattern)) std::abort();
      path = std::string(pattern) + "/";
    }
    ~Folder() { std::filesystem::remove_all(path); }
  };
  static Folder folder;
  return folder.path;
}

Flt SweepX(Int frame) { return -Display.extent.x + 2 * Display.extent.x * Flt(frame % 240) / 240; }

// Frames drawn before the timing: each case makes a display of its own, whose first frame links
// the programs and has GL's software renderer compile its shader variants (about 45 ms where a
// frame takes 6); the frames after it are flat. Google Benchmark 1.7 has no warm-up time.
constexpr Int WARM_UP_FRAMES = 10;

// --- ours ---

struct OurGui {
  std::vector<std::unique_ptr<Window>> windows;
  std::vector<std::unique_ptr<Button>> buttons;

  OurGui() {
    // The skin's button: a framed grey face, loaded through the image store as the Gui's are.
    Image face;
    face.createTry(8, 8, 1, R8G8B8A8, IMAGE_2D, 1, false);
    face.lock(IMAGE_LOCK_WRITE);
    for (Int y = 0; y < 8; y++)
      for (Int x = 0; x < 8; x++)
        face.color(x, y, x < 2 || y < 2 || x > 5 || y > 5 ? Color(230, 230, 230, 255) : Color(150, 150, 160, 255));
    face.unlock();
    Str path((RunFolder() + "button.gfx").c_str());
    face.saveFile(path);
    Gui.images[GUI_BUTTON].get(path);
    Gui.windowStyle.backImage.release();
    Gui.windowStyle.backColor = Color(60, 60, 70, 255);
    for (Int w = 0; w < WINDOWS; w++) {
      Flt x = -Display.extent.x + 0.03f + (w % 5) * (WIN_W + 0.03f), y = Display.extent.y - 0.03f - (w / 5) * (WIN_H + 0.03f);
      auto win = std::make_unique<Window>();
      win->create(Rectangle(x, y - WIN_H, x + WIN_W, y), Str(u"Window"));
      for (Int b = 0; b < COLUMNS * ROWS; b++) {
        auto btn = std::make_unique<Button>();
        Flt bx = GAP + (b % COLUMNS) * (BUTTON_W + GAP), by = -GAP - (b / COLUMNS) * (BUTTON_H + GAP);
        Str label(u"Button ");
        label += b;
        btn->create(Rectangle(bx, by - BUTTON_H, bx + BUTTON_W, by), label);
        win->add(*btn);
        buttons.push_back(std::move(btn));
      }
      Gui.activeDesktop->add(*win);
      windows.push_back(std::move(win));
    }
  }
  ~OurGui() {
    buttons.clear();
    windows.clear();
    Gui.images[GUI_BUTTON].release();
  }
};

void Update(Int frame) {
  Vec2 p(SweepX(frame), 0.5f * std::sin(frame * 0.05f));
  Mouse.delta = p - Mouse.pos;
  Mouse.pos = p;
  Mouse.inWindow = true;
  Clock.delta = 1.0f / 60;
  Gui.update();
}

// The device's draw calls per frame since the count at the start, as the case's "draws" column.
void DrawsPerFrame(benchmark::State &state, ULong start, Int frames) {
  if (frames > 0) state.counters["draws"] = Flt(D3DDevice->draws - start) / frames;
}

void Frame(Int frame) {
  Update(frame);
  DisplayLockScope lock;
  ClearColor(Color(30, 30, 30, 255));
  Gui.draw();
}

// Held across a case's frames, as the reference holds the display lock: the Gui's lock first, in
// the locks' order, so that neither the Gui nor a frame's end hands the GL context over (releasing
// the context flushes the software renderer's queue and wakes its threads, each time).
struct FrameLocks {
  GuiLockScope gui;
  DisplayLockScope display;
};

void Ours(benchmark::State &state, Bool draw) {
  Scene scene;
  OurGui gui;
  FrameLocks locks;
  Int frame = 0;
  for (; draw && frame < WARM_UP_FRAMES; frame++) {
    Frame(frame);
    glFinish();
  }
  ULong draws = D3DDevice->draws;
  const Int first = frame;
  for (auto _ : state) {
    if (!draw) {
      Update(frame++);
      continue;
    }
    Frame(frame++);
    glFinish();
  }
  if (draw) DrawsPerFrame(state, draws, frame - first);
}

// --- the reference ---

// DejaVu Sans at the pixel height of our button texts (the button style's size times the height).
Flt ButtonTextPixels() { return 0.85f * BUTTON_H * H / (2 * Display.extent.y); }

// The reference at our skins' cost profile: each button's face the nine cells of the same 8 × 8
// image (corners of 2 texels, 0.008 screen units on the screen, as the button draws its skin), an
// image of its own beside the font's as ours is, sampled through the display's filter settings as
// our images are (our glyphs are filtered linearly, as ImGui's are). Our frame draws a window's
// faces in one draw and its labels in another: the faces go to a channel of their own. Behind each
// window the soft shadow of the Gui's window style: the nine cells of an 8 × 8 shadow image
// (a third of it a corner) over the window grown by the style's shadow size, moved by its offset.
struct Skin {
  GLuint face = 0, shadow = 0;
};

// The nine cells of an image over p0..p1: corners of border pixels on the screen and of
// fraction of the image.
void NineCells(ImDrawList *list, GLuint texture, ImVec2 p0, ImVec2 p1, Flt border, Flt fraction) {
  const Flt xs[4] = {p0.x, p0.x + border, p1.x - border, p1.x}, ys[4] = {p0.y, p0.y + border, p1.y - border, p1.y};
  const Flt uvs[4] = {0, fraction, 1 - fraction, 1};
  const ImTextureID image = reinterpret_cast<ImTextureID>(intptr_t(texture));
  for (Int y = 0; y < 3; y++)
    for (Int x = 0; x < 3; x++)
      list->AddImage(image, ImVec2(xs[x], ys[y]), ImVec2(xs[x + 1], ys[y + 1]), ImVec2(uvs[x], uvs[y]), ImVec2(uvs[x + 1], uvs[y + 1]));
}

// The window style's shadow behind the window at x, y (screen units from the top left).
void WindowShadow(GLuint shadow, Flt x, Flt y, Flt toPx) {
  const Flt size = 0.035f * toPx, offset = 0.1f;
  NineCells(ImGui::GetBackgroundDrawList(), shadow, ImVec2(x * toPx - (1 - offset) * size, y * toPx - (1 - offset) * size),
            ImVec2((x + WIN_W) * toPx + (1 + offset) * size, (y + WIN_H) * toPx + (1 + offset) * size), size, 0.33f);
}

// An 8 × 8 image of the given texels, filtered as the display's settings filter our images.
GLuint SkinImage(const Byte *texels) {
  GLuint t;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  RawGL::DisplayFiltering(Display.settings.texFilter, Display.settings.texMipFilter);
  return t;
}

void ImGuiWindows(Int frame, const Skin *skin = nullptr) {
  ImGuiIO &io = ImGui::GetIO();
  io.DeltaTime = 1.0f / 60;
  Flt toPx = H / (2 * Display.extent.y);
  io.MousePos = ImVec2((SweepX(frame) + Display.extent.x) * toPx, (Display.extent.y - 0.5f * std::sin(frame * 0.05f)) * toPx);
  ImGui::NewFrame();
  char label[32];
  for (Int w = 0; w < WINDOWS; w++) {
    Flt x = 0.03f + (w % 5) * (WIN_W + 0.03f), y = 0.03f + (w / 5) * (WIN_H + 0.03f);
    ImGui::SetNextWindowPos(ImVec2(x * toPx, y * toPx));
    ImGui::SetNextWindowSize(ImVec2(WIN_W * toPx, WIN_H * toPx));
    std::snprintf(label, sizeof(label), "Window##%d", w);
    if (skin) WindowShadow(skin->shadow, x, y, toPx);
    ImGui::Begin(label, nullptr, ImGuiWindowFlags_NoSavedSettings);
    if (skin) ImGui::GetWindowDrawList()->ChannelsSplit(2);
    for (Int b = 0; b < COLUMNS * ROWS; b++) {
      ImGui::SetCursorPos(ImVec2((GAP + (b % COLUMNS) * (BUTTON_W + GAP)) * toPx, (0.055f + GAP + (b / COLUMNS) * (BUTTON_H + GAP)) * toPx));
      std::snprintf(label, sizeof(label), "Button %d", b);
      if (skin) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->ChannelsSetCurrent(0);
        NineCells(ImGui::GetWindowDrawList(), skin->face, at, ImVec2(at.x + BUTTON_W * toPx, at.y + BUTTON_H * toPx), 0.008f * toPx,
                  0.25f);
        ImGui::GetWindowDrawList()->ChannelsSetCurrent(1);
      }
      ImGui::Button(label, ImVec2(BUTTON_W * toPx, BUTTON_H * toPx));
    }
    if (skin) ImGui::GetWindowDrawList()->ChannelsMerge();
    ImGui::End();
  }
  ImGui::Render();
}

// Black, darkest inside, fading to nothing at the edges, at the window style's strength 170.
GLuint ShadowImage() {
  Byte texels[8 * 8 * 4];
  for (Int y = 0; y < 8; y++)
    for (Int x = 0; x < 8; x++) {
      const Int edge = std::min(std::min(x, 7 - x), std::min(y, 7 - y));
      Byte *t = &texels[(y * 8 + x) * 4];
      t[0] = t[1] = t[2] = 0, t[3] = Byte(170 * std::min(edge, 3) / 3);
    }
  return SkinImage(texels);
}

void Reference(benchmark::State &state, Bool backend, Bool skinned = false) {
  Scene scene; // the context
  DisplayLockScope lock;
  ImGui::CreateContext();
  ImGuiIO &io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(W, H);
  io.Fonts->AddFontFromFileTTF(KV_DEFAULT_FONT_TTF, ButtonTextPixels());
  Skin skin;
  if (skinned) {
    Byte face[8 * 8 * 4];
    for (Int y = 0; y < 8; y++)
      for (Int x = 0; x < 8; x++) {
        const Bool frame = x < 2 || y < 2 || x > 5 || y > 5;
        Byte *t = &face[(y * 8 + x) * 4];
        t[0] = t[1] = frame ? 230 : 150, t[2] = frame ? 230 : 160, t[3] = 255;
      }
    skin.face = SkinImage(face);
    skin.shadow = ShadowImage();
    // The face's grey is the image's: ImGui's own face is not drawn.
    ImGuiStyle &style = ImGui::GetStyle();
    style.Colors[ImGuiCol_Button] = style.Colors[ImGuiCol_ButtonHovered] = style.Colors[ImGuiCol_ButtonActive] = ImVec4(0, 0, 0, 0);
  }
  if (backend) {
    ImGui_ImplOpenGL3_Init("#version 330");
  } else {
    unsigned char *pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  Int frame = 0;
  auto draw = [&] {
    if (backend) ImGui_ImplOpenGL3_NewFrame();
    ImGuiWindows(frame++, skinned ? &skin : nullptr);
    if (backend) {
      glViewport(0, 0, W, H);
      glClearColor(0.12f, 0.12f, 0.12f, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      glFinish();
    }
  };
  while (backend && frame < WARM_UP_FRAMES) draw();
  for (auto _ : state) draw();
  // The draws of the last frame, as our frames report theirs.
  Int draws = 0;
  if (const ImDrawData *d = backend ? ImGui::GetDrawData() : nullptr)
    for (Int i = 0; i < d->CmdListsCount; i++) draws += d->CmdLists[i]->CmdBuffer.Size;
  if (backend) state.counters["draws"] = Flt(draws);
  if (backend) ImGui_ImplOpenGL3_Shutdown();
  if (skinned) {
    const GLuint images[2] = {skin.face, skin.shadow};
    glDeleteTextures(2, images);
  }
  ImGui::DestroyContext();
}

// --- mixed controls ---

constexpr Int KINDS = 5, PER_KIND = 10;
constexpr Flt ROW_H = 0.032f;
CChar *const ComboTexts[] = {u"First", u"Second", u"Third"};
const char *const ComboTexts8[] = {"First", "Second", "Third"};

struct OurMixed {
  std::vector<std::unique_ptr<Window>> windows;
  std::vector<std::unique_ptr<GuiObj>> controls;

  OurMixed() {
    Gui.windowStyle.backImage.release();
    Gui.windowStyle.backColor = Color(60, 60, 70, 255);
    for (Int w = 0; w < WINDOWS; w++) {
      Flt x = -Display.extent.x + 0.03f + (w % 5) * (WIN_W + 0.03f), y = Display.extent.y - 0.03f - (w / 5) * (WIN_H + 0.03f);
      auto win = std::make_unique<Window>();
      win->create(Rectangle(x, y - WIN_H, x + WIN_W, y), Str(u"Window"));
      for (Int i = 0; i < KINDS * PER_KIND; i++) {
        Flt top = -GAP - (i / 2) * (ROW_H + GAP) * 0.9f, left = GAP + (i % 2) * (WIN_W / 2);
        Rectangle r(left, top - ROW_H, left + WIN_W / 2 - 2 * GAP, top);
        std::unique_ptr<GuiObj> o;
        switch (i % KINDS) {
        case 0: {
          auto c = std::make_unique<CheckBox>();
          c->create(i & 1).setRect(Rectangle(left, top - ROW_H, left + ROW_H, top));
          o = std::move(c);
          break;
        }
        case 1: {
          auto c = std::make_unique<Slider>();
          c->create().setRect(r);
          c->value = 0.5f;
          o = std::move(c);
          break;
        }
        case 2: {
          auto c = std::make_unique<TextLine>();
          c->create(r, Str(u"Text line"));
          o = std::move(c);
          break;
        }
        case 3: {
          auto c = std::make_unique<ComboBox>();
          c->create(r).setData(ComboTexts, 3);
          c->select(0, true);
          o = std::move(c);
          break;
        }
        default: {
          auto c = std::make_unique<Text>();
          c->create(r, Str(u"Some text"));
          o = std::move(c);
          break;
        }
        }
        win->add(*o);
        controls.push_back(std::move(o));
      }
      Gui.activeDesktop->add(*win);
      windows.push_back(std::move(win));
    }
  }
  ~OurMixed() {
    controls.clear();
    windows.clear();
  }
};

void OursMixed(benchmark::State &state) {
  Scene scene;
  OurMixed gui;
  FrameLocks locks;
  Int frame = 0;
  auto draw = [&] {
    Frame(frame++);
    glFinish();
  };
  while (frame < WARM_UP_FRAMES) draw();
  ULong draws = D3DDevice->draws;
  for (auto _ : state) draw();
  DrawsPerFrame(state, draws, frame - WARM_UP_FRAMES);
}

void ImGuiMixed(Int frame, Bool *checks, Flt *values, char (*texts)[32], int *combos, GLuint shadow) {
  ImGuiIO &io = ImGui::GetIO();
  io.DeltaTime = 1.0f / 60;
  Flt toPx = H / (2 * Display.extent.y);
  io.MousePos = ImVec2((SweepX(frame) + Display.extent.x) * toPx, (Display.extent.y - 0.5f * std::sin(frame * 0.05f)) * toPx);
  ImGui::NewFrame();
  char label[32];
  for (Int w = 0; w < WINDOWS; w++) {
    Flt x = 0.03f + (w % 5) * (WIN_W + 0.03f), y = 0.03f + (w / 5) * (WIN_H + 0.03f);
    ImGui::SetNextWindowPos(ImVec2(x * toPx, y * toPx));
    ImGui::SetNextWindowSize(ImVec2(WIN_W * toPx, WIN_H * toPx));
    std::snprintf(label, sizeof(label), "Window##%d", w);
    if (shadow) WindowShadow(shadow, x, y, toPx);
    ImGui::Begin(label, nullptr, ImGuiWindowFlags_NoSavedSettings);
    for (Int i = 0; i < KINDS * PER_KIND; i++) {
      Int k = w * KINDS * PER_KIND + i;
      ImGui::SetCursorPos(ImVec2((GAP + (i % 2) * (WIN_W / 2)) * toPx, (0.055f + GAP + (i / 2) * (ROW_H + GAP) * 0.9f) * toPx));
      ImGui::PushItemWidth((WIN_W / 2 - 2 * GAP) * toPx);
      std::snprintf(label, sizeof(label), "##%d", i);
      switch (i % KINDS) {
      case 0: ImGui::Checkbox(label, &checks[k]); break;
      case 1: ImGui::SliderFloat(label, &values[k], 0, 1); break;
      case 2: ImGui::InputText(label, texts[k], sizeof(texts[k])); break;
      case 3: ImGui::Combo(label, &combos[k], ComboTexts8, 3); break;
      default: ImGui::TextUnformatted("Some text"); break;
      }
      ImGui::PopItemWidth();
    }
    ImGui::End();
  }
  ImGui::Render();
}

// shadowed: with the window style's shadows behind the windows, as ours draws them.
void ReferenceMixed(benchmark::State &state, Bool shadowed) {
  Scene scene;
  DisplayLockScope lock;
  ImGui::CreateContext();
  ImGuiIO &io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(W, H);
  io.Fonts->AddFontFromFileTTF(KV_DEFAULT_FONT_TTF, ButtonTextPixels());
  ImGui_ImplOpenGL3_Init("#version 330");
  const GLuint shadow = shadowed ? ShadowImage() : 0;
  constexpr Int N = WINDOWS * KINDS * PER_KIND;
  std::unique_ptr<Bool[]> checks(new Bool[N]());
  std::vector<Flt> values(N, 0.5f);
  std::unique_ptr<char[][32]> texts(new char[N][32]);
  for (Int i = 0; i < N; i++) std::snprintf(texts[i], 32, "Text line");
  std::vector<int> combos(N, 0);
  Int frame = 0;
  auto draw = [&] {
    ImGui_ImplOpenGL3_NewFrame();
    ImGuiMixed(frame++, checks.get(), values.data(), texts.get(), combos.data(), shadow);
    glViewport(0, 0, W, H);
    glClearColor(0.12f, 0.12f, 0.12f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glFinish();
  };
  while (frame < WARM_UP_FRAMES) draw();
  for (auto _ : state) draw();
  ImGui_ImplOpenGL3_Shutdown();
  if (shadow) glDeleteTextures(1, &shadow);
  ImGui::DestroyContext();
}

// --- the list ---

struct Record {
  Str name;
  Flt value;
};

constexpr Int RECORDS = 100000;

// Names and values in a random order; the same seed for both sides.
std::vector<Record> MakeRecords(Int n) {
  std::vector<Record> r(static_cast<size_t>(n));
  std::mt19937 rng(7);
  for (Int i = 0; i < n; i++) {
    Str name(u"Item ");
    name += Int(rng() % 1000000);
    r[size_t(i)].name = name;
    r[size_t(i)].value = Flt(rng() % 100000) * 0.01f;
  }
  return r;
}

std::vector<Int> Shuffled(Int n) {
  std::vector<Int> v(static_cast<size_t>(n));
  for (Int i = 0; i < n; i++) v[size_t(i)] = i;
  std::shuffle(v.begin(), v.end(), std::mt19937(11));
  return v;
}

void ListColumns(_List &l) {
  ListColumn cols[2] = {{MEMBER_STR, Int(offsetof(Record, name)), Int(sizeof(Str)), 0.4f, Str(u"Name")},
                        {MEMBER_REAL, Int(offsetof(Record, value)), 4, 0.3f, Str(u"Value")}};
  l.setColumns(cols, 2);
}

// Column 0 (Str) or 1 (Flt); every pass starts from the same shuffled index map.
void OursSort(benchmark::State &state, Int column) {
  std::vector<Record> records = MakeRecords(RECORDS);
  std::vector<Int> start = Shuffled(RECORDS);
  _List l;
  l.create();
  l.flags &= ~LIST_SORTABLE; // bound unsorted
  ListColumns(l);
  l.setData(records.data(), RECORDS, Int(sizeof(Record)));
  l.flags |= LIST_SORTABLE;
  l.sortColumn[0] = column;
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(start.begin(), start.end(), l.visibleToData.data);
    state.ResumeTiming();
    l.sort();
    benchmark::DoNotOptimize(l.visibleToData.data[0]);
  }
}

void ReferenceSort(benchmark::State &state, Int column) {
  std::vector<Record> records = MakeRecords(RECORDS);
  std::vector<Int> start = Shuffled(RECORDS), index(start.size());
  const Record *r = records.data();
  for (auto _ : state) {
    state.PauseTiming();
    index = start;
    state.ResumeTiming();
    if (column == 0)
      std::sort(index.begin(), index.end(), [r](Int a, Int b) { return CompareText(r[a].name.text(), r[b].name.text(), false) < 0; });
    else
      std::sort(index.begin(), index.end(), [r](Int a, Int b) { return r[a].value < r[b].value; });
    benchmark::DoNotOptimize(index[0]);
  }
}

// A window with a region holding a list of n records; every frame updates, draws and finishes.
void ListFrame(benchmark::State &state, Int n) {
  Scene scene;
  std::vector<Record> records = MakeRecords(n);
  Window win;
  Region region;
  _List list;
  win.create(Rectangle(-1.5f, -0.9f, 1.5f, 0.9f), Str(u"List"));
  region.create().setRect(Rectangle(0.05f, -1.6f, 2.8f, -0.05f));
  win.add(region);
  list.create();
  ListColumns(list);
  region.add(list);
  list.setData(records.data(), n, Int(sizeof(Record)));
  Gui.activeDesktop->add(win);
  Int frame = 0;
  for (auto _ : state) {
    Frame(frame++);
    DisplayLockScope lock;
    glFinish();
  }
}

// --- the Gui objects file ---

// The editor's set: 100 windows of 19 buttons, named, saved once into memory.
struct GobjSet {
  GuiObjs2 set;
  std::vector<Byte> bytes;
  GobjSet() {
    for (Int w = 0; w < 100; w++) {
      auto &win = static_cast<Edit::Window2 &>(*set.New(GO_WINDOW));
      win.setName(Str(("Window " + std::to_string(w)).c_str()));
      win.setRect(Rectangle(-0.5f, -0.5f, 0.5f, 0.5f));
      Gui.activeDesktop->add(win);
      for (Int b = 0; b < 19; b++) {
        auto &button = static_cast<Edit::Button2 &>(*set.New(GO_BUTTON));
        button.setName(Str(("Button " + std::to_string(b)).c_str()));
        button.text = Str(u"Press");
        button.setRect(Rectangle(0.01f, -0.05f * (b + 1), 0.2f, -0.05f * b));
        win.add(button);
      }
    }
    File f;
    f.writeMemory();
    set.save(f);
    bytes.resize(size_t(f.size()));
    f.pos(0);
    f.get(bytes.data(), Int(bytes.size()));
  }
};

// Plain structs of the same records, as a careful reader would keep them.
struct PlainCommon {
  Byte hidden, disabled;
  Rectangle rect;
  std::u16string desc;
};
struct PlainButton {
  PlainCommon common;
  Byte fields[8];
  Flt textAlign, shadowSize;
  Byte on;
  std::u16string text, image;
};
struct PlainWindow {
  PlainCommon common;
  Byte flags, barHidden, fadeState;
  Int level;
  Rectangle client;
  Flt barHeight, alpha, flash;
  std::u16string title, style;
  PlainButton buttons[3];
};
struct PlainSet {
  std::vector<GuiObjRecord> table;
  std::vector<PlainWindow> windows;
  std::vector<PlainButton> buttons;
};

struct Reader {
  const Byte *p, *end;
  bool ok = true;
  bool take(void *out, size_t n) {
    if (size_t(end - p) < n) return ok = false;
    std::memcpy(out, p, n);
    p += n;
    return true;
  }
  Byte byte() {
    Byte b = 0;
    take(&b, 1);
    return b;
  }
  UInt u32() {
    UInt v = 0;
    take(&v, 4);
    return v;
  }
  UInt varUInt() {
    UInt v = 0;
    for (Int shift = 0; shift < 35; shift += 7) {
      Byte b = byte();
      v |= UInt(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    return v;
  }
  void str(std::u16string &s) {
    UInt n = u32();
    bool wide = n & 0x80000000u;
    n &= 0x7FFFFFFFu;
    size_t bytes = size_t(n) * (wide ? 2 : 1);
    if (size_t(end - p) < bytes) {
      ok = false;
      return;
    }
    s.resize(n);
    if (wide) std::memcpy(&s[0], p, bytes);
    else
      for (UInt i = 0; i < n; i++) s[i] = char16_t(p[i]);
    p += bytes;
  }
  void common(PlainCommon &c) {
    varUInt();
    c.hidden = byte();
    c.disabled = byte();
    take(&c.rect, 16);
    str(c.desc);
  }
  void button(PlainButton &b) {
    common(b.common);
    varUInt();
    take(b.fields, 8);
    take(&b.textAlign, 4);
    take(&b.shadowSize, 4);
    b.on = byte();
    str(b.text);
    str(b.image);
  }
  void window(PlainWindow &w) {
    common(w.common);
    varUInt();
    w.flags = byte();
    take(&w.level, 4);
    take(&w.client, 16);
    w.barHidden = byte();
    w.fadeState = byte();
    take(&w.barHeight, 4);
    take(&w.alpha, 4);
    take(&w.flash, 4);
    str(w.title);
    str(w.style);
    for (PlainButton &b : w.buttons) button(b);
  }
};

bool ReadPlain(const std::vector<Byte> &bytes, PlainSet &out) {
  Reader r{bytes.data(), bytes.data() + bytes.size()};
  if (r.u32() != GOBJ_MAGIC || r.varUInt() != 2) return false;
  UInt count = r.u32();
  if (size_t(r.end - r.p) / sizeof(GuiObjRecord) < count) return false;
  out.table.resize(count);
  r.take(out.table.data(), count * sizeof(GuiObjRecord));
  out.windows.clear();
  out.buttons.clear();
  for (UInt i = 0; i < count && r.ok; i++) {
    Byte type = r.byte();
    if (type == GO_WINDOW) r.window(out.windows.emplace_back());
    else if (type == GO_BUTTON) r.button(out.buttons.emplace_back());
    else return false;
  }
  return r.ok && r.p == r.end;
}

// The same bytes from the plain structs, into one growing buffer.
struct Writer {
  std::vector<Byte> &out;
  void put(const void *v, size_t n) { out.insert(out.end(), static_cast<const Byte *>(v), static_cast<const Byte *>(v) + n); }
  void byte(Byte b) { out.push_back(b); }
  void u32(UInt v) { put(&v, 4); }
  void str(const std::u16string &s) {
    bool wide = false;
    for (char16_t c : s) wide |= c > 127;
    u32(UInt(s.size()) | (wide ? 0x80000000u : 0));
    if (wide) put(s.data(), s.size() * 2);
    else
      for (char16_t c : s) byte(Byte(c));
  }
  void common(const PlainCommon &c) {
    byte(2);
    byte(c.hidden);
    byte(c.disabled);
    put(&c.rect, 16);
    str(c.desc);
  }
  void button(const PlainButton &b) {
    common(b.common);
    byte(2);
    put(b.fields, 8);
    put(&b.textAlign, 4);
    put(&b.shadowSize, 4);
    byte(b.on);
    str(b.text);
    str(b.image);
  }
  void window(const PlainWindow &w) {
    common(w.common);
    byte(2);
    byte(w.flags);
    put(&w.level, 4);
    put(&w.client, 16);
    byte(w.barHidden);
    byte(w.fadeState);
    put(&w.barHeight, 4);
    put(&w.alpha, 4);
    put(&w.flash, 4);
    str(w.title);
    str(w.style);
    for (const PlainButton &b : w.buttons) button(b);
  }
};

void WritePlain(const PlainSet &s, std::vector<Byte> &out) {
  out.clear();
  Writer w{out};
  w.u32(GOBJ_MAGIC);
  w.byte(2);
  w.u32(UInt(s.table.size()));
  w.put(s.table.data(), s.table.size() * sizeof(GuiObjRecord));
  // Containers in the set's order: buttons (1) before windows (19).
  for (const PlainButton &b : s.buttons) {
    w.byte(GO_BUTTON);
    w.button(b);
  }
  for (const PlainWindow &win : s.windows) {
    w.byte(GO_WINDOW);
    w.window(win);
  }
}

void BM_GobjLoad(benchmark::State &state) {
  Scene scene;
  GobjSet source;
  GuiObjSet set;
  for (auto _ : state) {
    File f(source.bytes.data(), Long(source.bytes.size()));
    if (!set.load(f)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(set.buttons.count);
  }
  set.clear();
}

void BM_GobjLoadPlain(benchmark::State &state) {
  Scene scene;
  GobjSet source;
  PlainSet set;
  for (auto _ : state) {
    if (!ReadPlain(source.bytes, set)) state.SkipWithError("the plain reader disagrees with the file");
    benchmark::DoNotOptimize(set.buttons.data());
  }
}

void BM_GobjSave(benchmark::State &state) {
  Scene scene;
  GobjSet source;
  for (auto _ : state) {
    File f;
    f.writeMemory();
    source.set.save(f);
    benchmark::DoNotOptimize(f.size());
  }
}

void BM_GobjSaveRaw(benchmark::State &state) {
  Scene scene;
  GobjSet source;
  PlainSet plain;
  if (!ReadPlain(source.bytes, plain)) state.SkipWithError("the plain reader disagrees with the file");
  std::vector<Byte> out;
  WritePlain(plain, out);
  if (out != source.bytes) state.SkipWithError("the raw writer writes other bytes");
  // Each save makes its own output, as ours makes a new memory file: a buffer kept from the
  // previous iteration would skip the growth that a save pays.
  for (auto _ : state) {
    std::vector<Byte> fresh;
    WritePlain(plain, fresh);
    benchmark::DoNotOptimize(fresh.data());
  }
}

void BM_ListSortStr(benchmark::State &state) { OursSort(state, 0); }
void BM_StdSortStr(benchmark::State &state) { ReferenceSort(state, 0); }
void BM_ListSortFlt(benchmark::State &state) { OursSort(state, 1); }
void BM_StdSortFlt(benchmark::State &state) { ReferenceSort(state, 1); }
void BM_ListDraw100000(benchmark::State &state) { ListFrame(state, RECORDS); }
void BM_ListDraw100(benchmark::State &state) { ListFrame(state, 100); }

// --- the file dialog ---

const Int DIALOG_FILES = 10000;

// Made once per run: 10,000 files of a few bytes, 20 folders, a hidden file and other extensions.
const Str &DialogFolder() {
  static Str folder;
  if (folder.length()) return folder;
  const std::string dir = RunFolder() + "dialog/";
  folder = Str(dir.c_str());
  FolderCreate(folder);
  char name[64];
  for (Int i = 0; i < DIALOG_FILES; i++) {
    std::snprintf(name, sizeof name, "f%05d.mesh", (i * 7919) % DIALOG_FILES);
    if (FILE *f = std::fopen((dir + name).c_str(), "wb")) {
      std::fwrite("mesh", 1, 1 + i % 4, f);
      std::fclose(f);
    }
  }
  for (Int i = 0; i < 20; i++) FolderCreate(folder + u"d" + IntToText(i));
  for (const char *n : {".hidden.mesh", "other.txt"})
    if (FILE *f = std::fopen((dir + n).c_str(), "wb")) std::fclose(f);
  return folder;
}

void BM_DialogRefresh(benchmark::State &state) {
  const Str &folder = DialogFolder();
  WindowIO dlg;
  dlg.create(Str(u"mesh"), folder, Str(), nullptr, nullptr, nullptr);
  for (auto _ : state) {
    dlg.refresh();
    benchmark::DoNotOptimize(dlg.list.visibleToData.data[0]);
  }
  if (dlg.list.visibleCount != DIALOG_FILES + 20) state.SkipWithError("wrong entry count");
}

void BM_DialogSearchSort(benchmark::State &state) {
  const Str &folder = DialogFolder();
  Str dotExt(u".mesh");
  std::vector<WindowIO::File> files;
  for (auto _ : state) {
    files.clear();
    FileSearch fs(folder);
    while (fs.next()) {
      const Str &name = fs.name();
      if (name.firstChar() == u'.') continue;
      WindowIO::File f;
      if (fs.type() == FINFO_FOLDER) {
        f.type = 2;
      } else {
        if (!TextEndsWith(name.text(), dotExt.text())) continue;
        f.type = 3;
        f.size = fs.info().size;
      }
      f.name = name;
      files.push_back(f);
    }
    std::sort(files.begin(), files.end(), [](const WindowIO::File &a, const WindowIO::File &b) {
      if (a.type != b.type) return a.type < b.type;
      return CompareText(a.name.text(), b.name.text(), false) < 0;
    });
    benchmark::DoNotOptimize(files.data());
  }
  if (Int(files.size()) != DIALOG_FILES + 20) state.SkipWithError("wrong entry count");
}

void BM_GuiFrame(benchmark::State &state) { Ours(state, true); }
void BM_GuiMixed(benchmark::State &state) { OursMixed(state); }
void BM_ImGuiMixed(benchmark::State &state) { ReferenceMixed(state, false); }
void BM_ImGuiMixedShadowed(benchmark::State &state) { ReferenceMixed(state, true); }
void BM_ImGuiFrame(benchmark::State &state) { Reference(state, true); }
void BM_ImGuiFrameSkinned(benchmark::State &state) { Reference(state, true, true); }
void BM_GuiUpdate(benchmark::State &state) { Ours(state, false); }
void BM_ImGuiFrameCpu(benchmark::State &state) { Reference(state, false); }

} // namespace

BENCHMARK(BM_GuiFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImGuiFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImGuiFrameSkinned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuiUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImGuiFrameCpu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuiMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImGuiMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImGuiMixedShadowed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSortStr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortStr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSortFlt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortFlt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListDraw100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListDraw100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GobjLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GobjLoadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GobjSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GobjSaveRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DialogRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DialogSearchSort)->Unit(benchmark::kMillisecond);
