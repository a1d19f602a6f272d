// A test suite whose tests share one window on SDL's offscreen driver: no screen, no window manager.
#pragma once

#include "port/window/Window.h"

#include "LeakCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>

struct OffscreenWindowTest : testing::Test {
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    LeakCheckPause();
    ASSERT_TRUE(KV::Wnd::Start());
  }
  static void TearDownTestSuite() {
    KV::Wnd::Stop();
    LeakCheckResume();
  }
};
