// The edit mode base and the object mode: enumerations, the parameter type menu, and the
// showing and hiding of the object mode's windows.
#include "edit/world/EditMode.h"
#include "edit/EditorFrame.h"
#include "edit/world/WorldEditor.h"
#include "edit/world/WorldEditorScreen.h"
#include "game/Enum.h"
#include "misc/FileSystem.h"

namespace KV {
namespace Edit {

EditModeObject ModeObject;
MenuNode ObjParamTypeMenu;

void EditModeObject::loadEnums() {
  Str folder = DataFullPath(u"Enum");
  for (FileSearch s(folder, u"enum"); s.next();) {
    if (s.type() != FINFO_FILE) continue;
    // A world made elsewhere must open: a bad file is left out with a message.
    if (!EnumStore.get(s.pathName(), Str(), false))
      messages.add(Str(u"Can't load \"") + s.pathName() + u"\"");
  }
}

void EditModeObject::fillTypeMenu() {
  ObjParamTypeMenu.create(u"");
  static CChar *const types[9] = {u"Bool", u"Int", u"Real", u"String", u"Enum", u"Vec2", u"Vec", u"Vec4", u"Color"};
  for (Int i = 0; i < 9; i++) {
    MenuNode &entry = ObjParamTypeMenu.add(types[i]);
    if (i != 4) continue;
    entry.setFlags(CMENU_OPEN_SUB);
    EnumStore.lock();
    for (Int e = 0; e < EnumStore.elms(); e++) {
      const Enum &en = EnumStore.data(e);
      if (en.name[0]) entry.add(Str(en.name));
    }
    EnumStore.unlock();
  }
}

void EditModeObject::create() {
  loadEnums();
  fillTypeMenu();
}

void EditModeObject::setActive(Bool on) {
  MainMenu.setEntryVisible(u"Object", on);
  WorldEditor &we = WorldEditorObj;
  if (we.screen) we.screen->imageTabs.setHidden(!on);
}

void EditModeObject::update() {}

} // namespace Edit
} // namespace KV
