// The front end's Gui files (tools/databuild/front/GuiObjects.h). Sections: styles, the source
// reader, the objects file, the step.
#include "tools/databuild/front/GuiObjects.h"

#include "graphics/Display.h"
#include "graphics/TextStyle.h"
#include "gui/GuiObjSet.h"
#include "gui/GuiStyle.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/Str.h"
#include "port/os/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace KV {

namespace {

Str Text16(const std::string &utf8) { return Str(OS::TextFromUtf8(utf8.c_str()).c_str()); }

Bool WriteFile(const std::string &path, const std::function<Bool(File &)> &put) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  File f;
  f.writeMemory();
  if (!put(f)) return false;
  return FileReplace(f, Text16(path), nullptr, Str());
}

// --- styles ---
struct StyleColours {
  Color back, border;
};
// Metallic, Stone, Dark, Royal: the panel and its frame line.
const StyleColours SkinColours[4] = {
    {Color(70, 78, 92, 250), Color(190, 200, 215, 255)},
    {Color(92, 84, 72, 250), Color(170, 156, 128, 255)},
    {Color(22, 22, 26, 250), Color(90, 90, 100, 255)},
    {Color(62, 24, 70, 250), Color(222, 180, 90, 255)},
};

Bool PutStyle(File &f, const Color &back, const Color &border, Flt borderSize) {
  GuiStyle s;
  s.backColor = back;
  s.borderColor = border;
  s.borderSize = borderSize;
  s.shadow = 140;
  return s.save(f);
}

Bool BuildStyles(const std::string &out) {
  for (Int i = 0; i < 4; i++) {
    const std::string path = out + "/gui/style/" + std::to_string(i) + "/0.gstl";
    if (!WriteFile(path, [&](File &f) { return PutStyle(f, SkinColours[i].back, SkinColours[i].border, 0.006f); })) return false;
  }
  if (!WriteFile(out + "/gui/style/region/0.gstl",
                 [](File &f) { return PutStyle(f, Color(0, 0, 0, 150), Color(255, 255, 255, 60), 0); }))
    return false;
  // The List controls' rows: white, small, left-aligned, on the default font.
  if (!WriteFile(out + "/Gui/Text/white small.txds", [](File &f) {
        TextStyle t{TextStyle::Defaults()};
        t.color = Color(255, 255, 255, 255);
        t.size = Vec2(0.036f, 0.036f);
        t.align = Vec2(1, 0);
        return t.save(f, Str());
      }))
    return false;
  // The windows' texts: light, a readable size, from the left edge of their rectangle.
  return WriteFile(out + "/gui/text/label.txds", [](File &f) {
    TextStyle t{TextStyle::Defaults()};
    t.color = Color(235, 230, 215, 255);
    t.shade = 0; // even letters: the darkening toward their bottom reads as cut off at this size
    t.size = Vec2(0.075f, 0.075f);
    t.align = Vec2(1, 0);
    return t.save(f, Str());
  });
}

// --- the source reader ---
struct ControlLine {
  Int line = 0, indent = 0;
  std::string kind, name, text;
  Flt x = 0, y = 0, w = 0, h = 0;
};

Bool ReadControls(const std::string &path, std::vector<ControlLine> &out, std::string &error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": can't read it";
    return false;
  }
  std::string text;
  for (Int number = 1; std::getline(in, text); number++) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const size_t hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    ControlLine c;
    c.line = number;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) i++;
    if (i == text.size()) continue;
    c.indent = Int(i);
    auto word = [&]() {
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) i++;
      size_t start = i;
      while (i < text.size() && text[i] != ' ' && text[i] != '\t') i++;
      return text.substr(start, i - start);
    };
    auto fail = [&](const std::string &what) {
      error = path + ":" + std::to_string(number) + ": " + what;
      return false;
    };
    c.kind = word();
    // A name with blanks is written in double quotes.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) i++;
    if (i < text.size() && text[i] == '"') {
      size_t close = text.find('"', i + 1);
      if (close == std::string::npos) return fail("a quoted name ends with a double quote");
      c.name = text.substr(i + 1, close - i - 1);
      i = close + 1;
      if (c.name.empty()) return fail("a quoted name is not empty");
    } else {
      c.name = word();
    }
    if (c.name.empty()) return fail("a control needs a name (\"-\" for none)");
    if (c.name == "-") c.name.clear();
    if (c.name.size() > 47) return fail("a name has at most 47 characters");
    Flt *v[4] = {&c.x, &c.y, &c.w, &c.h};
    for (Flt *p : v) {
      std::string n = word();
      char *end = nullptr;
      *p = std::strtof(n.c_str(), &end);
      if (n.empty() || !end || *end || !(*p > -10 && *p < 10)) return fail("x, y, w and h are numbers of -10..10");
    }
    if (c.w < 0 || c.h < 0) return fail("the width and height are not negative");
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) i++;
    for (; i < text.size(); i++) {
      if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
        c.text += '\n';
        i++;
      } else {
        c.text += text[i];
      }
    }
    while (!c.text.empty() && (c.text.back() == ' ' || c.text.back() == '\t')) c.text.pop_back();
    out.push_back(std::move(c));
  }
  return true;
}

// --- the objects file ---
// The Gui Editor's layout, so that a file it opens and saves unchanged stays byte for byte the
// same: the table (already parents first, children in source order, top-level parents -1), then
// the controls kind by kind in the editor's order of kinds, each kind in index order.
Bool PutInEditorOrder(const GuiObjSet &set, File &f) {
  static const Byte kinds[14] = {GO_BUTTON,   GO_CHECKBOX, GO_COMBOBOX, GO_CUSTOM, GO_IMAGE,    GO_PROGRESS, GO_REGION,
                                 GO_SLIDEBAR, GO_SLIDER,   GO_TABS,     GO_TEXT,   GO_TEXTLINE, GO_VIEWPORT, GO_WINDOW};
  f.putUInt(GOBJ_MAGIC);
  f.putVarUInt(2);
  f.putUInt(UInt(set.table.count));
  if (set.table.count && !f.put(set.table.data, set.table.count * Int(sizeof(GuiObjRecord)))) return false;
  for (Byte kind : kinds) {
    const _Memb *list = set.list(kind);
    for (Int i = 0; list && i < list->count; i++) {
      f.putByte(kind);
      if (!set.byIndex(kind, i)->save(f)) return false;
    }
  }
  return f.flush();
}

struct Placed {
  UInt type;
  Int index, indent;
};

} // namespace

bool BuildGuiObjectFile(const std::string &source, const std::string &outFile, std::string &error) {
  std::vector<ControlLine> lines;
  if (!ReadControls(source, lines, error)) return false;
  // Windows keep their styles by name: a dummy of the store carries it into the file.
  Int styleMode = GuiStyleStore.mode;
  GuiStyleStore.mode = RESOURCE_ALL_DUMMY;
  GuiStyle *windowStyle = static_cast<GuiStyle *>(GuiStyleStore.get(u"gui/style/0/0.gstl"));
  GuiStyle *regionStyle = static_cast<GuiStyle *>(GuiStyleStore.get(u"gui/style/region/0.gstl"));
  GuiStyleStore.mode = styleMode;
  Int textMode = TextStyleStore.mode;
  TextStyleStore.mode = RESOURCE_ALL_DUMMY;
  TextStyle *labelStyle = static_cast<TextStyle *>(TextStyleStore.get(u"gui/text/label.txds"));
  TextStyleStore.mode = textMode;

  // Windows are clamped to twice the screen's extent; the builder has no screen, and the files
  // serve any, so none is clamped here.
  const Vec2 extent = Display.extent;
  Display.extent = Vec2(10, 10);
  GuiObjSet set;
  std::vector<Placed> containers; // the open containers, outermost first
  std::vector<GuiObjRecord> table;
  Bool ok = true;
  for (const ControlLine &c : lines) {
    auto fail = [&](const std::string &what) {
      error = source + ":" + std::to_string(c.line) + ": " + what;
      ok = false;
    };
    while (!containers.empty() && containers.back().indent >= c.indent) containers.pop_back();
    const Bool top = containers.empty();
    // A window is placed on the screen; anything else from its container's client top-left, y down.
    const Rectangle r = top ? Rectangle(c.x, c.y - c.h, c.x + c.w, c.y) : Rectangle(c.x, -(c.y + c.h), c.x + c.w, -c.y);
    const Str text = Text16(c.text);
    UInt type = GO_NONE;
    Int index = -1;
    if (c.kind == "window") {
      if (!top) {
        fail("a window is a top-level control");
        break;
      }
      Window &w = set.windows.New();
      w.create(r, text);
      w.flags = WIN_MOVABLE;
      w.setBarHeight(0.07f);
      w.style = windowStyle;
      type = GO_WINDOW, index = set.windows.count - 1;
    } else if (top) {
      fail("\"" + c.kind + "\" needs a window above it");
      break;
    } else if (c.kind == "region") {
      Region &g = set.regions.New();
      g.create();
      g.setRect(r);
      g.style = regionStyle;
      type = GO_REGION, index = set.regions.count - 1;
    } else if (c.kind == "button") {
      set.buttons.New().create(r, text);
      type = GO_BUTTON, index = set.buttons.count - 1;
    } else if (c.kind == "text") {
      Text &t = set.texts.New();
      t.create(r, text, labelStyle);
      t.wrap = 1;
      type = GO_TEXT, index = set.texts.count - 1;
    } else if (c.kind == "combobox") {
      set.comboBoxes.New().create(r);
      type = GO_COMBOBOX, index = set.comboBoxes.count - 1;
    } else if (c.kind == "slider") {
      Slider &s = set.sliders.New();
      s.create();
      s.setRect(r);
      type = GO_SLIDER, index = set.sliders.count - 1;
    } else if (c.kind == "slidebar") {
      SlideBar &s = set.slideBars.New();
      s.create();
      s.setRect(r);
      type = GO_SLIDEBAR, index = set.slideBars.count - 1;
    } else if (c.kind == "viewport") {
      Viewport &v = set.viewports.New();
      v.create(nullptr);
      v.setRect(r);
      type = GO_VIEWPORT, index = set.viewports.count - 1;
    } else {
      fail("no control kind \"" + c.kind + "\"");
      break;
    }
    GuiObjRecord rec{};
    const std::u16string name = OS::TextFromUtf8(c.name.c_str());
    std::copy(name.begin(), name.end(), rec.name);
    rec.type = Byte(type);
    rec.index = index;
    rec.parentIndex = -1;
    rec.parentTab = -1;
    if (!top) {
      rec.parentType = Byte(containers.back().type);
      rec.parentIndex = containers.back().index;
    }
    table.push_back(rec);
    // Attached as the game's loader attaches it, so that a region's content size is saved as a
    // reader that loads the file and saves it again finds it.
    if (!top) set.byIndex(containers.back().type, containers.back().index)->add(*set.byIndex(type, index));
    if (type == GO_WINDOW || type == GO_REGION) containers.push_back({type, index, c.indent});
  }
  if (ok && table.empty()) {
    error = source + ": no controls";
    ok = false;
  }
  if (ok) {
    set.table.setNum(Int(table.size()));
    std::copy(table.begin(), table.end(), set.table.data);
    ok = WriteFile(outFile, [&](File &f) { return PutInEditorOrder(set, f); });
    if (!ok) error = outFile + ": can't write it";
  }
  set.clear();
  Display.extent = extent;
  GuiStyleStore.release(windowStyle);
  GuiStyleStore.release(regionStyle);
  TextStyleStore.release(labelStyle);
  return ok;
}

// --- the step ---
std::vector<std::string> GuiObjectSources(const std::string &sourceDir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(sourceDir + "/data/gui", ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".txt") out.push_back(it->path().string());
  std::sort(out.begin(), out.end());
  return out;
}

bool BuildFrontGui(const std::vector<std::string> &sources, const std::string &out) {
  if (!BuildStyles(out)) {
    std::fprintf(stderr, "databuild: can't write the Gui styles\n");
    return false;
  }
  for (const std::string &source : sources) {
    std::string error;
    const std::string file = out + "/gui/" + fs::path(source).stem().string() + ".gobj";
    if (!BuildGuiObjectFile(source, file, error)) {
      std::fprintf(stderr, "databuild: %s\n", error.c_str());
      return false;
    }
  }
  return true;
}

} // namespace KV
