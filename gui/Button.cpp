// Button: creation, input by mode, drawing, save and load.
#include "gui/Button.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/Font.h"
#include "graphics/RenderState.h"
#include "gui/Gui.h"
#include "gui/Window.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Touch.h"
#include "math/Scalar.h"
#include "misc/Clock.h"
#include "gui/GuiFile.h"

#include <cmath>
#include <cstring>

namespace KV {

// Runs a push button from creation through input and drawing to its saved form. Button::update
// merges mouse, Enter, touches and a requested push into one set of state bits; the mode then
// decides what they do to the pressed state and when the callback is queued on Gui. Button::draw
// shows the pressed state and highlight that update left behind. Saving and loading consult the
// innermost ButtonFileScope of the thread, if there is one, to avoid repeated image lookups.
Button::~Button() { Button::del(); }

// The innermost scope of this thread; null outside any.
static thread_local ButtonFileScope *CurrentFileScope = nullptr;

// Scopes form a chain through outer, so they must end in reverse order of creation and on the
// thread that made them.
ButtonFileScope::ButtonFileScope() : outer(CurrentFileScope) { CurrentFileScope = this; }
ButtonFileScope::~ButtonFileScope() { CurrentFileScope = outer; }

Button &Button::create(const Str &label) {
  del();
  type = GO_BUTTON;
  text = label;
  focusable = true;
  color = Color(255, 255, 255, 255);
  shadowSize = 0.03f;
  image = Gui.images[GUI_BUTTON];
  rect = Rectangle(0, -0.06f, 0.3f, 0);
  return *this;
}

Button &Button::create(const Rectangle &r, const Str &label) {
  create(label);
  setRect(r);
  return *this;
}

Button &Button::create(const Button &source) {
  // Copying onto itself must stop here, because create would delete the source's fields before
  // they are read.
  if (&source == this) return *this;
  if (source.type == GO_NONE) {
    del();
    return *this;
  }
  // This resets the button first, so a pending push and the highlight fade are not carried over
  // from the source.
  create(Str());
  source.copyBase(*this);
  focusable = source.focusable;
  mode = source.mode;
  imageMode = source.imageMode;
  shadow = source.shadow;
  color = source.color;
  textAlign = source.textAlign;
  shadowSize = source.shadowSize;
  text = source.text;
  image = source.image;
  callbackUser = source.callbackUser;
  callback = source.callback;
  on = source.on;
  return *this;
}

Button &Button::setState(Bool value, Bool quiet) {
  // Other modes ignore the call, since update recomputes their pressed state. Setting the value it
  // already has queues no callback.
  if (mode == BUTTON_MODE_TOGGLE && on != value) {
    on = value;
    if (!quiet) fire();
  }
  return *this;
}

void Button::fire() {
  if (callback) Gui.queueCall(callback, callbackUser);
}

void Button::del() {
  text.del();
  delFields();
}

void Button::delForReload() {
  text.clear();
  delFields();
  vertical = false;
  updated = false;
}

// The image and vertical are not touched here; create, the load or delForReload replaces what it
// needs to.
void Button::delFields() {
  mode = imageMode = 0;
  focusable = false;
  shadow = 0;
  color = Color(0, 0, 0, 0);
  textAlign = shadowSize = 0;
  callbackUser = nullptr;
  callback = nullptr;
  pushed = on = false;
  highlight = 0;
  GuiObj::del();
}

void Button::relayOwnerBar(Bool wasHidden) {
  // Only a real change of visibility goes on, which is why hide and show note the old state before
  // calling the base.
  if (wasHidden == hidden || !IsType(parent, GO_WINDOW)) return;
  Window &w = *static_cast<Window *>(parent);
  if (w.isBarButton(this)) w.setRect(w.rect);
}

void Button::hide() {
  Bool was = hidden;
  GuiObj::hide();
  relayOwnerBar(was);
}

void Button::show() {
  Bool was = hidden;
  GuiObj::show();
  relayOwnerBar(was);
}

void Button::update(const GuiContext &c) {
  Bool wasPushed = pushed;
  // The request is taken once, before the disabled checks, so a push counts for a single update
  // and works on a disabled button too.
  pushed = false;
  Byte s = 0;
  Bool mouseFocus = Gui.mouseFocus == this;
  if (!disabled && !c.disabled) {
    if (mouseFocus) {
      s |= Mouse.buttons[0] & BUTTON_PUSHED;
      // A release counts only with the pointer still over the button, so dragging off before
      // letting go cancels the click.
      if ((Mouse.buttons[0] & BUTTON_RELEASED) && Gui.mouseOver == this) s |= BUTTON_RELEASED;
    }
    if (Gui.keyboardFocus == this) {
      // The held state of Enter is read before the key is consumed below.
      if (mode == BUTTON_MODE_HOLD) s |= Keyboard.keyState[KEY_ENTER] & KEY_ON;
      if (Keyboard.keyState[KEY_ENTER] & KEY_PUSHED) {
        Keyboard.consume(KEY_ENTER);
        // Pressing Enter counts as press and release at once, so click mode fires without waiting
        // for the key to come up. The tests below use the BUTTON_ masks, so both flag sets must
        // share their bit values.
        s |= KEY_ON | KEY_PUSHED | KEY_RELEASED;
      }
    }
    // Several touches may hold the button together; their bits are merged, and a lift counts only
    // where the hit test still finds this button.
    for (Int i = 0; i < Touches.count; i++) {
      const Touch &t = Touches[i];
      if (t.guiObj != this) continue;
      s |= t.state & (BUTTON_ON | BUTTON_PUSHED);
      if ((t.state & BUTTON_RELEASED) && Gui.hitTest(t.pos) == this) s |= BUTTON_RELEASED;
    }
  }
  // Mouse focus and over stay apart while a button is held elsewhere; disabled adds nothing.
  Bool active = !disabled && !c.disabled;
  switch (mode) {
  case BUTTON_MODE_CLICK:
    if (active && mouseFocus && Gui.mouseOver == this && (Mouse.buttons[0] & BUTTON_ON)) s |= BUTTON_ON;
    on = (s & BUTTON_ON) != 0;
    if ((s & BUTTON_RELEASED) || wasPushed) fire();
    break;
  case BUTTON_MODE_HOLD:
    if (active && mouseFocus && (Mouse.buttons[0] & BUTTON_ON)) s |= BUTTON_ON;
    // A push makes the button on for one update, and the callback is queued in each update that
    // finds it on.
    on = (s & BUTTON_PUSHED) || wasPushed || (s & BUTTON_ON);
    if (on) fire();
    break;
  case BUTTON_MODE_TOGGLE:
    // Toggling happens on the press, not the release; a press and a push in the same update toggle
    // only once.
    if ((s & BUTTON_PUSHED) || wasPushed) {
      on = !on;
      fire();
    }
    break;
  default: break;
  }
  FadeStep(highlight, mouseFocus && active, 10 * Clock.delta);
}

void Button::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  Rectangle r = rect + c.offset, visible = r;
  // The culling rectangle includes the shadow, so a button whose shadow alone reaches into the
  // clip area is still drawn.
  if (shadow) visible.extend(shadowSize);
  if (!Cuts(visible, c.clip)) return;
  AlignRectToPixels(r);
  SetClipRect(&c.clip);
  if (shadow) {
    if (Gui.rectShadows) DrawShadowRect(shadow, r, shadowSize);
    else DrawShadow(shadow, r, shadowSize, 0);
  }
  if (image) {
    // The highlight brightens by up to 20 per colour channel, so 0.5 adds 10; a pressed button
    // gets none and is darkened to three quarters instead.
    Byte g = on ? 0 : Byte(std::lround(highlight * 20));
    Color add(g, g, g, 0);
    Color col = on ? ColorMul(color, 0.75f) : color;
    if (imageMode == 0) {
      Rectangle q = r;
      if (on) {
        // Swapping both pairs of corners mirrors the frame on both axes, which turns its shading
        // round for the pressed look.
        std::swap(q.min.x, q.max.x);
        std::swap(q.min.y, q.max.y);
      }
      if (vertical) image->drawBorderColor2(col, add, q, 0.008f, 0.25f);
      else image->drawBorderColor(col, add, q, 0.008f, 0.25f);
    } else {
      image->drawColor(col, add, r);
    }
  }
  if (Gui.keyboardFocus == this) DrawGuiOutline(r);
  if (text.length()) {
    Rectangle clip = c.clip & r;
    SetClipRect(&clip);
    TextStyle ts = Gui.styles[0];
    ts.align.x = textAlign;
    ts.size *= r.height();
    // Alignment 0 puts the anchor at the middle and 1 at the left edge plus 0.15 of the height.
    // For a button 0.3 wide and 0.06 high starting at x 0, that is 0.15 and 0.009.
    Flt x = r.min.x + r.width() * (1 - textAlign) * 0.5f + textAlign * r.height() * 0.15f;
    DrawTextW(ts, x, (r.min.y + r.max.y) * 0.5f, text.text());
    // The clip must go back to the context's before the local rectangle ends.
    SetClipRect(&c.clip);
  }
}

// --- save and load ---

Bool Button::save(File &f) const {
  if (!GuiObj::save(f)) return false;
  // loadParts chooses its layout by this number, so a change to the order or size of the fields
  // below needs a new version and a case there.
  f.putVarUInt(2);
  Byte b[8] = {Byte(mode), Byte(imageMode), focusable, shadow, color.r, color.g, color.b, color.a};
  f.put(b, 8);
  f.put(textAlign);
  f.put(shadowSize);
  f.putByte(on);
  f.putStr(text);
  CChar *name = nullptr;
  if (!image) {
  } else if (ButtonFileScope *scope = CurrentFileScope) {
    // An element's name stays while the scope holds the element.
    Int e = 0;
    while (e < ButtonFileScope::ENTRIES && scope->saveImage[e].resource() != image.resource()) e++;
    // No entry matched, so the next one in turn is overwritten, wrapping from 3 to 0. An image
    // without a stored name is remembered as well, which saves asking for it again.
    if (e == ButtonFileScope::ENTRIES) {
      e = scope->saveNext;
      scope->saveNext = (e + 1) % ButtonFileScope::ENTRIES;
      CChar *stored = ImageStore.fileName(image.resource());
      scope->saveImage[e] = image;
      scope->saveNamed[e] = stored != nullptr;
      if (stored) scope->saveName[e] = stored;
    }
    if (scope->saveNamed[e]) name = scope->saveName[e].text();
  } else {
    name = ImageStore.fileName(image.resource());
  }
  f.putStr(name ? name : u"");
  return f.flush();
}

// The fields after the text in versions 0 and 1 (colour b, g, r, a) and 2 (r, g, b, a).
static Bool LoadButtonFields(File &f, Button &b, Bool bgra) {
  Byte v[8];
  if (!f.get(v, 8) || !GetRaw(f, b.textAlign) || !GetRaw(f, b.shadowSize)) return false;
  Byte onByte;
  if (!GetRaw(f, onByte)) return false;
  // The packed bytes are applied only after every read has succeeded, while the two floats go
  // straight into the button and may already have changed on failure.
  b.mode = v[0];
  b.imageMode = v[1];
  b.focusable = v[2] != 0;
  b.shadow = v[3];
  b.color = bgra ? Color(v[6], v[5], v[4], v[7]) : Color(v[4], v[5], v[6], v[7]);
  b.on = onByte != 0;
  return true;
}

static void LoadButtonImage(Button &b, const Str &name) {
  if (!name.length()) {
    b.image = Gui.images[GUI_BUTTON];
    return;
  }
  ButtonFileScope *scope = CurrentFileScope;
  if (!scope) {
    b.image.load(name);
    return;
  }
  // The same name gives the same element while the scope holds it.
  for (Int i = 0; i < ButtonFileScope::ENTRIES; i++)
    if (scope->loadImage[i] && scope->loadName[i].length() == name.length() &&
        !std::memcmp(scope->loadName[i].text(), name.text(), size_t(name.length()) * sizeof(Char))) {
      b.image = scope->loadImage[i];
      return;
    }
  b.image.load(name);
  // A failed load is not remembered, so the next button with that name tries again.
  if (!b.image) return;
  Int e = scope->loadNext;
  scope->loadNext = (e + 1) % ButtonFileScope::ENTRIES;
  scope->loadImage[e] = b.image;
  scope->loadName[e] = name;
}

Bool Button::load(File &f) {
  del();
  return loadParts(f);
}

// The text is read into the block the button holds: usually it fits.
Bool Button::loadParts(File &f) {
  if (!GuiObj::load(f)) return false;
  UInt version;
  if (!f.getVarUInt(version)) return false;
  type = GO_BUTTON;
  Str local;
  ButtonFileScope *scope = CurrentFileScope;
  Str &name = scope ? scope->scratch : local;
  // The scope's string still holds the name read for the previous button; sharing it lets its
  // storage be reused.
  name.clear();
  switch (version) {
  case 2:
    if (!LoadButtonFields(f, *this, false) || !f.getStr(text) || !f.getStr(name)) return false;
    break;
  case 1:
    if (!LoadButtonFields(f, *this, true) || !f.getStrRaw(text) || !f.getStrRaw(name)) return false;
    break;
  case 0: {
    // A fixed field of 32 8-bit characters, not always terminated.
    Char8 raw[32];
    // Version 0 stores the text before the other fields, unlike 1 and 2. The count stops at the
    // first zero or at 32, so a full field is read without running past it.
    if (!f.get(raw, 32)) return false;
    Int n = 0;
    while (n < 32 && raw[n]) n++;
    text.del();
    text.append(raw, n);
    AnsiStr name8;
    if (!LoadButtonFields(f, *this, true) || !f.getStrRaw(name8)) return false;
    name = name8;
    break;
  }
  default: return false;
  }
  // The image is looked up after all reads have succeeded, and failing to find it does not make
  // the load fail.
  LoadButtonImage(*this, name);
  return true;
}

} // namespace KV
