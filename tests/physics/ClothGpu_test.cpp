// Cloth drawn through the renderer on the GL device (Mesa, 64 × 64): a "CLMS" file with a material
// beside it and a render mesh loads both and picks its techniques; a cloth of it hanging from two
// pins, filed by Cloth::draw in the prepare pass, covers the square below the pins in the
// material's colour on the deferred path (against its golden: per channel within 2, at most 1% of
// the pixels beyond) and covers it on the forward and simple paths too, nothing above; the lists
// give back the material's draw references; the shadow list draws it with the shadow technique;
// the mesh posed by a skeleton files its render mesh into the instance's lists; binding a
// skeleton remaps the render mesh's bones.
//
// Goldens live in tests/physics/golden/; KV_WRITE_GOLDENS=1 writes them from what is drawn.
#include "graphics/HeadlessDisplay.h"
#include "Golden.h"
#include "physics/Cloth.h"
#include "physics/Physics.h"

#include "graphics/Camera.h"
#include "graphics/InstanceLists.h"
#include "graphics/Light.h"
#include "graphics/Renderer.h"
#include "graphics/View.h"
#include "mesh/AnimatedSkeleton.h"
#include "mesh/MaterialTech.h"
#include "mesh/MeshDraw.h"
#include "mesh/Skeleton.h"
#include "misc/App.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/ResourceStore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace KV {
namespace Test {

namespace {

constexpr Int W = 64, H = 64;
typedef std::vector<Byte> Pixels;
const Vec4 ClothColor(0.2f, 0.8f, 0.4f, 1);

void ExpectGolden(const Pixels &px, const std::string &name, Int tolerance, Flt maxShare) {
  KV::Test::ExpectGoldenRgba(px, W, H, KV::Test::GoldenFolder(__FILE__), name, tolerance, maxShare);
}

const Byte *At(const Pixels &p, Int x, Int y) { return &p[(size_t(y) * W + x) * 4]; }
Bool Lit(const Pixels &p, Int x, Int y) { return At(p, x, y)[0] + At(p, x, y)[1] + At(p, x, y)[2] > 60; }

// The cloth the prepare pass files.
Cloth *Drawn = nullptr;
void (*Lighting)() = nullptr; // the frame's lights, submitted in the prepare pass
void Draw() {
  if (Renderer.drawPass == PASS_PREPARE && Drawn) Drawn->draw(Vec(0, 0, 0));
  if (Renderer.drawPass == PASS_PREPARE && Lighting && !Renderer.extraLight) Lighting();
}
// A shadowed sun shining along the view, from behind the camera (six maps by default).
void Sun() {
  LightDir d;
  d.dir = Vec(0, 0, 1);
  d.color = Vec(0.6f, 0.6f, 0.6f);
  d.submit(true, nullptr);
}

typedef ResourceRef<ClothMesh, ClothMeshStore> ClothMeshRef;

// A "CLMS" of version 0 in dir naming material: "cloth.mtrl" is written beside it; an 8 × 8 grid
// over the unit square of the xy plane and its render mesh.
Str WriteClothMesh(const TempDir &dir, const char *file, const char16_t *material) {
  Material m;
  m.reset();
  m.color = ClothColor;
  m.cull = 0;
  EXPECT_TRUE(m.save(S(dir / "cloth.mtrl")));
  MeshGeometry g;
  g.makeGrid(8, 8, VTX_TEX0).splitQuads();
  g.computeNormals(true);
  MeshRender render;
  EXPECT_TRUE(render.create(g, ~0u, false, true));
  File f;
  f.writeMemory();
  EXPECT_TRUE(f.put("CLMS", 4));
  f.putByte(0).putStr(Str(material));
  EXPECT_TRUE(g.save(f));
  EXPECT_TRUE(render.save(f));
  const Str name = S(dir / file);
  EXPECT_TRUE(FileReplace(f, name, nullptr, Str()));
  return name;
}

class ClothGpu : public HeadlessDisplay {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(Physics.createTry(1, false, Str(u"Bin")));
    InstallMaterialTechHooks(); // before the display creates the renderer
    HeadlessDisplay::SetUpTestSuite();
    { // the stores', lists' and scene's tables grow for good on a first frame
      TempDir dir("kv_clothgpu");
      ClothMeshRef mesh = LoadMesh(dir);
      ASSERT_TRUE(mesh);
      Cloth cloth;
      Hang(*mesh, cloth);
      Frame(cloth, RENDER_FORWARD);
      Frame(cloth, RENDER_DEFERRED);
      Frame(cloth, RENDER_FORWARD, 0.25f, Sun);
      Frame(cloth, RENDER_DEFERRED, 0.25f, Sun);
      DisplayLockScope lock;
      InstallMeshDrawHooks();
      SkelInstance skel;
      mesh->draw(skel);
      mesh->drawShadow(skel);
      ClearInstanceLists();
    }
    Display.del();
    liveBefore = LiveAllocCount();
    Display.create();
  }
  static void TearDownTestSuite() {
    HeadlessDisplay::TearDownTestSuite();
    Physics.del();
  }
  void SetUp() override { App.active = true; }
  void TearDown() override {
    App.active = false;
    DisplayLockScope lock;
    Renderer.setPath(RENDER_DEFERRED);
    Display.ambientColorVec(Vec(0.4f, 0.4f, 0.4f));
    Camera().makeActive();
  }

  // Through the store, whose meshes choose their techniques again when the path changes.
  static ClothMeshRef LoadMesh(const TempDir &dir) {
    ClothMeshRef r;
    r.get(WriteClothMesh(dir, "cape.clothmesh", u"cloth.mtrl"));
    return r;
  }
  // The cloth upright at z 2 over x −0.5 .. 0.5, y −0.5 .. 0.5, hung from its top corners for half
  // a second. On screen the pins' row is pixel 24 and the cloth spans pixels 24 .. 40 across.
  static void Hang(ClothMesh &mesh, Cloth &cloth) {
    Physics.setStepMode(1);
    Matrix pose = Matrix().identity();
    pose.pos = Vec(-0.5f, -0.5f, 2);
    ASSERT_TRUE(cloth.create(mesh, pose, ClothParams()));
    cloth.attachVertex(7 * 8, Vec(-0.5f, 0.5f, 2), nullptr);
    cloth.attachVertex(8 * 8 - 1, Vec(0.5f, 0.5f, 2), nullptr);
    for (Int i = 0; i < 30; i++) {
      Physics.beginStep(1.f / 60);
      Physics.endStep();
    }
  }
  static Pixels Frame(Cloth &cloth, Int path, Flt ambient = 1, void (*lights)() = nullptr) {
    DisplayLockScope lock;
    // 90 degrees vertically over a square target: a point (x, y, z) lands at 32 + 32 x / z.
    Display.view(RectangleI(0, 0, W, H), 0.1f, 100, Vec2(0, 1.5707964f), 0);
    Camera c;
    c.matrix = Matrix().identity();
    c.makeActive();
    Renderer.clearColor = Color(0, 0, 0, 255);
    Renderer.setPath(path);
    Display.ambientColorVec(Vec(ambient, ambient, ambient)); // without lights, 1 gives the albedo
    Drawn = &cloth;
    Lighting = lights;
    Renderer.render(Draw);
    Lighting = nullptr;
    Drawn = nullptr;
    Pixels p(size_t(W) * H * 4);
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, W, H, p.data()));
    EXPECT_EQ(D3DDevice->takeError(), 0u);
    return p;
  }
};

} // namespace

TEST_F(ClothGpu, AClothMeshLoadsItsRenderMeshMaterialAndTechniques) {
  TempDir dir("kv_clothgpu");
  ClothMeshRef mesh = LoadMesh(dir);
  ASSERT_TRUE(mesh);
  ASSERT_TRUE(mesh->material);
  EXPECT_EQ(mesh->material->color.y, ClothColor.y);
  EXPECT_EQ(mesh->render.vertexCount(), 64);
  EXPECT_EQ(mesh->render.tris, 98u);
  EXPECT_TRUE(mesh->render.components & VTX_NRM);
  // The cloth's layout is position, normal and texture coordinate.
  for (Int slot : {PASS_SIMPLE, PASS_SOLID, PASS_SHADOW_MAP}) {
    EXPECT_NE(mesh->clothTechniques[slot], nullptr) << slot;
    EXPECT_NE(mesh->techniques[slot], nullptr) << slot;
  }
  // A missing material is allowed: the mesh loads without one.
  ClothMesh bare;
  EXPECT_TRUE(bare.load(WriteClothMesh(dir, "bare.clothmesh", u"missing.mtrl")));
  EXPECT_FALSE(bare.material);
  EXPECT_NE(bare.clothTechniques[PASS_SHADOW_MAP], nullptr);
  bare.del();
  EXPECT_EQ(bare.clothTechniques[PASS_SHADOW_MAP], nullptr);
  // Forward sets exist only while the forward path is in use: a path change chooses again.
  EXPECT_EQ(mesh->clothForwardTechnique, nullptr);
  {
    DisplayLockScope lock;
    Renderer.setPath(RENDER_FORWARD);
  }
  EXPECT_NE(mesh->clothForwardTechnique, nullptr);
  EXPECT_NE(mesh->forwardTechnique, nullptr);
}

TEST_F(ClothGpu, DrawnClothCoversTheSquareBelowItsPins) {
  TempDir dir("kv_clothgpu");
  ClothMeshRef mesh = LoadMesh(dir);
  ASSERT_TRUE(mesh);
  Cloth cloth;
  Hang(*mesh, cloth);
  const Material &material = *mesh->material;
  struct Case {
    Int path;
    const char *name;
  };
  for (const Case &c : {Case{RENDER_DEFERRED, "deferred"}, Case{RENDER_FORWARD, "forward"}, Case{RENDER_SIMPLE, "simple"}}) {
    const Pixels px = Frame(cloth, c.path);
    Int above = 0, below = 0;
    for (Int y = 0; y < H; y++)
      for (Int x = 0; x < W; x++) (y < 23 ? above : below) += Lit(px, x, y);
    EXPECT_EQ(above, 0) << c.name;
    EXPECT_GT(below, 150) << c.name; // most of the 16 × 16 square under the pins
    for (Int y : {27, 32, 36}) EXPECT_TRUE(Lit(px, 32, y)) << c.name << " at 32, " << y;
    EXPECT_FALSE(Lit(px, 10, 32)) << c.name;
    EXPECT_EQ(ClothList.count, 0) << c.name;
    EXPECT_EQ(material.drawRefs, 0) << c.name; // every filed entry gave its reference back
    if (c.path == RENDER_DEFERRED) {
      // The material's colour under an ambient light of 1.
      for (Int y : {28, 33})
        for (Int x : {29, 32, 35}) {
          const Byte *p = At(px, x, y);
          EXPECT_NEAR(p[0], 51, 2) << x << ", " << y;
          EXPECT_NEAR(p[1], 204, 2) << x << ", " << y;
          EXPECT_NEAR(p[2], 102, 2) << x << ", " << y;
        }
      ExpectGolden(px, "cloth_deferred.png", 2, 0.01f);
    }
  }
}

// Forward, the cloth takes the technique of the light being drawn (a sun with six maps once drew
// the point light's and added nothing): it reads as on the deferred path (within 3/255), brighter
// than the ambient alone.
TEST_F(ClothGpu, ForwardClothUnderTheSunIsLitAsDeferred) {
  TempDir dir("kv_clothgpu");
  ClothMeshRef mesh = LoadMesh(dir);
  ASSERT_TRUE(mesh);
  Cloth cloth;
  Hang(*mesh, cloth);
  const Pixels deferred = Frame(cloth, RENDER_DEFERRED, 0.25f, Sun), forward = Frame(cloth, RENDER_FORWARD, 0.25f, Sun);
  for (Int y : {28, 33})
    for (Int x : {29, 32, 35}) {
      const Byte *d = At(deferred, x, y), *f = At(forward, x, y);
      for (Int c = 0; c < 3; c++) EXPECT_NEAR(f[c], d[c], 3) << x << ", " << y << " channel " << c;
      EXPECT_GT(f[1], Int(std::lround(ClothColor.y * 0.25f * 255)) + 30) << x << ", " << y << ": the sun lights it";
    }
}

TEST_F(ClothGpu, DrawsFileIntoTheCameraPassListsOnly) {
  TempDir dir("kv_clothgpu");
  ClothMeshRef mesh = LoadMesh(dir);
  ASSERT_TRUE(mesh);
  Cloth cloth;
  Hang(*mesh, cloth);
  DisplayLockScope lock;
  Display.view(RectangleI(0, 0, W, H), 0.1f, 100, Vec2(0, 1.5707964f), 0);
  Camera c;
  c.matrix = Matrix().identity();
  c.makeActive();
  Renderer.path = RENDER_DEFERRED;
  Renderer.setPass(PASS_PREPARE);
  cloth.drawShadow();
  cloth.draw(Vec(1, 2, 3));
  ASSERT_EQ(ShadowClothList.count, 1);
  ASSERT_EQ(ClothList.count, 1);
  EXPECT_EQ(ShadowClothList[0].tech, mesh->clothTechniques[PASS_SHADOW_MAP]);
  EXPECT_EQ(ClothList[0].tech, mesh->clothTechniques[PASS_SOLID]);
  EXPECT_EQ(ClothList[0].v, Vec(1, 2, 3));
  EXPECT_EQ(ClothList[0].stamp, Int(Physics.stepCount));
  EXPECT_EQ(mesh->material->drawRefs, 2);
  // MaterialOverride takes the place of the mesh's material.
  Material over;
  over.reset();
  MaterialOverride = &over;
  cloth.draw(Vec(0, 0, 0));
  MaterialOverride = nullptr;
  ASSERT_EQ(ClothList.count, 2);
  EXPECT_EQ(ClothList[1].material, &over);
  ClearInstanceLists();
  EXPECT_EQ(mesh->material->drawRefs, 0);
  EXPECT_EQ(over.drawRefs, 0);
  // Out of the view (behind the camera) nothing is filed.
  c.matrix = Matrix(Vec(-1, 0, 0), Vec(0, 1, 0), Vec(0, 0, -1), Vec(0, 0, 0));
  c.makeActive();
  cloth.draw(Vec(0, 0, 0));
  cloth.drawShadow();
  EXPECT_EQ(ClothList.count + ShadowClothList.count, 0);
  // An empty cloth files nothing.
  Cloth none;
  none.draw(Vec(0, 0, 0));
  EXPECT_EQ(ClothList.count, 0);
}

TEST_F(ClothGpu, TheShadowListDrawsTheClothWithTheShadowTechnique) {
  TempDir dir("kv_clothgpu");
  ClothMeshRef mesh = LoadMesh(dir);
  ASSERT_TRUE(mesh);
  Cloth cloth;
  Hang(*mesh, cloth);
  Pixels px(size_t(W) * H * 4);
  {
    DisplayLockScope lock;
    Display.view(RectangleI(0, 0, W, H), 0.1f, 100, Vec2(0, 1.5707964f), 0);
    Camera c;
    c.matrix = Matrix().identity();
    c.makeActive();
    Renderer.setPass(PASS_SHADOW_MAP);
    ClearColorDepth(Color(0, 0, 0, 255));
    cloth.drawShadow();
    ASSERT_EQ(ShadowClothList.count, 1);
    DrawShadowLists();
    EXPECT_EQ(ShadowClothList.count, 0);
    EXPECT_EQ(mesh->material->drawRefs, 0);
    ASSERT_TRUE(D3DDevice->readBackBuffer(0, 0, W, H, px.data()));
    EXPECT_EQ(D3DDevice->takeError(), 0u);
  }
  // "Position" writes the depth: some grey where the cloth is, nothing above its pins.
  for (Int y : {27, 32, 36}) EXPECT_GT(At(px, 32, y)[0], 0) << y;
  for (Int x = 0; x < W; x++)
    for (Int y = 0; y < 22; y++) ASSERT_EQ(At(px, x, y)[0], 0) << x << ", " << y;
}

TEST_F(ClothGpu, TheMeshPosedByASkeletonFilesItsRenderMeshIntoTheInstanceLists) {
  TempDir dir("kv_clothgpu");
  ClothMeshRef mesh = LoadMesh(dir);
  ASSERT_TRUE(mesh);
  SkelInstance skel;
  DisplayLockScope lock;
  InstallMeshDrawHooks();
  struct Case {
    Int path;
    CPtr key;
  };
  const Case cases[] = {{RENDER_DEFERRED, mesh->techniques[PASS_SOLID]}, {RENDER_SIMPLE, mesh->techniques[PASS_SIMPLE]}};
  for (const Case &c : cases) {
    Renderer.path = c.path;
    Renderer.setPass(PASS_PREPARE);
    mesh->draw(skel);
    mesh->drawShadow(skel);
    ASSERT_EQ(SkinnedSolidLists.count, 1) << c.path;
    ASSERT_EQ(SkinnedSolidLists[0].materials.count, 1);
    EXPECT_EQ(SkinnedSolidLists[0].materials[0].key, mesh->material.resource());
    ASSERT_EQ(SkinnedSolidLists[0].materials[0].techs.count, 1);
    EXPECT_EQ(SkinnedSolidLists[0].materials[0].techs[0].key, c.key);
    EXPECT_EQ(SkinnedSolidLists[0].materials[0].techs[0].items[0].render, &mesh->render);
    EXPECT_EQ(SkinnedAmbientLists.count, 0); // no light map: no ambient technique
    ASSERT_EQ(SkinnedShadowLists.count, 1);
    EXPECT_EQ(SkinnedShadowLists[0].materials[0].techs[0].key, mesh->techniques[PASS_SHADOW_MAP]);
    ClearInstanceLists();
    EXPECT_EQ(mesh->material->drawRefs, 0);
  }
  Renderer.path = RENDER_DEFERRED;
}

TEST_F(ClothGpu, BindingASkeletonRemapsTheRenderMeshBones) {
  MeshGeometry g;
  g.makeGrid(3, 3, VTX_TEX0).splitQuads();
  g.computeNormals(true);
  g.addComponents(VTX_MATRIX | VTX_BLEND);
  for (Int i = 0; i < g.vtx.count; i++) {
    g.vtx.matrix[i] = VecB4{{Byte(1 + i % 3), 0, 0, 0}}; // bones 0, 1, 2 of the file's map, 1-based
    g.vtx.blend[i] = 1;
  }
  MeshRender render;
  ASSERT_TRUE(render.create(g, ~0u, false, true));
  // Version 1 naming "spine", "body" and "arm", without a skeleton file.
  File f;
  f.writeMemory();
  ASSERT_TRUE(f.put("CLMS", 4));
  f.putByte(1).putStr(Str());
  ASSERT_TRUE(g.save(f));
  ASSERT_TRUE(render.save(f));
  const char names[] = "spine\0body\0arm";
  const Byte parents[3] = {255, 0, 1};
  const UInt offsets[3] = {0, 6, 11};
  UInt count = 3, size = sizeof(names);
  f.put(&count, 4);
  f.put(&size, 4);
  for (Int i = 0; i < 3; i++) {
    f.putByte(parents[i]);
    f.put(&offsets[i], 4);
  }
  f.put(names, Int(size));
  f.putStr(Str());
  f.pos(0);
  ClothMesh mesh;
  ASSERT_TRUE(mesh.load(f));
  ASSERT_TRUE(mesh.render.components & VTX_MATRIX);
  // A skeleton that lacks "arm", with "body" first: arm takes its parent's new index.
  Skeleton skel;
  skel.setBoneCount(2);
  std::strcpy(skel.bones[0].name, "body");
  std::strcpy(skel.bones[1].name, "spine");
  skel.bones[0].parent = 1;
  mesh.setSkeleton(&skel);
  MeshGeometry back;
  ASSERT_TRUE(back.createFromRender(mesh.render, ~0u));
  ASSERT_EQ(back.vtx.count, 9);
  const Int want[3] = {1, 0, 0}; // spine → 1, body → 0, arm → body's 0
  for (Int i = 0; i < 9; i++) {
    Int original = -1;
    for (Int k = 0; k < 9; k++)
      if ((back.vtx.pos[i] - g.vtx.pos[k]).length() < 1e-4f) original = k;
    ASSERT_GE(original, 0) << i;
    EXPECT_EQ(back.vtx.matrix[i].c[0], want[original % 3] + 1) << i;
    EXPECT_EQ(mesh.geometry.vtx.matrix[original].c[0], want[original % 3] + 1) << original;
  }
}

} // namespace Test
} // namespace KV
