#include "platform/App.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace KV;

namespace {
struct LanguageScope {
  Int saved = App.language;
  ~LanguageScope() { App.language = saved; }
};
} // namespace

TEST(App, ErrorCaptionFollowsTheLanguage) {
  LanguageScope scope;
  struct Case { Int language; std::u16string caption; };
  const Case cases[] = {{LANG_ENGLISH, u"Error"},      {LANG_POLISH, u"B\u0142\u0105d"},
                        {LANG_RUSSIAN, u"\u041E\u0448\u0438\u0431\u043A\u0430"}, {LANG_PORTUGUESE, u"Erro"},
                        {LANG_CHINESE, u"\u9519\u8BEF"}, {7, u"Error"}};
  for (const Case &c : cases) {
    App.language = c.language;
    EXPECT_EQ(std::u16string(ErrorCaption()), c.caption) << c.language;
  }
}

TEST(App, LangTextPicksTheFirstMatchingLanguage) {
  LanguageScope scope;
  App.language = LANG_POLISH;
  EXPECT_EQ(std::u16string(LangText(u"en", LANG_RUSSIAN, u"ru", LANG_POLISH, u"pl")), u"pl");
  App.language = LANG_ENGLISH;
  EXPECT_EQ(std::u16string(LangText(u"en", LANG_RUSSIAN, u"ru", LANG_POLISH, u"pl")), u"en");
}

TEST(App, SetAppErrorTextCutsTo1023Characters) {
  std::u16string longText(2000, u'x');
  Char buffer[APP_ERROR_TEXT_ELMS];
  SetAppErrorText(buffer, longText.c_str());
  EXPECT_EQ(std::u16string(buffer).size(), 1023u);
  SetAppErrorText(buffer, nullptr);
  EXPECT_EQ(buffer[0], 0);
}

static void WriteMarker(CChar *message) {
  std::fprintf(stderr, "callback saw %d characters\n", int(std::u16string(message).size()));
}

TEST(App, ExitWithErrorCallsTheCallbackShowsTheMessageAndExitsWithMinusOne) {
  EXPECT_EXIT(
      {
        App.exitCallback = WriteMarker;
        ExitWithError(u"Can't find Gui Object \"x\"");
      },
      testing::ExitedWithCode(255), "callback saw 25 characters\n.*Error: Can't find Gui Object \"x\"");
  EXPECT_EXIT(
      {
        App.language = LANG_POLISH;
        ExitWithError("plain");
      },
      testing::ExitedWithCode(255), "B\xC5\x82\xC4\x85" "d: plain");
}
