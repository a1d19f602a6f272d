// The style windows: a Gui style file's fields in the rows, a bad file's cleared style.
#include "edit/code/StyleWindows.h"

#include "CodeTestUtil.h"

#include "misc/File.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace KV {
namespace Edit {
namespace {

const Property *Row(const PropWin &w, const char16_t *name) {
  for (Int i = 0; i < w.rows.count(); i++)
    if (std::u16string(w.rows.elm(i).name.text.text()) == name) return &w.rows.elm(i);
  return nullptr;
}

TEST(StyleWindows, AGuiStyleFileShowsItsRowsAndABadOneTheClearedStyle) {
  const std::string path = std::string(KV_TEST_OUTPUT) + "/style_window.gstl";
  GuiStyle written;
  written.stretch = true;
  written.shadow = 77;
  written.shadowSize = 0.25f;
  written.backColor = Color(10, 20, 30, 40);
  {
    File f;
    ASSERT_TRUE(f.write(Str(path.c_str())));
    ASSERT_TRUE(written.save(f));
  }
  GuiStyleWindow w;
  w.create();
  w.openGuiStyle(Str(path.c_str()));
  EXPECT_FALSE(w.window.hidden);
  EXPECT_EQ(w.style.shadow, 77);
  ASSERT_TRUE(Row(w.window, u"Shadow"));
  EXPECT_EQ(Txt(Row(w.window, u"Shadow")->valueText()), Txt("77"));
  EXPECT_TRUE(Row(w.window, u"Stretch")->boolValue());
  EXPECT_NEAR(Row(w.window, u"Shadow Size")->numericValue(), 0.25f, 1e-5f);
  // A file that is no Gui style: the rows show the cleared style, the window still opens.
  const std::string bad = std::string(KV_TEST_OUTPUT) + "/style_window_bad.gstl";
  std::ofstream(bad) << "not a style";
  w.window.hide();
  w.openGuiStyle(Str(bad.c_str()));
  EXPECT_FALSE(w.window.hidden);
  EXPECT_EQ(Txt(Row(w.window, u"Shadow")->valueText()), Txt("0"));
  EXPECT_FALSE(Row(w.window, u"Stretch")->boolValue());
  EXPECT_NEAR(Row(w.window, u"Shadow Size")->numericValue(), 0.0f, 1e-6f);
  w.del();
}

} // namespace
} // namespace Edit
} // namespace KV
