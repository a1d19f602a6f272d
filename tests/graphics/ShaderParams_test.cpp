// The renderer's parameter table: our "Main" fills it on the GL device; on a hand-made "Main" the
// composed names land in their slots, the pairs share one technique, shader model 2 leaves the
// anti-aliasing slots empty, and a missing required technique ends the program.
#include "graphics/MainShader.h"

#include "graphics/Display.h"
#include "misc/PakSet.h"

#include "BatchFixture.h"
#include "DisplayFixture.h"
#include "HeadlessDisplay.h"
#include "ShaderTestFile.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

using namespace KV;
using namespace KV::Test;

namespace {

// Slots no name is given for.
Bool NeverFilled(Int slot) {
  // Both ends of 314 to 326 are included. The table test uses this in two ways: below slot 117 a
  // slot is empty exactly when it is listed here, while from 117 up a listed slot must be empty
  // but an unlisted one may be empty too.
  return slot == 43 || slot == 141 || slot == 142 || (slot >= 314 && slot <= 326) || slot == 335;
}

// Every technique the table requires, by slot.
std::vector<std::pair<Int, std::string>> RequiredTechs() {
  // Serves two purposes: the names expected in our own "Main", and the names written into the
  // hand-made one. A technique added to the required set must be added here as well, or the
  // hand-made file would lack it and loading would end the program.
  std::vector<std::pair<Int, std::string>> r = {
      {117, "Draw2DFlat"}, {118, "Draw3DFlat"}, {119, "Draw2DCol"}, {120, "Draw3DCol"}, {121, "DrawTex"},
      {122, "DrawTexC"}, {128, "DrawMask"}, {129, "FontH"}, {130, "FontHD"}, {131, "Laser"}, {132, "LaserN"},
      {133, "Simple"}, {134, "SetCol"}, {135, "Draw"}, {136, "DrawC"}, {137, "Blend"}, {143, "BlurX"},
      {144, "BlurXH"}, {145, "BlurY"}, {146, "BlurYH"}, {147, "MaxX"}, {148, "MaxY"}, {149, "ColTrans"},
      {150, "ColTransHB"}, {151, "ColTransHSB"}, {152, "Ripple"}, {153, "RippleF"}, {154, "Titles"}, {155, "Fade"},
      {161, "EdgeMask"}, {173, "ClearSkyVel"}, {175, "Combine"}, {177, "CombineSS"}, {178, "CombineSSAlpha"},
      {179, "SunRaysPre"}, {180, "SunRaysH"}, {181, "SunRays"}, {224, "Fog"}, {266, "ShdStencilDir"},
      {267, "ShdStencilDirS"}, {268, "ShdStencilPnt"}, {269, "ShdStencilPntS"}, {270, "ShdBlur"}, {271, "ShdBlurW"},
      {272, "ShdBlurH"}, {273, "ShdBlurHW"}, {340, "Bilb"}, {353, "ParticleDraw"}, {354, "Decal"}, {355, "DecalN"},
      {356, "DecalP"}, {357, "BloomDS"}, {358, "BloomDSH"}, {359, "BloomDSC"}, {360, "BloomDSCH"}, {361, "BloomGDS"},
      {362, "BloomGDSH"}, {363, "BloomGDSC"}, {364, "BloomGDSCH"}, {365, "Bloom"}, {366, "BloomD"}};
  const char *alpha[] = {"", "A", "AA"};
  // Twelve particle techniques fill slots 341 to 352 without a gap. For p = 1, s = 1 and a = 2 the
  // slot is 341 + 6 + 3 + 2 = 352 and the name "ParticleTexPSAA".
  for (Int p = 0; p < 2; p++)
    for (Int s = 0; s < 2; s++)
      for (Int a = 0; a < 3; a++)
        r.push_back({341 + 6 * p + 3 * s + a, std::string("ParticleTex") + (p ? "P" : "") + (s ? "S" : "") + alpha[a]});
  return r;
}

// --- our Main on the GL device ---

class MainTable : public HeadlessDisplay {};

TEST_F(MainTable, OurMainFillsTheTable) {
  const ShaderParamsTable &t = MainShader.params;
  for (Int s = 0; s < 117; s++) EXPECT_EQ(t.slots[s] != nullptr, !NeverFilled(s)) << s;
  for (const auto &r : RequiredTechs()) {
    // Stops the test on an empty slot, because the next line reads the name through the pointer.
    ASSERT_TRUE(t.tech(r.first)) << r.first << " " << r.second;
    EXPECT_EQ(std::string(t.tech(r.first)->name.text()), r.second);
  }
  for (Int s = 117; s < SHADER_SLOTS; s++) EXPECT_TRUE(!NeverFilled(s) || !t.slots[s]) << s;
  // The steps our file has beside the required ones.
  const std::pair<Int, const char *> present[] = {{164, "LinearizeDepth0"}, {167, "LinearizeDepthP0"},
                                                  {170, "RebuildDepth"},    {171, "RebuildDepthP"},
                                                  {327, "ColLight0"},       {328, "ColLight0C"}};
  for (const auto &p : present) {
    ASSERT_TRUE(t.tech(p.first)) << p.second;
    EXPECT_EQ(std::string(t.tech(p.first)->name.text()), p.second);
  }
  EXPECT_EQ(std::string(t.param(SLOT_VIEWPORT)->name.text()), "Viewport");
  EXPECT_EQ(t.param(SLOT_VIEWPORT)->sourceSize, 96);
  EXPECT_EQ(t.param(54)->sourceSize, 84); // "Light_cone"
  // An array element has a slot of its own, and the name of its parameter includes the index.
  EXPECT_EQ(std::string(t.param(105)->name.text()), "ShdStep[5]");
  EXPECT_EQ(t.image(SLOT_POS)->sampler, &SamplerPointClamp);
}

// --- a hand-made Main on the recording device ---

class TableFile : public RecordedDisplay {
 protected:
  TempDir dir{"kv_table"};
  void SetUp() override {
    RecordedDisplay::SetUp();
    DefineMainConstants(); // every parameter the table asks for exists
    // Both folders are needed because writeMain puts the same file under each model.
    for (const char *m : {"Shader/2", "Shader/3"}) std::filesystem::create_directories(dir / m);
    Paks.dataFolder(S(dir.path + "/"));
  }
  // The shaders go first, before the base class takes the display down. Resetting the data folder
  // keeps later tests from looking in the temporary one.
  void TearDown() override {
    DeleteShaders();
    Paks.dataFolder(Str());
    RecordedDisplay::TearDown();
  }
  void writeMain(std::vector<std::string> names, const std::string &without = "") {
    // With the default empty string nothing is removed, since no name in the list is empty.
    names.erase(std::remove(names.begin(), names.end(), without), names.end());
    // The reader refuses techniques that are out of order or repeated, so the list is sorted and
    // then stripped of duplicates; std::unique finds duplicates only when they are neighbours.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    FileDef f;
    // A technique given by name alone uses stage 0 of the default vertex and pixel lists, so these
    // files need no further content.
    for (const std::string &n : names) f.techs.push_back({n});
    std::vector<Byte> bytes = BuildShaderFile(f);
    for (const char *m : {"Shader/2/Main", "Shader/3/Main"})
      std::ofstream(dir / m, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
  }
  // Required names plus the composed ones: "ShdDir1" and "ShdDir1C" up to "ShdDir6C", and single
  // names such as "FXAA" and "SkyAVSD2".
  static std::vector<std::string> allNames() {
    std::vector<std::string> n;
    for (const auto &r : RequiredTechs()) n.push_back(r.second);
    for (Int i = 1; i <= 6; i++)
      for (const char *c : {"", "C"}) n.push_back("ShdDir" + std::to_string(i) + c);
    for (const char *x : {"ShdPnt", "ShdCone", "FXAA", "MLAAEdge", "MLAABlend", "MLAA", "SkyAVSD2", "LightConeSIMW",
                          "DrawMs1", "DrawTexX"})
      n.push_back(x);
    return n;
  }
};

TEST_F(TableFile, ComposedNamesAndSharedSlots) {
  struct Case {
    Int model;
    Bool antiAliasing;
  };
  // The file is the same in both passes, so a difference in slots 336 to 339 comes from the shader
  // model alone.
  for (const Case c : {Case{3, true}, Case{2, false}}) {
    Display.shaderModel = c.model;
    writeMain(allNames());
    LoadMainShader();
    const ShaderParamsTable &t = MainShader.params;
    for (Int s = 336; s <= 339; s++) EXPECT_EQ(t.slots[s] != nullptr, c.antiAliasing) << c.model << " " << s;
    for (Int n = 1; n <= 6; n++)
      for (Int k = 0; k < 2; k++) {
        // Each light count n has four slots: a plain pair and a "C" pair. For n = 6 and k = 1 the
        // slot is 238 + 20 + 2 = 260, and 261 holds the same technique.
        Int s = 238 + 4 * (n - 1) + 2 * k;
        ASSERT_TRUE(t.tech(s)) << s;
        EXPECT_EQ(std::string(t.tech(s)->name.text()), "ShdDir" + std::to_string(n) + (k ? "C" : ""));
        EXPECT_EQ(t.tech(s + 1), t.tech(s));
      }
    // Testing the first pointer too keeps two empty slots from passing as equal.
    EXPECT_TRUE(t.tech(262) && t.tech(262) == t.tech(263));
    EXPECT_TRUE(t.tech(264) && t.tech(264) == t.tech(265));
    EXPECT_EQ(std::string(t.tech(350)->name.text()), "ParticleTexPS");
    EXPECT_EQ(std::string(t.tech(352)->name.text()), "ParticleTexPSAA");
    // The sum comes to 223, the last slot before "Fog" at 224. The light cone sum below it is 313,
    // the last before the empty range that starts at 314.
    EXPECT_EQ(std::string(t.tech(200 + 12 + 6 + 3 + 2)->name.text()), "SkyAVSD2");
    EXPECT_EQ(std::string(t.tech(298 + 8 + 4 + 2 + 1)->name.text()), "LightConeSIMW");
    EXPECT_FALSE(t.tech(SLOT_LINEARIZE)); // optional and absent
    // Removes what this pass loaded, so the next pass starts afresh under the other model.
    DeleteShaders();
  }
}

TEST_F(TableFile, MissingFogEndsWithTheRequiredTechniqueMessage) {
  Display.shaderModel = 3;
  writeMain(allNames(), "Fog");
  // The exit happens in a child process, so this process keeps running and still goes through
  // TearDown. The text is matched against the child's error output.
  EXPECT_EXIT(LoadMainShader(), testing::ExitedWithCode(255), "Error accessing ShaderTech \"Fog\" in Shader");
}

} // namespace
