// Material technique choice: the table of the rules' cases, and a sweep of generated materials,
// components and settings whose every name must be in the built shader files.
#include "mesh/MaterialTech.h"

#include "graphics/Display.h"
#include "graphics/Renderer.h"
#include "graphics/Shader.h"
#include "mesh/MeshGeometry.h"
#include "misc/File.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

namespace KV {
namespace {

// Checks which shader file and technique name the choice gives for materials, vertex components,
// detail level and settings. The table cases go through slot(), which turns the choice into one
// "file:name" string without a device; the sweep feeds generated inputs to the same functions and
// looks their names up in the built files. The choice reads the global Display and Renderer, so
// the fixture resets both around each of its tests. The last test stands apart: it puts a hook in
// place of the choice and checks the arguments it receives.
constexpr UInt POS = VTX_POS, NRM = VTX_NRM, TAN = VTX_TAN, TEX0 = VTX_TEX0, TEX1 = VTX_TEX1, SKIN = VTX_MATRIX | VTX_BLEND;

class MaterialTechChoice : public testing::Test {
 protected:
  KV::Test::TempDir dir;
  Str imageA, imageB, cube;

  void SetUp() override {
    InitMaterials();
    // A fresh Display and a reset renderer keep a setting changed by one test, such as bumpMode or
    // pathSetting, out of the names expected by the next.
    Display = DisplayClass();
    Renderer.reset();
    // Image slots load by file name, so the two images must exist on disk. Their pixels don't
    // matter here, only whether a slot is filled.
    Image a(8, 8, 1, B8G8R8A8, IMAGE_SOFT, 1), b(8, 8, 1, B8G8R8A8, IMAGE_SOFT, 1);
    imageA = KV::Test::S(dir / "a.gfx");
    imageB = KV::Test::S(dir / "b.gfx");
    ASSERT_TRUE(a.saveFile(imageA));
    ASSERT_TRUE(b.saveFile(imageB));
  }
  void TearDown() override {
    Display = DisplayClass();
    Renderer.reset();
    ImageStore.del();
  }

  // The file and name of a slot, "" for none.
  std::string slot(Int pass, const MaterialSet *set, UInt components, Int lod = 0) {
    AnsiStr name;
    CChar8 *file = MaterialTechName(pass, MaterialTechValuesFor(pass, set, components, lod, false), name);
    // The name is read only when a file came back, so whatever a refused choice leaves in it never
    // reaches the result.
    return file ? std::string(file) + ":" + name.text() : "";
  }
  std::string slot(Int pass, const Material &m, UInt components, Int lod = 0) {
    MaterialSet set;
    // The other entries keep their defaults, which makes this the single-material case.
    set.m[0] = &m;
    return slot(pass, &set, components, lod);
  }
  Material material(MaterialTechnique t, Bool base0, Bool base1) {
    Material m;
    m.reset();
    m.technique = t;
    if (base0) m.base0.load(imageA);
    if (base1) m.base1.load(imageB);
    // Comes last because the derived values depend on the technique and images set above. A test
    // that fills another slot afterwards has to call it again.
    m.refreshDerived();
    return m;
  }
};

TEST_F(MaterialTechChoice, TheRendererOwnTechniques) {
  EXPECT_EQ(slot(PASS_EARLY_Z, nullptr, POS), "Early Z:T0");
  EXPECT_EQ(slot(PASS_SHADOW_MAP, nullptr, POS), "Position:T00000");
  EXPECT_EQ(slot(PASS_SHADOW_MAP, nullptr, POS | SKIN), "Position:T10000");
  EXPECT_EQ(MaterialTech(PASS_EARLY_Z, nullptr, 0, 0, false), nullptr); // no components
  EXPECT_EQ(MaterialTech(PASS_STENCIL_SHADOW, nullptr, POS, 0, false), nullptr);
}

TEST_F(MaterialTechChoice, DeferredSlotByImagesAndNormals) {
  Display.settings.bumpMode = 1;
  Material plain = material(MTECH_DEFAULT, false, false), mapped = material(MTECH_DEFAULT, true, true);
  // How the digits after the T follow the input in these cases: the first is skinning, the second
  // the number of materials, the third the base images (0, 1 or 2), the fourth the surface (0
  // without normals, 1 with them, 2 with base1, more for parallax). So "plain" gives 0101 and
  // "mapped" 0122.
  EXPECT_EQ(slot(PASS_SOLID, plain, POS | NRM | TAN | TEX0), "Deferred:T01010000000");
  EXPECT_EQ(slot(PASS_SOLID, mapped, POS | NRM | TAN | TEX0), "Deferred:T01220000000");
  // Parallax needs "BumpMapping" above 1 and full detail: slot 2 at level 0 only.
  Display.settings.bumpMode = 2;
  EXPECT_EQ(slot(PASS_SOLID, mapped, POS | NRM | TAN | TEX0), "Deferred:T01230000000");
  EXPECT_EQ(slot(PASS_SOLID_REFLECTION, mapped, POS | NRM | TAN | TEX0), "Deferred:T01220000000");
  Display.settings.bumpMode = 3;
  EXPECT_EQ(slot(PASS_SOLID, mapped, POS | NRM | TAN | TEX0), "Deferred:T01250000000");
  // Shader model 2 takes the fourth digit from 5 back to 3, the value that bumpMode 2 gave, though
  // bumpMode is still 3.
  Display.shaderModel = 2;
  EXPECT_EQ(slot(PASS_SOLID, mapped, POS | NRM | TAN | TEX0), "Deferred:T01230000000");
  // No normals: skinned, 1 and zeros, never a bend, even for grass.
  Material grass = material(MTECH_GRASS, true, false);
  EXPECT_EQ(slot(PASS_SOLID, grass, POS | TEX0), "Deferred:T01000000000");
  EXPECT_EQ(slot(PASS_SOLID_REFLECTION, grass, POS | TEX0 | SKIN), "Deferred:T11000000000");
  // Without the deferred path the solid slots stay empty.
  Renderer.pathSetting = Renderer.reflectionPathSetting = RENDER_FORWARD;
  EXPECT_EQ(MaterialTech(PASS_SOLID, nullptr, POS | NRM, 0, false), nullptr);
}

TEST_F(MaterialTechChoice, GrassOnASkinnedMeshBendsUnskinned) {
  Material grass = material(MTECH_GRASS, true, false);
  const UInt c = POS | NRM | TEX0 | SKIN;
  EXPECT_EQ(slot(PASS_SIMPLE, grass, c), "Simple:T011110110");
  // The tenth digit is the bend, 1 for grass and 2 or 3 for a leaf. The first digit stays 0
  // although the mesh has SKIN: where a bend applies, skinning gives way.
  EXPECT_EQ(slot(PASS_SOLID, grass, c), "Deferred:T01111000010");
  EXPECT_EQ(slot(PASS_EARLY_Z, grass, c), "");
  EXPECT_EQ(slot(PASS_SHADOW_MAP, grass, c), "Position:T01010");
  // A leaf bends only with its helper positions and the bending switch.
  Material leaf = material(MTECH_LEAF, true, false);
  EXPECT_EQ(slot(PASS_SOLID, leaf, c | VTX_HLP), "Deferred:T01111000020");
  EXPECT_EQ(slot(PASS_SOLID, leaf, c | VTX_HLP | VTX_SIZE), "Deferred:T01111000030");
  // With bending off, the tenth digit falls to 0 and skinning returns in the first. The fifth
  // digit stays 1, so it belongs to the technique and not to the bend.
  Display.leafBending = false;
  EXPECT_EQ(slot(PASS_SOLID, leaf, c | VTX_HLP), "Deferred:T11111000000");
}

TEST_F(MaterialTechChoice, BlendedMaterialsSkipTheirSlots) {
  const UInt c = POS | NRM | TEX0;
  Material blend = material(MTECH_BLEND, true, false), light = material(MTECH_BLEND_LIGHT, true, false);
  for (Int pass : {PASS_SIMPLE, PASS_SOLID, PASS_SOLID_REFLECTION, PASS_SET_COLOR, PASS_SHADOW_MAP})
    EXPECT_EQ(slot(pass, blend, c), "") << pass;
  EXPECT_EQ(slot(PASS_BLEND, blend, c), "Blend:T0001");
  EXPECT_EQ(slot(PASS_BLEND, light, c), "");
  // Unlike the plain blend above, this technique keeps its shadow-map name.
  Material tested = material(MTECH_TEST_BLEND_LIGHT, true, false);
  EXPECT_EQ(slot(PASS_SHADOW_MAP, tested, c), "Position:T01100");
  // With the forward path chosen first, the null below comes from the blended material and not
  // from the path.
  Renderer.pathSetting = RENDER_FORWARD;
  MaterialSet set;
  set.m[0] = &blend;
  EXPECT_EQ(ForwardTechsFor(&set, c, 0, false), nullptr);
  // The blend-light key: shadows counted unless on the simple path, where S is its last byte.
  MaterialTechValues v = BlendLightTechValuesFor(&set, c);
  BlendLightKey k = MaterialBlendLightKey(v, RENDER_FORWARD);
  // The name is the seven key bytes followed by the shadow count: 0011001, then 3. On the simple
  // path below, the seventh byte is 0 and so is the count.
  EXPECT_EQ(std::string(BlendLightTechName(k, 3).text()), "T00110013");
  Renderer.techniqueFlag = false;
  k = MaterialBlendLightKey(BlendLightTechValuesFor(&set, c), RENDER_SIMPLE);
  EXPECT_EQ(std::string(BlendLightTechName(k, 0).text()), "T00110000");
}

TEST_F(MaterialTechChoice, ReflectionSettingKeepsSingleMaterials) {
  Material shiny = material(MTECH_DEFAULT, true, false), second = material(MTECH_DEFAULT, true, false);
  shiny.reflectionMap.load(imageA);
  // material() derived its values before the reflection map was there, so they are derived again.
  shiny.refreshDerived();
  Display.settings.texReflect = 1;
  const UInt c = POS | NRM | TEX0;
  EXPECT_EQ(slot(PASS_SOLID, shiny, c), "Deferred:T01110001000");
  MaterialSet set;
  set.m[0] = &shiny;
  set.m[1] = &second;
  // The second digit counts two materials, and the eighth, reflection, drops to 0: at texReflect 1
  // only a single material keeps it.
  EXPECT_EQ(slot(PASS_SOLID, &set, c | VTX_MATERIAL), "Deferred:T02110000000");
  EXPECT_EQ(slot(PASS_SOLID, &set, c), "Deferred:T01110001000") << "without material weights one material counts";
  Display.settings.texReflect = 0;
  EXPECT_EQ(slot(PASS_SOLID, shiny, c), "Deferred:T01110000000");
}

TEST_F(MaterialTechChoice, LowerLevelsTakeMacroAndDropDetail) {
  Material m = material(MTECH_DEFAULT, true, false);
  m.macroMap.load(imageB);
  m.detailMap.load(imageA);
  m.refreshDerived();
  const UInt c = POS | NRM | TEX0;
  // Level 0 sets the sixth digit, detail, and leaves the seventh, macro, at 0. Level 2 swaps them,
  // and with texMacro off neither is set: detail does not come back in its place.
  EXPECT_EQ(slot(PASS_SOLID, m, c, 0), "Deferred:T01110100000");
  EXPECT_EQ(slot(PASS_SOLID, m, c, 2), "Deferred:T01110010000"); // a batch mesh's level 2
  Display.settings.texMacro = false;
  EXPECT_EQ(slot(PASS_SOLID, m, c, 2), "Deferred:T01110000000");
  // Light maps: the ambient slot needs a light-map colour.
  m.lightMap.load(imageA);
  EXPECT_EQ(slot(PASS_AMBIENT, m, c | TEX1), "");
  m.lightMapColor = Vec(1, 1, 1);
  EXPECT_EQ(slot(PASS_AMBIENT, m, c | TEX1), "Ambient:T020");
  // The light map is still loaded, but without TEX1 the mesh has no coordinates for it, so the
  // second digit falls from 2 to 1.
  EXPECT_EQ(slot(PASS_AMBIENT, m, c), "Ambient:T010");
}

TEST_F(MaterialTechChoice, FurTakesItsOwnFile) {
  Material fur = material(MTECH_FUR, true, false);
  const UInt c = POS | NRM | TEX0;
  EXPECT_EQ(slot(PASS_SOLID, fur, c), "Fur:Base01");
  EXPECT_EQ(slot(PASS_FUR, fur, c | VTX_SIZE), "Fur:Soft011");
  // The temporary material lives until the whole expression ends, long enough for slot() to keep
  // its address in a set.
  EXPECT_EQ(slot(PASS_FUR, material(MTECH_DEFAULT, true, false), c), "");
}

// --- the sweep ---

// The technique names of a built shader file.
std::set<std::string> BuiltNames(const std::string &file) {
  std::set<std::string> names;
  File f;
  Shader shader;
  // An unreadable file gives an empty set, which the caller's ASSERT_FALSE reports once instead of
  // every lookup failing.
  if (!f.readDisk(KV::Test::S(std::string(KV_SHADER_FOLDER) + "/" + file)) || !shader.load(f, KV::Test::S(file)))
    return names;
  for (Int i = 0; i < shader.techs.count; i++) names.insert(shader.techs[i].name.text());
  return names;
}

TEST_F(MaterialTechChoice, EveryNameOfGeneratedInputsIsBuilt) {
  std::map<std::string, std::set<std::string>> built;
  for (CChar8 *file : MaterialTechFiles) {
    built[file] = BuiltNames(file);
    ASSERT_FALSE(built[file].empty()) << file;
    Memc<AnsiStr> listed;
    ASSERT_TRUE(MaterialTechNames(file, listed));
    // A name listed twice counts twice on the left but once in the set, so a repeat shows up as a
    // difference in size.
    EXPECT_EQ(size_t(listed.count), built[file].size()) << file << ": the pack builds what the names list";
  }
  // A file name that is not in the map gets an empty set from operator[], so the lookup fails as a
  // normal expectation.
  auto expectBuilt = [&](const std::string &file, const AnsiStr &name, const char *what) {
    EXPECT_TRUE(built[file].count(name.text())) << what << ": " << file << " lacks " << name.text();
  };

  // The fixed seed makes each run generate the same rounds, so a failing round can be repeated.
  // Adding or moving a pick() shifts all the values after it.
  std::mt19937 rng(23);
  auto pick = [&](Int n) { return Int(rng() % UInt(n)); };
  const UInt bits[] = {VTX_NRM, VTX_TAN, VTX_TEX0, VTX_TEX1, VTX_MATRIX, VTX_BLEND, VTX_SIZE, VTX_MATERIAL, VTX_HLP, VTX_COLOR};
  const Flt amounts[] = {0, 0.0001f, 0.01f, 0.03f, 0.05f, 1};
  Material pool[3];
  std::set<std::string> met;
  for (Int round = 0; round < 20000; round++) {
    DisplaySettings &s = Display.settings;
    s.bumpMode = pick(4), s.texDetail = pick(3), s.texReflect = pick(3), s.texMacro = pick(2);
    Display.shaderModel = pick(2) ? 3 : 2;
    Display.leafBending = pick(4) != 0;
    Renderer.techniqueFlag = pick(2);
    Renderer.pathSetting = pick(3);
    for (Material &m : pool) {
      // The pool is reused, and a slot is loaded only about every second time; without the reset,
      // images from earlier rounds would pile up until nearly every slot was full.
      m.reset();
      m.technique = MaterialTechnique(pick(MTECH_NUM));
      ImageRef *slots[] = {&m.base0, &m.base1, &m.detailMap, &m.macroMap, &m.reflectionMap, &m.lightMap};
      for (ImageRef *r : slots)
        if (pick(2)) r->load(imageA);
      m.bump = amounts[pick(6)], m.normalScale = amounts[pick(6)], m.detailPower = amounts[pick(6)];
      m.reflect = amounts[pick(6)], m.detailScale = Flt(pick(2));
      m.lightMapColor = Vec(amounts[pick(6)], 0, 0);
      m.refreshDerived();
    }
    MaterialSet set;
    // Any entry may be null, the first included, and one material may stand in several entries.
    for (Int i = 0; i < 4; i++) set.m[i] = pick(4) ? &pool[pick(3)] : nullptr;
    const MaterialSet *use = pick(8) ? &set : nullptr;
    UInt components = VTX_POS;
    // VTX_MATRIX and VTX_BLEND are picked separately, so meshes with just one half of SKIN occur
    // too.
    for (UInt b : bits)
      if (pick(2)) components |= b;
    const Int lod = pick(3);
    for (Int pass = 0; pass <= PASS_SHADOW_MAP; pass++) {
      AnsiStr name;
      if (CChar8 *file = MaterialTechName(pass, MaterialTechValuesFor(pass, use, components, lod, false), name)) {
        expectBuilt(file, name, "slot");
        met.insert(std::string(file) + ":" + name.text());
      }
    }
    // A null set or a null first entry counts as the fallback material. A blended main material
    // gets no forward set, so its forward names are not looked up.
    const Material &main = use && use->m[0] ? *use->m[0] : FallbackMaterial;
    if (!main.isBlended()) {
      ForwardKey k = MaterialForwardKey(MaterialTechValuesFor(PASS_SOLID, use, components, lod, true));
      for (Int slot = 0; slot < FORWARD_SLOTS; slot++) expectBuilt("Forward", ForwardTechName(k, slot), "forward");
    }
    if (components & VTX_NRM) {
      BlendLightKey k = MaterialBlendLightKey(BlendLightTechValuesFor(use, components), Renderer.pathSetting);
      // A key whose seventh byte is 0 has no shadow count, so its name is asked for with 0 each
      // time; otherwise the counts 0 to 6 must all be built.
      for (Int n = 0; n <= 6; n++) expectBuilt("Blend Light", BlendLightTechName(k, k.k[6] ? n : 0), "blend light");
    }
    // Stops at the first bad round, as one missing name could otherwise be reported thousands of
    // times.
    if (HasFailure()) break;
  }
  // A choice that returned null for everything would pass all the lookups above; this count
  // catches it.
  EXPECT_GT(met.size(), 150u); // the sweep reaches far into the families
}

} // namespace
} // namespace KV

namespace KV {
namespace {

// The hook captures nothing, so it leaves its arguments in these globals. The pass and level start
// at -1, which no expected value equals.
const MaterialSet *HookSet = nullptr;
UInt HookComponents = 0;
Int HookPass = -1, HookLod = -1;
// An invented non-null address that the test only compares; it points to no technique and must not
// be dereferenced.
ShaderTech *const Replaced = reinterpret_cast<ShaderTech *>(0x40);

TEST(MaterialTechHooks, TheDisplayHookTakesTheChoiceWithItsArguments) {
  Display.setTechHook([](Int pass, const MaterialSet *set, UInt components, Int lod, Bool) -> ShaderTech * {
    HookPass = pass, HookSet = set, HookComponents = components, HookLod = lod;
    return Replaced;
  });
  MaterialSet set;
  EXPECT_EQ(GetMaterialTech(PASS_BEHIND, &set, VTX_POS | VTX_NRM, 2, true), Replaced);
  EXPECT_EQ(HookPass, PASS_BEHIND);
  EXPECT_EQ(HookSet, &set);
  EXPECT_EQ(HookComponents, VTX_POS | VTX_NRM);
  EXPECT_EQ(HookLod, 2);
  EXPECT_EQ(GetMaterialTech(PASS_BEHIND, &set, 0, 0, false), nullptr) << "no components, no hook";
  // Display outlives this test, and a hook left in it would hand the invented pointer to later
  // callers.
  Display.setTechHook(nullptr);
}

} // namespace
} // namespace KV
