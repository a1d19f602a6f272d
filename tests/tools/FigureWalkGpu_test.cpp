// The built figure walking on the GL device: posed by "anim/walk.anim" at three times of the cycle
// and drawn skinned, against the same mesh skinned on the CPU (MeshGeometry::skin) with the pose's
// bone matrices and drawn unskinned, in the same material under the same camera. Tolerance: every
// pixel within 2/255 of the other picture's pixel at the same place or at one of its eight
// neighbours (a silhouette may move by one pixel where the GPU's sums round otherwise). The three
// poses (skinned above, CPU-skinned below) go to the build folder as a PNG. The built figure follows
// one bone a vertex: blending between two bones is not exercised here.
#include "Source/GameSettings.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Renderer.h"
#include "mesh/AnimatedSkeleton.h"
#include "mesh/MaterialTech.h"
#include "mesh/MeshBundle.h"
#include "mesh/MeshDraw.h"
#include "mesh/Skeleton.h"
#include "misc/PakSet.h"
#include "misc/Secure.h"

#include "graphics/HeadlessDisplay.h"
#include "TestUtil.h"
#include "WalkPictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>


using namespace KV;

namespace {

constexpr Int Size = KV::Test::WalkSize;
constexpr Int Poses = 3;
const Flt Times[Poses] = {0.1f, 0.35f, 0.7f}; // the walk's cycle is one second long
const Matrix Identity(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), Vec(0, 0, 0));
const Vec Zero(0, 0, 0);
// The figure 2.1 m in front of the camera, seen from its left side, facing right.
const Matrix Placement(Vec(0, 0, -1), Vec(0, 1, 0), Vec(1, 0, 0), Vec(0, -0.93f, 2.1f));

using Picture = KV::Test::WalkPicture;

// What the frame's prepare pass submits: the figure skinned to Skel, or the CPU-skinned copy.
const Mesh *SkinnedMesh = nullptr;
SkelInstance *Skel = nullptr;
const Mesh *PlainMesh = nullptr;
void Draw() {
  if (Renderer.drawPass != PASS_PREPARE) return;
  if (SkinnedMesh) SkinnedMesh->submitSkinned(*Skel);
  if (PlainMesh) PlainMesh->submit(Identity, Zero, Zero, false);
}

struct Walk {
  Picture skinned[Poses], cpu[Poses];
  Bool loaded = false;
};

class FigureWalkGpu : public HeadlessDisplay {
 protected:
  // The first frames fill the shader store and the stores' tables, which keep their entries for
  // the run: the suite's block count is taken after one walk.
  static void SetUpTestSuite() {
    InstallMaterialTechHooks(); // before the display creates the renderer
    HeadlessDisplay::SetUpTestSuite();
    Display.del();
    Display.width = Display.height = Size;
    Display.create();
    ASSERT_TRUE(Paks.add(KV::Test::S(KV_DATA_PAK), &cipher));
    Shoot();
    Display.del();
    liveBefore = LiveAllocCount();
    Display.create();
  }

  inline static Secure cipher = DataPakSecure();

  static Picture frame() { return KV::Test::WalkFrame(Draw); }

  // The figure under a camera at the origin looking along z.
  static Walk Shoot() {
    Walk w;
    {
      DisplayLockScope lock;
      InstallMeshDrawHooks();
      Display.view(RectangleI(0, 0, Size, Size), 0.1f, 100, Vec2(0, 1.0f), 0);
      Camera c;
      c.matrix = Identity;
      c.makeActive();
      Renderer.clearColor = Color(0, 0, 0, 255);
    }
    const Mesh *fig = static_cast<const Mesh *>(MeshStore.get(u"obj/chr/figure/0.mesh"));
    EXPECT_NE(fig, nullptr);
    if (fig && fig->skeleton && fig->parts.count == 1) {
      w.loaded = true;
      const MeshPart &src = fig->parts[0];
      for (Int i = 0; i < Poses; i++) {
        SkelInstance skel;
        skel.create(fig->skeleton, 1, Placement);
        skel.resetPose();
        skel.applyAnimByName(u"anim/walk.anim", Times[i], 1);
        skel.computeMatrices(Placement);
        SkinnedMesh = fig;
        Skel = &skel;
        w.skinned[i] = frame();
        SkinnedMesh = nullptr;
        Skel = nullptr;

        // The draw's bone slots: the root's matrix, then one per bone.
        std::vector<Matrix> slots{skel.root.matrix};
        for (Int b = 0; b < skel.bones.count; b++) slots.push_back(skel.bones[b].matrix);
        Mesh cpu;
        {
          DisplayLockScope lock;
          MeshPart &p = cpu.createParts(1).parts[0];
          p.create(src, ~0u);
          p.geometry.skin(slots.data(), UInt(slots.size()));
          p.geometry.dropComponents(VTX_MATRIX | VTX_BLEND);
          p.buildRender(false);
          EXPECT_FALSE(p.render.components & (VTX_MATRIX | VTX_BLEND)); // drawn unskinned
          cpu.computeBox();
        }
        PlainMesh = &cpu;
        w.cpu[i] = frame();
        PlainMesh = nullptr;
        DisplayLockScope lock;
        cpu.del();
      }
    }
    DisplayLockScope lock;
    MeshStore.del();
    MaterialStore.del();
    ClearAnimationStores();
    EXPECT_EQ(D3DDevice->takeError(), 0u);
    return w;
  }
};

TEST_F(FigureWalkGpu, SkinnedWalkMatchesTheCpuSkinnedMesh) {
  Walk w = Shoot();
  ASSERT_TRUE(w.loaded);

  // Skinned above, CPU-skinned below.
  EXPECT_TRUE(KV::Test::WriteWalkSheet(w.skinned, w.cpu, Poses, "figure_walk.png"));

  for (Int i = 0; i < Poses; i++) {
    // The figure stands in the picture, whole: a good part of it covered, the border clear.
    EXPECT_GT(KV::Test::WalkCovered(w.skinned[i]), Size * Size / 32) << "pose " << i;
    for (Int k = 0; k < Size; k++)
      for (const Byte *c : {KV::Test::WalkAt(w.skinned[i], k, 0), KV::Test::WalkAt(w.skinned[i], k, Size - 1),
                            KV::Test::WalkAt(w.skinned[i], 0, k), KV::Test::WalkAt(w.skinned[i], Size - 1, k)})
        ASSERT_FALSE(c[0] || c[1] || c[2]) << "pose " << i << " reaches the border";
    EXPECT_EQ(KV::Test::WalkUnmatched(w.skinned[i], w.cpu[i]), 0) << "pose " << i;
    EXPECT_EQ(KV::Test::WalkUnmatched(w.cpu[i], w.skinned[i]), 0) << "pose " << i;
  }
  // The poses differ, by more than the comparison lets pass: the walk moves the limbs by more than
  // an edge's pixel.
  EXPECT_GT(KV::Test::WalkDiffering(w.skinned[0], w.skinned[1]), 100);
  EXPECT_GT(KV::Test::WalkDiffering(w.skinned[1], w.skinned[2]), 100);
  EXPECT_GT(KV::Test::WalkUnmatched(w.skinned[0], w.cpu[1]), 100);
  EXPECT_GT(KV::Test::WalkUnmatched(w.skinned[1], w.cpu[2]), 100);
}

} // namespace
