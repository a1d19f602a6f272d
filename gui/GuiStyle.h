// Panel styles of windows, regions and texts: shadow, background (flat, image, or a blurred copy
// of what lies behind), border and ornaments; loaded from ".gstl" files through GuiStyleStore.
// Threads: the store has its own lock; drawing happens under DisplayLock on the main thread.
#pragma once
#include "graphics/Image.h"
#include "math/Color.h"
#include "math/Rectangle.h"
#include "misc/ResourceStore.h"

namespace KV {

class File;

struct GuiStyle {
  Bool stretch = false;
  Byte shadow = 170;
  Color backColor = Color(255, 255, 255, 255);
  Color borderColor = Color(255, 255, 255, 0);
  Color blurColor = Color(0, 0, 0, 0);
  Flt shadowOffset = 0.1f, shadowSize = 0.035f;
  Flt borderSize = 0; // 0: a one-pixel outline; negative lies outside the panel
  Flt tileSize = 1, cornerSize = 1, topSize = 1;
  Vec2 cornerOffset = Vec2(0, 0), topOffset = Vec2(0, 0);
  ImageRef backImage, borderImage, cornerImage, topImage;

  // Every field zero and no images: what a bad file leaves.
  void zero();
  // A bad file gives the zero style and false; a missing image named by a good file ends the
  // program with the image store's message.
  Bool load(const Str &name);
  Bool load(File &f, const Str &folder);
  // The current version (3); images by their store names.
  Bool save(File &f) const;

  void draw(const Rectangle &panel) const;
  Rectangle coverRect(const Rectangle &panel) const;
};

extern ResourceStoreOf<GuiStyle> GuiStyleStore;

// The image stretched over the rectangle of that size centred on the point; negative sizes mirror.
void DrawImageCentered(const Image &image, const Color &colour, const Color &add, const Vec2 &centre, const Vec2 &size);

} // namespace KV
