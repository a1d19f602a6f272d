// The built figure as a character walking a path on the GL device, drawn by its own drawMain at
// three times of the walk, against the same mesh skinned on the CPU (MeshGeometry::skin) with the
// character's bone matrices and drawn unskinned, under the same camera. Tolerance: every pixel
// within 2/255 of the other picture's pixel at the same place or at one of its eight neighbours.
// The three frames (drawn above, CPU-skinned below) go to the build folder as a PNG.
#include "Source/GameSettings.h"
#include "game/Chr.h"
#include "game/PathMesh.h"
#include "game/World.h"
#include "graphics/Camera.h"
#include "misc/Clock.h"
#include "physics/PhysBody.h"
#include "physics/Physics.h"
#include "mesh/Stores.h"
#include "graphics/Display.h"
#include "graphics/Renderer.h"
#include "mesh/AnimatedSkeleton.h"
#include "mesh/MaterialTech.h"
#include "mesh/MeshBundle.h"
#include "mesh/MeshDraw.h"
#include "mesh/Skeleton.h"
#include "misc/PakSet.h"
#include "misc/Secure.h"

#include "../game/PathFixtures.h"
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
constexpr Int Shots = 3;
const Int Frames[Shots] = {30, 90, 150}; // at 60 Hz along a walk of 1.35 units a second
const Matrix Identity(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), Vec(0, 0, 0));
const Vec Zero(0, 0, 0);
// The camera 6 units in front of the path's middle, at the figure's waist.
const Matrix CameraAt(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), Vec(16, 0.9f, 10));

using Picture = KV::Test::WalkPicture;

Game::Chr *Drawn = nullptr;
const Mesh *PlainMesh = nullptr;
void Draw() {
  if (Renderer.drawPass != PASS_PREPARE) return;
  if (Drawn) Drawn->drawMain();
  if (PlainMesh) PlainMesh->submit(Identity, Zero, Zero, false);
}

struct Walk {
  Picture drawn[Shots], cpu[Shots];
  Vec at[Shots];
  Bool loaded = false;
};

class ChrWalkGpu : public HeadlessDisplay {
 protected:
  static void SetUpTestSuite() {
    InstallMaterialTechHooks();
    HeadlessDisplay::SetUpTestSuite();
    Display.del();
    Display.width = Display.height = Size;
    Display.create();
    ASSERT_TRUE(Paks.add(KV::Test::S(KV_DATA_PAK), &cipher));
    Shoot(); // fills the stores' tables, which keep their entries for the run
    Display.del();
    liveBefore = LiveAllocCount();
    Display.create();
  }

  inline static Secure cipher = DataPakSecure();

  static Picture frame() { return KV::Test::WalkFrame(Draw); }

  // The character walks from (14, 16) to (18, 16) on a floor; shots at the given frames.
  static Walk Shoot() {
    Walk w;
    {
      DisplayLockScope lock;
      InstallMeshDrawHooks();
      Display.view(RectangleI(0, 0, Size, Size), 0.1f, 100, Vec2(0, 1.0f), 0);
      Camera c;
      c.matrix = CameraAt;
      c.makeActive();
      Renderer.clearColor = Color(0, 0, 0, 255);
    }
    EXPECT_TRUE(Physics.createTry(1, false, Str(u"Bin")));
    Physics.setGravity(Vec(0, -25, 0)).setStepMode(1);
    Clock.gameDelta = 1.f / 60;
    Actor ground;
    EXPECT_TRUE(ground.createTry(Box(Vec(0, -1, 0), Vec(32, 0, 32)), 0));
    _PathMesh tile;
    {
      KV::Test::AreaGeometry a;
      KV::Test::AreaFloor(a, 0, 0, 32);
      PathSettings agent;
      agent.controllerRadius = 0.5f;
      EXPECT_TRUE(KV::Test::BuildArea(tile, a, 0, 0, agent));
      EXPECT_TRUE(TheWorld.path.create(32));
      EXPECT_TRUE(tile.addToWorld(&TheWorld.path));
    }
    // The figure's capsule from its feet to its head: the skeleton's root stays at the feet.
    PhysBody body;
    body.newPart().create(Capsule(0.3f, 1.8f, Vec(0, 0.9f, 0), Vec(0, 1, 0)), 1);
    {
      ObjectParams p;
      p.setPhys(true, PhysBodyRef::Of(&body));
      p.matrix.setRotateY(-PI_2); // facing +x
      p.matrix.pos = Vec(14, 0.01f, 16);
      p.setMesh(true, MeshRef().get(u"obj/chr/figure/0.mesh"));
      if (p.mesh.resource() && p.mesh->skeleton && p.mesh->parts.count == 1) {
        w.loaded = true;
        Game::Chr chr;
        chr.create(p);
        chr.actionWalk = 1;
        EXPECT_TRUE(chr.moveTo(Vec(18, 0, 16)));
        Int done = 0;
        for (Int shot = 0; shot < Shots; shot++) {
          for (; done < Frames[shot]; done++) {
            chr.update();
            Physics.beginStep(Clock.gameDelta);
            Physics.endStep();
            Clock.gameTime += Clock.gameDelta;
          }
          w.at[shot] = chr.pos();
          Drawn = &chr;
          w.drawn[shot] = frame();
          Drawn = nullptr;

          std::vector<Matrix> slots{chr.skel.root.matrix};
          for (Int b = 0; b < chr.skel.bones.count; b++) slots.push_back(chr.skel.bones[b].matrix);
          Mesh cpu;
          {
            DisplayLockScope lock;
            MeshPart &m = cpu.createParts(1).parts[0];
            m.create(p.mesh->parts[0], ~0u);
            m.geometry.skin(slots.data(), UInt(slots.size()));
            m.geometry.dropComponents(VTX_MATRIX | VTX_BLEND);
            m.buildRender(false);
            cpu.computeBox();
          }
          PlainMesh = &cpu;
          w.cpu[shot] = frame();
          PlainMesh = nullptr;
          DisplayLockScope lock;
          cpu.del();
        }
      }
    }
    tile.del();
    TheWorld.path.del();
    ground.del();
    Physics.del();
    Clock.gameDelta = 0;
    Clock.gameTime = 0;
    DisplayLockScope lock;
    MeshStore.del();
    MaterialStore.del();
    ClearAnimationStores();
    SkeletonStoreClear();
    EXPECT_EQ(D3DDevice->takeError(), 0u);
    return w;
  }

  // The mean column of the covered pixels.
  static Flt column(const Picture &p) {
    Dbl sum = 0;
    Int n = 0;
    for (Int y = 0; y < Size; y++)
      for (Int x = 0; x < Size; x++) {
        const Byte *c = KV::Test::WalkAt(p, x, y);
        if (c[0] || c[1] || c[2]) sum += x, n++;
      }
    return n ? Flt(sum / n) : -1;
  }
};

TEST_F(ChrWalkGpu, WalkingFigureDrawsItsSkinnedPose) {
  Walk w = Shoot();
  ASSERT_TRUE(w.loaded);

  EXPECT_TRUE(KV::Test::WriteWalkSheet(w.drawn, w.cpu, Shots, "chr_walk.png"));

  for (Int i = 0; i < Shots; i++) {
    EXPECT_GT(KV::Test::WalkCovered(w.drawn[i]), Size * Size / 200) << "shot " << i;
    EXPECT_EQ(KV::Test::WalkUnmatched(w.drawn[i], w.cpu[i]), 0) << "shot " << i;
    EXPECT_EQ(KV::Test::WalkUnmatched(w.cpu[i], w.drawn[i]), 0) << "shot " << i;
  }
  // It walks along +x, which the camera sees to the right.
  EXPECT_GT(w.at[1].x, w.at[0].x + 1);
  EXPECT_GT(w.at[2].x, w.at[1].x + 1);
  EXPECT_GT(column(w.drawn[1]), column(w.drawn[0]) + 10);
  EXPECT_GT(column(w.drawn[2]), column(w.drawn[1]) + 10);
}

} // namespace
