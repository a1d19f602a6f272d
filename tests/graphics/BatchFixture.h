// The drawing batch over the recording device: the main shader's constants, and one technique
// without a program for every kind, whose application sends the colour registers.
#pragma once
#include "graphics/DrawBatch.h"
#include "graphics/MainShader.h"
#include "graphics/Shader.h"
#include "misc/PakSet.h"

#include "DisplayFixture.h"
#include "TestUtil.h"

#include <cstring>
#include <vector>

namespace KV {

// The constants of the built "Main" shader file, defined as the game defines them (a constant
// defined twice must match, so tests define none of their own). Once per process.
inline void DefineMainConstants() {
  static Bool done = false;
  if (done) return;
  done = true;
  Str folder = MainShader.folder;
  MainShader.folder = ShaderFolder(3);
  Bool added = Paks.add(Test::S(KV_ENGINE_PAK));
  Shader main;
  Bool loaded = added && main.load(Str(u"Main"));
  EXPECT_TRUE(loaded) << "the shader file of " << KV_ENGINE_PAK;
  main.del();
  if (added) Paks.del();
  MainShader.folder = folder;
}

class RecordedBatch : public RecordedDisplay {
 protected:
  ShaderTech tech;
  ShaderParam *color = nullptr, *decode = nullptr;

  void SetUp() override {
    RecordedDisplay::SetUp();
    DefineMainConstants();
    color = FindShaderParam("Color");
    decode = FindShaderParam("VtxNrmMulAdd");
    ASSERT_TRUE(color && decode);
    ASSERT_GE(color->registerSize, 32);
    tech.vertexRanges.setNum(1);
    tech.vertexRanges[0] = {0, color->registerSize / 16, color->data, color->changed, color};
    DrawBatch.create();
    for (Int k = 1; k < VTX_KINDS; k++) DrawBatchKindTechs[k] = &tech;
    device.clearCalls();
  }
  void TearDown() override {
    DrawBatch.del();
    VertexDecls.del();
    EXPECT_EQ(device.buffersLive, 0);
    EXPECT_EQ(device.declsLive, 0);
    RecordedDisplay::TearDown();
  }

  std::vector<GPU::RecordingDevice::Call> draws() const { return device.callsOf(GPU::RecordingDevice::CALL_DRAW); }
  template <typename V> const V *vertices() const {
    return reinterpret_cast<const V *>(GPU::RecordingDevice::bufferBytes(DrawBatch.vertexBuffer.buffer)->data());
  }
  const UShort *indices() const {
    return reinterpret_cast<const UShort *>(GPU::RecordingDevice::bufferBytes(DrawBatch.indexBuffer.buffer)->data());
  }
  Vec4 colorAt(Int element) const {
    Vec4 v;
    std::memcpy(&v, color->data + element * 16, 16);
    return v;
  }
};

} // namespace KV
