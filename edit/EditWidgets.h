// The small Gui classes every editor shares: the window that closes on Escape or a middle click,
// the button and the tab that show an image, the property window over the members of a record,
// the typed row helpers, and the window that chooses the editor's language.
// Sections: closable window, image controls, property window, language window.
//
// Threads: the Gui thread, like every control.
#pragma once
#include "gui/Button.h"
#include "gui/CheckBox.h"
#include "gui/ComboBox.h"
#include "gui/Property.h"
#include "gui/Tabs.h"
#include "gui/Text.h"
#include "gui/Window.h"
#include "graphics/TextStyle.h"
#include "misc/Memc.h"
#include "misc/Memv.h"
#include "misc/Thread.h"

namespace KV {
namespace Edit {

// --- closable window ---

struct ClosableWindow : Window {
  // While it is the active window and its close button is shown, Escape or the middle button
  // pushed this frame are consumed and the window hides.
  void update(const GuiContext &c) override;
};

// --- image controls ---

// Draws the image fitted into the control after the control itself.
void DrawImageOver(const GuiObj &control, const ImageRef &image, const GuiContext &c);

struct ButtonImage : Button {
  ImageRef picture; // null: a plain button
  ~ButtonImage() override { picture.clear(); }
  void draw(const GuiContext &c) override;
};

// Tabs whose tabs are of the kind below: the container is set up for them before any is made.
struct TabsImage : Tabs {
  struct Tab : Tabs::Tab {
    ImageRef picture;
    ~Tab() override { picture.clear(); }
    void draw(const GuiContext &c) override;
  };
  TabsImage() { tabs.init(UInt(sizeof(Tab)), 32, ElmCtorOf<Tab>(), ElmDtorOf<Tab>()); }
  Tab &imageTab(Int i) const { return static_cast<Tab &>(tab(i)); }
};

// --- property window ---

// The typed rows: a real (Flt), a colour (Color) and a vector (Vec) member at offset.
Property &CreateFlt(Property &row, const Str &name, Int offset);
Property &CreateColor(Property &row, const Str &name, Int offset);
Property &CreateVec(Property &row, const Str &name, Int offset);

struct PropWin : ClosableWindow {
  TextStyle rowStyle;
  MemvOf<Property> rows{32};

  ~PropWin() override { rows.clear(); }
  Property &add(const Str &name, const MemberDesc &member);
  // Builds the hidden window on the desktop with the rows laid out from offset, placed at the
  // screen's bottom-right corner; returns the rectangle the rows cover.
  Rectangle create(const Str &title, const Vec2 &offset, void (*changed)());
  // The file name dropped on the row under the mouse, written into target's member: text rows
  // take it as it is, image rows its ".gfx". False when no row took it.
  Bool dropOnRow(const Str &path, Ptr target);
};

// --- language window ---

struct LanguageRow {
  CChar8 *text;
  Int id;
};
extern const LanguageRow EditorLanguages[6]; // the combo box rows
extern const LanguageRow DataLanguages[7];   // the check boxes; row 0 "Default" is always on

struct LangSelect : ClosableWindow {
  Text languageText;
  ComboBox language;
  Text dataText;
  CheckBox dataBoxes[7];
  Text dataNames[7];
  Button apply;
  Thread worker;
  Memc<Byte> dataLanguages; // ids of the selected data languages

  ~LangSelect() override;
  void del() override;
  // When it was hidden: the rows and boxes show the application language and the data languages.
  void show() override;
};
extern LangSelect LangSelectWin;

} // namespace Edit
} // namespace KV
