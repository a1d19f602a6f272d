// A test suite whose tests share one window on SDL's offscreen driver: no screen, no window manager.
#pragma once

#include "port/window/Window.h"

#include "LeakCheck.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

struct OffscreenWindowTest : testing::Test {
  static void SetUpTestSuite() {
    KV::Test::UseOffscreenVideo();
    LeakCheckPause();
    ASSERT_TRUE(KV::Wnd::Start());
  }
  static void TearDownTestSuite() {
    KV::Wnd::Stop();
    LeakCheckResume();
  }
};
