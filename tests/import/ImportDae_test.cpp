// The COLLADA importer: the document read from small inline files (lookups, resolution, addresses,
// effects, inputs, channels), the driver's unit, axes and materials, the mesh parts, skins and
// animation, and damaged files that fail with their targets cleared.
#include "import/DaeDocument.h"

#include "mesh/AnimatedSkeleton.h"
#include "misc/Text.h"
#include "misc/Xml.h"

#include "ImportTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace KV {
namespace {

using namespace Test;

// --- document pieces ---

// An empty asset text gives a document without asset element.
std::string Collada(const std::string &body, const std::string &asset = "<up_axis>Y_UP</up_axis>") {
  // Tests that leave the asset out get Y_UP, and with it the mirroring in x: a corner at (1, 2, 3)
  // arrives at (-1, 2, 3). Tests that compare coordinates or facing directly pass X_UP instead,
  // which leaves positions as written.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
         "version=\"1.4.1\">" +
         (asset.empty() ? std::string() : "<asset>" + asset + "</asset>\n") + body + "</COLLADA>\n";
}

// Builds a source whose counts agree with its text, by counting the words between blanks. The nine
// numbers of a triangle with stride 3 give an array count of 9 and an accessor count of 3. The
// division drops an incomplete last element, and the stride must not be 0. Cases that need counts
// which disagree with the values write their source by hand.
std::string FloatSource(const std::string &id, const std::string &values, Int stride) {
  std::istringstream in(values);
  Int n = 0;
  for (std::string w; in >> w;) n++;
  return "<source id=\"" + id + "\"><float_array id=\"" + id + "-array\" count=\"" + std::to_string(n) + "\">" +
         values + "</float_array><technique_common><accessor source=\"#" + id + "-array\" count=\"" +
         std::to_string(n / stride) + "\" stride=\"" + std::to_string(stride) + "\"/></technique_common></source>";
}

// A geometry "id" of one mesh with positions "id-pos" and the given primitive lists; the vertices
// are "id-v".
std::string Geometry(const std::string &id, const std::string &positions, const std::string &lists,
                     const std::string &moreSources = "") {
  // The lists and extra sources are pasted in unchanged, so they have to use the names made here:
  // a list reaches the positions through "#id-v", and another input may read "#id-pos" directly.
  // Both ids depend on the id passed in, which keeps two geometries of one document apart.
  return "<geometry id=\"" + id + "\" name=\"" + id + "\"><mesh>" + FloatSource(id + "-pos", positions, 3) + moreSources +
         "<vertices id=\"" + id + "-v\"><input semantic=\"POSITION\" source=\"#" + id + "-pos\"/></vertices>" + lists +
         "</mesh></geometry>";
}

// One input at offset 0 means one index per corner in p. No count attribute is written, so the
// number of triangles follows from p alone. The material is a symbol, not a material id: it gets
// its meaning from an instance_material in the node that places the geometry.
std::string Triangles(const std::string &geo, const std::string &p, const std::string &material = "") {
  return "<triangles" + (material.empty() ? std::string() : " material=\"" + material + "\"") +
         "><input semantic=\"VERTEX\" source=\"#" + geo + "-v\" offset=\"0\"/><p>" + p + "</p></triangles>";
}

// Writes both the library entry and the scene element that selects it. The nodes land directly
// under the visual scene, so the outermost ones in the text become the document's roots, in the
// order written.
std::string Scene(const std::string &nodes) {
  return "<library_visual_scenes><visual_scene id=\"scene\">" + nodes +
         "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#scene\"/></scene>";
}

// With no bindings the whole bind_material element is left out, not written empty. The material
// test uses that for a second instance whose parts must all come out with material -1.
std::string Instance(const std::string &geo, const std::string &bindings = "") {
  std::string b;
  if (!bindings.empty()) b = "<bind_material><technique_common>" + bindings + "</technique_common></bind_material>";
  return "<instance_geometry url=\"#" + geo + "\">" + b + "</instance_geometry>";
}

// Corners (0, 0, 0), (1, 0, 0) and (0, 1, 0). Taken in the order 0 1 2 the edges (1, 0, 0) and (0,
// 1, 0) have the cross product (0, 0, 1), so the facing tests expect a positive z.
const char *TRIANGLE = "0 0 0 1 0 0 0 1 0";

// --- running the importer ---

struct Result {
  // The fields below are the import's targets, kept together so that a test can fill them before
  // the import and see afterwards what a failed import left in them.
  Bool ok = false;
  Mesh mesh;
  Skeleton skel;
  Animation anim;
  Memc<ImportMaterialDesc> mats;
  Memc<Int> parts;
};

// The members are initialised in the order declared, so dir has to stay above path, whose
// initialiser uses it. The constructor writes the text at once, and the path can be opened as soon
// as the object exists.
struct DaeFile {
  TempDir dir;
  std::string path;
  explicit DaeFile(const std::string &text, const char *name = "model.dae") : path(dir / name) { WriteFile(path, text); }
};

// The skeleton and the animation are optional targets, passed as null when switched off; r.skel or
// r.anim then keeps what it held before. Mesh, materials and part materials are passed in each
// call.
void Import(const std::string &text, Result &r, Bool withSkel = true, Bool withAnim = true) {
  DaeFile f(text);
  r.ok = ImportDAE(S(f.path), &r.mesh, withSkel ? &r.skel : nullptr, withAnim ? &r.anim : nullptr, &r.mats, &r.parts);
}

// Does by hand the first steps of an import, so that a test can look at the document before meshes
// or bones are made from it. The scan stops on the COLLADA start element and read goes on from
// there; resolve runs last, on the complete document. A failed assertion leaves just this
// function, which is why callers wrap the call in ASSERT_NO_FATAL_FAILURE.
void ReadDocument(const std::string &text, DaeDocument &doc) {
  DaeFile f(text);
  XmlScanner s;
  ASSERT_TRUE(s.open(S(f.path)));
  while (s.next())
    if (s.kind == XML_ELEM_START && EqualText(s.text.token.text(), u"COLLADA")) break;
  doc.read(s);
  doc.resolve();
}

// The tolerance applies to each axis by itself, not to the distance between the points. A
// tolerance of 0 asks for equal values, which suits defaults and constants that pass through no
// arithmetic.
void ExpectVec(const Vec &a, const Vec &b, Flt eps, const char *what) {
  EXPECT_NEAR(a.x, b.x, eps) << what;
  EXPECT_NEAR(a.y, b.y, eps) << what;
  EXPECT_NEAR(a.z, b.z, eps) << what;
}

// The geometric normal of triangle t of a part.
Vec FaceNormal(const MeshGeometry &g, Int t) {
  // The result is not normalised: its length is twice the triangle's area, and 0 for a triangle
  // without area. Swapping two corners flips its sign, which is what the winding tests look at.
  const VecI &i = g.tri.ind[t];
  return Cross(g.vtx.pos[i.y] - g.vtx.pos[i.x], g.vtx.pos[i.z] - g.vtx.pos[i.x]);
}

// --- document ---

TEST(DaeDocument, ImageAddresses) {
  struct Case {
    CChar *initFrom, *file;
  };
  const Case cases[] = {
      {u"file:///C:/My%20Models/tex.png", u"C:/My Models/tex.png"},
      {u"./tex.png", u"tex.png"},
      {u".\\tex.png", u"tex.png"},
      {u"file:///home/u/t%C3%A9x.png", u"/home/u/t\u00e9x.png"},
      {u"FILE://C:\\a.png", u"C:\\a.png"},
      {u"plain.tga", u"plain.tga"},
      {u"a%2", u"a%2"}, // an escape cut short stays
  };
  for (const Case &c : cases)
    EXPECT_TRUE(EqualText(DaeImagePath(Str(c.initFrom)).text(), c.file, true)) << AnsiStr(c.initFrom).text();
  // A blank inside the address (not written as %20) ends it: the text's first word only.
  DaeDocument doc;
  // This case has to go through the reader, since the calls above hand DaeImagePath an address
  // that is already cut out of its element.
  ASSERT_NO_FATAL_FAILURE(ReadDocument(
      Collada("<library_images><image id=\"i\"><init_from>my tex.png</init_from></image></library_images>"), doc));
  ASSERT_EQ(doc.images.count, 1);
  EXPECT_TRUE(EqualText(doc.images[0].file, "my"));
}

TEST(DaeDocument, LookupsTakeTheLastOfEqualIds) {
  DaeDocument doc;
  // The images differ in the case of their ids only, the effects and the first two materials share
  // theirs exactly, and node "b" occurs once inside "a" and once as a root of its own. The names
  // tell which of the two a lookup returned.
  ASSERT_NO_FATAL_FAILURE(ReadDocument(
      Collada("<library_images><image id=\"tex\" name=\"first\"/><image id=\"TEX\" name=\"second\"/></library_images>"
              "<library_effects><effect id=\"e\"/><effect id=\"e\" name=\"later\"/></library_effects>"
              "<library_materials><material id=\"m\"><instance_effect url=\"#e\"/></material>"
              "<material id=\"m\" name=\"two\"><instance_effect url=\"#nothing\"/></material>"
              "<material id=\"m3\"/></library_materials>" +
              Scene("<node id=\"a\"><node id=\"b\" name=\"inner\"/></node><node id=\"b\" name=\"outer\"/>")),
      doc));
  ASSERT_TRUE(doc.image(Str("tex")));
  EXPECT_TRUE(EqualText(doc.image(Str("tex"))->name, "second")); // case is ignored
  // The two materials "m" stand at 0 and 1, and the lookup gives the later one. Nothing is merged
  // or removed: the earlier one keeps its place in the array, so the checks below reach it by
  // position.
  EXPECT_EQ(doc.materialIndex(Str("m")), 1);
  EXPECT_EQ(doc.materialIndex(Str("none")), -1);
  ASSERT_TRUE(doc.materials[0].effect);
  EXPECT_TRUE(EqualText(doc.materials[0].effect->name, "later"));
  EXPECT_FALSE(doc.materials[1].effect); // names nothing
  EXPECT_FALSE(doc.materials[2].effect); // names no effect at all
  // Roots from the last: the later root "b" is found before the child of the earlier root.
  ASSERT_TRUE(doc.node(Str("b")));
  EXPECT_TRUE(EqualText(doc.node(Str("b"))->name, "outer"));
}

TEST(DaeDocument, EffectTexturesGoThroughParameters) {
  DaeDocument doc;
  ASSERT_NO_FATAL_FAILURE(ReadDocument(
      Collada("<library_effects><effect id=\"e\"><profile_COMMON>"
              "<newparam sid=\"surf\"><surface type=\"2D\"><init_from>img</init_from></surface></newparam>"
              "<newparam sid=\"samp\"><sampler2D><source>surf</source></sampler2D></newparam>"
              "<technique sid=\"t\"><phong><diffuse><texture texture=\"samp\" texcoord=\"uv\"/></diffuse>"
              "<transparent><texture texture=\"img\"/></transparent>"
              "<specular><color>0.1 0.2 0.3 1</color></specular><shininess><float>20</float></shininess></phong>"
              "<extra><technique profile=\"FCOLLADA\"><spec_level><float>0.5</float></spec_level>"
              "<bump><texture texture=\"samp\"/></bump></technique>"
              "<technique profile=\"OTHER\"><spec_level><float>9</float></spec_level></technique></extra>"
              "</technique></profile_COMMON>"
              "<extra><technique profile=\"MAX3D\"><double_sided>1</double_sided></technique></extra></effect>"
              "<effect id=\"flat\"><profile_COMMON><technique sid=\"t\"><lambert><diffuse><color>1 0 0 1</color>"
              "</diffuse></lambert></technique></profile_COMMON></effect></library_effects>"),
      doc));
  ASSERT_EQ(doc.effects.count, 2);
  const DaeEffect &e = doc.effects[0];
  // The effect stores the image's id, not a file address. The document has no image library at
  // all, so the parameters are followed without looking the image up.
  EXPECT_TRUE(EqualText(e.diffuseTexture, "img"));
  EXPECT_TRUE(EqualText(e.bumpTexture, "img"));
  EXPECT_EQ(e.transparentTexture.length(), 0); // an image id named directly is no parameter
  ExpectVec(e.specular, Vec(0.1f, 0.2f, 0.3f), 1e-6f, "specular");
  EXPECT_FLOAT_EQ(e.shininess, 20);
  // The OTHER profile comes after FCOLLADA with the value 9, so a reader that took each profile
  // would end with 9 here.
  EXPECT_FLOAT_EQ(e.specularLevel, 0.5f); // the other profile's is skipped
  EXPECT_TRUE(e.doubleSided);
  const DaeEffect &flat = doc.effects[1];
  // The file's colour is red, (1, 0, 0), so white can only be the default that was left in place.
  ExpectVec(flat.diffuse, Vec(1, 1, 1), 0, "lambert is not read");
  EXPECT_EQ(flat.diffuseTexture.length(), 0);
}

TEST(DaeDocument, InputsResolveSourcesAndVertices) {
  DaeDocument doc;
  ASSERT_NO_FATAL_FAILURE(ReadDocument(
      Collada("<library_geometries><geometry id=\"g\"><mesh>" + FloatSource("s", "1 1 1", 3) +
              FloatSource("s", "2 2 2", 3) + FloatSource("n", "0 0 1", 3) +
              "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#s\"/><input semantic=\"NORMAL\" "
              "source=\"#n\"/></vertices><polylist count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
              "<input semantic=\"TEXCOORD\" source=\"#missing\" offset=\"1\" set=\"2\"/><vcount>3</vcount>"
              "<p>0 0 0 0 0 0</p></polylist></mesh></geometry></library_geometries>"),
      doc));
  // The index data has two values per corner, for offsets 0 and 1, which makes the six numbers of
  // p one triangle.
  ASSERT_EQ(doc.geometries.count, 1);
  const DaeMesh &m = doc.geometries[0].meshes[0];
  ASSERT_EQ(m.polylists.count, 1);
  const DaePrimitives &pl = m.polylists[0];
  // Two inputs and not three: VERTEX is replaced by the POSITION input of "v", and the NORMAL
  // input beside it is not added to the list.
  ASSERT_EQ(pl.inputs.count, 2);
  EXPECT_EQ(pl.inputs[0].semantic, DAE_POSITION); // the vertices' first input only
  ASSERT_TRUE(pl.inputs[0].source);
  EXPECT_FLOAT_EQ(pl.inputs[0].source->floats[0], 2); // the later of two equal ids
  EXPECT_EQ(pl.inputs[1].semantic, DAE_TEXCOORD);
  // An input whose source is not found stays in the list with a null source, and its offset and
  // set are still read. Code that walks the inputs has to test the source before using it.
  EXPECT_FALSE(pl.inputs[1].source);
  EXPECT_EQ(pl.inputs[1].offset, 1);
  EXPECT_EQ(pl.inputs[1].set, 2);
}

TEST(DaeDocument, ChannelsBindNodesAndMembers) {
  // The first two channels name the same member in different letter case. The third writes its
  // target before its source, and the nested animation brings its own times, sampler and channel.
  std::string anim = "<library_animations><animation id=\"a\">" + FloatSource("t", "0 1", 1) + FloatSource("o", "0 90", 1) +
                     "<sampler id=\"s\"><input semantic=\"INPUT\" source=\"#t\"/><input semantic=\"OUTPUT\" source=\"#o\"/>"
                     "</sampler><channel source=\"#s\" target=\"Bone01/RotateZ.ANGLE\"/>"
                     "<channel source=\"#s\" target=\"Bone02/rotateZ.angle\"/>"
                     "<channel target=\"Bone02/translation.X\" source=\"#s\"/>" // target first: no values
                     "<animation>" +
                     FloatSource("t2", "0 2.5", 1) + FloatSource("o2", "1 2", 1) +
                     "<sampler id=\"s2\"><input semantic=\"INPUT\" source=\"#t2\"/><input semantic=\"OUTPUT\" "
                     "source=\"#o2\"/></sampler><channel source=\"#s2\" target=\"Plain/scale\"/></animation>"
                     "</animation></library_animations>";
  DaeDocument doc;
  ASSERT_NO_FATAL_FAILURE(ReadDocument(
      Collada(anim + Scene("<node id=\"Bone01\" type=\"JOINT\"/><node id=\"Bone02\"/><node id=\"Plain\"/>"
                           "<node id=\"Still\" type=\"JOINT\"/>")),
      doc));
  ASSERT_EQ(doc.animations.count, 1);
  const DaeAnimation &a = *doc.animations[0];
  // The fourth channel of the text belongs to the nested animation, so it is not counted here.
  ASSERT_EQ(a.channels.count, 3);
  EXPECT_TRUE(a.channels[0].members[DAE_ROTATE_Z]);
  EXPECT_TRUE(a.channels[1].members[DAE_ROTATE_Z]);
  // The channel without values is kept and is still tied to its node. That is why Bone02 counts
  // two channels further down, and why code that samples channels must cope with one that has no
  // member set.
  EXPECT_FALSE(a.channels[2].members[DAE_TRANSLATE_X]);
  ASSERT_TRUE(a.channels[0].node);
  EXPECT_TRUE(EqualText(a.channels[0].node->id, "Bone01"));
  EXPECT_FLOAT_EQ(doc.lastKeyTime, 2.5f); // the nested animation's
  // Numbering comes after reading and resolving, as it needs to know which nodes the channels
  // target. Bones follow the order of the nodes: Bone01, Bone02, Plain, Still. Two are joints by
  // type, the other two become bones through their channels.
  ASSERT_TRUE(DaeNumberBones(doc));
  ASSERT_EQ(doc.bones.count, 4); // the targeted plain nodes become bones too
  EXPECT_TRUE(EqualText(doc.bones[2]->id, "Plain"));
  EXPECT_EQ(doc.node(Str("Bone02"))->channels.count, 2);
  EXPECT_EQ(doc.node(Str("Still"))->channels.count, 0);
}

TEST(DaeDocument, JointsFromOtherArraysGiveNoNames) {
  DaeDocument doc;
  ASSERT_NO_FATAL_FAILURE(ReadDocument(
      Collada("<library_controllers><controller id=\"c\"><skin source=\"#g\"><source id=\"j\">"
              "<IDREF_array id=\"ja\" count=\"1\">J</IDREF_array><technique_common><accessor source=\"#ja\" count=\"1\"/>"
              "</technique_common></source><joints><input semantic=\"JOINT\" source=\"#j\"/></joints></skin>"
              "</controller></library_controllers>"),
      doc));
  // The accessor announces one element, but its IDREF_array gives no names. That counts as a
  // source without elements, not as damage, unlike a float accessor that reaches past its array.
  EXPECT_FALSE(doc.damaged);
  ASSERT_EQ(doc.controllers.count, 1);
  ASSERT_TRUE(doc.controllers[0].skins[0].jointNames);
  EXPECT_EQ(doc.controllers[0].skins[0].jointNames->elements(), 0);
}

// --- driver ---

TEST(ImportDAE, UnitAndUpAxis) {
  struct Case {
    const char *asset;
    Vec expected; // where (1, 2, 3) of the file lands
  };
  // Z_UP takes (x, y, z) to (-x, z, -y), Y_UP negates x, and X_UP changes nothing. In the first
  // row the unit makes (0.01, 0.02, 0.03) of the corner, and the swap then gives (-0.01, 0.03,
  // -0.02).
  const Case cases[] = {
      {"<unit meter=\"0.01\"/><up_axis>Z_UP</up_axis>", Vec(-0.01f, 0.03f, -0.02f)}, // scaled, then swapped
      {"<up_axis>Z_UP</up_axis>", Vec(-1, 3, -2)},
      {"", Vec(-1, 3, -2)},        // no asset: unit 1, like Z_UP
      {"<unit/>", Vec(-1, 3, -2)}, // no up axis either
      {"<up_axis>Y_UP</up_axis>", Vec(-1, 2, 3)},
      {"<up_axis>X_UP</up_axis>", Vec(1, 2, 3)},
      {"<unit meter=\"0.0005\"/><up_axis>X_UP</up_axis>", Vec(1, 2, 3)}, // too small to apply
      {"<unit meter=\"2\"/><up_axis>X_UP</up_axis>", Vec(2, 4, 6)},
  };
  for (const Case &c : cases) {
    Result r;
    // The corner looked for is the first of the three positions. The other two differ from it in z
    // and in y, so the triangle has an area.
    Import(Collada("<library_geometries>" + Geometry("g", "1 2 3 1 2 4 1 3 3", Triangles("g", "0 1 2")) +
                       "</library_geometries>" + Scene("<node>" + Instance("g") + "</node>"),
                   c.asset),
           r);
    ASSERT_TRUE(r.ok) << c.asset;
    ASSERT_EQ(r.mesh.parts.count, 1) << c.asset;
    const MeshGeometry &g = r.mesh.parts[0].geometry;
    // The corner is searched for by position, so the test does not depend on the order in which
    // the importer stores its vertices.
    Bool found = false;
    for (Int v = 0; v < g.vtx.count; v++)
      if (Distance(g.vtx.pos[v], c.expected) < 1e-5f) found = true;
    EXPECT_TRUE(found) << c.asset;
  }
  // Without a COLLADA element at the top level.
  Result none;
  // The COLLADA element exists here but below another root. The driver refuses it, although the
  // scan in ReadDocument would stop on it.
  Import("<?xml version=\"1.0\"?><other><COLLADA/></other>", none);
  EXPECT_FALSE(none.ok);
}

TEST(ImportDAE, AnimationFollowsTheSkeletonTargetForAxes) {
  // A Y_UP file with a translation channel: without a skeleton target the animation is scaled but
  // not mirrored.
  std::string body = "<library_animations><animation>" + FloatSource("t", "0 1", 1) + FloatSource("o", "1 0 0 2 0 0", 3) +
                     "<sampler id=\"s\"><input semantic=\"INPUT\" source=\"#t\"/><input semantic=\"OUTPUT\" source=\"#o\"/>"
                     "</sampler><channel source=\"#s\" target=\"J/translation\"/></animation></library_animations>" +
                     Scene("<node id=\"J\" name=\"J\" type=\"JOINT\"><translate sid=\"translation\">1 0 0</translate></node>");
  // The flag decides whether a skeleton target is passed. The track must exist in both runs, so
  // the animation does not need the caller to ask for the skeleton.
  for (Bool withSkel : {false, true}) {
    Result r;
    Import(Collada(body, "<unit meter=\"0.5\"/><up_axis>Y_UP</up_axis>"), r, withSkel);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.anim.tracks.count, 1);
    const AnimationKeys &k = r.anim.tracks[0].keys;
    ASSERT_EQ(k.poss.count, 2);
    // Position keys are offsets from the node's rest pose. The value at time 1 is 2 and the rest
    // translation is 1, which leaves 1, and the unit of 0.5 makes it 0.5. With a skeleton the Y_UP
    // mirroring turns that into -0.5.
    ExpectVec(k.poss[1].pos, Vec(withSkel ? -0.5f : 0.5f, 0, 0), 1e-5f, "the offset at time 1");
    EXPECT_EQ(r.skel.bones.count, withSkel ? 1 : 0);
  }
}

TEST(ImportDAE, Materials) {
  // The model is written beside the texture by hand, because DaeFile would put it in a folder of
  // its own. The address in the document names another folder, and the expected colour map is the
  // file of that name next to the model.
  TempDir dir;
  WriteFile(dir / "wood.png", "not read");
  std::string effects =
      "<library_images><image id=\"img\"><init_from>file:///C:/Elsewhere/wood.png</init_from></image></library_images>"
      "<library_effects><effect id=\"e1\"><profile_COMMON><newparam sid=\"s\"><surface><init_from>img</init_from>"
      "</surface></newparam><technique><blinn><diffuse><texture texture=\"s\"/></diffuse>"
      "<specular><color>0.2 0.3 0.4 1</color></specular></blinn>"
      "<extra><technique profile=\"OpenCOLLADA3dsMax\"><specularLevel><float>0.5</float></specularLevel></technique>"
      "</extra></technique></profile_COMMON><extra><technique profile=\"MAX3D\"><double_sided>1</double_sided>"
      "</technique></extra></effect>"
      "<effect id=\"e2\"><profile_COMMON><technique><phong><diffuse><color>0.5 0.25 1 0.5</color></diffuse>"
      "<specular><color>0.2 0.3 0.4 1</color></specular></phong></technique></profile_COMMON></effect></library_effects>"
      "<library_materials><material id=\"m1\" name=\"Wood\"><instance_effect url=\"#e1\"/></material>"
      "<material id=\"m2\" name=\"Gone\"><instance_effect url=\"#nothing\"/></material>"
      "<material id=\"m3\" name=\"Paint\"><instance_effect url=\"#e2\"/></material></library_materials>";
  // Three lists with the symbols A, B and C over one set of four positions. The symbols match no
  // material id, so a part can get its material through a binding alone.
  std::string geo = "<library_geometries>" +
                    Geometry("g", "0 0 0 1 0 0 0 1 0 1 1 0",
                             Triangles("g", "0 1 2", "A") + Triangles("g", "1 3 2", "B") + Triangles("g", "0 2 3", "C")) +
                    "</library_geometries>";
  // The first node binds A to m3 and B first to m1, then to m2, and leaves C open. The second node
  // places the same geometry without bindings.
  std::string scene = Scene("<node>" +
                            Instance("g", "<instance_material symbol=\"A\" target=\"#m3\"/>"
                                          "<instance_material symbol=\"B\" target=\"#m1\"/>"
                                          "<instance_material symbol=\"B\" target=\"#m2\"/>") +
                            "</node><node>" + Instance("g") + "</node>");
  std::string path = dir / "model.dae";
  WriteFile(path, Collada(effects + geo + scene));
  Result r;
  r.ok = ImportDAE(S(path), &r.mesh, &r.skel, &r.anim, &r.mats, &r.parts);
  ASSERT_TRUE(r.ok);
  // Descriptions follow the material library, one per material and in its order, whether or not a
  // part uses them. The part materials checked at the end are indexes into this array.
  ASSERT_EQ(r.mats.count, 3);
  const ImportMaterialDesc &wood = r.mats[0], &gone = r.mats[1], &paint = r.mats[2];
  EXPECT_TRUE(EqualText(wood.name, "Wood"));
  // Level 0.5 gives the grey (0.5, 0.5, 0.5) in place of the file's colour (0.2, 0.3, 0.4). The
  // paint below has the same colour and no level, and keeps it.
  ExpectVec(wood.specular, Vec(0.5f, 0.5f, 0.5f), 0, "spec_level wins over the colour");
  EXPECT_FALSE(wood.cull);
  EXPECT_TRUE(EqualPath(wood.colorMap, S(dir / "wood.png"))) << AnsiStr(wood.colorMap).text();
  EXPECT_EQ(gone.name.length(), 0); // a description with the defaults keeps the indexes aligned
  EXPECT_TRUE(gone.cull);
  EXPECT_TRUE(EqualText(paint.name, "Paint"));
  ExpectVec(paint.specular, Vec(0.2f, 0.3f, 0.4f), 1e-6f, "the specular colour without spec_level");
  EXPECT_FLOAT_EQ(paint.color.x, 0.5f);
  EXPECT_FLOAT_EQ(paint.color.w, 1); // alpha is not read from the colour
  // Parts: per instance, one per list; the last binding of a symbol wins; no binding gives -1.
  ASSERT_EQ(r.mesh.parts.count, 6);
  // Two instances of three lists make six parts, the first node's before the second's. A gives m3
  // at index 2, B gives m2 at index 1, C gives -1, and the unbound instance gives -1 three times.
  const Int expected[] = {2, 1, -1, -1, -1, -1};
  ASSERT_EQ(r.parts.count, 6);
  for (Int i = 0; i < 6; i++) EXPECT_EQ(r.parts[i], expected[i]) << i;
}

// --- meshes ---

TEST(ImportDAE, PrimitiveListsBecomeParts) {
  // A polygon of n corners makes n - 2 triangles. The polylist has 4 + 2 + 3 = 9 indexes: the
  // two-cornered entry yields nothing, but its two indexes must still be stepped over, or the last
  // triangle would be read from the wrong place. The polygons element instead holds one p per
  // polygon.
  std::string lists =
      Triangles("g", "0 1 2 1 3 2 0") + // seven references: two triangles
      "<polylist count=\"3\"><input semantic=\"VERTEX\" source=\"#g-v\" offset=\"0\"/><vcount>4 2 3</vcount>"
      "<p>0 1 3 2 0 1 0 1 2</p></polylist>"
      "<polygons count=\"2\"><input semantic=\"VERTEX\" source=\"#g-v\" offset=\"0\"/><p>0 1 3 2</p><p>0 1</p></polygons>";
  Result r;
  Import(Collada("<library_geometries>" + Geometry("g", "0 0 0 1 0 0 0 1 0 1 1 0", lists) + "</library_geometries>" +
                     Scene("<node>" + Instance("g") + "</node>"),
                 "<up_axis>X_UP</up_axis>"),
         r);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.mesh.parts.count, 3);
  EXPECT_EQ(r.mesh.parts[0].geometry.tri.count, 2);
  EXPECT_EQ(r.mesh.parts[1].geometry.tri.count, 3); // the quad's two and the triangle
  EXPECT_EQ(r.mesh.parts[2].geometry.tri.count, 2); // the quad's two; two corners make nothing
  EXPECT_STREQ(r.mesh.parts[0].name, "g");
  // The quad (0, 1, 3, 2) fans into (0, 1, 3) and (0, 3, 2): four welded vertexes, one facing.
  const MeshGeometry &quad = r.mesh.parts[2].geometry;
  // The two triangles have six corners in all; the shared corners 0 and 3 are stored once each,
  // which leaves four.
  EXPECT_EQ(quad.vtx.count, 4);
  for (Int t = 0; t < 2; t++) EXPECT_GT(FaceNormal(quad, t).z, 0) << t;
  EXPECT_TRUE(quad.vtx.nrm); // computed when the list has none
  ASSERT_NO_FATAL_FAILURE(IndexesInRange(r.mesh, 0, false));
}

TEST(ImportDAE, MirroredNodeReversesTheWinding) {
  Vec normals[2];
  for (Int mirrored = 0; mirrored < 2; mirrored++) {
    Result r;
    // Both runs use the same geometry and indexes, and differ in the node's scale alone. X_UP
    // keeps the axis conversion from adding a mirroring of its own.
    std::string node = mirrored ? "<node><scale>-1 1 1</scale>" + Instance("g") + "</node>" : "<node>" + Instance("g") + "</node>";
    Import(Collada("<library_geometries>" + Geometry("g", TRIANGLE, Triangles("g", "0 1 2")) + "</library_geometries>" +
                       Scene(node),
                   "<up_axis>X_UP</up_axis>"),
           r);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.mesh.parts.count, 1);
    // Without the swap the mirrored corners (0, 0, 0), (-1, 0, 0), (0, 1, 0) would give a normal
    // of z = -1. Exchanging two of them makes it +1 again, as in the run without the scale.
    normals[mirrored] = FaceNormal(r.mesh.parts[0].geometry, 0);
  }
  // Mirrored in x, the triangle is seen from the same side only when its corners were swapped.
  EXPECT_GT(normals[0].z, 0);
  EXPECT_GT(normals[1].z, 0);
}

TEST(ImportDAE, InputsOfAList) {
  // Normals and two texture sets (1 and 2) at their own offsets, then a list whose inputs share
  // offset 0: its index data holds one value per corner.
  std::string sources = FloatSource("g-n", "0 0 1", 3) + FloatSource("g-t1", "0.25 0.75 0 0", 2) + FloatSource("g-t2", "1 1", 2);
  // In the first list p has four values per corner: position, normal, set 1, set 2. Corner 1 reads
  // "1 0 1 0", so it takes position 1, normal 0, element 1 of the first texture source and element
  // 0 of the second.
  std::string lists =
      "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#g-v\" offset=\"0\"/>"
      "<input semantic=\"NORMAL\" source=\"#g-n\" offset=\"1\"/><input semantic=\"TEXCOORD\" source=\"#g-t1\" offset=\"2\" set=\"1\"/>"
      "<input semantic=\"TEXCOORD\" source=\"#g-t2\" offset=\"3\" set=\"2\"/><p>0 0 0 0 1 0 1 0 2 0 1 0</p></triangles>"
      "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#g-v\" offset=\"0\"/>"
      "<input semantic=\"NORMAL\" source=\"#g-pos\" offset=\"0\"/><input semantic=\"COLOR\" source=\"#g-pos\" offset=\"0\"/>"
      "<p>0 1 2</p></triangles>";
  Result r;
  Import(Collada("<library_geometries>" + Geometry("g", TRIANGLE, lists, sources) + "</library_geometries>" +
                     Scene("<node>" + Instance("g") + "</node>"),
                 "<up_axis>X_UP</up_axis>"),
         r);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.mesh.parts.count, 2);
  const MeshGeometry &g = r.mesh.parts[0].geometry;
  EXPECT_EQ(g.tri.count, 1);
  // The texture sets fill the slots from the first one on, whatever their set numbers: set 1 goes
  // to tex0 and set 2 to tex1, so nothing is left for tex2.
  ASSERT_TRUE(g.vtx.tex0 && g.vtx.tex1);
  EXPECT_FALSE(g.vtx.tex2);
  // Corner 0 has (0.25, 0.75) of set 1 in texture set 0, with v negated.
  Bool found = false;
  for (Int v = 0; v < g.vtx.count; v++)
    if (Distance(g.vtx.pos[v], Vec(0, 0, 0)) < 1e-6f) {
      // The flag proves that the search met the corner. Without it a wrong position would skip the
      // checks below and let the test pass.
      found = true;
      EXPECT_FLOAT_EQ(g.vtx.tex0[v].x, 0.25f);
      EXPECT_FLOAT_EQ(g.vtx.tex0[v].y, -0.75f);
      EXPECT_FLOAT_EQ(g.vtx.tex1[v].y, -1);
    }
  EXPECT_TRUE(found);
  EXPECT_EQ(r.mesh.parts[1].geometry.tri.count, 1);
}

TEST(ImportDAE, InstancesAndRigidBinding) {
  // One geometry under two nodes, one of them below a JOINT node: two parts, each placed by its
  // node; the one under the joint is bound to that bone with weight 1.
  Result r;
  Import(Collada("<library_geometries>" + Geometry("g", TRIANGLE, Triangles("g", "0 1 2")) + "</library_geometries>" +
                     Scene("<node><translate>5 0 0</translate>" + Instance("g") +
                           "</node><node id=\"J\" name=\"J\" type=\"JOINT\"><translate>0 5 0</translate><node>" +
                           Instance("g") + "</node></node>"),
                 "<up_axis>X_UP</up_axis>"),
         r);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.mesh.parts.count, 2);
  Box a, b;
  // The triangle spans 0 to 1 in x and y, so a smallest x of 5 in the first part and a smallest y
  // of 5 in the second show that the translation of the node, or of the joint above it, was
  // applied to the vertices.
  ASSERT_TRUE(r.mesh.parts[0].geometry.computeBox(a));
  ASSERT_TRUE(r.mesh.parts[1].geometry.computeBox(b));
  EXPECT_NEAR(a.min.x, 5, 1e-6f);
  EXPECT_NEAR(b.min.y, 5, 1e-6f);
  // A part with no joint above its node gets no bone data at all, so the arrays can be null in one
  // part and present in another part of the same mesh.
  EXPECT_FALSE(r.mesh.parts[0].geometry.vtx.matrix);
  const MeshGeometry &g = r.mesh.parts[1].geometry;
  ASSERT_TRUE(g.vtx.matrix && g.vtx.blend);
  // Vertices store the bone's number plus one: bone 0 appears as 1.
  EXPECT_EQ(g.vtx.matrix[0].c[0], 1);
  EXPECT_FLOAT_EQ(g.vtx.blend[0], 1);
  ASSERT_EQ(r.skel.bones.count, 1);
  EXPECT_STREQ(r.skel.bones[0].name, "J");
  EXPECT_EQ(r.anim.tracks.count, 0); // a joint without channels has no track
}

// --- skin and animation ---

// A box skinned to two joints: J0 at the origin, J1 above it turned 90 degrees about z. The lower
// corners follow J0, the upper ones both joints equally. Channels: J0's translation over (0, 1),
// J1's matrix over (0, 0.5, 1), each starting at the rest pose.
std::string SkinnedBox(const std::string &bindShape = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1") {
  // Corners 0 to 3 lie at y = 0 and corners 4 to 7 at y = 2. The weights rely on this order, as
  // they are listed by position index.
  const char *corners = "0 0 0 1 0 0 1 0 1 0 0 1 0 2 0 1 2 0 1 2 1 0 2 1";
  // Twelve triangles, two for each side of the box. The skin tests check this number.
  std::string tris = "0 2 1 0 3 2 4 5 6 4 6 7 0 1 5 0 5 4 1 2 6 1 6 5 2 3 7 2 7 6 3 0 4 3 4 7";
  std::string geometry = "<library_geometries>" + Geometry("box", corners, Triangles("box", tris)) + "</library_geometries>";
  // The matrix is written row by row, with the translation in the last column. It takes (x, y, z)
  // to (-y, x + 1, z), a quarter turn about z placed at (0, 1, 0).
  std::string j1 = "0 -1 0 0 1 0 0 1 0 0 1 0 0 0 0 1";
  // The second inverse bind matrix undoes J1's matrix: it takes (x, y, z) to (y - 1, -x, z). The v
  // list holds pairs of joint and weight index. A lower corner has the pair 0 0, joint 0 with
  // weight 1; an upper one has 0 1 and 1 1, joints 0 and 1 with 0.5 each. That makes 4 * 2 + 4 * 4
  // = 24 values.
  std::string controller =
      "<library_controllers><controller id=\"skin\"><skin source=\"#box\"><bind_shape_matrix>" + bindShape +
      "</bind_shape_matrix><source id=\"joints\"><Name_array id=\"ja\" count=\"2\">J0 J1</Name_array>"
      "<technique_common><accessor source=\"#ja\" count=\"2\"/></technique_common></source>" +
      FloatSource("ibm", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 0 1 0 -1 -1 0 0 0 0 0 1 0 0 0 0 1", 16) +
      FloatSource("w", "1 0.5", 1) +
      "<joints><input semantic=\"JOINT\" source=\"#joints\"/><input semantic=\"INV_BIND_MATRIX\" source=\"#ibm\"/></joints>"
      "<vertex_weights count=\"8\"><input semantic=\"JOINT\" source=\"#joints\" offset=\"0\"/>"
      "<input semantic=\"WEIGHT\" source=\"#w\" offset=\"1\"/><vcount>1 1 1 1 2 2 2 2</vcount>"
      "<v>0 0 0 0 0 0 0 0 0 1 1 1 0 1 1 1 0 1 1 1 0 1 1 1</v></vertex_weights></skin></controller>"
      "</library_controllers>";
  // J1's rest matrix moved by 0.5 in x. It is the middle of three keys whose first and last are
  // the rest matrix itself, so the animation starts and ends in the rest pose.
  std::string turned = "0 -1 0 0.5 1 0 0 1 0 0 1 0 0 0 0 1";
  std::string animation = "<library_animations><animation>" + FloatSource("t0", "0 1", 1) +
                          FloatSource("o0", "0 0 0 0.5 0 0", 3) +
                          "<sampler id=\"s0\"><input semantic=\"INPUT\" source=\"#t0\"/><input semantic=\"OUTPUT\" "
                          "source=\"#o0\"/></sampler><channel source=\"#s0\" target=\"J0/translation\"/></animation>"
                          "<animation>" +
                          FloatSource("t1", "0 0.5 1", 1) + FloatSource("o1", j1 + " " + turned + " " + j1, 16) +
                          "<sampler id=\"s1\"><input semantic=\"INPUT\" source=\"#t1\"/><input semantic=\"OUTPUT\" "
                          "source=\"#o1\"/></sampler><channel source=\"#s1\" target=\"J1/transform\"/></animation>"
                          "</library_animations>";
  // The node that places the skin stands outside the joints and has no transform. Channels find
  // their targets by node id and sid, so the sids "translation" and "transform" have to match the
  // targets above.
  std::string scene = Scene(
      "<node id=\"J0\" name=\"J0\" sid=\"J0\" type=\"JOINT\"><translate sid=\"translation\">0 0 0</translate>"
      "<node id=\"J1\" name=\"J1\" sid=\"J1\" type=\"JOINT\"><matrix sid=\"transform\">" +
      j1 + "</matrix></node></node><node>"
           "<instance_controller url=\"#skin\"><skeleton>#J0</skeleton></instance_controller></node>");
  return Collada(geometry + controller + animation + scene);
}

TEST(ImportDAE, SkinnedBoxPosedAtTimeZeroMatchesItsBindPose) {
  Result r;
  Import(SkinnedBox(), r);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.skel.bones.count, 2);
  // A parent is given as a plain index into the bones, without the offset of one that the vertices
  // use.
  EXPECT_EQ(r.skel.bones[1].parent, 0);
  ASSERT_EQ(r.mesh.parts.count, 1);
  const MeshGeometry &g = r.mesh.parts[0].geometry;
  ASSERT_TRUE(g.vtx.matrix && g.vtx.blend);
  EXPECT_EQ(g.tri.count, 12);
  // Keys: J0's two times, J1's three.
  ASSERT_EQ(r.anim.tracks.count, 2);
  // J0's channel moves it without turning it, yet its track has orientation keys at both times: a
  // track holds a full set of keys at each time its channels use.
  EXPECT_EQ(r.anim.tracks[0].keys.orns.count, 2);
  EXPECT_EQ(r.anim.tracks[1].keys.orns.count, 3);
  EXPECT_FLOAT_EQ(r.anim.length, 1);

  // The animation is first bound to the skeleton, then applied to an instance that was reset to
  // its rest pose. The matrices are computed last, from the pose that results.
  SkelAnim bound;
  bound.create(r.skel, &r.anim);
  SkelInstance pose;
  const Matrix identity(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
  pose.create(&r.skel, 1, identity);
  pose.resetPose();
  pose.applyAnim(&bound, 0, 1);
  pose.computeMatrices(identity);
  // A bone's matrix takes a vertex from the bind pose to the current pose. The first keys equal
  // the rest pose, and the rest pose equals the bind pose, so both matrices must be the identity.
  // A wrong inverse bind matrix, or a mirroring applied to the skeleton but not to the animation,
  // would show up here.
  for (Int b = 0; b < 2; b++) {
    const Matrix &m = pose.bones[b].matrix;
    ExpectVec(m.x, Vec(1, 0, 0), 1e-4f, "x axis");
    ExpectVec(m.y, Vec(0, 1, 0), 1e-4f, "y axis");
    ExpectVec(m.z, Vec(0, 0, 1), 1e-4f, "z axis");
    ExpectVec(m.pos, Vec(0, 0, 0), 1e-4f, "position");
  }
  // Bind pose: the file's corners, mirrored in x for Y_UP.
  Box box;
  ASSERT_TRUE(g.computeBox(box));
  // The file's box reaches from 0 to 1 in x, so after the mirroring it reaches from -1 to 0. The
  // other two axes stay as they were.
  ExpectVec(box.min, Vec(-1, 0, 0), 1e-5f, "box min");
  ExpectVec(box.max, Vec(0, 2, 1), 1e-5f, "box max");
  // An upper corner is shared by both joints, a lower one follows J0 alone.
  for (Int v = 0; v < g.vtx.count; v++) {
    if (g.vtx.pos[v].y > 1) {
      // The bones are stored as 1 and 2, and their sum is 3 in either order. The test leaves open
      // which comes first, and the weight is 0.5 both ways.
      EXPECT_EQ(g.vtx.matrix[v].c[0] + g.vtx.matrix[v].c[1], 3) << v;
      EXPECT_NEAR(g.vtx.blend[v], 0.5f, 1e-6f) << v;
    } else {
      EXPECT_EQ(g.vtx.matrix[v].c[0], 1) << v;
    }
  }
}

TEST(ImportDAE, ChannelKeysAndScale) {
  // Two channels on one node, times (0, 1) and (0, 0.5, 1): keys at 0, 0.5 and 1. The scale
  // channel's value 2 gives 1, 0.5 gives -1.
  std::string anim = "<library_animations><animation>" + FloatSource("ta", "0 1", 1) + FloatSource("tb", "0 0.5 1", 1) +
                     FloatSource("sc", "1 2 0.5", 1) + FloatSource("tr", "0 1", 1) +
                     "<sampler id=\"a\"><input semantic=\"INPUT\" source=\"#ta\"/><input semantic=\"OUTPUT\" source=\"#tr\"/>"
                     "</sampler><sampler id=\"b\"><input semantic=\"INPUT\" source=\"#tb\"/><input semantic=\"OUTPUT\" "
                     "source=\"#sc\"/></sampler><channel source=\"#a\" target=\"N/translate.X\"/>"
                     "<channel source=\"#b\" target=\"N/scale\"/></animation></library_animations>";
  // The end time stands in the visual scene, not in the animation library.
  std::string extra = "<extra><technique profile=\"FCOLLADA\"><end_time>3.2</end_time></technique></extra>";
  Result r;
  // The document has a visual scene but no scene element that selects it, and its node must become
  // a bone all the same.
  Import(Collada(anim + "<library_visual_scenes><visual_scene id=\"s\"><node id=\"N\" name=\"N\"/>" + extra +
                 "</visual_scene></library_visual_scenes>"),
         r);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.anim.tracks.count, 1);
  const AnimationKeys &k = r.anim.tracks[0].keys;
  // Three keys and not five: times that both channels share are merged.
  ASSERT_EQ(k.scales.count, 3);
  // The stored value for scale 1 is 0, and twice and half the size lie equally far on either side
  // of it. The channel gives one number per key, which has to reach all three axes.
  const Flt times[] = {0, 0.5f, 1}, scales[] = {0, 1, -1};
  for (Int i = 0; i < 3; i++) {
    EXPECT_FLOAT_EQ(k.scales[i].time, times[i]) << i;
    for (Int a = 0; a < 3; a++) EXPECT_NEAR((&k.scales[i].scale.x)[a], scales[i], 1e-5f) << i;
  }
  // The length comes from the scene's end_time, past the last key.
  EXPECT_FLOAT_EQ(r.anim.length, 3.2f);
  EXPECT_EQ(r.skel.bones.count, 1); // a targeted plain node is a bone
}

TEST(ImportDAE, SamplingBeforeAndAfterTheKeys) {
  // A translation over (1, 2) beside a transparency over (0, 3): before 1 the translation holds
  // its first value, after 2 its last; the colour blends between its keys.
  DaeDocument doc;
  ASSERT_NO_FATAL_FAILURE(ReadDocument(
      Collada("<library_animations><animation>" + FloatSource("t", "1 2", 1) + FloatSource("o", "10 0 0 20 0 0", 3) +
              FloatSource("t2", "0 3", 1) + FloatSource("al", "1 0.5", 1) +
              "<sampler id=\"s\"><input semantic=\"INPUT\" source=\"#t\"/><input semantic=\"OUTPUT\" source=\"#o\"/>"
              "</sampler><sampler id=\"s2\"><input semantic=\"INPUT\" source=\"#t2\"/><input semantic=\"OUTPUT\" "
              "source=\"#al\"/></sampler><channel source=\"#s\" target=\"N/translation\"/>"
              "<channel source=\"#s2\" target=\"N/transparency\"/></animation></library_animations>" +
              Scene("<node id=\"N\" name=\"N\"/>")),
      doc));
  // The stages run in the driver's place and in this order: the skeleton is built from the
  // numbered bones, and the animation from the document and that skeleton. No unit or axis
  // conversion takes part, so x stays 10 and is not mirrored.
  ASSERT_TRUE(DaeNumberBones(doc));
  Skeleton skel;
  DaeBuildSkeleton(doc, skel);
  Animation anim;
  DaeBuildAnimation(doc, skel, anim);
  ASSERT_EQ(anim.tracks.count, 1);
  const AnimationKeys &k = anim.tracks[0].keys;
  ASSERT_EQ(k.poss.count, 4);
  // The times 1, 2 and 0, 3 merge to 0, 1, 2, 3. The transparency falls by 0.5 over three seconds,
  // so it is 1 - 0.5 / 3 = 0.833 at time 1 and 0.667 at time 2. The node has no translation of its
  // own, so the offsets equal the channel's values.
  const Flt x[] = {10, 10, 20, 20}, alpha[] = {1, 1 - 0.5f / 3, 1 - 1.0f / 3, 0.5f};
  for (Int i = 0; i < 4; i++) {
    EXPECT_FLOAT_EQ(k.poss[i].time, Flt(i)) << i;
    ExpectVec(k.poss[i].pos, Vec(x[i], 0, 0), 1e-4f, "position key");
    EXPECT_NEAR(k.vec4s[i].value.w, alpha[i], 1e-5f) << i;
  }
  EXPECT_FLOAT_EQ(anim.length, 3);
}

// --- damaged input ---

TEST(ImportDAE, DamagedFilesFailWithTargetsCleared) {
  std::string geo3 = FloatSource("g-pos", TRIANGLE, 3);
  // Like Geometry, except that the caller supplies the positions' source too, so that the source
  // itself can be the damaged piece. It must keep the id "g-pos", or the case would test a missing
  // reference instead.
  auto oneList = [](const std::string &sources, const std::string &list) {
    return Collada("<library_geometries><geometry id=\"g\" name=\"g\"><mesh>" + sources +
                   "<vertices id=\"g-v\"><input semantic=\"POSITION\" source=\"#g-pos\"/></vertices>" + list +
                   "</mesh></geometry></library_geometries>" + Scene("<node>" + Instance("g") + "</node>"));
  };
  // Exchanges elements of the intact skinned box, so that the damage under test is the one
  // difference. The 17 and 9 added are the lengths of the closing tags, which the replacement has
  // to cover. The second search for a closing tag starts at the "ibm" source, since other sources
  // end before it.
  auto skinWith = [](const std::string &weights, const std::string &ibm) {
    std::string s = SkinnedBox();
    size_t a = s.find("<vertex_weights"), b = s.find("</vertex_weights>") + 17;
    s.replace(a, b - a, weights);
    if (!ibm.empty()) {
      a = s.find("<source id=\"ibm\"");
      b = s.find("</source>", a) + 9;
      s.replace(a, b - a, ibm);
    }
    return s;
  };
  // Eight vertices with one influence each need sixteen values in v. The caller adds v and the
  // closing tag.
  const std::string weightsHead = "<vertex_weights count=\"8\"><input semantic=\"JOINT\" source=\"#joints\" offset=\"0\"/>"
                                  "<input semantic=\"WEIGHT\" source=\"#w\" offset=\"1\"/><vcount>1 1 1 1 1 1 1 1</vcount>";
  struct Case {
    const char *what;
    std::string text;
  };
  // Each text breaks one limit, most by the smallest step: index 3 for three positions, or joint 2
  // for two joints. The offset 2147483647 is the largest signed 32-bit number, so a check that
  // adds one to it in that width would overflow; it has to be compared without such a sum. A
  // float_array count of 12 stands over nine values, and an accessor of 4 * 3 values over the same
  // nine.
  const Case cases[] = {
      {"p past the positions", oneList(geo3, Triangles("g", "0 1 3"))},
      {"negative p", oneList(geo3, Triangles("g", "0 -1 2"))},
      {"normal index past its source",
       oneList(geo3 + FloatSource("n", "0 0 1", 3),
               "<triangles><input semantic=\"VERTEX\" source=\"#g-v\" offset=\"0\"/><input semantic=\"NORMAL\" "
               "source=\"#n\" offset=\"1\"/><p>0 0 1 1 2 0</p></triangles>")},
      {"negative input offset",
       oneList(geo3, "<triangles><input semantic=\"VERTEX\" source=\"#g-v\" offset=\"-1\"/><p>0 1 2</p></triangles>")},
      {"input offset past the index data",
       oneList(geo3, "<triangles><input semantic=\"VERTEX\" source=\"#g-v\" offset=\"0\"/><input semantic=\"NORMAL\" "
                     "source=\"#g-pos\" offset=\"2147483647\"/><p>0 1 2</p></triangles>")},
      {"weight offset past v", skinWith("<vertex_weights count=\"8\"><input semantic=\"JOINT\" source=\"#joints\" "
                                        "offset=\"0\"/><input semantic=\"WEIGHT\" source=\"#w\" offset=\"2147483647\"/>"
                                        "<vcount>1 1 1 1 1 1 1 1</vcount><v>0 0 0 0 0 0 0 0</v></vertex_weights>",
                                        "")},
      {"vcount past p",
       oneList(geo3, "<polylist><input semantic=\"VERTEX\" source=\"#g-v\" offset=\"0\"/><vcount>3 3</vcount>"
                     "<p>0 1 2 0 1</p></polylist>")},
      {"negative vcount",
       oneList(geo3, "<polylist><input semantic=\"VERTEX\" source=\"#g-v\" offset=\"0\"/><vcount>-3 3</vcount>"
                     "<p>0 1 2</p></polylist>")},
      {"float_array count past its values",
       oneList("<source id=\"g-pos\"><float_array id=\"a\" count=\"12\">0 0 0 1 0 0 0 1 0</float_array></source>",
               Triangles("g", "0 1 2"))},
      {"accessor past its array",
       oneList("<source id=\"g-pos\"><float_array id=\"a\">0 0 0 1 0 0 0 1 0</float_array><technique_common>"
               "<accessor source=\"#a\" count=\"4\" stride=\"3\"/></technique_common></source>",
               Triangles("g", "0 1 2"))},
      {"triangles count past p",
       oneList(geo3, "<triangles count=\"2\"><input semantic=\"VERTEX\" source=\"#g-v\" offset=\"0\"/><p>0 1 2</p></triangles>")},
      {"joint index past the joints", skinWith(weightsHead + "<v>0 0 0 0 0 0 0 0 2 0 0 0 0 0 0 0</v></vertex_weights>", "")},
      {"weight index past the weights", skinWith(weightsHead + "<v>0 0 0 0 0 0 0 0 0 2 0 0 0 0 0 0</v></vertex_weights>", "")},
      {"vcount past v", skinWith(weightsHead + "<v>0 0 0 0 0 0</v></vertex_weights>", "")},
      {"vertex_weights count past vcount",
       skinWith("<vertex_weights count=\"9\"><input semantic=\"JOINT\" source=\"#joints\" offset=\"0\"/>"
                "<input semantic=\"WEIGHT\" source=\"#w\" offset=\"1\"/><vcount>1 1 1 1 1 1 1 1</vcount>"
                "<v>0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0</v></vertex_weights>",
                "")},
      {"inverse bind matrices short of the joints",
       skinWith(weightsHead + "<v>0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0</v></vertex_weights>",
                FloatSource("ibm", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", 16))},
      {"channel values short of its times",
       Collada("<library_animations><animation>" + FloatSource("t", "0 1 2", 1) + FloatSource("o", "0 1", 1) +
               "<sampler id=\"s\"><input semantic=\"INPUT\" source=\"#t\"/><input semantic=\"OUTPUT\" source=\"#o\"/>"
               "</sampler><channel source=\"#s\" target=\"N/translate.X\"/></animation></library_animations>" +
               Scene("<node id=\"N\"/>"))},
      {"nodes nested too deep", [] {
         // The nesting is well formed, so the failure can come from the depth alone.
         std::string deep;
         for (Int i = 0; i < 300; i++) deep += "<node>";
         for (Int i = 0; i < 300; i++) deep += "</node>";
         return Collada(Scene(deep));
       }()},
      {"more bone nodes than a skeleton holds", [] {
         // Joints without ids or names still count as bones. The nodes are siblings, so the depth
         // limit plays no part.
         std::string many;
         for (Int i = 0; i < 256; i++) many += "<node type=\"JOINT\"/>";
         return Collada(Scene(many));
       }()},
      {"the file ends inside the document", SkinnedBox().substr(0, SkinnedBox().size() - 40)},
      {"no COLLADA element", "<?xml version=\"1.0\"?><collada_not/>"},
  };
  for (const Case &c : cases) {
    Result r;
    // The targets are filled before the import. Otherwise an importer that gave up early without
    // touching them would look the same as one that clears them.
    r.mesh.createParts(1);
    r.skel.setBoneCount(1);
    r.mats.New();
    r.parts.add(0);
    Import(c.text, r);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_TRUE(Cleared(r.mesh, r.mats, r.parts)) << c.what;
    EXPECT_EQ(r.skel.bones.count, 0) << c.what;
    EXPECT_EQ(r.anim.tracks.count, 0) << c.what;
  }
}

TEST(ImportDAE, BrokenReferencesAreSkipped) {
  // Sources and instances that name nothing, or the wrong kind of element, and a node that
  // instances itself: the import goes on without them.
  std::string geo = "<library_geometries><geometry id=\"g\"><mesh>" + FloatSource("g-pos", TRIANGLE, 3) +
                    "<vertices id=\"g-v\"><input semantic=\"POSITION\" source=\"#nothing\"/></vertices>" +
                    Triangles("g", "0 1 2") + "</mesh></geometry>" +
                    Geometry("h", TRIANGLE, Triangles("h", "0 1 2")) + "</library_geometries>";
  // This controller can be found by its id, but its skin names a geometry that does not exist.
  std::string ctrl = "<library_controllers><controller id=\"c\"><skin source=\"#missing\"/></controller></library_controllers>";
  // Each instance fails in its own way: g has no positions, c is a controller named as a geometry,
  // "#h" is a geometry named as a controller, and "#c" leads to the skin without a geometry. The
  // node's reference to itself must neither loop nor add a second h.
  std::string scene = Scene("<node id=\"self\"><instance_node url=\"#self\"/>" + Instance("g") + Instance("c") +
                            "<instance_controller url=\"#h\"/><instance_controller url=\"#c\"/>" + Instance("h") +
                            "</node>");
  Result r;
  Import(Collada(geo + ctrl + scene), r);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.mesh.parts.count, 1); // only h through instance_geometry
  EXPECT_EQ(r.parts.count, 1);
}

TEST(ImportDAE, JointsNamedByNumbersMatchNoNode) {
  // A skin whose JOINT source holds numbers instead of names: no joint has a name to match, the
  // skin still poses and weights its geometry.
  std::string s = SkinnedBox();
  // The 13 added is the length of the closing tag. The new array keeps the id "ja", so the
  // accessor still finds an array, now one of numbers.
  size_t a = s.find("<Name_array"), b = s.find("</Name_array>") + 13;
  s.replace(a, b - a, "<float_array id=\"ja\" count=\"2\">7 8</float_array>");
  Result r;
  Import(s, r);
  ASSERT_TRUE(r.ok);
  // The bones come from the nodes, not from the skin's list of joints, so J0 and J1 are both still
  // there.
  EXPECT_EQ(r.skel.bones.count, 2);
  ASSERT_EQ(r.mesh.parts.count, 1);
  EXPECT_EQ(r.mesh.parts[0].geometry.tri.count, 12);
}

TEST(ImportDAE, EveryCutOfAFileFailsWithTargetsCleared) {
  std::string full = SkinnedBox();
  // Starts with an empty file and moves on in steps of 97 characters, so the cuts fall inside
  // tags, attributes and number lists alike. No cut may land on the last character: that would
  // drop the final line break alone and leave a complete document, which has no reason to fail.
  // Keep this in mind when changing the length of SkinnedBox or the step.
  for (size_t n = 0; n < full.size(); n += 97) {
    Result r;
    Import(full.substr(0, n), r);
    EXPECT_FALSE(r.ok) << n; // every cut lies inside the root element
    EXPECT_TRUE(Cleared(r.mesh, r.mats, r.parts)) << n;
  }
}

} // namespace
} // namespace KV
