// The objects step: sources read line by line into ObjectParams and PhysBody records, saved by
// their own writers. Resources are referenced by name only (dummy store records): the files are
// the other steps', checked to exist among them.
#include "tools/databuild/worlds/ObjectsStep.h"

#include "game/Enum.h"
#include "game/ObjectParams.h"
#include "math/Ball.h"
#include "math/Solids.h"
#include "mesh/Mesh.h"
#include "mesh/MeshGeometry.h"
#include "misc/FileSystem.h"
#include "physics/Physics.h"
#include "port/os/Utf8.h"
#include "tools/databuild/enum/EnumFile.h"
#include "tools/databuild/worlds/NoTechniques.h"
#include "tools/databuild/worlds/SourceText.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace KV {

const char *const ObjectSourceFolder = "data/obj";

namespace {

Str Text(const std::string &utf8) { return Str(OS::TextFromUtf8(utf8.c_str()).c_str()); }

// ReadObject turns entry i of its table of words into BODY_BOX + i, so "capsule" (i = 2) gives
// BODY_CAPSULE; a new kind goes into both at the same place.
enum BodyKind { BODY_NONE, BODY_BOX, BODY_BALL, BODY_CAPSULE, BODY_CONVEX, BODY_MESH };

struct ObjectSource {
  std::string name; // S of obj/S.obj
  ObjectParams params;
  std::string mesh, meshFile; // pak name, the file among the steps' folders
  Int body = BODY_NONE;
};

// The file of a pak name among the earlier steps' folders, "" when none writes it.
std::string StepFile(const std::string &dataDir, const std::string &name) {
  std::error_code ec;
  // An absolute name would replace dataDir in the join below and ".." would climb out of it, so
  // both count as not found.
  if (name.empty() || name.find("..") != std::string::npos || name[0] == '/') return std::string();
  std::vector<std::string> found;
  for (fs::directory_iterator it(dataDir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec)) continue;
    const fs::path p = it->path() / name;
    if (fs::is_regular_file(p, ec)) found.push_back(p.string());
  }
  // Directory order isn't fixed, so the paths are sorted: when two steps write the same name, the
  // folder first by name wins on each run.
  std::sort(found.begin(), found.end());
  return found.empty() ? std::string() : found[0];
}

// The words left on the line, joined by single blanks (a text or an element name with blanks).
bool RestOfLine(SourceValues &v, std::string &out, const char *what) {
  // The first word is required and the others are optional; runs of blanks in the source shrink to
  // one.
  if (!v.word(out, what)) return false;
  std::string w;
  while (v.more() && v.word(w, what)) out += " " + w;
  return true;
}

bool ReadAxisAlign(SourceValues &v, Int &out) {
  std::string w;
  if (!v.word(w, "an axis")) return false;
  static const char *const names[4] = {"none", "max", "centre", "min"};
  // A name or its index will do: "centre" and "2" both give 2.
  for (Int i = 0; i < 4; i++)
    if (w == names[i] || w == std::to_string(i)) {
      out = i;
      return true;
    }
  return v.fail("align: \"" + w + "\" is none of none, max, centre, min");
}

// "enum NAME ENUM VALUE": the value must be an element of "enum/ENUM.enum" of the enum step.
bool ReadEnumParam(SourceValues &v, const std::string &dataDir, Param &p) {
  std::string name, enumName, value;
  if (!v.word(name, "the name") || !v.word(enumName, "the enumeration") || !RestOfLine(v, value, "the value")) return false;
  // The file on disk serves the check alone; the param itself keeps the pak name and the element's
  // text, not its number.
  const std::string pakName = "enum/" + enumName + ".enum", file = StepFile(dataDir, pakName);
  Enum e;
  if (file.empty() || !e.load(Text(file))) return v.fail("param: \"" + enumName + "\" is no enumeration of the data builder");
  if (e.find(value.c_str()) < 0) return v.fail("param: \"" + value + "\" is no element of " + enumName);
  p.setType(PARAM_ENUM, EnumStore.get(Text(pakName)));
  p.name = Text(name);
  p.text = Text(value);
  return true;
}

bool ReadParam(SourceValues &v, Param &p) {
  std::string type, name;
  if (!v.word(type, "the type") || !v.word(name, "the name")) return false;
  // floats counts the components the default case below reads; types with a case of their own have
  // 0.
  static const struct {
    const char *word;
    Int type, floats;
  } types[] = {{"bool", PARAM_BOOL, 0}, {"int", PARAM_INT, 0},   {"real", PARAM_REAL, 1}, {"str", PARAM_STR, 0},
               {"vec2", PARAM_VEC2, 2}, {"vec", PARAM_VEC, 3},   {"vec4", PARAM_VEC4, 4}, {"color", PARAM_COLOR, 0}};
  Int found = -1;
  for (Int i = 0; i < Int(sizeof(types) / sizeof(types[0])); i++)
    if (type == types[i].word) found = i;
  if (found < 0) return v.fail("param: \"" + type + "\" is none of bool, int, real, str, vec2, vec, vec4, color");
  p.setType(types[found].type);
  p.name = Text(name);
  switch (p.type) {
    case PARAM_BOOL: {
      Int b = 0;
      if (!v.integer(b, 0, 1, "the value")) return false;
      p.value.b = Byte(b);
    } break;
    case PARAM_INT:
      // The bounds are those of a signed 32-bit number, so the narrowing inside integer() loses
      // nothing.
      if (!v.integer(p.value.i, -2147483647LL - 1, 2147483647LL, "the value")) return false;
      break;
    case PARAM_STR: {
      std::string s;
      if (!RestOfLine(v, s, "the value")) return false;
      p.text = Text(s);
    } break;
    case PARAM_COLOR: {
      Int c[4];
      for (Int &x : c)
        if (!v.integer(x, 0, 255, "a colour component")) return false;
      p.value.c = Color(Byte(c[0]), Byte(c[1]), Byte(c[2]), Byte(c[3]));
    } break;
    default:
      // real, vec2, vec and vec4 share this: the components go one after another into the value's
      // raw floats, so vec2 fills raw[0] and raw[1].
      for (Int i = 0; i < types[found].floats; i++)
        if (!v.number(p.value.raw[i], -1e30, 1e30, "a component")) return false;
  }
  return true;
}

// Each line becomes a call on o.params, checked against the lists and the step folders first. The
// first bad line ends the reading with false and its message in error; o is then half filled and
// must not be saved.
bool ReadObject(const std::string &path, const std::vector<std::string> &types,
                const std::vector<std::string> &sets, const std::string &dataDir, ObjectSource &o,
                std::string &error) {
  std::vector<SourceLine> lines;
  if (!ReadSourceLines(path, lines, error)) return false;
  std::vector<std::string> seen;
  for (const SourceLine &line : lines) {
    SourceValues v(path, line, error);
    const std::string &key = v.keyword();
    // Keys in this list may stand once in a source; param and carry are left out because they may
    // repeat.
    static const char *const keys[] = {"type", "base", "mesh", "material", "body", "scale", "access", "path", "align"};
    if (std::find(std::begin(keys), std::end(keys), key) != std::end(keys)) {
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) return v.fail(key + " is given twice");
      seen.push_back(key);
    }
    if (key == "type") {
      std::string t;
      if (!v.word(t, "the type")) return false;
      if (std::find(types.begin(), types.end(), t) == types.end()) return v.fail("type: \"" + t + "\" is no object type");
      o.params.setType(true, Text(t));
    } else if (key == "base") {
      std::string b;
      if (!v.word(b, "the set")) return false;
      // sets holds the names of the whole run, so a base may be a source that is built later; a
      // source can't be its own base.
      if (b == o.name || std::find(sets.begin(), sets.end(), b) == sets.end())
        return v.fail("base: \"" + b + "\" is no other object source");
      ObjectParamsRef ref;
      ref.get(Text("obj/" + b + ".obj").text());
      o.params.setBase(ref);
    } else if (key == "mesh" || key == "material") {
      std::string n;
      if (!v.word(n, "the name")) return false;
      const std::string file = StepFile(dataDir, n);
      if (file.empty()) return v.fail(key + ": \"" + n + "\" is made by no step of the data builder");
      if (key == "mesh") {
        MeshRef m;
        m.get(Text(n).text());
        // The set refers to the mesh by pak name, while meshFile keeps the path on disk for
        // MakeBody, which needs the real geometry.
        o.params.setMesh(true, m);
        o.mesh = n;
        o.meshFile = file;
      } else {
        MaterialRef m;
        m.get(Text(n).text());
        o.params.setMaterial(true, m);
      }
    } else if (key == "body") {
      std::string b;
      if (!v.word(b, "the kind")) return false;
      static const char *const kinds[] = {"box", "ball", "capsule", "convex", "mesh"};
      for (Int i = 0; i < 5; i++)
        if (b == kinds[i]) o.body = BODY_BOX + i;
      if (o.body == BODY_NONE) return v.fail("body: \"" + b + "\" is none of box, ball, capsule, convex, mesh");
    } else if (key == "scale") {
      Flt s = 1;
      if (!v.number(s, 0.001, 1000, "the scale")) return false;
      o.params.setScale(true, s);
    } else if (key == "access") {
      Int m = 0;
      if (!v.integer(m, 0, 3, "the mode")) return false;
      o.params.setInt1(true, m);
    } else if (key == "path") {
      Int m = 0;
      if (!v.integer(m, 0, 2, "the mode")) return false;
      o.params.setInt2(true, m);
    } else if (key == "align") {
      Int a[3];
      for (Int &x : a)
        if (!ReadAxisAlign(v, x)) return false;
      o.params.setAlign(true, a[0], a[1], a[2]);
    } else if (key == "param" && v.peek() == "enum") {
      // peek left the word "enum" unread; it is taken here so that ReadEnumParam starts at the
      // name.
      std::string skip;
      v.word(skip, "the type");
      if (!ReadEnumParam(v, dataDir, o.params.params.New())) return false;
    } else if (key == "param") {
      Param &p = o.params.params.New();
      if (!ReadParam(v, p)) return false;
    } else if (key == "carry") {
      // A carried object: a sub-object that takes another source's set as its base.
      std::string b;
      if (!v.word(b, "the set")) return false;
      if (b == o.name || std::find(sets.begin(), sets.end(), b) == sets.end())
        return v.fail("carry: \"" + b + "\" is no other object source");
      ObjectParamsRef ref;
      ref.get(Text("obj/" + b + ".obj").text());
      o.params.subObjects.New().setBase(ref);
    } else {
      return v.fail("\"" + key + "\" is no key of an object source");
    }
    // Catches values left over after a key's own, such as a second number after scale.
    if (!v.end()) return false;
  }
  // Tested after the last line, so body and mesh may come in either order.
  if (o.body != BODY_NONE && o.mesh.empty()) {
    error = path + ": a body is made from the mesh, and there is no mesh";
    return false;
  }
  o.params.sortParams();
  return true;
}

// The body around or of the mesh; the mesh file is read as the game reads it.
bool MakeBody(const ObjectSource &o, PhysBody &body, std::string &error) {
  // Loaded from the disk path into a mesh of its own: the mesh store is in dummy mode during the
  // step and holds no geometry.
  Mesh mesh;
  if (!mesh.load(Text(o.meshFile)) || !mesh.parts.count) {
    error = o.meshFile + ": can't read the mesh";
    return false;
  }
  const Box &b = mesh.box;
  const Vec c = b.center(), size = b.size();
  PhysPart &part = body.newPart();
  Bool ok = true;
  switch (o.body) {
    case BODY_BOX: part.create(Shape(b), 1); break;
    case BODY_BALL: part.create(Shape(Ball(std::max({size.x, size.y, size.z}) * 0.5f, c)), 1); break;
    case BODY_CAPSULE: {
      // Upright along y, as wide as the wider horizontal side and at least as tall as wide: a box
      // of 2 by 1 by 1 gives radius 1 and height 2, one of 1 by 3 by 1 radius 0.5 and height 3.
      const Flt r = std::max(size.x, size.z) * 0.5f;
      part.create(Shape(Capsule(r, std::max(size.y, 2 * r), c, Vec(0, 1, 0))), 1);
    } break;
    case BODY_CONVEX:
    case BODY_MESH: {
      MeshGeometry g;
      // A mesh may have several parts; they are joined so that one hull or one triangle body
      // covers them together.
      g.createJoined(mesh);
      ok = o.body == BODY_CONVEX ? part.createConvex(g, 1, false) : part.createMesh(g);
    } break;
  }
  // ok covers just the convex and mesh kinds; for the other kinds a part still at PHYS_NONE tells
  // that nothing was made.
  if (!ok || part.type == PHYS_NONE) {
    error = o.meshFile + ": can't make a body of the mesh";
    return false;
  }
  return true;
}

} // namespace

std::vector<std::string> ObjectSources(const std::string &folder) {
  std::vector<std::string> out;
  // A missing folder sets ec, which ends the loop at once and leaves the list empty.
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".txt" && it->is_regular_file(ec)) out.push_back(it->path().string());
  std::sort(out.begin(), out.end());
  return out;
}

bool BuildObjects(const std::vector<std::string> &sources, const std::string &typeList, const std::string &dataDir,
                  const std::string &out_dir) {
  std::vector<std::string> types, sets;
  if (!ReadEnumList(typeList, types)) {
    std::fprintf(stderr, "%s: can't read the object types\n", typeList.c_str());
    return false;
  }
  // Names are checked and gathered before the first source is read, since base and carry look them
  // up; sets[i] stays the name of sources[i].
  for (const std::string &s : sources) {
    const std::string name = fs::path(s).stem().string();
    if (!SourceNameSafe(name)) {
      std::fprintf(stderr, "%s: \"%s\" can't name an object set (letters, digits, '_', '-')\n", s.c_str(), name.c_str());
      return false;
    }
    sets.push_back(name);
  }
  const Str folder = Text(out_dir + "/obj/");
  if (!FolderCreate(folder)) return false;

  // Names only: the stores keep records without loading the other steps' files.
  ResourceStore *stores[] = {&ObjectParamsStore, &MeshStore, &MaterialStore, &PhysBodyStore, &EnumStore};
  Int modes[5];
  for (Int i = 0; i < 5; i++) {
    // The stores are shared by the whole program, so their modes are kept and put back after the
    // loop.
    modes[i] = stores[i]->mode;
    stores[i]->mode = RESOURCE_ALL_DUMMY;
  }
  NoTechniques noTechniques;
  // Physics that the caller already runs is used and left running; just one started here is ended
  // below.
  const Bool ownPhysics = !Physics.isCreated();
  Bool ok = !ownPhysics || Physics.createTry(1, false, Str(u"Bin"));
  std::string error = ok ? "" : "can't start the physics to make bodies";
  for (size_t i = 0; ok && i < sources.size(); i++) {
    ObjectSource o;
    o.name = sets[i];
    ok = ReadObject(sources[i], types, sets, dataDir, o, error);
    if (ok && o.body != BODY_NONE) {
      PhysBody body;
      ok = MakeBody(o, body, error);
      // Two names for one file: the pak name goes into the set, the path below out_dir is where
      // the body is written.
      const Str physName = Text("obj/" + o.name + ".phys");
      if (ok && !body.save(folder + Text(o.name + ".phys"))) ok = false, error = sources[i] + ": can't write the body";
      if (ok) {
        PhysBodyRef ref;
        ref.get(physName.text());
        o.params.setPhys(true, ref);
      }
    }
    if (ok && !o.params.save(folder + Text(o.name + ".obj"))) ok = false, error = sources[i] + ": can't write the set";
  }
  for (Int i = 0; i < 5; i++) stores[i]->mode = modes[i];
  // The name-only records are dropped so that later code doesn't find them in place of loaded
  // resources; the bodies go before the physics ends.
  ObjectParamsStore.del();
  EnumStore.del();
  PhysBodyStore.del();
  MeshStore.del();
  MaterialStore.del();
  ImageStore.del();
  if (ownPhysics && Physics.isCreated()) Physics.del();
  // The fixed times are set once all files are written; a failed run leaves them as they are.
  if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
  else SetFixedFileTimes(out_dir);
  return ok;
}

} // namespace KV
