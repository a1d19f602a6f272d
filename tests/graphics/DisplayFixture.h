// A display over the recording device: fresh settings, a 1920x1080 desktop and a list of modes.
#pragma once
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/VertexBuffer.h"
#include "graphics/Renderer.h"
#include "misc/App.h"
#include "port/gpu/RecordingDevice.h"

#include <gtest/gtest.h>

namespace KV {

class RecordedDisplay : public testing::Test {
 protected:
  GPU::RecordingDevice device;

  void SetUp() override {
    Display = DisplayClass();
    Renderer.reset();
    App.screenWidth = 1920;
    App.screenHeight = 1080;
    App.flags = 0;
    D3DDevice = &device;
    Display.simultaneousRenderTargets = 4;
    Display.maxAnisotropy = 4;
    Display.shaderModel = 3;
    Display.width = 800;
    Display.height = 600;
    setModes({{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1920, 1080}});
  }
  // A reset re-creates the drawing batch's buffers and the renderer's targets on this device: they
  // go with it, also when the test dropped the device.
  void TearDown() override {
    D3DDevice = &device;
    DrawBatch.del();
    VertexDecls.del();
    Renderer.releaseTargets(); // the back-buffer image is this device's
    D3DDevice = nullptr;
  }

  void setModes(std::initializer_list<VecI2> list) {
    Display.modes.clear();
    for (const VecI2 &m : list) Display.modes.add(m);
  }
};

} // namespace KV
