// The one-line text edit field (caret, selection, insert and overwrite, word-wise moves, the
// clipboard, a length limit, a password mask) and the text box, a plain white panel.
#pragma once
#include "graphics/TextStyle.h"
#include "gui/GuiObj.h"
#include "math/Color.h"

namespace KV {

// The edit state the text drawing reads through TextStyle::edit; selectionStart is the other end
// of the selection, -1 when there is none.
struct TextEdit : TextEditState {
  Bool password = false; // shown and measured as mask characters; copy and cut do nothing
  TextEdit() { selectionStart = -1; }
};

// One frame's editing keys on text; true when the text changed.
Bool TextEditKeys(Str &text, TextEdit &edit);
// Removes the selection, or the whole text when there is none; always a change.
void TextEditDelete(Str &text, TextEdit &edit);

struct TextLine : GuiObj {
  Bool focusable = true, focusOutline = false;
  Color background = Color(0, 0, 0, 0), frame = Color(0, 0, 0, 0); // alpha 0 draws none
  Bool dragReady = false; // no press held since the last release
  Int maxLength = -1;     // negative: no limit
  Flt scroll = 0;         // horizontal text offset, 0 or negative
  Str text;
  TextEdit edit;
  Ptr callbackUser = nullptr;
  void (*callback)(Ptr user) = nullptr;

  TextLine() = default;
  ~TextLine() override;

  TextLine &create(const Str &text);
  TextLine &create(const Rectangle &r, const Str &text);
  TextLine &setText(const Str &value, Bool quiet = false);
  TextLine &clear(Bool quiet = false) { return setText(Str(), quiet); }
  TextLine &setCallback(void (*func)(Ptr), Ptr user) {
    callback = func;
    callbackUser = user;
    return *this;
  }
  TextLine &selectAll();
  TextLine &selectBeforeExtension();
  TextLine &setCursor(Int i);
  // The text, or the Gui's mask of the same length; a mask is valid until the next call.
  const Str &shownText() const;
  TextStyle textStyle() const;
  Rectangle innerRect() const;

  void del() override;
  void update(const GuiContext &c) override;
  void draw(const GuiContext &c) override;
  Bool save(File &f) const override;
  Bool load(File &f) override;
  Bool focusableByte() const override { return focusable; }
};

struct TextBox : GuiObj {
  TextBox &create(const Rectangle &r);
  void draw(const GuiContext &c) override;
  Bool load(File &f) override;
};

} // namespace KV
