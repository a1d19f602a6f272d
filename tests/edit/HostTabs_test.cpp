// The editors' mode tabs as the program builds them, measured in the engine's own font: every
// caption fits its tab whole, in each editor language.
#include "tools/editor/EditorHost.h"
#include "edit/EditorFrame.h"
#include "graphics/Display.h"
#include "graphics/TextStyle.h"
#include "gui/Gui.h"
#include "misc/App.h"

#include "graphics/HeadlessDisplay.h"

#include <gtest/gtest.h>

namespace KV {
namespace {

using namespace Edit;

struct HostTabs : testing::Test {
  static void SetUpTestSuite() { KV::Test::CreateSuiteDisplay(KV_ENGINE_PAK, 320, 180); }
  static void TearDownTestSuite() { KV::Test::DeleteSuiteDisplay(); }
};

TEST_F(HostTabs, EveryModeTabHoldsItsCaption) {
  Int saved = App.language;
  ActiveEditor = EDITOR_NONE;
  BuildEditorControls(*Gui.activeDesktop);
  for (Int lang : {LANG_ENGLISH, LANG_POLISH, LANG_GERMAN, LANG_RUSSIAN}) {
    App.language = lang;
    ApplyEditorTexts();
    for (Int k = 0; k < EDITOR_KINDS; k++) {
      const Button &t = ModeTabs.tab(k);
      TextStyle ts = Gui.styles[0];
      ts.size *= t.rect.height();
      EXPECT_GT(t.rect.width(), ts.textWidthStr(t.text)) << "language " << lang << ", tab " << k;
      if (k) {
        EXPECT_FLOAT_EQ(t.rect.min.x, ModeTabs.tab(k - 1).rect.max.x) << "side by side";
      }
    }
  }
  App.language = saved;
  ApplyEditorTexts();
  DeleteEditorControls();
  for (EditorHooks &h : Editors) h = EditorHooks();
  ActiveEditor = EDITOR_NONE;
}

} // namespace
} // namespace KV
