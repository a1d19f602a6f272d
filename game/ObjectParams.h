// Object parameters: what a world object is before it exists (placement, type, resources, small
// settings, named typed values, sub-objects), inherited from a base set, stored in "OBJ" files and
// embedded in area files. Sections: resources, Param, ObjectParams, the store, object
// types.
//
// Threads: loadData runs on the main thread and on the world's area loader. It writes only the set
// it reads into; what it shares is the resource stores (ObjectParamsStore, EnumStore, PhysBodyStore,
// SkeletonStore, MeshStore and MaterialStore), each guarded by its own lock (misc/ResourceStore.h), and the
// loader's own thread-local record of the base chain it is loading. A set held in a store is written
// only while it loads (under that store's lock); after that every thread only reads it. ObjTypeFind
// and ObjTypeName run on the main thread.
#pragma once
#include "game/Enum.h"
#include "math/Color.h"
#include "math/Matrix.h"
#include "mesh/Material.h"
#include "mesh/MeshBundle.h"
#include "misc/Memc.h"
#include "misc/ResourceStore.h"
#include "misc/Str.h"
#include "physics/PhysBody.h"

namespace KV {

class File;

// --- resources ---
typedef ResourceRef<PhysBody, PhysBodyStore> PhysBodyRef;

// --- Param ---
enum ParamType : Int {
  PARAM_BOOL = 0,
  PARAM_INT = 1,
  PARAM_REAL = 2,
  PARAM_STR = 3,
  PARAM_ENUM = 4,
  PARAM_VEC2 = 5,
  PARAM_VEC = 6,
  PARAM_VEC4 = 7,
  PARAM_COLOR = 8,
  PARAM_NUM = 9,
};

// One named value. The value's bytes hold the present type only: Bool the first byte, Int, Flt
// and the vectors from the start, Color four bytes r, g, b, a.
struct Param {
  Int type = PARAM_BOOL;
  Enum *enumType = nullptr; // of an Enum value, from EnumStore (not counted); null otherwise
  Str name;                 // lookups compare without case
  union Value {
    Byte b; // a Bool as the file holds it: any byte, true when not 0
    Int i;
    Flt f;
    Vec2 v2;
    Vec v;
    Vec4 v4;
    Color c;
    Flt raw[4];
  } value;
  Str text; // the String value; the element name of an Enum

  Param() { clearValue(); }

  Bool asBool() const;
  Int asInt() const;
  Flt asFlt() const;
  Vec2 asVec2() const;
  Vec asVec() const;
  Vec4 asVec4() const;
  Color asColor() const;
  Str asText() const;
  Int asEnum() const; // the element index of an Enum's text, -1 otherwise

  // Converts the value to the new type (nothing when type and enumeration stay).
  Param &setType(Int type, Enum *enumType = nullptr);
  Param &clearValue(); // zero of the present type, texts emptied

  Bool save(File &f) const;
  Bool load(File &f); // a failure leaves the param cleared
  Bool loadOld(File &f); // the param form of the oldest set body
};

// Name without case, then type, then value.
Int ParamCompare(const Param &a, const Param &b);

// --- ObjectParams ---
enum ObjectOverride : Byte {
  OBJ_OVR_SCALE = 0x01,
  OBJ_OVR_MESH = 0x02,
  OBJ_OVR_MATERIAL = 0x04,
  OBJ_OVR_ALIGN = 0x08,
  OBJ_OVR_PHYS = 0x10,
  OBJ_OVR_TYPE = 0x20,
  OBJ_OVR_INT1 = 0x40,
  OBJ_OVR_INT2 = 0x80,
};

constexpr Int OBJ_SUB_DEPTH_MAX = 64; // sub-objects nest no deeper than this in a file

struct ObjectParams;
extern ResourceStoreOf<ObjectParams> ObjectParamsStore;
typedef ResourceRef<ObjectParams, ObjectParamsStore> ObjectParamsRef;

struct ObjectParams {
  Matrix matrix;                  // placement; the x axis's length is the scale
  Memc<Param> params;             // kept sorted (sortParams)
  Memc<ObjectParams> subObjects;
  Byte overrideFlags = 0;         // the parts this set defines itself (ObjectOverride)
  Byte align = 12;                // 2 bits an axis (x, y, z): 0 none, 1 box max, 2 centre, 3 min at the position
  Int int1 = 0, int2 = 0;         // stored as one byte each
  Str type;                       // an element name of the obj_type enumeration
  ObjectParamsRef base;
  MeshRef mesh;
  MaterialRef material;
  PhysBodyRef phys;

  ObjectParams() { matrix.identity(); }
  ObjectParams(const ObjectParams &src) : ObjectParams() { *this = src; }
  ObjectParams &operator=(const ObjectParams &src);
  Bool operator==(const ObjectParams &o) const;
  Bool operator!=(const ObjectParams &o) const { return !(*this == o); }

  ObjectParams &del();

  Flt scale() const { return matrix.x.length(); }
  Int alignX() const { return align & 3; }
  Int alignY() const { return (align >> 2) & 3; }
  Int alignZ() const { return (align >> 4) & 3; }

  // With override the value is set and the part's flag raised; without, the flag is cleared and
  // the inherited value comes back.
  ObjectParams &setAlign(Bool override, Int x, Int y, Int z);
  ObjectParams &setType(Bool override, const Str &type);
  ObjectParams &setMesh(Bool override, const MeshRef &mesh);
  ObjectParams &setMaterial(Bool override, const MaterialRef &material);
  ObjectParams &setPhys(Bool override, const PhysBodyRef &phys);
  ObjectParams &setInt1(Bool override, Int value);
  ObjectParams &setInt2(Bool override, Int value);
  ObjectParams &setScale(Bool override, Flt scale);
  ObjectParams &setBase(const ObjectParamsRef &base);

  // Takes every part that is not overridden from the base (or the defaults without one).
  ObjectParams &updateBase();
  ObjectParams &updateBaseAll(); // every sub-object, recursively; not the set itself

  // Own params first, then the base chain's; a chain that comes back to a set met before ends.
  Param *findParam(const Str &name) const;
  Param *findParam(CChar *name) const;
  ObjectParams &sortParams();
  // Some set of the base chain has the store file name (a chain that comes back ends false).
  Bool basedOn(const Str &name) const;

  // The placement moved so that the bounding box sits on the position as align says.
  Matrix alignedMatrix() const;

  // Resource names are stored relative to path when they lie below it.
  Bool saveData(File &f, CChar *path = nullptr) const;
  // A failure leaves the set empty. A named resource that can't be loaded ends the program.
  Bool loadData(File &f, CChar *path = nullptr);
  Bool save(const Str &name) const; // replaces the file atomically
  Bool load(const Str &name);

 private:
  Param *findOwnParam(CChar *name) const;
  Bool loadBody(File &f, CChar *path, Int depth);
  Bool loadV0(File &f, CChar *path, Int depth);
  Bool loadV1to4(File &f, CChar *path, UInt version, Int depth);
  Bool loadV5(File &f, CChar *path, Int depth);
  Bool loadSubObjects(File &f, CChar *path, Int depth, Bool old);
  Bool loadBase(const Str &name, CChar *path);
};

// Some set of the base chain of params (base, base's base...) has the store file name.
Bool ObjectParamsBaseChainHas(const ObjectParams &params, const Str &name);

// Application shutdown: every set, then every enumeration (ObjTypeEnum goes with them).
void ObjectParamsStoreClear();
void EnumStoreClear();

// --- object types ---
// The element index of name in "enum/obj_type.enum", -1 when absent or when it can't be loaded.
Int ObjTypeFind(const Str &name);
// The element name of row in file order; null outside the elements or when it can't be loaded.
CChar8 *ObjTypeName(Int row);
extern Enum *ObjTypeEnum; // loaded once by the two above; main thread

} // namespace KV
