// The object properties window: several selected objects ("<Multiple Values>", one change
// written into all), inherited parameter rows and their override, the enumeration of a typed
// name, a physical body made from the shown mesh (shapes, the messages, the question before a
// file is replaced), and object files (the refusal to save onto a base, the saved matrix, titles).
#include "ObjectWindowsFixture.h"
#include "physics/PhysBody.h"
#include "physics/Physics.h"
#include "misc/System.h"
#include "edit/EditServices.h"
#include "misc/Text.h"

#include <cmath>

using namespace KV;
using namespace KV::Edit;
using namespace KV::Test;

namespace {

// Drives the global properties window by calling its handlers directly, in place of typing and
// clicking. What a handler changes depends on the selection: with world objects selected it writes
// into those objects, with none it writes into w.fileParams, the file object. An edit can rebuild
// the parameter rows, so the tests look a row up by name again after a change instead of keeping
// the old pointer. Messages are not shown but read from the queue, which is cleared between
// checks.
struct PropertiesTest : ObjectWindowsTest {
  ObjectProperties &w = ObjectPropertiesWin;
  ObjectProperties::Param *row(CChar *name) {
    for (Int i = 0; i < w.paramRows.count(); i++)
      if (EqualText(w.paramRows.elm(i).param.name.text(), name)) return &w.paramRows.elm(i);
    // Null means that no row has the name. Some callers use the result unchecked, which is fine
    // just where the row must exist.
    return nullptr;
  }
  // A mesh file of one box part, loaded through the store.
  MeshRef boxMesh(const std::string &rel, const Box &box) {
    Mesh m;
    MeshPart &p = m.parts.add();
    p.geometry.createBox(box);
    m.box = box;
    // The folder has to exist before the mesh is saved into it.
    FolderCreate(PathFolder(DataFullPath(Str(rel.c_str()))));
    EXPECT_TRUE(m.save(DataFullPath(Str(rel.c_str()))));
    MeshRef r;
    // The mesh is loaded again by its relative name, so the reference belongs to the store and has
    // a file name. The physical body's file name is built from that name.
    r.get(Str(rel.c_str()));
    return r;
  }
};

TEST_F(PropertiesTest, SeveralObjectsShowMultipleValuesAndTakeOneChange) {
  Obj &a = place(Vec(1, 0, 1), 1), &b = place(Vec(2, 0, 2), 2);
  a.params.setScale(true, 1);
  b.params.setScale(true, 2);
  we.select(&a);
  we.select(&b);
  // With two objects selected there is no single edited object, so code that uses `edited` must
  // expect null.
  EXPECT_EQ(w.edited, nullptr);
  EXPECT_EQ(AnsiStr(w.title).text(), std::string("World Objects (2)"));
  EXPECT_EQ(AnsiStr(w.scaleField.text).text(), std::string("<Multiple Values>"));
  // Differing values do not lock the field; the next text typed replaces them all.
  EXPECT_FALSE(w.scaleField.disabled);
  w.setScaleText(u"3");
  EXPECT_NEAR(a.params.scale(), 3, 1e-5);
  EXPECT_NEAR(b.params.scale(), 3, 1e-5);
  EXPECT_EQ(AnsiStr(w.scaleField.text).text(), std::string("3"));
  EXPECT_GE(we.snapshots.count, 1); // the edit began a step with the areas' snapshots
  // A text that is no positive scale is ignored.
  w.setScaleText(u"-1");
  EXPECT_NEAR(a.params.scale(), 3, 1e-5);
}

TEST_F(PropertiesTest, SharedParameterRowsWriteIntoEveryObject) {
  Obj &a = place(Vec(1, 0, 1)), &b = place(Vec(2, 0, 2));
  KV::Param &pa = a.params.params.New();
  pa.setType(PARAM_REAL).name = u"A";
  pa.value.f = 1;
  KV::Param &pb = b.params.params.New();
  pb.setType(PARAM_REAL).name = u"A";
  pb.value.f = 2;
  // B goes into the first object alone, so that a row exists which not every selected object has.
  KV::Param &bi = a.params.params.New();
  bi.setType(PARAM_INT).name = u"B";
  bi.value.i = 7;
  we.select(&a);
  we.select(&b);
  // Three parameters give two rows: both A share one, and B has its own.
  ASSERT_EQ(w.paramRows.count(), 2);
  ObjectProperties::Param *ra = row(u"A");
  ASSERT_TRUE(ra);
  EXPECT_TRUE(ra->differs);
  EXPECT_TRUE(ra->name.disabled);
  EXPECT_EQ(AnsiStr(ra->value.text).text(), std::string("<Multiple Values>"));
  // An object that lacks the parameter does not count as a different value, so B shows 7 and not
  // the text for multiple values.
  EXPECT_EQ(AnsiStr(row(u"B")->value.text).text(), std::string("7"));
  w.rowValue(*ra, u"5");
  EXPECT_EQ(a.params.findParam(u"A")->value.f, 5);
  EXPECT_EQ(b.params.findParam(u"A")->value.f, 5);
  // The change of type converts the value, so the real 5 becomes the integer 5 in both objects.
  w.rowType(*row(u"A"), PARAM_INT, u"Int");
  EXPECT_EQ(a.params.findParam(u"A")->type, PARAM_INT);
  EXPECT_EQ(b.params.findParam(u"A")->value.i, 5);
  // The second object never had a B, so removing the row leaves it with its single A.
  w.rowRemove(*row(u"B"));
  EXPECT_EQ(a.params.findParam(u"B"), nullptr);
  EXPECT_EQ(b.params.params.count, 1);
  // "Add Param" twice adds one unnamed real to each object once.
  w.addParam();
  // The unnamed parameter of the first call is still there, so this one adds nothing: each object
  // holds A and one unnamed parameter.
  w.addParam();
  EXPECT_EQ(a.params.params.count, 2);
  EXPECT_EQ(b.params.params.count, 2);
}

TEST_F(PropertiesTest, InheritedRowIsReadOnlyUntilOverridden) {
  ObjectParams base;
  KV::Param &p = base.params.New();
  p.setType(PARAM_REAL).name = u"speed";
  p.value.f = 1;
  // The base is saved to a file first because setBase takes a reference from the store, and the
  // store loads by name.
  ASSERT_TRUE(base.save(DataFullPath(u"obj/base.obj")));
  ObjectParamsRef ref;
  ref.get(u"obj/base.obj");
  ASSERT_TRUE(ref);
  w.setBase(ref);
  // Nothing is selected, so the base went into the file object.
  ASSERT_TRUE(w.showsFile());
  EXPECT_TRUE(w.changed);
  ObjectProperties::Param *r = row(u"speed");
  ASSERT_TRUE(r);
  // Origin is 1 while the parameter comes from the base alone, and becomes 3 below once the object
  // has its own beside the inherited one.
  EXPECT_EQ(r->origin, 1);
  EXPECT_TRUE(r->value.disabled);
  EXPECT_FALSE(r->override.hidden);
  EXPECT_FALSE(r->override.on);
  EXPECT_TRUE(r->remove.hidden);
  w.rowOverride(*r, true);
  // The row is fetched again, since overriding may have rebuilt the rows and left the old pointer
  // dangling.
  r = row(u"speed");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->origin, 3);
  EXPECT_FALSE(r->value.disabled);
  EXPECT_TRUE(r->override.on);
  w.rowValue(*r, u"4");
  // The value goes into the file object's own parameter. The base still holds 1, which is what
  // shows again at the end.
  ASSERT_EQ(w.fileParams.params.count, 1);
  EXPECT_EQ(w.fileParams.params[0].value.f, 4);
  // Turning the override off deletes the own parameter, and the typed 4 is lost with it.
  w.rowOverride(*row(u"speed"), false);
  EXPECT_EQ(w.fileParams.params.count, 0);
  r = row(u"speed");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->origin, 1);
  EXPECT_EQ(r->param.value.f, 1);
}

TEST_F(PropertiesTest, EnumTypeByName) {
  KV::Param &p = w.fileParams.params.New();
  p.setType(PARAM_INT).name = u"kind";
  // The parameter was added behind the window's back, so the rows are rebuilt before one can be
  // looked up.
  w.rebuild();
  w.rowType(*row(u"kind"), PARAM_ENUM, u"Enum");
  EXPECT_EQ(w.fileParams.params[0].type, PARAM_ENUM);
  // "Enum" is the name of the type itself and picks no enumeration, so the pointer stays null.
  EXPECT_EQ(w.fileParams.params[0].enumType, nullptr);
  // A name that no enumeration has creates one instead of failing.
  w.rowType(*row(u"kind"), PARAM_ENUM, u"No Such Enum");
  Enum *first = w.fileParams.params[0].enumType;
  ASSERT_TRUE(first);
  EXPECT_STREQ(first->name, "No Such Enum");
  // A temporary element under the next counter name; the same name again finds it.
  EXPECT_EQ(ObjectProperties::EnumFor(u"no such enum"), first);
  Enum *second = ObjectProperties::EnumFor(u"Another");
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  CChar *n1 = EnumStore.fileName(first), *n2 = EnumStore.fileName(second);
  ASSERT_TRUE(n1 && n2);
  std::string s1 = AnsiStr(Str(n1)).text(), s2 = AnsiStr(Str(n2)).text();
  ASSERT_EQ(s1.rfind("World Editor temp enum ", 0), 0u) << s1;
  // The prefix is 23 characters long, so substr(23) leaves the number. The two numbers are
  // compared with each other, not with a fixed start, because the counter may have moved before
  // this test.
  EXPECT_EQ(std::stoi(s2.substr(23)), std::stoi(s1.substr(23)) + 1);
  // The temporary enumerations go with the test.
  w.fileParams.del();
  w.rebuild();
  // The store is cleared last: the parameter pointed to one of its elements, so it had to be
  // deleted before the element goes.
  EnumStoreClear();
}

TEST_F(PropertiesTest, PhysicalBodyFromTheMesh) {
  ASSERT_TRUE(Physics.createTry(1, false, Str(u"Bin")));
  // The destructor ends the physics on every way out of the test, including the early return of a
  // failed ASSERT. Locals declared after `end` are destroyed before it, so the mesh and the bodies
  // loaded here go first.
  struct PhysicsEnd {
    ~PhysicsEnd() { Physics.del(); }
  } end;
  MeshRef mesh = boxMesh("Trees/T.mesh", Box(Vec(-1, 0, -1), Vec(1, 2, 1)));
  ASSERT_TRUE(mesh);
  // Without a mesh: the message, nothing written.
  w.quickCreatePhys(1);
  EXPECT_EQ(messages(), (std::vector<std::string>{"Can't create Physical Body from object without Mesh"}));
  clearMessages();
  w.setMesh(mesh);
  // The body is stored beside the mesh under the same name, with the extension phys.
  std::string phys = data + "/Trees/T.phys";
  w.quickCreatePhys(1);
  // The list goes back to no choice after the command has run.
  EXPECT_EQ(w.quickPhys.selected, -1);
  ASSERT_TRUE(FileInfo().get(S(phys)));
  {
    PhysBody b;
    ASSERT_TRUE(b.load(S(phys)));
    ASSERT_EQ(b.parts.count, 1);
    const Shape &s = b.parts[0].shape;
    ASSERT_EQ(s.type, SHAPE_CAPSULE);
    // The box is 2 high and stands on y = 0, hence a height of 2 and a centre at y = 1. The radius
    // of 0.5 is narrower than the box, whose half width is 1.
    EXPECT_NEAR(s.capsule.height, 2, 1e-5);
    EXPECT_NEAR(s.capsule.radius, 0.5f, 1e-5);
    EXPECT_NEAR(s.capsule.pos.y, 1, 1e-5);
  }
  ASSERT_TRUE(w.fileParams.phys);
  // The override flag marks the body as the object's own and not one inherited from a base.
  EXPECT_TRUE(w.fileParams.overrideFlags & OBJ_OVR_PHYS);
  // The file is there now: asked first, written on yes.
  for (Int shape : {2, 4}) {
    w.quickCreatePhys(shape);
    // Nothing is written yet at this point: the shape waits in pendingPhysShape until the question
    // is answered.
    EXPECT_EQ(w.pendingPhysShape, shape);
    EXPECT_FALSE(w.replaceWin.hidden);
    // Calling the callback stands for a click on the button.
    w.replaceYes.callback(nullptr);
    EXPECT_TRUE(w.replaceWin.hidden);
    PhysBody b;
    ASSERT_TRUE(b.load(S(phys)));
    ASSERT_EQ(b.parts.count, 1);
    EXPECT_EQ(b.parts[0].type, shape == 2 ? PHYS_CONVEX : PHYS_MESH);
    Box box;
    ASSERT_TRUE(b.getBox(box));
    // The top of the box at y = 2 shows that the new body was built from the mesh, whichever shape
    // was chosen.
    EXPECT_NEAR(box.max.y, 2, 1e-4);
  }
  EXPECT_TRUE(messages().empty());
  // "No" keeps the file as it is.
  Bytes before = ReadBytes(phys);
  w.quickCreatePhys(0);
  w.replaceNo.callback(nullptr);
  // The whole file is compared, so a rewrite with any different content would show.
  EXPECT_EQ(ReadBytes(phys), before);
}

TEST_F(PropertiesTest, SavingOntoAFileOfTheBaseChainIsRefused) {
  ObjectParams a, b;
  ASSERT_TRUE(a.save(DataFullPath(u"obj/A.obj")));
  ObjectParamsRef ra;
  ra.get(u"obj/A.obj");
  b.setBase(ra);
  ASSERT_TRUE(b.save(DataFullPath(u"obj/B.obj")));
  ObjectParamsRef rb;
  rb.get(u"obj/B.obj");
  w.setBase(rb);
  // The first two names are B itself, in other letter case and as a full path. The third is A, the
  // base of the base, written with a backslash, so the check has to normalise paths and follow the
  // whole chain.
  const Str names[] = {u"obj/b.obj", DataFullPath(u"OBJ/B.OBJ"), u"obj\\A.obj"};
  for (const Str &n : names) {
    clearMessages();
    EXPECT_FALSE(w.saveFile(n)) << AnsiStr(n).text();
    EXPECT_EQ(messages(), (std::vector<std::string>{"Can't save because object uses the file as Base"}));
  }
  // A refused save leaves the window's state alone: still changed and without a file name.
  EXPECT_TRUE(w.changed);
  EXPECT_FALSE(w.fileName.length());
  clearMessages();
  // C is not in the chain, so the same object can be saved there, which clears the changed mark.
  EXPECT_TRUE(w.saveFile(u"obj/C.obj"));
  EXPECT_FALSE(w.changed);
  EXPECT_EQ(AnsiStr(w.title).text(), std::string("File Object - obj/C.obj"));
  EXPECT_TRUE(messages().empty());
}

TEST_F(PropertiesTest, SavingAWorldObjectKeepsOnlyItsScale) {
  Obj &o = place(Vec(10, 3, 20));
  Matrix3x3 r;
  r.identity();
  r.rotateY(PI / 2);
  // The object gets a quarter turn, a scale of 2 and a position, so that the saved matrix shows
  // which of the three is kept.
  o.params.matrix.orn() = r;
  o.params.matrix.x *= 2;
  o.params.matrix.y *= 2;
  o.params.matrix.z *= 2;
  o.params.overrideFlags |= OBJ_OVR_SCALE; // a scale of its own, as the scale field gives
  we.select(&o);
  EXPECT_EQ(AnsiStr(w.title).text(), std::string("World Object"));
  w.saveEditedAs(u"obj/rock.obj");
  ObjectParams back;
  ASSERT_TRUE(back.load(DataFullPath(u"obj/rock.obj")));
  const Matrix &m = back.matrix;
  // The axes have length 2 along the diagonal and the position is zero, so neither the turn nor
  // the placement reached the file.
  const Flt expect[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0};
  const Flt got[12] = {m.x.x, m.x.y, m.x.z, m.y.x, m.y.y, m.y.z, m.z.x, m.z.y, m.z.z, m.pos.x, m.pos.y, m.pos.z};
  for (Int i = 0; i < 12; i++) EXPECT_NEAR(got[i], expect[i], 1e-5) << i;
  // Saving moves the window from the world object to the new file, which is why the selection is
  // empty.
  EXPECT_EQ(we.selection.count, 0);
  EXPECT_TRUE(w.showsFile());
  EXPECT_EQ(AnsiStr(w.title).text(), std::string("File Object - obj/rock.obj"));
  EXPECT_FALSE(w.changed);
  // The world object itself keeps its placement.
  EXPECT_EQ(o.params.matrix.pos, Vec(10, 3, 20));
}

TEST_F(PropertiesTest, NewObjectIsATempObjectAndResetKeepsOrientation) {
  EXPECT_EQ(AnsiStr(w.title).text(), std::string("Temp Object"));
  Obj &o = place(Vec(1, 0, 1), 3);
  o.params.setInt1(true, 2);
  we.select(&o);
  w.resetObject();
  // The reset takes the scale from 3 back to 1 and drops the int1 set above, but leaves the object
  // where it stands.
  EXPECT_NEAR(o.params.scale(), 1, 1e-5);
  EXPECT_EQ(o.params.overrideFlags, 0);
  EXPECT_EQ(o.params.matrix.pos, Vec(1, 0, 1));
  we.deselectAll();
  // With nothing selected, this changes the file object and marks it as changed.
  w.setAccess(1);
  EXPECT_TRUE(w.changed);
  w.newObject(false);
  EXPECT_FALSE(w.changed);
  EXPECT_EQ(w.fileParams.overrideFlags, 0);
  EXPECT_EQ(AnsiStr(w.title).text(), std::string("Temp Object"));
}

} // namespace

namespace {

TEST_F(PropertiesTest, InsertingWithoutASourceTakesWhatTheWindowShows) {
  // The file never saved: a copy of it.
  w.setAccess(2);
  we.insertObject(Vec(10, 0, 10), nullptr);
  ASSERT_EQ(we.selection.count, 1);
  Obj &first = *we.selection[0];
  // The access set in the window is stored as int1.
  EXPECT_EQ(first.params.int1, 2);
  EXPECT_FALSE(first.params.base);
  EXPECT_EQ(first.params.matrix.pos, Vec(10, 0, 10));
  // The saved file, unchanged since: the stored file becomes the new object's base.
  we.deselectAll();
  // Deselecting must leave the object in the world; its cell lies within the wide range of loaded
  // cells that the fixture sets.
  EXPECT_EQ(we.objects.count(), 1);
  ASSERT_TRUE(w.saveFile(u"obj/template.obj"));
  we.insertObject(Vec(20, 0, 20), nullptr);
  ASSERT_EQ(we.selection.count, 1);
  Obj &second = *we.selection[0];
  ASSERT_TRUE(second.params.base);
  // The base is the stored resource itself, not a copy: the store knows it by the file's name.
  EXPECT_TRUE(EqualPath(Str(ObjectParamsStore.fileName(second.params.base.resource())), u"obj/template.obj"));
  EXPECT_EQ(second.params.int1, 2); // inherited
  EXPECT_EQ(we.objects.count(), 2);
  // One object selected: its parameters are copied to the new place, and only the copy stays selected.
  second.params.setInt2(true, 1);
  we.insertObject(Vec(30, 0, 30), nullptr);
  ASSERT_EQ(we.selection.count, 1);
  EXPECT_NE(we.selection[0], &second);
  EXPECT_EQ(we.selection[0]->params.int2, 1);
  EXPECT_EQ(we.objects.count(), 3);
  // The insertion just flags the object list as out of date; its rows are not rebuilt yet.
  EXPECT_TRUE(ObjListWin.refreshPending);
}

} // namespace

namespace {

TEST_F(PropertiesTest, QuickSelectListsEditedFilesOfItsKindAndLoadsTheChosenOne) {
  MeshRef mesh = boxMesh("Trees/Oak.mesh", Box(Vec(0, 0, 0), Vec(1, 1, 1)));
  ASSERT_TRUE(mesh);
  // The quick lists are filled from files marked as edited. The material is marked too, so that
  // the loop below proves that other kinds are left out.
  MarkFileEdited(DataFullPath(u"Trees/Oak.mesh"), true);
  MarkFileEdited(DataFullPath(u"Trees/Oak.mtrl"), true);
  w.fillQuickSelect("mesh");
  // A reference and not a copy, so the count at the end sees the list after it has been filled
  // again. Index 1 is the list for meshes.
  const MemvOf<ObjectProperties::QuickEntry> &entries = w.quickLists[1].entries;
  const ObjectProperties::QuickEntry *oak = nullptr;
  for (Int i = 0; i < entries.count(); i++)
    if (EqualPath(entries.elm(i).path, u"Trees/Oak.mesh")) oak = &entries.elm(i);
  ASSERT_TRUE(oak);
  for (Int i = 0; i < entries.count(); i++) EXPECT_TRUE(EqualPath(PathExtension(entries.elm(i).path), u"mesh"));
  w.quickSelect(*oak);
  EXPECT_EQ(w.fileParams.mesh.resource(), mesh.resource());
  EXPECT_TRUE(w.fileParams.overrideFlags & OBJ_OVR_MESH);
  // A file gone since gives a message and changes nothing.
  ObjectProperties::QuickEntry gone;
  // The kind is the index of the quick list, so 1 means a mesh here as well.
  gone.kind = 1;
  gone.path = u"Trees/Gone.mesh";
  w.quickSelect(gone);
  EXPECT_EQ(w.fileParams.mesh.resource(), mesh.resource());
  EXPECT_EQ(messages(), (std::vector<std::string>{"Can't load \"Trees/Gone.mesh\""}));
  // Rebuilt, the list keeps one entry a file.
  Int before = entries.count();
  w.fillQuickSelect("mesh");
  EXPECT_EQ(entries.count(), before);
}

} // namespace

namespace {

TEST_F(PropertiesTest, RenamingASharedParameterRenamesItInEveryObjectOfItsType) {
  Obj &a = place(Vec(1, 0, 1)), &b = place(Vec(2, 0, 2));
  for (Obj *o : {&a, &b}) o->params.params.New().setType(PARAM_REAL).name = u"speed";
  // This parameter differs from the others in type, and in name just by letter case, so the type
  // alone protects it from the renaming.
  b.params.params.New().setType(PARAM_INT).name = u"SPEED";
  we.select(&a);
  we.select(&b);
  // The old name is matched without regard to case: "Speed" finds "speed" in both objects.
  w.rename(u"Speed", PARAM_REAL, u"pace");
  EXPECT_TRUE(a.params.findParam(u"pace"));
  EXPECT_EQ(b.params.findParam(u"pace")->type, PARAM_REAL);
  EXPECT_EQ(b.params.findParam(u"speed")->type, PARAM_INT); // another type keeps its name
  EXPECT_GE(we.snapshots.count, 1);
}

} // namespace
