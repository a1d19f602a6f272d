// Mouse: device, buttons, clipping, cursor, frame update.
#include "input/Mouse.h"
#include "misc/App.h"
#include "input/Keyboard.h"
#include "graphics/Display.h"
#include "graphics/Image.h"
#include "math/Rectangle.h"
#include "math/Scalar.h"
#include "port/window/MouseInput.h"

namespace KV {

// Window events feed a MouseDevice that buffers button records and sums motion, and update()
// drains it once per frame into positions, deltas, the wheel and the button bits. Outside
// exclusive mode the window events set the button bits directly and pos follows the system cursor.
// In exclusive mode update() replays the buffered records instead, and pos follows the summed
// device motion. Push and release bits last until clear(), which leaves the held bit. Clip and
// cursor wishes are kept as fields, which applyClip() and applyCursor() translate into MouseInput
// calls.
MouseClass Mouse;

static MouseDevice TheDevice;

MouseClass::MouseClass()
    : buttonNames{u"Mouse1", u"Mouse2", u"Mouse3", u"Mouse4", u"Mouse5", u"Mouse6", u"Mouse7", u"Mouse8"} {
  // Constant-initialised, so set before any display exists.
  DisplayCursorRebuild = [] { Mouse.rebuildCursor(); };
}

// A setting of 1 gives 0.005 screen units per device count; getSpeed() multiplies by 200 to undo
// it.
void MouseClass::speed(Flt setting) { speedFactor = setting * 0.005f; }
Flt MouseClass::getSpeed() const { return speedFactor * 200; }

// --- device ---

void MouseDevice::button(Int b, Bool down) {
  // The unsigned cast turns a negative index into a huge one, so one comparison rejects both ends.
  if (!acquired || UInt(b) > 7) return;
  state.buttons[b] = down ? 0x80 : 0;
  // A full buffer drops the record, but state.buttons is already set, so the held state stays
  // right and update() can correct itself from it.
  if (count < Int(Elms(records))) records[count++] = Record{Byte(b), down};
  else overflowed = true;
}

void MouseDevice::move(Int dx, Int dy) {
  if (!acquired) return;
  state.x += dx;
  state.y += dy;
}

void MouseDevice::wheel(Int steps) {
  if (acquired) state.wheel += steps;
}

Int MouseDevice::takeRecords(Record *out, Bool &overflow) {
  overflow = false;
  if (!acquired) return -1;
  Int n = count;
  for (Int i = 0; i < n; i++) out[i] = records[i];
  overflow = overflowed;
  count = 0;
  overflowed = false;
  return n;
}

Bool MouseDevice::readState(State &out) {
  if (!acquired) return false;
  out = state;
  // Movement is a sum and restarts; the button bytes are levels and must survive the read.
  state.x = state.y = state.wheel = 0;
  return true;
}

void MouseDevice::unacquire() {
  acquired = false;
  overflowed = false;
  count = 0;
  state = State();
}

Bool MouseClass::createDevice() {
  if (!device) {
    TheDevice = MouseDevice();
    device = &TheDevice;
  }
  return true;
}

// The exclusive device takes the mouse from the desktop: relative mode. Where the driver has none
// (offscreen) the device still reads the window's motion, so acquiring never fails for it.
void MouseClass::acquire() {
  Bool want = App.active && acquireWanted;
  // update() calls this whenever the device can't be read, so nothing may happen when the state
  // already matches.
  if (!device || want == acquired) return;
  acquired = false;
  Bool excl = (App.flags & APP_EXCLUSIVE_MOUSE) != 0;
  if (want) {
    device->acquired = true;
    acquired = true;
    if (excl) MouseInput::SetRelative(true);
  } else {
    device->unacquire();
    if (excl) MouseInput::SetRelative(false);
  }
  // clipPixels() gives no rectangle while unacquired, so this frees the cursor on loss and clips
  // it again on return.
  applyClip();
}

Bool MouseClass::exclusive() const { return (App.flags & APP_EXCLUSIVE_MOUSE) && acquired; }

void MouseClass::release() {
  MouseInput::FreeCursor(icon);
  icon = nullptr;
  iconInUse = false;
  image.clear(); // before the store goes at exit
  if (!device) return;
  device->unacquire();
  if (acquired && (App.flags & APP_EXCLUSIVE_MOUSE)) MouseInput::SetRelative(false);
  acquired = false;
  device = nullptr;
}

// The exclusive device delivers the buttons itself; the window's events then only feed it.
void MouseClass::windowButton(Int button, Bool down) {
  if (device) device->button(button, down);
  // Without this return an exclusive press would count twice, here and when update() replays its
  // record, and the second could pass for a double click.
  if (exclusive()) return;
  if (down) push(button);
  else releaseButton(button);
}

void MouseClass::windowMove(Int dx, Int dy) {
  if (device) device->move(dx, dy);
}

void MouseClass::windowWheel(Int steps) {
  if (device) device->wheel(steps);
}

// --- buttons ---

void MouseClass::push(Int button) {
  if (UInt(button) > 7) return;
  InputHistory.add(HISTORY_MOUSE_BUTTON, Byte(button));
  lastButton = button;
  buttons[button] |= BUTTON_ON | BUTTON_PUSHED;
  // Presses of one button at 1.00, 1.20 and 1.40 s give single, double, single. Another button in
  // between takes over clickButton, so left, right, left is no double click.
  if (button == clickButton && Clock.appTime - lastClickTime <= 0.25f) {
    buttons[button] |= BUTTON_DOUBLE;
    clickButton = -1; // a third press starts a new pair
  } else {
    clickButton = button;
    lastClickTime = Clock.appTime;
  }
}

void MouseClass::releaseButton(Int button) {
  if (UInt(button) > 7) return;
  // A button whose press was consumed is no longer held, so its release is not reported either.
  // The pushed bit stays, so a quick click shows both bits in one frame.
  if (buttons[button] & BUTTON_ON) buttons[button] = Byte((buttons[button] & ~BUTTON_ON) | BUTTON_RELEASED);
}

void MouseClass::consume(Int button) {
  if (UInt(button) > 7) return;
  buttons[button] &= Byte(~(BUTTON_ON | BUTTON_PUSHED | BUTTON_RELEASED | BUTTON_DOUBLE));
}

void MouseClass::consumeAll() {
  for (Int i = 0; i < 8; i++) consume(i);
}

void MouseClass::clear() {
  wheel = 0;
  rawDelta = Vec2(0, 0);
  for (Byte &b : buttons) b &= BUTTON_ON;
}

// --- clipping ---

VecI2 MouseClass::screenToPixel(const Vec2 &p) const {
  Flt w = Display.extent.x, h = Display.extent.y;
  // Maps -w..w to 0..width-1 and flips y. At width 1920, x = -w gives 0, x = w gives 1919 and x =
  // 0 gives 959.5, rounded to 960.
  return VecI2(Round((p.x + w) * Flt(Display.width - 1) / (2 * w)), Round((h - p.y) * Flt(Display.height - 1) / (2 * h)));
}

Bool MouseClass::clipPixels(RectangleI &r) const {
  if (!acquired || !(frozen || clipRect || clipWindow)) return false;
  Int width = Display.width, height = Display.height;
  if (frozen) {
    Vec2 p = pos;
    if (clipRect) p.clamp(clipRectangle);
    VecI2 px = screenToPixel(p);
    if (clipWindow) {
      px.x = Clamp(px.x, 0, width - 1);
      px.y = Clamp(px.y, 0, height - 1);
    }
    // A rectangle of one pixel is what holds the cursor still.
    r = RectangleI(px.x, px.y, px.x + 1, px.y + 1);
  } else if (clipRect) {
    // Screen y grows upwards and pixel y downwards, so the top-left pixel comes from min.x and
    // max.y.
    VecI2 a = screenToPixel(Vec2(clipRectangle.min.x, clipRectangle.max.y));
    VecI2 b = screenToPixel(Vec2(clipRectangle.max.x, clipRectangle.min.y));
    // b is the last pixel inside; adding 1 makes the bound exclusive.
    r = RectangleI(a.x, a.y, b.x + 1, b.y + 1);
    if (clipWindow) {
      r.min.x = Clamp(r.min.x, 0, width);
      r.max.x = Clamp(r.max.x, 0, width);
      r.min.y = Clamp(r.min.y, 0, height);
      r.max.y = Clamp(r.max.y, 0, height);
    }
  } else {
    r = RectangleI(0, 0, width, height);
  }
  // Clamping can collapse the rectangle: one wholly left of the window becomes 0..0, widened here
  // to 0..1 so that it is never empty.
  if (r.max.x <= r.min.x) r.max.x = r.min.x + 1;
  if (r.max.y <= r.min.y) r.max.y = r.min.y + 1;
  return true;
}

void MouseClass::applyClip() {
  RectangleI r;
  ClipCursorToClient(clipPixels(r) ? &r : nullptr);
}

void MouseClass::clip(const Rectangle *rect, Int window) {
  clipRect = rect != nullptr;
  if (rect) clipRectangle = *rect;
  if (window >= 0) clipWindow = window != 0;
  applyClip();
}

// The layer's rectangle is already in client pixels.
void ClipCursorToClient(const RectangleI *rect) { MouseInput::Clip(rect); }

// --- cursor ---

// Over the window: nothing while hidden; the icon when there is an image (none: the engine draws
// it); else the system's arrow.
void MouseClass::applyCursor() {
  if (!inWindow) return;
  if (!shown) {
    MouseInput::ShowCursor(false);
    return;
  }
  if (image && !icon) {
    MouseInput::ShowCursor(false);
    return;
  }
  MouseInput::SetCursor(image ? icon : nullptr);
  MouseInput::ShowCursor(true);
}

void MouseClass::visible(Bool on) {
  if (on == shown) return;
  shown = on;
  applyCursor();
}

void MouseClass::cursor(const ImageRef &newImage, Bool hardware) {
  if (newImage.resource() == image.resource() && hardware == hardwareCursorWanted) return;
  if (newImage.resource() != image.resource()) image = newImage;
  hardwareCursorWanted = hardware;
  MouseInput::FreeCursor(icon);
  icon = nullptr;
  // Without an icon, be it unwanted, exclusive mode or a null from toIcon(), iconInUse stays false
  // and drawCursor() draws the image.
  if (hardware && !(App.flags & APP_EXCLUSIVE_MOUSE) && image) icon = image->toIcon();
  iconInUse = icon != nullptr;
  applyCursor();
}

// The same image and wish again, so the icon is made anew; a local reference keeps the image.
void MouseClass::rebuildCursor() {
  ImageRef keep = image;
  // With image cleared, the comparison in cursor() sees a change; otherwise it would return early
  // and keep the old icon.
  image.clear();
  cursor(keep, hardwareCursorWanted);
}

void MouseClass::drawCursor() {
  if (!image || !shown || iconInUse || !(exclusive() || inWindow)) return;
  Vec2 p = pos;
  AlignToPixel(p);
  Vec2 size = PixelToScreenSize(VecI2(image->w, image->h));
  // Screen y grows upwards, so the image extends down from p.y.
  image->draw(Rectangle(p.x, p.y - size.y, p.x + size.x, p.y));
}

// --- frame update ---

void MouseClass::update() {
  if (!device) return;
  MouseDevice::Record records[256];
  Bool overflow = false;
  Int count = device->takeRecords(records, overflow);
  MouseDevice::State state;
  // When unacquired, count is -1 and the replay loop below doesn't run; the frame goes on with
  // zero movement even if acquire() succeeds now.
  if (!device->readState(state)) {
    acquire();
    state = MouseDevice::State();
  }

  Bool excl = exclusive();
  if (excl) {
    for (Int i = 0; i < count; i++) {
      if (records[i].down) push(records[i].button);
      else releaseButton(records[i].button);
    }
    // The device's state overrides the held bits after the replay, which repairs them when records
    // were dropped.
    for (Int i = 0; i < 8; i++)
      buttons[i] = Byte((buttons[i] & ~BUTTON_ON) | ((state.buttons[i] & 0x80) ? BUTTON_ON : 0));
  } else {
    // A release outside the window reaches no window event.
    UInt down = MouseInput::ButtonsDown();
    for (Int i = 0; i < 5; i++)
      if ((buttons[i] & BUTTON_ON) && !(down & (1u << i))) releaseButton(i);
  }
  // Also forgets a button whose held bit was cleared by consume().
  if (lastButton >= 0 && !(buttons[lastButton] & BUTTON_ON)) lastButton = -1;

  // The request lasts for one update. The clip changes only when holding starts or ends, and it is
  // set before pos is updated below, so the cursor stays on the previous frame's pixel.
  if (keepInPlaceRequest) {
    keepInPlaceRequest = false;
    if (!frozen) {
      frozen = true;
      applyClip();
    }
  } else if (frozen) {
    frozen = false;
    applyClip();
  }

  Flt w = Display.extent.x, h = Display.extent.y;
  // Only the direction is kept: three steps in one frame still give 1.
  wheel = Sign(Flt(state.wheel));
  rawDelta = Vec2(Flt(state.x) * speedFactor, Flt(-state.y) * speedFactor);
  Vec2 devicePosBefore = devicePos;
  devicePos += rawDelta;
  // delta is taken from the clamped position, so it is 0 when pushing against an edge while
  // rawDelta still shows the movement.
  devicePos.clamp(clipRect ? clipRectangle : Rectangle(-w, -h, w, h));

  MouseInput::HoldCursor();
  VecI2 desktop, client;
  MouseInput::CursorPosition(desktop, client);
  desktopPixelDelta = desktop - desktopPixel;
  desktopPixel = desktop;
  windowPixel = client;
  // A display of one pixel would divide by zero.
  Flt spanX = Flt(Max(Display.width - 1, 1)), spanY = Flt(Max(Display.height - 1, 1));
  Vec2 cursorBefore = cursorPos;
  // The inverse of screenToPixel(): at width 1920, pixel 0 gives -w and pixel 1919 gives w.
  cursorPos = Vec2(Flt(windowPixel.x) * 2 * w / spanX - w, h - Flt(windowPixel.y) * 2 * h / spanY);

  if (excl) {
    pos = devicePos;
    delta = devicePos - devicePosBefore;
  } else {
    pos = cursorPos;
    delta = cursorPos - cursorBefore;
  }

  smoothDelta = Vec2(smoother[0].update(rawDelta.x), smoother[1].update(rawDelta.y));
  moved = smoothDelta.x != 0 || smoothDelta.y != 0 || wheel != 0;
}

} // namespace KV
