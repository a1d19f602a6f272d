// The Gui Editor and the Material Editor against the landed work they stand on.
// Gui: opening a Gui objects file of 500 objects (50 windows of 9 buttons), editing one property
// through its row and saving it, against GuiObjs2's own load and save of the same file (read and
// written the same way): the editor's own cost is the difference.
// Material: a material made from a dropped 2048² colour, normal and specular set on Base0 (packed
// into Base0 and Base1, DXT5), against the image conversion of the same three images (import,
// DXT5 texture, ".gfx" written).
#include "edit/gui/GuiEditor.h"
#include "edit/material/MaterialEditor.h"
#include "graphics/Display.h"
#include "graphics/Image.h"
#include "gui/Gui.h"
#include "misc/FileSystem.h"
#include "misc/Text.h"
#include "port/gpu/RecordingDevice.h"
#include "tools/editor/GuiMaterialHost.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace KV;
using namespace KV::Edit;

namespace {

const char *GuiFile() { return "/tmp/kv_gui_editor_bench.gobj"; }

struct Setup {
  GPU::RecordingDevice device;
  Setup() {
    Display.extent = Vec2(1.25f, 1);
    D3DDevice = &device;
    InitMaterials();
    Gui.create();
    BuildGuiAndMaterialEditors(*Gui.activeDesktop);
    GuiObjs2 set;
    for (Int w = 0; w < 50; w++) {
      auto &win = static_cast<Window2 &>(*set.New(GO_WINDOW));
      win.setName(Str(u"Window ") + IntToText(w));
      win.setRect(Rectangle(-1 + w * 0.01f, -0.5f, -0.2f + w * 0.01f, 0.5f));
      Gui.activeDesktop->add(win);
      for (Int b = 0; b < 9; b++) {
        auto &button = static_cast<Button2 &>(*set.New(GO_BUTTON));
        button.setName(Str(u"Button ") + IntToText(w * 9 + b));
        button.text = Str(u"Press");
        button.setRect(Rectangle(0.02f, -0.1f * (b + 1), 0.3f, -0.1f * b - 0.02f));
        win.add(button);
      }
    }
    File f;
    f.writeMemory();
    set.save(f);
    FileReplace(f, Str(GuiFile()), nullptr, Str());
  }
};
Setup &TheSetup() {
  static Setup s;
  return s;
}

void BM_GuiEditorOpenEditSave(benchmark::State &state) {
  TheSetup();
  GuiEditor &e = GuiEditorObj;
  for (auto _ : state) {
    e.open(Str(GuiFile()), false);
    e.select(&e.objs.buttons[250]);
    Property &name = e.propWins[GO_BUTTON].rows.elm(0);
    name.textLine.setText(Str(u"Renamed"), true);
    Property::onChange(&name);
    e.saveAs(Str(GuiFile()));
  }
  state.counters["objects"] = Flt(e.objs.buttons.count + e.objs.windows.count);
}

void BM_GuiObjs2LoadSave(benchmark::State &state) {
  TheSetup();
  GuiObjs2 set;
  for (auto _ : state) {
    File in;
    in.read(Str(GuiFile()));
    set.load(in);
    EditPart(&set.buttons[250])->setName(Str(u"Renamed"));
    File out;
    out.writeMemory();
    set.save(out);
    FileReplace(out, Str(GuiFile()), nullptr, Str());
  }
}

// --- material ---

std::string Img(const char *name) { return std::string("/tmp/kv_material_bench_") + name + ".png"; }

void MakeImages() {
  static Bool made = false;
  if (made) return;
  made = true;
  const char *names[3] = {"rock", "rock_n", "rock_spec"};
  for (Int k = 0; k < 3; k++) {
    Image img;
    img.createTry(2048, 2048, 1, R8G8B8A8, IMAGE_SOFT, 1, false);
    for (Int y = 0; y < 2048; y++)
      for (Int x = 0; x < 2048; x++)
        img.color(x, y, Color(Byte(x * 7 + k * 40), Byte(y * 3 + x), Byte((x ^ y) + k * 90), 255));
    img.exportPNG(Str(Img(names[k]).c_str()));
  }
}

void BM_MaterialFromDroppedImages(benchmark::State &state) {
  TheSetup();
  MakeImages();
  MaterialEditor2 &e = MaterialEditorObj;
  e.buttons[7].on = true; // DXT5
  e.buttons[8].on = true;
  const Str files[3] = {Str(Img("rock").c_str()), Str(Img("rock_n").c_str()), Str(Img("rock_spec").c_str())};
  for (auto _ : state) {
    e.setMaterial(MaterialRef(), false);
    Gui.mouseOver = &e.slots[SLOT_BASE0];
    MaterialDropFiles.clear();
    for (const Str &f : files) MaterialDropFiles.New() = f;
    MaterialDropDone = false;
    for (const Str &f : files) e.drop(f);
    benchmark::DoNotOptimize(e.mtrl().base1.resource());
  }
  MaterialDropFiles.clear();
}

void BM_ImageConversionOfTheSameImages(benchmark::State &state) {
  TheSetup();
  MakeImages();
  const char *names[3] = {"rock", "rock_n", "rock_spec"};
  for (auto _ : state) {
    for (const char *n : names) {
      Image src, tex;
      src.import(Str(Img(n).c_str()), -1, IMAGE_SOFT, 1);
      src.copyTry(tex, -1, -1, -1, DXT5, IMAGE_2D, 0, 1, true);
      tex.saveFile(Str((std::string("/tmp/kv_material_bench_ref_") + n + ".gfx").c_str()));
    }
  }
}

} // namespace

// The benchmark starts no application: the frame's start-up hooks do nothing.
void KV::GamePreInit() {}
Bool KV::GameInit() { return true; }
void KV::GameShut() {}

BENCHMARK(BM_GuiEditorOpenEditSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuiObjs2LoadSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaterialFromDroppedImages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImageConversionOfTheSameImages)->Unit(benchmark::kMillisecond)->Iterations(3);
