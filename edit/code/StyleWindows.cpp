// The style windows: row-wide operations, the Gui style window, the text style window.
#include "edit/code/StyleWindows.h"

#include <cstddef>

namespace KV {
namespace Edit {

// --- row-wide operations ---
void PropWinFromData(PropWin &w, CPtr record) {
  // Copies values from record into the rows without changing the record they are bound to.
  for (Int i = w.rows.count() - 1; i >= 0; i--) w.rows.elm(i).fromData(record);
}
// The rows keep referring to record afterwards, so it must outlive them and stay at its address.
// Both windows pass their own style member.
void PropWinSetTarget(PropWin &w, Ptr record) {
  for (Int i = w.rows.count() - 1; i >= 0; i--) w.rows.elm(i).setTarget(record);
}

// --- the two windows ---
void GuiStyleWindow::create() {
  // Cleared first, so that a second create does not double the rows.
  window.rows.clear();
  // A row finds its value by the member's offset in the record and its size in bytes, here 1. The
  // offsets are those of GuiStyle, so the rows may only be bound to a record of that type.
  window.add(u"Stretch", MemberDesc(MEMBER_BOOL, Int(offsetof(GuiStyle, stretch)), 1));
  window.add(u"Shadow", MemberDesc(MEMBER_UINT, Int(offsetof(GuiStyle, shadow)), 1));
  CreateColor(window.rows.add(), u"Back Color", Int(offsetof(GuiStyle, backColor)));
  CreateColor(window.rows.add(), u"Border Color", Int(offsetof(GuiStyle, borderColor)));
  CreateColor(window.rows.add(), u"Blur Color", Int(offsetof(GuiStyle, blurColor)));
  CreateFlt(window.rows.add(), u"Shadow Offset", Int(offsetof(GuiStyle, shadowOffset)));
  CreateFlt(window.rows.add(), u"Shadow Size", Int(offsetof(GuiStyle, shadowSize)));
  CreateFlt(window.rows.add(), u"Border Size", Int(offsetof(GuiStyle, borderSize)));
  CreateFlt(window.rows.add(), u"Tile Size", Int(offsetof(GuiStyle, tileSize)));
  CreateFlt(window.rows.add(), u"Corner Size", Int(offsetof(GuiStyle, cornerSize)));
  CreateFlt(window.rows.add(), u"Top Size", Int(offsetof(GuiStyle, topSize)));
  // A Vec2 takes 8 bytes, two floats of 4.
  window.add(u"Corner Offset", MemberDesc(MEMBER_VEC2, Int(offsetof(GuiStyle, cornerOffset)), 8));
  window.add(u"Top Offset", MemberDesc(MEMBER_VEC2, Int(offsetof(GuiStyle, topOffset)), 8));
  window.add(u"Back Image", MemberDesc(MEMBER_IMAGE_REF, Int(offsetof(GuiStyle, backImage)), Int(sizeof(ImageRef))));
  window.add(u"Border Image", MemberDesc(MEMBER_IMAGE_REF, Int(offsetof(GuiStyle, borderImage)), Int(sizeof(ImageRef))));
  window.add(u"Corner Image", MemberDesc(MEMBER_IMAGE_REF, Int(offsetof(GuiStyle, cornerImage)), Int(sizeof(ImageRef))));
  window.add(u"Top Image", MemberDesc(MEMBER_IMAGE_REF, Int(offsetof(GuiStyle, topImage)), Int(sizeof(ImageRef))));
  window.create(u"Gui Style", Vec2(0.02f, -0.02f), nullptr);
  window.closeButton().show();
  // Binding comes last because it reaches only the rows that exist by then; a row added later
  // would have no target.
  PropWinSetTarget(window, &style);
}
void GuiStyleWindow::del() {
  window.rows.clear();
  window.del();
}
// The file is loaded into the same style object, so the binding made by create still holds and
// only the shown values have to be read again.
void GuiStyleWindow::openGuiStyle(const Str &path) {
  style.load(path); // a bad file leaves the cleared style, which the rows show
  PropWinFromData(window, &style);
  window.show();
  window.activate();
}

void TextStyleWindow::create() {
  window.rows.clear();
  // Offsets here are those of TextStyle. The size has to match the field: 4 bytes for the mode, 1
  // for the shadow and shade below.
  window.add(u"Spacing Mode", MemberDesc(MEMBER_INT, Int(offsetof(TextStyle, spacingMode)), 4));
  window.add(u"Shadow", MemberDesc(MEMBER_UINT, Int(offsetof(TextStyle, shadow)), 1));
  window.add(u"Shade", MemberDesc(MEMBER_UINT, Int(offsetof(TextStyle, shade)), 1));
  CreateColor(window.rows.add(), u"Color", Int(offsetof(TextStyle, color)));
  window.add(u"Align", MemberDesc(MEMBER_VEC2, Int(offsetof(TextStyle, align)), 8));
  window.add(u"Size", MemberDesc(MEMBER_VEC2, Int(offsetof(TextStyle, size)), 8));
  CreateFlt(window.rows.add(), u"Spacing", Int(offsetof(TextStyle, spacing)));
  CreateFlt(window.rows.add(), u"Line Spacing", Int(offsetof(TextStyle, lineSpacing)));
  window.create(u"Text Style", Vec2(0.02f, -0.02f), nullptr);
  window.closeButton().show();
  PropWinSetTarget(window, &style);
}
void TextStyleWindow::del() {
  window.rows.clear();
  window.del();
}
void TextStyleWindow::openTextStyle(const Str &path) {
  // Loading changes style behind the rows' back; without the next call they would go on showing
  // the previous values.
  style.load(path);
  PropWinFromData(window, &style);
  window.show();
  window.activate();
}

} // namespace Edit
} // namespace KV
