// Three small controls: the desktop (root of a control tree, the whole screen), the custom
// control (look and behaviour from a derived class) and the image control.
#pragma once
#include "graphics/Image.h"
#include "gui/GuiObj.h"
#include "math/Color.h"

namespace KV {

struct Desktop : GuiObj {
  GuiObjChildren children;

  Desktop();
  ~Desktop() override;

  void del() override;
  GuiObjChildren *childList() override { return &children; }

  void hoverAll();
  GuiObj *hitTestAll(const Vec2 &point);
  void updateAll();
  void drawAll();
};

struct GuiCustom : GuiObj {
  Bool focusable = false;

  ~GuiCustom() override;
  GuiCustom &create(Ptr user);
  void del() override;
  Bool save(File &f) const override;
  Bool load(File &f) override;
  Bool focusableByte() const override { return focusable; }
};

struct GuiImage : GuiObj {
  UInt blend = 0; // alpha mode of the image
  Color frameColor = Color(0, 0, 0, 0);
  Color color = Color(0, 0, 0, 0);
  Color colorAdd = Color(0, 0, 0, 0);
  ImageRef image;

  ~GuiImage() override;
  GuiImage &create(const ImageRef &image);
  GuiImage &create(const Rectangle &r, const ImageRef &image);
  GuiImage &setImage(const ImageRef &value) {
    image = value;
    return *this;
  }
  void del() override;
  void draw(const GuiContext &c) override;
  Bool save(File &f) const override;
  Bool load(File &f) override;
};

} // namespace KV
