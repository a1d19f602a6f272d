// The colour-map import: an image set into or blended over the colour maps of a range of areas.
#include "edit/world/tools/TerrainImport.h"
#include "edit/world/WorldEditor.h"
#include "misc/NumberText.h"

namespace KV {
namespace Edit {

// Brings an image into the colour maps of a range of areas, either replacing their colours or
// blending over them. setImage() loads the file twice, as a picture for the window and as a
// software image for reading pixels. The button's callback, ApplyColormapImport(), gathers the
// window's settings into a rule and hands it to RunTerrainImport(), whose per-area callback calls
// ImportColours(). Nothing happens until a source image has loaded.
ColormapImport ColormapImportWin;

void ImportColours(AreaHeightmap &hm, VecI2 cell, const RectangleI &range, const Image &source, Int mode,
                   Bool imageAlpha, Flt alpha) {
  if (!source.is()) return;
  alpha = Clamp(alpha, 0.0f, 1.0f);
  Image &c = hm.color;
  // An area without a map gets a white one first, so blending has a base; if it can't be made, the
  // area stays as it was.
  if (!c.is()) {
    const Int res = hm.resolution();
    if (res <= 0 || !c.createTry(res, res, 1, R8G8B8, IMAGE_SOFT, 1, false)) return;
    for (Int y = 0; y < res; y++)
      for (Int x = 0; x < res; x++) c.colorF(x, y, Vec4(1, 1, 1, 1));
  }
  for (Int y = c.h - 1; y >= 0; y--)
    for (Int x = c.w - 1; x >= 0; x--) {
      const Vec2 p = ImportImagePos(x, y, c.w, c.h, cell, range, source.w, source.h);
      const Vec4 s = source.colorFCubic(p.x, p.y, true);
      if (mode != 1) {
        c.colorF(x, y, s);
        continue;
      }
      // With alpha 0.5 and a pixel alpha of 0.5, t is 0.25, so a channel at 1 blended towards 0
      // ends at 0.75.
      const Flt t = imageAlpha ? s.w * alpha : alpha;
      Vec4 o = c.getColorF(x, y);
      o.x += (s.x - o.x) * t;
      o.y += (s.y - o.y) * t;
      o.z += (s.z - o.z) * t;
      c.colorF(x, y, o);
    }
}

ColormapImport::~ColormapImport() { imageBox.image.clear(); }

void ColormapImport::create(GuiObj &parent) {
  static CChar *const modes[2] = {u"Set", u"Blend"};
  createRows(parent, Rectangle(-0.515f, -0.43f, 0.515f, 0.43f), u"Import Colormap", modes, 2, 0,
             [](Ptr) { ApplyColormapImport(); });
  add(label(8, Vec2(0.02f, -0.27f), u"Blend:", true));
  Tabs::Tab &blend = applyMode.tab(1);
  blend.add(label(9, Vec2(0.48f, -0.27f), u"ImageAlpha:", false));
  imageAlpha.create(false).setRect(Rectangle(0.49f, -0.295f, 0.54f, -0.245f));
  imageAlpha.setDesc(u"Use Image Alpha component during blending process");
  blend.add(imageAlpha);
  blend.add(label(10, Vec2(0.67f, -0.27f), u"Alpha:", false));
  alphaField.create(Rectangle(0.68f, -0.3f, 0.86f, -0.24f), u"1.0").setDesc(u"Image Alpha Multiplier");
  blend.add(alphaField);
  imageBox.create(Rectangle(0.4f, -0.68f, 0.7f, -0.38f), ImageRef()).setDesc(u"Drag and Drop image here to use it");
  add(imageBox);
}

void ColormapImport::setImage(const Str &path) {
  // The box lets go of the preview before that image is loaded anew or deleted.
  imageBox.setImage(ImageRef());
  if (!preview.import(path, B8G8R8A8, IMAGE_2D, -1)) preview.del();
  if (!source.import(path, B8G8R8A8, IMAGE_SOFT, -1)) source.del();
  if (preview.is()) imageBox.setImage(ImageRef::Of(&preview));
}

namespace {
struct ColourRule {
  const Image *source;
  Int mode;
  Bool imageAlpha;
  Flt alpha;
};
} // namespace

void ApplyColormapImport() {
  ColormapImport &w = ColormapImportWin;
  if (!w.source.is()) return;
  // The rule lives on this stack frame, so the callback can use its address only until
  // RunTerrainImport() returns.
  ColourRule rule{&w.source, w.applyMode.selected, w.imageAlpha.on, ParseFlt(w.alphaField.text.text())};
  RunTerrainImport(w.areaRange(), w.undoChosen(),
                   [](AreaHeightmap &hm, VecI2 cell, const RectangleI &range, Ptr user) {
                     const ColourRule &r = *static_cast<const ColourRule *>(user);
                     ImportColours(hm, cell, range, *r.source, r.mode, r.imageAlpha, r.alpha);
                   },
                   &rule);
}

} // namespace Edit
} // namespace KV
