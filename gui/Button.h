// The push button: a skin image with a colour, an optional soft shadow and a text; fires once on
// release, every frame while held, or toggles. Its callback goes through the Gui's call queue.
#pragma once
#include "graphics/Image.h"
#include "gui/GuiObj.h"
#include "math/Color.h"

namespace KV {

enum ButtonMode : UInt { BUTTON_MODE_CLICK = 0, BUTTON_MODE_HOLD = 1, BUTTON_MODE_TOGGLE = 2 };

struct Button : GuiObj {
  Bool focusable = false;
  UInt mode = 0;      // ButtonMode
  UInt imageMode = 0; // 0 framed (bordered panel), 1 stretched
  Byte shadow = 0;
  Color color = Color(0, 0, 0, 0);
  Flt textAlign = 0;  // 0 centred, 1 left
  Flt shadowSize = 0;
  Str text;
  ImageRef image;
  Bool pushed = false; // the next update acts as a click
  Bool on = false;     // drawn pressed; mode 2's state
  Bool vertical = false;
  Flt highlight = 0;
  Ptr callbackUser = nullptr;
  void (*callback)(Ptr user) = nullptr;

  Button() = default;
  ~Button() override;

  Button &create(const Str &text);
  Button &create(const Rectangle &r, const Str &text);
  Button &create(const Button &source);
  Button &setCallback(void (*func)(Ptr), Ptr user) {
    callback = func;
    callbackUser = user;
    return *this;
  }
  Button &setState(Bool on, Bool quiet = false);
  Button &push() {
    pushed = true;
    return *this;
  }

  void del() override;
  void hide() override;
  void show() override;
  void update(const GuiContext &c) override;
  void draw(const GuiContext &c) override;
  Bool save(File &f) const override;
  Bool load(File &f) override;
  Bool focusableByte() const override { return focusable; }
  // For a plain Button (not a derived class) that a set loads over: delForReload makes it as a
  // fresh button, deleted but keeping the text's block and the image for the load to reuse;
  // loadAfterReset then loads it as load would.
  void delForReload();
  Bool loadAfterReset(File &f) { return loadParts(f); }

 private:
  Bool loadParts(File &f); // load after del
  void delFields(); // del without the text
  void relayOwnerBar(Bool wasHidden);
  void fire();
};

// While one lives on its thread, the buttons loaded there look each image name up once, and the
// buttons saved there ask the image store once per image for its file name: a set's file names
// the same few images over and over. Holds a reference to the last image it met. Nested scopes
// are allowed; the innermost serves.
struct ButtonFileScope {
  ButtonFileScope();
  ~ButtonFileScope();
  ButtonFileScope(const ButtonFileScope &) = delete;
  ButtonFileScope &operator=(const ButtonFileScope &) = delete;

  // A few entries, each replaced in turn: a window's bar buttons name three images in turn.
  static constexpr Int ENTRIES = 4;
  Str scratch;                  // the image name being read
  Str loadName[ENTRIES];        // image names a load looked up ...
  ImageRef loadImage[ENTRIES];  // ... and what each gave; null: an unused entry
  Int loadNext = 0;             // the entry replaced next
  ImageRef saveImage[ENTRIES];  // images a save named ...
  Str saveName[ENTRIES];        // ... and their stored file names
  Bool saveNamed[ENTRIES] = {}; // the image has a stored name
  Int saveNext = 0;
  ButtonFileScope *outer;
};

} // namespace KV
