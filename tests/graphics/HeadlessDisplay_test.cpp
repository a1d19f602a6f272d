// The shared headless display asks for the offscreen driver on a desktop too, where DISPLAY is set.
#include "HeadlessDisplay.h"

#include <cstdlib>
#include <string>

namespace {

class HeadlessDisplayOnADesktop : public HeadlessDisplay {
 protected:
  static void SetUpTestSuite() {
    const char *display = std::getenv("DISPLAY");
    savedDisplay = display ? display : "";
    hadDisplay = display != nullptr;
    setenv("DISPLAY", ":kv-no-such-display", 1);
    unsetenv("SDL_VIDEODRIVER");
    HeadlessDisplay::SetUpTestSuite();
    const char *driver = std::getenv("SDL_VIDEODRIVER");
    askedDriver = driver ? driver : "";
    if (hadDisplay) setenv("DISPLAY", savedDisplay.c_str(), 1);
    else unsetenv("DISPLAY");
  }
  inline static std::string savedDisplay, askedDriver;
  inline static bool hadDisplay = false;
};

TEST_F(HeadlessDisplayOnADesktop, UsesTheOffscreenDriver) {
  EXPECT_EQ(askedDriver, "offscreen");
}

} // namespace
