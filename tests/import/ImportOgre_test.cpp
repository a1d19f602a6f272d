// OGRE XML scene import from small inline documents: entities placed by their nodes, shared
// vertexes kept only when used, material scripts, the linked skeleton, damaged documents.
#include "import/Import.h"

#include "ImportTestUtil.h"

#include <gtest/gtest.h>

namespace KV {
namespace {

using namespace Test;

// Five shared vertexes, of which the first submesh uses three; the second has its own.
const char *MESH_XML = R"(<mesh>
  <sharedgeometry vertexcount="5">
    <vertexbuffer positions="true" normals="true">
      <vertex><position x="0" y="0" z="0"/><normal x="0" y="0" z="1"/></vertex>
      <vertex><position x="1" y="0" z="0"/><normal x="0" y="0" z="1"/></vertex>
      <vertex><position x="0" y="1" z="0"/><normal x="0" y="0" z="1"/></vertex>
      <vertex><position x="7" y="7" z="7"/><normal x="0" y="0" z="1"/></vertex>
      <vertex><position x="8" y="8" z="8"/><normal x="0" y="0" z="1"/></vertex>
    </vertexbuffer>
    <vertexbuffer texture_coords="1">
      <vertex><texcoord u="0.5" v="0.25"/></vertex>
    </vertexbuffer>
  </sharedgeometry>
  <boneassignments>
    <vertexboneassignment vertexindex="0" boneindex="1" weight="1"/>
    <vertexboneassignment vertexindex="99" boneindex="0" weight="1"/>
  </boneassignments>
  <submeshes>
    <submesh material="Wood" usesharedvertices="true">
      <faces count="1"><face v1="0" v2="1" v3="2"/></faces>
    </submesh>
    <submesh material="Other" usesharedvertices="false">
      <geometry vertexcount="3">
        <vertexbuffer positions="true">
          <vertex><position x="0" y="0" z="1"/></vertex>
          <vertex><position x="1" y="0" z="1"/></vertex>
          <vertex><position x="0" y="1" z="1"/></vertex>
        </vertexbuffer>
      </geometry>
      <faces count="1"><face v1="2" v2="1" v3="0"/></faces>
    </submesh>
    <submesh material="Wood"><faces count="1"><face v1="0" v2="1" v3="2"/></faces></submesh>
    <submesh material="Wood" usesharedvertices="1"><faces count="0"/></submesh>
  </submeshes>
  <skeletonlink name="body.skeleton"/>
</mesh>
)";

const char *SKELETON_XML = R"(<skeleton>
  <bones>
    <bone id="0" name="root"><position x="0" y="0" z="0"/><rotation angle="0"><axis x="1" y="0" z="0"/></rotation></bone>
    <bone id="1" name="arm"><position x="0" y="1" z="0"/><rotation angle="0"><axis x="1" y="0" z="0"/></rotation></bone>
    <bone id="300" name="ignored"/>
  </bones>
  <bonehierarchy><boneparent bone="arm" parent="root"/><boneparent bone="root" parent="arm"/></bonehierarchy>
</skeleton>
)";

const char *MATERIAL_SCRIPT = R"(// materials
material Wood
{
  technique
  {
    pass
    {
      diffuse 0.5 0.25 1 0.75
      texture_unit
      {
        texture wood.png
      }
    }
  }
}
material Other { technique { pass { diffuse 1 0 0 } } }
)";

std::string Scene(const std::string &nodes) {
  return R"(<scene formatVersion="1.0">
  <externals><item type="material"><file name="box.material"/></item><item type="other"><file name="x"/></item></externals>
  <nodes>)" + nodes + "</nodes>\n</scene>\n";
}

struct Imported {
  Mesh mesh;
  Skeleton skel;
  Memc<ImportAnimation> anims;
  Memc<ImportMaterialDesc> mats;
  Memc<Int> parts;
  Bool ok = false;
};

void Import(TempDir &dir, const std::string &scene, Imported &out) {
  WriteFile(dir / "m.scene", scene);
  out.anims.New();
  out.ok = ImportOgreScene(S(dir / "m.scene"), &out.mesh, &out.skel, &out.anims, &out.mats, &out.parts);
}

TEST(ImportOgreScene, EntitiesNodesMaterialsAndSkeleton) {
  TempDir dir;
  WriteFile(dir / "box.mesh.xml", MESH_XML);
  WriteFile(dir / "body.skeleton.xml", SKELETON_XML);
  WriteFile(dir / "box.material", MATERIAL_SCRIPT);
  Imported r;
  Import(dir,
         Scene(R"(<node name="n1"><position x="10" y="0" z="0"/><entity name="first" meshFile="box.mesh"/></node>
                  <node name="n2"><position x="0" y="0" z="5"/><rotation qx="0" qy="0" qz="0" qw="1"/><scale x="2" y="2" z="2"/>
                    <entity meshFile="box.mesh"/>
                    <node name="child"><position x="0" y="1" z="0"/></node>
                  </node>)"),
         r);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.anims.count, 0);
  ASSERT_EQ(r.mats.count, 2);
  EXPECT_EQ(U(r.mats[0].name), u"Wood");
  EXPECT_EQ(r.mats[0].color.w, 0.75f);
  EXPECT_EQ(U(r.mats[0].colorMap), U(S(dir.path + "/wood.png")));
  EXPECT_EQ(r.mats[1].color.x, 1.0f);
  EXPECT_EQ(r.mats[1].color.w, 1.0f); // three numbers given

  // Two submeshes with faces and the attribute, for each of the two entities.
  ASSERT_EQ(r.mesh.parts.count, 4);
  ASSERT_EQ(r.parts.count, 4);
  const Int materials[] = {0, 1, 0, 1};
  for (Int i = 0; i < 4; i++) EXPECT_EQ(r.parts[i], materials[i]) << i;
  EXPECT_STREQ(r.mesh.parts[0].name, "first");
  EXPECT_STREQ(r.mesh.parts[2].name, "n2"); // no entity name: the node's
  const MeshGeometry &shared = r.mesh.parts[0].geometry;
  EXPECT_EQ(shared.vtx.count, 3); // the unused shared vertexes dropped
  ASSERT_TRUE(shared.vtx.nrm && shared.vtx.tex0 && shared.vtx.matrix);
  Box box;
  ASSERT_TRUE(shared.computeBox(box));
  EXPECT_EQ(box.min, Vec(10, 0, 0));
  EXPECT_EQ(box.max, Vec(11, 1, 0));
  ASSERT_TRUE(r.mesh.parts[2].geometry.computeBox(box));
  EXPECT_EQ(box.min, Vec(0, 0, 5)); // scaled by 2, not rotated by (0, 0, 0, 1)
  EXPECT_EQ(box.max, Vec(2, 2, 5));
  ASSERT_TRUE(r.mesh.parts[3].geometry.computeBox(box));
  EXPECT_EQ(box.min, Vec(0, 0, 7));

  ASSERT_EQ(r.skel.bones.count, 2);
  EXPECT_STREQ(r.skel.bones[0].name, "root");
  EXPECT_EQ(r.skel.bones[1].parent, 0);
  EXPECT_NEAR(r.skel.bones[1].pos.y, 1, 1e-6);
}

// The child bone comes first in the file, so sorting moves it behind its parent and the vertex
// bone indexes follow; both bones are rotated and the child sits in its parent's rotated frame.
TEST(ImportOgreScene, RotatedBonesIntoModelSpaceAndRemappedVertexes) {
  TempDir dir;
  WriteFile(dir / "rig.mesh.xml", R"(<mesh>
  <sharedgeometry vertexcount="3">
    <vertexbuffer positions="true">
      <vertex><position x="0" y="0" z="0"/></vertex>
      <vertex><position x="1" y="0" z="0"/></vertex>
      <vertex><position x="0" y="1" z="0"/></vertex>
    </vertexbuffer>
  </sharedgeometry>
  <boneassignments>
    <vertexboneassignment vertexindex="0" boneindex="0" weight="1"/>
    <vertexboneassignment vertexindex="1" boneindex="1" weight="1"/>
    <vertexboneassignment vertexindex="2" boneindex="0" weight="0.25"/>
    <vertexboneassignment vertexindex="2" boneindex="1" weight="0.75"/>
  </boneassignments>
  <submeshes><submesh usesharedvertices="true"><faces count="1"><face v1="0" v2="1" v3="2"/></faces></submesh></submeshes>
  <skeletonlink name="rig.skeleton"/>
</mesh>
)");
  // hand: a quarter turn about x, one unit along its parent's x; arm: a quarter turn about z.
  WriteFile(dir / "rig.skeleton.xml", R"(<skeleton>
  <bones>
    <bone id="0" name="hand"><position x="1" y="0" z="0"/><rotation angle="1.5707963268"><axis x="1" y="0" z="0"/></rotation></bone>
    <bone id="1" name="arm"><position x="0" y="2" z="0"/><rotation angle="1.5707963268"><axis x="0" y="0" z="1"/></rotation></bone>
  </bones>
  <bonehierarchy><boneparent bone="hand" parent="arm"/></bonehierarchy>
</skeleton>
)");
  Imported r;
  Import(dir, Scene(R"(<node name="rig"><entity meshFile="rig.mesh"/></node>)"), r);
  ASSERT_TRUE(r.ok);

  ASSERT_EQ(r.skel.bones.count, 2);
  const SkeletonBone &arm = r.skel.bones[0], &hand = r.skel.bones[1];
  EXPECT_STREQ(arm.name, "arm");
  EXPECT_STREQ(hand.name, "hand");
  EXPECT_EQ(arm.parent, BONE_NONE);
  EXPECT_EQ(hand.parent, 0);
  // The arm's turn takes the file's x onto y: the hand's offset (1, 0, 0) lands at (0, 1, 0).
  const Flt e = 1e-5f;
  auto near = [&](const Vec &a, const Vec &b) { return (a - b).length() < e; };
  EXPECT_TRUE(near(arm.pos, Vec(0, 2, 0)));
  EXPECT_TRUE(near(hand.pos, Vec(0, 3, 0)));
  // Direction and perpendicular exchanged: the file's y axis becomes the direction. The arm's
  // y is (-1, 0, 0); the hand's (0, 0, 1) after its own turn is left where it is by the arm's.
  EXPECT_TRUE(near(arm.dir, Vec(-1, 0, 0))) << arm.dir.x << " " << arm.dir.y << " " << arm.dir.z;
  EXPECT_TRUE(near(arm.perp, Vec(0, 0, 1)));
  EXPECT_TRUE(near(hand.dir, Vec(0, 0, 1))) << hand.dir.x << " " << hand.dir.y << " " << hand.dir.z;
  // The hand's z, (0, -1, 0) after its own turn, becomes (1, 0, 0) through the arm's.
  EXPECT_TRUE(near(hand.perp, Vec(1, 0, 0))) << hand.perp.x << " " << hand.perp.y << " " << hand.perp.z;

  // Vertex bone bytes are bone + 1 in the sorted skeleton: the file's bone 0 (hand) is 2 now.
  ASSERT_EQ(r.mesh.parts.count, 1);
  const MeshGeometry &g = r.mesh.parts[0].geometry;
  ASSERT_EQ(g.vtx.count, 3);
  ASSERT_TRUE(g.vtx.matrix && g.vtx.blend);
  EXPECT_EQ(g.vtx.matrix[0].c[0], 2);
  EXPECT_EQ(g.vtx.matrix[1].c[0], 1);
  EXPECT_EQ(g.vtx.matrix[2].c[0], 1); // the heavier arm first
  EXPECT_EQ(g.vtx.matrix[2].c[1], 2);
  EXPECT_NEAR(g.vtx.blend[2], 0.75f, 1e-6);
  ASSERT_EQ(r.mesh.boneMapCount, 2); // the names the bytes stand for
  EXPECT_STREQ(r.mesh.boneMapName(0), "arm");
  EXPECT_STREQ(r.mesh.boneMapName(1), "hand");
}

TEST(ImportOgreScene, DamagedDocumentsFailOrSkip) {
  TempDir dir;
  WriteFile(dir / "box.material", MATERIAL_SCRIPT);
  std::string badFace = MESH_XML;
  badFace.replace(badFace.find("v1=\"2\""), 6, "v1=\"3\""); // past the submesh's own three vertexes
  WriteFile(dir / "bad.mesh.xml", badFace);
  struct Case {
    const char *what;
    std::string scene;
    Bool ok;
    Int parts;
  };
  const Case cases[] = {
      {"a face past the vertexes", Scene(R"(<node><entity meshFile="bad.mesh"/></node>)"), false, 0},
      {"another root", "<world><nodes/></world>", false, 0},
      {"two roots", "<scene/><scene/>", false, 0},
      {"not closed", "<scene><nodes>", false, 0},
      {"a missing mesh", Scene(R"(<node><entity meshFile="none.mesh"/></node>)"), true, 0},
      {"a mesh outside the folder", Scene(R"(<node><entity meshFile="../box.mesh"/></node>)"), true, 0},
  };
  for (const Case &c : cases) {
    Imported r;
    Import(dir, c.scene, r);
    EXPECT_EQ(r.ok, c.ok) << c.what;
    EXPECT_EQ(r.mesh.parts.count, c.parts) << c.what;
    if (!c.ok) {
      EXPECT_TRUE(Cleared(r.mesh, r.mats, r.parts)) << c.what;
    }
    EXPECT_EQ(r.anims.count, 0) << c.what;
  }
}

TEST(ImportOgreScene, EveryCutOfTheDocumentsReadsOrFailsCleanly) {
  TempDir dir;
  const std::string mesh = MESH_XML, skeleton = SKELETON_XML;
  const std::string scene = Scene(R"(<node><entity meshFile="box.mesh"/></node>)");
  auto check = [&](size_t cut) {
    Imported r;
    Import(dir, scene, r);
    if (!r.ok) {
      EXPECT_TRUE(Cleared(r.mesh, r.mats, r.parts)) << cut;
      return;
    }
    EXPECT_EQ(r.parts.count, r.mesh.parts.count) << cut;
    ASSERT_NO_FATAL_FAILURE(IndexesInRange(r.mesh, cut, false));
    for (Int b = 0; b < r.skel.bones.count; b++) {
      EXPECT_TRUE(r.skel.bones[b].parent == BONE_NONE || r.skel.bones[b].parent < b) << cut;
    }
  };
  WriteFile(dir / "body.skeleton.xml", skeleton);
  for (size_t cut = 0; cut <= mesh.size(); cut++) {
    WriteFile(dir / "box.mesh.xml", mesh.substr(0, cut));
    check(cut);
  }
  for (size_t cut = 0; cut <= skeleton.size(); cut++) {
    WriteFile(dir / "body.skeleton.xml", skeleton.substr(0, cut));
    check(cut);
  }
}

} // namespace
} // namespace KV
