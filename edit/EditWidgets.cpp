// Editor widgets: the closable window, image buttons and tabs, the property window and its typed
// rows, the language window.
#include "edit/EditWidgets.h"
#include "edit/EditServices.h"
#include "graphics/Display.h"
#include "graphics/RenderState.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "misc/App.h"

namespace KV {
namespace Edit {

// --- closable window ---

constexpr Int SCAN_ESCAPE = 1, MOUSE_MIDDLE = 2;

// The base update runs first, so the active window and the close button are tested as it leaves
// them. Hiding the close button therefore also turns off both shortcuts.
void ClosableWindow::update(const GuiContext &c) {
  Window::update(c);
  if (Gui.activeWindow != this || closeButton().hidden) return;
  if (!((Keyboard.keyState[SCAN_ESCAPE] & KEY_PUSHED) || (Mouse.buttons[MOUSE_MIDDLE] & BUTTON_PUSHED))) return;
  // Consumed, so that a window behind this one does not close in the same frame.
  Keyboard.consume(SCAN_ESCAPE);
  // Both inputs are consumed whichever one fired, so pushing the two together still closes just
  // one window.
  Mouse.consume(MOUSE_MIDDLE);
  hide();
}

// --- image controls ---

void DrawImageOver(const GuiObj &control, const ImageRef &image, const GuiContext &c) {
  if (c.hidden || control.hidden) return;
  // The control's rect is relative to its parent, and c.offset moves it to where the control was
  // drawn. With no image nothing is drawn over the control.
  if (const Image *img = image.resource()) img->drawFit(control.rect + c.offset);
}

void ButtonImage::draw(const GuiContext &c) {
  Button::draw(c);
  DrawImageOver(*this, picture, c);
}

void TabsImage::Tab::draw(const GuiContext &c) {
  Tabs::Tab::draw(c);
  DrawImageOver(*this, picture, c);
}

// --- property window ---

Property &CreateFlt(Property &row, const Str &name, Int offset) {
  return row.create(name, MemberDesc(MEMBER_REAL, offset, 4));
}
// The port's member kinds give Color (r, g, b, a bytes) its own kind.
Property &CreateColor(Property &row, const Str &name, Int offset) {
  return row.create(name, MemberDesc(MEMBER_COLOR, offset, 4)).setColor();
}
// A vector member spans 12 bytes, three reals of 4 each.
Property &CreateVec(Property &row, const Str &name, Int offset) {
  return row.create(name, MemberDesc(MEMBER_VEC, offset, 12));
}

Property &PropWin::add(const Str &name, const MemberDesc &member) { return rows.add().create(name, member); }

// Rows must be added before this call, because the layout pass runs once over the rows present and
// the window is sized from what they cover.
Rectangle PropWin::create(const Str &title, const Vec2 &offset, void (*changed)()) {
  rowStyle = DefaultTextStyle;
  rowStyle.align = Vec2(1, 0);
  rowStyle.size = Vec2(0.036f, 0.036f);
  const Flt bar = 0.045f;
  Window::create(title);
  setBarHeight(bar);
  setLevel(0xCA);
  hide();
  if (Gui.activeDesktop) Gui.activeDesktop->add(*this);
  Rectangle covered;
  AddPropertyRows(covered, rows, *this, offset, &rowStyle, changed, 0.3f);
  Flt w = Display.extent.x, h = Display.extent.y;
  // offset.y may be negative, hence Abs. With offset (0.02, -0.02) and rows covering 0.5 by 0.4,
  // the width is 0.54 and the height 0.04 + 0.045 + 0.4 = 0.485.
  Flt width = covered.width() + 2 * offset.x, height = 2 * Abs(offset.y) + bar + covered.height();
  setRect(Rectangle(w - width, -h, w, -h + height));
  return covered;
}

// Only a row's text line counts as a target, so a drop on the row's name is not taken. A row of
// another member kind is passed over, and the result is then false.
Bool PropWin::dropOnRow(const Str &path, Ptr target) {
  for (Int i = rows.count() - 1; i >= 0; i--) {
    Property &row = rows.elm(i);
    if (Gui.mouseOver != &row.textLine) continue;
    Int kind = row.member.type;
    Str value;
    if (kind == 0 || kind == MEMBER_STR || kind == MEMBER_ANSI_STR) value = path;
    else if (kind == MEMBER_IMAGE_PTR || kind == MEMBER_IMAGE_REF) value = ConvertImageToGfx(path);
    else continue;
    row.textLine.setText(value);
    row.toData(target);
    return true;
  }
  return false;
}

// --- language window ---

const LanguageRow EditorLanguages[6] = {{"English", LANG_ENGLISH}, {"Chinese", LANG_CHINESE},
                                        {"German", LANG_GERMAN},   {"Polish", LANG_POLISH},
                                        {"Russian", LANG_RUSSIAN}, {"Portuguese", LANG_PORTUGUESE}};
// Rows do not line up with EditorLanguages: Polish is row 3 there and row 4 here. Match by id, not
// by index.
const LanguageRow DataLanguages[7] = {{"Default", LANG_ENGLISH}, {"Chinese", LANG_CHINESE}, {"German", LANG_GERMAN},
                                      {"French", LANG_FRENCH},   {"Polish", LANG_POLISH},   {"Russian", LANG_RUSSIAN},
                                      {"Portuguese", LANG_PORTUGUESE}};

LangSelect LangSelectWin;

// Members are destroyed in reverse order, which would end dataLanguages before worker, so the
// thread is deleted here while both still exist.
LangSelect::~LangSelect() { worker.del(-1); }

void LangSelect::del() {
  worker.del(-1);
  ClosableWindow::del();
}

// Showing a window that is already visible leaves the user's pending choices alone.
void LangSelect::show() {
  if (hidden) {
    // Row 0, English, stays selected when the application language is not in the table.
    Int row = 0;
    for (Int i = 0; i < 6; i++)
      if (EditorLanguages[i].id == App.language) {
        row = i;
        break;
      }
    language.select(row, true);
    for (Int i = 0; i < 7; i++) {
      Bool on = i == 0;
      // Row 0 starts on and skips the search. If dataLanguages holds just LANG_POLISH, rows 0 and
      // 4 end up on.
      for (Int j = 0; j < dataLanguages.count && !on; j++) on = dataLanguages[j] == DataLanguages[i].id;
      dataBoxes[i].setState(on, true);
    }
  }
  ClosableWindow::show();
}

} // namespace Edit
} // namespace KV
