// The engine's world classes: the mesh classes' shared parts, Static and Kinematic, Item, Door,
// ObjLightPoint.
#include "game/ObjClasses.h"

#include "game/World.h"
#include "graphics/Frustum.h"
#include "graphics/Light.h"
#include "math/Random.h"
#include "math/ScalarVec.h"
#include "misc/Clock.h"
#include "misc/File.h"

#include <cmath>

namespace KV {
namespace Game {

// --- the mesh classes' shared parts ---

Matrix MeshObj::scaled(const Matrix &m) const {
  // Only the axes are scaled; the position stays. Placements are kept without scale because the
  // actor receives the scale separately when it is created.
  Matrix s = m;
  static_cast<Matrix3x3 &>(s).scale(scale);
  return s;
}

Matrix MeshObj::takeParams(ObjectParams &p) {
  scale = p.scale();
  mesh = p.mesh;
  material = p.material;
  phys = p.phys;
  Matrix m = p.alignedMatrix();
  // The size now lives in scale, so it is taken out of the axes. Otherwise drawing through scaled
  // would apply it twice.
  static_cast<Matrix3x3 &>(m).normalize();
  return m;
}

void MeshObj::drawMesh(const Matrix &m, const Vec &vel, const Vec &angVel, Bool earlyZ) const {
  if (!ViewFrustum.testBoxMatrix(mesh->box, m)) return;
  // The override is global and must be reset after the submit, or the next mesh would be drawn
  // with this object's material. Callers make sure that mesh is set.
  MaterialOverride = material.resource();
  mesh->submit(m, vel, angVel, earlyZ);
  MaterialOverride = nullptr;
}

void MeshObj::drawMeshShadow(const Matrix &m) const {
  if (!ViewFrustum.testBoxMatrix(mesh->box, m)) return;
  MaterialOverride = material.resource();
  mesh->submitShadow(m);
  MaterialOverride = nullptr;
}

// A missing resource and one without a file name both become an empty string, which LoadRef reads
// back as a cleared reference.
template <typename Store> static Str NameOf(Store &store, CPtr resource) {
  CChar *name = resource ? store.fileName(resource) : nullptr;
  return name ? Str(name) : Str();
}

void MeshObj::saveNames(File &f) const {
  f.putStr(NameOf(MeshStore, mesh.resource()));
  f.putStr(NameOf(MaterialStore, material.resource()));
  f.putStr(NameOf(PhysBodyStore, phys.resource()));
}

template <typename Ref> static void LoadRef(Ref &ref, const Str &name) {
  if (name.length()) ref.load(name);
  else ref.clear();
}

Bool MeshObj::loadNames(File &f) {
  Str m, mt, p;
  // All three names are read before the first one loads, so a cut-off file leaves the references
  // unchanged.
  if (!f.getStr(m) || !f.getStr(mt) || !f.getStr(p)) return false;
  LoadRef(mesh, m);
  LoadRef(material, mt);
  LoadRef(phys, p);
  return true;
}

static Bool Version0(File &f) {
  UInt v;
  return f.getVarUInt(v) && v == 0;
}

// --- Static and Kinematic ---

Static::Static() {
  placement.identity();
  scaledPlacement.identity();
}

void Static::makeActor(const Matrix &m) {
  if (!phys) return;
  actor.create(*phys, 0, scale, kinematic);
  actor.setPose(m).setOwner(this).setGroup(30);
}

void Static::create(ObjectParams &params) {
  placement = takeParams(params);
  scaledPlacement = scaled(placement);
  makeActor(placement);
}

void Static::setPos(const Vec &p) {
  actor.setPosition(p);
  // Scaling doesn't touch the position, so both matrices can take it directly.
  placement.pos = scaledPlacement.pos = p;
}

void Static::setMatrix(const Matrix &m) {
  actor.setPose(m);
  placement = m;
  scaledPlacement = scaled(m);
}

UInt Static::drawMain() {
  if (mesh) drawMesh(scaledPlacement, Vec(0, 0, 0), Vec(0, 0, 0), false);
  return 0;
}

void Static::drawShadowMap() {
  if (mesh) drawMeshShadow(scaledPlacement);
}

void Static::save(File &f) {
  Obj::save(f);
  f.putVarUInt(0);
  f.put(scale);
  // scaledPlacement isn't saved, since load derives it from placement and scale.
  f.put(&placement, 48);
  saveNames(f);
  if (phys) actor.save(f);
}

Bool Static::load(File &f) {
  if (!Obj::load(f) || !Version0(f) || !f.get(&scale, 4) || !f.get(&placement, 48)) return false;
  if (!loadNames(f)) return false;
  scaledPlacement = scaled(placement);
  // The names must be loaded by now, because phys decides whether an actor follows in the file.
  // The old actor goes even if the new state has none.
  actor.del();
  if (!phys) return true;
  actor.create(*phys, 0, scale, kinematic);
  if (!actor.load(f)) return false;
  actor.setOwner(this).setGroup(30);
  return true;
}

// placement takes the target at once and isn't read back from the actor, so drawing uses the
// target immediately.
void Kinematic::moveTo(const Matrix &m) {
  actor.movePose(m);
  placement = m;
  scaledPlacement = scaled(m);
}

void Kinematic::moveToPos(const Vec &p) {
  actor.movePosition(p);
  placement.pos = scaledPlacement.pos = p;
}

// --- Item ---

void (*Item::ReleaseHolderGrab)(Chr &holder) = nullptr;

static void ReleaseHolder(Item &item) {
  if (!item.holder) return;
  // The holder is fetched before the callback and the link is cleared after it, whether or not a
  // callback is installed.
  Chr &holder = *item.holder;
  if (Item::ReleaseHolderGrab) Item::ReleaseHolderGrab(holder);
  item.holder = nullptr;
}

// Runs before the members are destroyed, so the holder can let go while the actor still exists.
Item::~Item() { ReleaseHolder(*this); }

void Item::create(ObjectParams &params) {
  const Matrix m = takeParams(params);
  // Without a physics body the item has no actor, and the draw methods then skip it.
  if (!phys) return;
  actor.create(*phys, 1, scale, false);
  actor.setPose(m).setAngularDamping(5).setOwner(this).setContinuousCollision(true);
}

void Item::pickedUp() {
  actor.setCollision(false).setRayHits(false).setKinematic(true).setSleeping(true);
  ReleaseHolder(*this);
}

void Item::dropped() {
  // Reverses the four switches of pickedUp. The velocities are set only afterwards, when the body
  // is dynamic and awake again.
  actor.setCollision(true).setRayHits(true).setKinematic(false).setSleeping(false);
  actor.setVelocity(Vec(0, 0, 0)).setAngularVelocity(Vec(0, 0, 0));
  const Vec dir = RandomGen.pointOnBall(Ball(1, Vec(0, 0, 0)), true);
  Flt speed = RandomGen.range(30, 50);
  if (speed >= 50) speed = std::nextafter(50.0f, 0.0f); // the rounding to Flt may reach the end
  const Flt length = dir.length();
  // Dividing by the length makes the spin exactly speed: length 0.5 and speed 40 give a factor of
  // 80. A zero direction spins about y instead.
  actor.setAngularVelocity(length > 0 ? dir * (speed / length) : Vec(0, speed, 0));
}

Bool Item::update() {
  // Drawing uses the velocities recorded here, not those at the time of the draw.
  setDrawVelocity(actor.getVelocity(), actor.getAngularVelocity());
  return true;
}

UInt Item::drawMain() {
  if (mesh && actor.is()) drawMesh(scaledMatrix(), drawVelocity, drawAngularVelocity, false);
  return 0;
}

void Item::drawShadowMap() {
  if (mesh && actor.is()) drawMeshShadow(scaledMatrix());
}

void Item::unfreeze() {
  Obj::unfreeze();
  actor.setKinematic(false);
}

void Item::save(File &f) {
  Obj::save(f);
  f.putVarUInt(0);
  f.put(scale);
  saveNames(f);
  if (phys) actor.save(f);
}

Bool Item::load(File &f) {
  if (!Obj::load(f) || !Version0(f) || !f.get(&scale, 4)) return false;
  if (!loadNames(f)) return false;
  actor.del();
  if (!phys) return true;
  actor.create(*phys, 1, scale, false);
  if (!actor.load(f)) return false;
  actor.setOwner(this);
  return true;
}

// --- Door ---

Door::Door() { hingeMatrix.identity(); }

Door::~Door() {
  obstacle.del();
  // The joint is attached to the actor, so it goes first; the actor follows with the members.
  joint.del();
}

void Door::create(ObjectParams &params) {
  const Matrix m = takeParams(params);
  hingeMatrix = m;
  if (phys) {
    actor.create(*phys, 1, scale, false);
    actor.setPose(m).setOwner(this).setGroup(29);
    // A door at rest is kinematic; open and close make it dynamic so that torque can move it.
    actor.setKinematic(true);
    Box box;
    // The distance from the door's origin to its hinge edge. With box.max.x = 0.6 and scale 2 it
    // is 1.2. From here on hingeMatrix sits at the hinge, and the closed pose is found by going
    // back along x by hingeOffset.
    hingeOffset = scale * (phys->getBox(box) ? box.max.x : 0.5f);
    hingeMatrix.pos += hingeMatrix.x * hingeOffset;
    joint.makeHinge(actor, nullptr, hingeMatrix.pos, hingeMatrix.y, -PI_2, PI_2, false);
  }
  updateObstacle();
}

Bool Door::updateObstacle() {
  if (!mesh || !actor.is()) return false;
  Matrix pose = actor.pose();
  static_cast<Matrix3x3 &>(pose).normalize();
  const Box &b = mesh->box;
  // The scale goes into the box and the pose is normalized, so the size counts once. The obstacle
  // is refreshed on create, on load and when a movement ends; during a swing it keeps its earlier
  // place.
  const OrientedBox box(Box(b.min * scale, b.max * scale), pose);
  return obstacle.set(Shape(box));
}

void Door::open() {
  // A repeated call changes nothing, while a call during closing turns the door around from where
  // it is.
  if (wantOpen) return;
  wantOpen = true;
  state = DOOR_MOVING;
  actor.setKinematic(false);
}

void Door::close() {
  if (!wantOpen) return;
  wantOpen = false;
  state = DOOR_MOVING;
  actor.setKinematic(false);
}

void Door::toggle() {
  if (wantOpen) close();
  else open();
}

static Int SignOf(Flt v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

Bool Door::update() {
  if (state != DOOR_MOVING) return true;
  // The closed door lies along -x of the hinge, where the angle on the axes is PI, so a is 0 when
  // closed and its sign tells the side.
  const Flt a = AngleWrap(PI - AngleOnAxes(actor.getPosition() - hingeMatrix.pos, hingeMatrix.x, hingeMatrix.z));
  // The turn expected in this frame. Testing a + b ends the swing before it passes the limit: a =
  // 1.5 with b = 0.15 gives 1.65, above PI_2, and the door is put at PI_2.
  const Flt b = actor.getAngularVelocity().y * Clock.gameDelta;
  Matrix pose;
  if (wantOpen) {
    Flt target;
    if (b + a <= -PI_2) target = -PI_2;
    else if (b + a >= PI_2) target = PI_2;
    else {
      // Pushes further to the side the door is already on; from exactly closed it goes to the
      // negative side.
      actor.applyTorque(hingeMatrix.y * (a > 0 ? 1.0f : -1.0f));
      lastAngle = a;
      return true;
    }
    state = DOOR_OPEN;
    // Rotates the axes at the hinge first, then steps back along the rotated x, so the edge stays
    // on the hinge.
    pose = hingeMatrix;
    static_cast<Matrix3x3 &>(pose).rotate(hingeMatrix.y, target);
    pose.pos -= pose.x * hingeOffset;
  } else {
    // The door has closed once the expected angle leaves the side of the last one. With lastAngle
    // = 0.05, a = 0.02 and b = -0.04 the sum is -0.02, and it snaps shut. This is why the opening
    // branch records lastAngle too.
    if (SignOf(lastAngle) == SignOf(b + a)) {
      actor.applyTorque(hingeMatrix.y * (a < 0 ? 1.0f : -1.0f));
      lastAngle = a;
      return true;
    }
    state = DOOR_CLOSED;
    pose = hingeMatrix;
    pose.pos -= pose.x * hingeOffset;
  }
  actor.setKinematic(true);
  actor.movePose(pose);
  updateObstacle();
  lastAngle = a;
  return true;
}

UInt Door::drawMain() {
  if (mesh && actor.is()) drawMesh(scaled(actor.pose()), actor.getVelocity(), actor.getAngularVelocity(), true);
  return 0;
}

void Door::drawShadowMap() {
  if (mesh && actor.is()) drawMeshShadow(scaled(actor.pose()));
}

void Door::unfreeze() {
  Obj::unfreeze();
  // Only a door in motion may be dynamic, so the state decides instead of a fixed value.
  actor.setKinematic(state != DOOR_MOVING);
}

void Door::save(File &f) {
  Obj::save(f);
  f.putVarUInt(0);
  f.put(scale);
  f.putByte(wantOpen);
  f.putByte(state);
  f.put(lastAngle);
  f.put(hingeOffset);
  f.put(&hingeMatrix, 48);
  saveNames(f);
  if (phys) {
    actor.save(f);
    joint.save(f);
  }
}

Bool Door::load(File &f) {
  Byte open, st;
  if (!Obj::load(f) || !Version0(f) || !f.get(&scale, 4) || !f.get(&open, 1) || !f.get(&st, 1) || !f.get(&lastAngle, 4) ||
      !f.get(&hingeOffset, 4) || !f.get(&hingeMatrix, 48))
    return false;
  wantOpen = open != 0;
  // An unknown state counts as moving, so update drives the door to one of its end poses.
  state = st <= DOOR_MOVING ? st : Byte(DOOR_MOVING);
  if (!loadNames(f)) return false;
  // The old joint goes before the actor it holds; below, the new actor must exist before its joint
  // can load.
  joint.del();
  actor.del();
  if (phys) {
    actor.create(*phys, 1, scale, false);
    if (!actor.load(f)) return false;
    actor.setOwner(this).setGroup(29);
    if (!joint.load(f, actor, nullptr)) return false;
  }
  updateObstacle();
  return true;
}

// --- ObjLightPoint ---

void ObjLightPoint::create(ObjectParams &p) {
  range = p.scale();
  position = p.alignedMatrix().pos;
  if (const Param *c = p.findParam(u"cast_shadows")) castShadows = c->asBool();
  if (const Param *v = p.findParam(u"volumetric")) {
    const Flt f = v->asFlt();
    // Negative values become 0, and so does NaN, since it fails the comparison.
    volumetric = f > 0 ? f : 0;
  }
  if (const Param *c = p.findParam(u"color")) color = c->asVec();
}

Matrix ObjLightPoint::matrix() {
  Matrix m;
  m.identity();
  m.pos = position;
  return m;
}

static void SubmitLight(const ObjLightPoint &o, const Vec &at) {
  LightPoint l;
  l.power = o.range;
  l.vol = o.volumetric;
  l.volMax = 0.5f;
  l.pos = at;
  l.color = o.color;
  l.submitSqr(o.castShadows ? Flt(1) : Flt(0), &o);
}

UInt ObjLightPoint::drawMain() {
  SubmitLight(*this, position);
  return 0;
}

// Only the position passes through m; the range isn't scaled by it.
void ObjLightPoint::drawAt(const Matrix &m) { SubmitLight(*this, position * m); }

void ObjLightPoint::save(File &f) {
  Obj::save(f);
  f.putVarUInt(0);
  f.putByte(castShadows);
  f.put(range);
  f.put(position);
  f.put(color);
}

Bool ObjLightPoint::load(File &f) {
  Byte shadows;
  if (!Obj::load(f) || !Version0(f) || !f.get(&shadows, 1) || !f.get(&range, 4) || !f.get(&position, 12) || !f.get(&color, 12))
    return false;
  castShadows = shadows != 0;
  // The saved form has no volumetric value, so one set before the load must not linger.
  volumetric = 0;
  return true;
}

} // namespace Game
} // namespace KV
