// The Gui's frame: 10 windows of 50 buttons with text at 1280 × 720 headless, the cursor
// sweeping across them; every frame updates, draws and waits for the GPU (glFinish). Reference:
// Dear ImGui (Debian's 1.86) drawing the same windows of buttons in DejaVu Sans through its
// OpenGL 3 backend, on the same context. The CPU column of the frames is the main thread's time
// (the toolkit and the driver's submission); beside them ImGui from NewFrame to Render without its
// backend, and our update alone (input routing and control updates, no drawing). Then the mixed
// frame: 10 windows of 10 check boxes, 10 sliders, 10 text lines, 10 closed combo boxes and 10
// texts each, against ImGui's Checkbox, SliderFloat, InputText, Combo and Text in the same places.
// The list: 100,000 records bound to a list and sorted by a Str and by a Flt column, against
// std::sort of the same index array with a direct comparison of the same keys; and a frame drawing
// that list in a region against one drawing a list of 100 records.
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
#include "input/Mouse.h"
#include "misc/App.h"
#include "misc/Clock.h"
#include "misc/PakSet.h"
#include "misc/Text.h"

#include <GL/gl.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <random>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace KV;

namespace {

constexpr Int W = 1280, H = 720, WINDOWS = 10, COLUMNS = 5, ROWS = 10;
// Window and button sizes in screen units (the screen is 2 × 16/9 by 2): windows in a 5 × 2 grid.
constexpr Flt WIN_W = 0.68f, WIN_H = 0.95f, BUTTON_W = 0.12f, BUTTON_H = 0.07f, GAP = 0.01f;

struct Scene {
  Scene() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Paks.add(Str(KV_ENGINE_PAK));
    Display.width = W;
    Display.height = H;
    Display.full = false;
    Display.create();
    App.active = true;
  }
  ~Scene() {
    Display.del();
    Paks.del();
  }
};

Flt SweepX(Int frame) { return -Display.extent.x + 2 * Display.extent.x * Flt(frame % 240) / 240; }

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
    Str path(u"/tmp/kv_gui_bench_button.gfx");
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

void Frame(Int frame) {
  Update(frame);
  DisplayLockScope lock;
  ClearColor(Color(30, 30, 30, 255));
  Gui.draw();
}

void Ours(benchmark::State &state, Bool draw) {
  Scene scene;
  OurGui gui;
  Int frame = 0;
  for (auto _ : state) {
    if (!draw) {
      Update(frame++);
      continue;
    }
    Frame(frame++);
    DisplayLockScope lock;
    glFinish();
  }
}

// --- the reference ---

// DejaVu Sans at the pixel height of our button texts (the button style's size times the height).
Flt ButtonTextPixels() { return 0.85f * BUTTON_H * H / (2 * Display.extent.y); }

void ImGuiWindows(Int frame) {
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
    ImGui::Begin(label, nullptr, ImGuiWindowFlags_NoSavedSettings);
    for (Int b = 0; b < COLUMNS * ROWS; b++) {
      ImGui::SetCursorPos(ImVec2((GAP + (b % COLUMNS) * (BUTTON_W + GAP)) * toPx, (0.055f + GAP + (b / COLUMNS) * (BUTTON_H + GAP)) * toPx));
      std::snprintf(label, sizeof(label), "Button %d", b);
      ImGui::Button(label, ImVec2(BUTTON_W * toPx, BUTTON_H * toPx));
    }
    ImGui::End();
  }
  ImGui::Render();
}

void Reference(benchmark::State &state, Bool backend) {
  Scene scene; // the context
  DisplayLockScope lock;
  ImGui::CreateContext();
  ImGuiIO &io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(W, H);
  io.Fonts->AddFontFromFileTTF(KV_DEFAULT_FONT_TTF, ButtonTextPixels());
  if (backend) {
    ImGui_ImplOpenGL3_Init("#version 330");
  } else {
    unsigned char *pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  Int frame = 0;
  for (auto _ : state) {
    if (backend) ImGui_ImplOpenGL3_NewFrame();
    ImGuiWindows(frame++);
    if (backend) {
      glViewport(0, 0, W, H);
      glClearColor(0.12f, 0.12f, 0.12f, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      glFinish();
    }
  }
  if (backend) ImGui_ImplOpenGL3_Shutdown();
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
  Int frame = 0;
  for (auto _ : state) {
    Frame(frame++);
    DisplayLockScope lock;
    glFinish();
  }
}

void ImGuiMixed(Int frame, Bool *checks, Flt *values, char (*texts)[32], int *combos) {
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

void ReferenceMixed(benchmark::State &state) {
  Scene scene;
  DisplayLockScope lock;
  ImGui::CreateContext();
  ImGuiIO &io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(W, H);
  io.Fonts->AddFontFromFileTTF(KV_DEFAULT_FONT_TTF, ButtonTextPixels());
  ImGui_ImplOpenGL3_Init("#version 330");
  constexpr Int N = WINDOWS * KINDS * PER_KIND;
  std::unique_ptr<Bool[]> checks(new Bool[N]());
  std::vector<Flt> values(N, 0.5f);
  std::unique_ptr<char[][32]> texts(new char[N][32]);
  for (Int i = 0; i < N; i++) std::snprintf(texts[i], 32, "Text line");
  std::vector<int> combos(N, 0);
  Int frame = 0;
  for (auto _ : state) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGuiMixed(frame++, checks.get(), values.data(), texts.get(), combos.data());
    glViewport(0, 0, W, H);
    glClearColor(0.12f, 0.12f, 0.12f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glFinish();
  }
  ImGui_ImplOpenGL3_Shutdown();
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

void BM_ListSortStr(benchmark::State &state) { OursSort(state, 0); }
void BM_StdSortStr(benchmark::State &state) { ReferenceSort(state, 0); }
void BM_ListSortFlt(benchmark::State &state) { OursSort(state, 1); }
void BM_StdSortFlt(benchmark::State &state) { ReferenceSort(state, 1); }
void BM_ListDraw100000(benchmark::State &state) { ListFrame(state, RECORDS); }
void BM_ListDraw100(benchmark::State &state) { ListFrame(state, 100); }

void BM_GuiFrame(benchmark::State &state) { Ours(state, true); }
void BM_GuiMixed(benchmark::State &state) { OursMixed(state); }
void BM_ImGuiMixed(benchmark::State &state) { ReferenceMixed(state); }
void BM_ImGuiFrame(benchmark::State &state) { Reference(state, true); }
void BM_GuiUpdate(benchmark::State &state) { Ours(state, false); }
void BM_ImGuiFrameCpu(benchmark::State &state) { Reference(state, false); }

} // namespace

BENCHMARK(BM_GuiFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImGuiFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuiUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImGuiFrameCpu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuiMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImGuiMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSortStr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortStr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSortFlt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortFlt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListDraw100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListDraw100)->Unit(benchmark::kMillisecond);
