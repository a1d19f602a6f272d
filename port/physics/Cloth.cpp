// Cloth over Bullet's soft bodies: cloth meshes (welded nodes, cooked bytes), creation from the
// descriptor, read-back, pins and anchors.
#include "port/physics/Bullet.h"

#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace KV {
namespace Phys {

// Reading a point takes two steps: nodeOf turns the cooked point's index into a node index, and
// the node then indexes both nodes and the soft body's m_nodes. With points 0 and 2 welded, nodeOf
// is {0, 1, 0} and there are two nodes. Callers keep using point indices, so welding stays hidden
// from them.
struct ClothMesh {
  std::vector<Vec> points;     // as cooked, before welding
  std::vector<UInt> nodeOf;    // per point
  std::vector<Vec> nodes;      // the first point of each node
  std::vector<UInt> triangles; // node indices, degenerate ones dropped
};

namespace {

const Byte CLOTH_TAG[4] = {'C', 'L', 'T', 'H'};
constexpr UInt CLOTH_VERSION = 1;

// The body is owned here, but the mesh is borrowed: vertex lookups keep reading it, and releasing
// a cloth leaves it alone. A mesh must therefore outlive the cloths made from it.
struct BtCloth : Cloth {
  BtScene *scene = nullptr;
  ClothMesh *mesh = nullptr;
  ClothDesc d;
  Byte collisionGroup = 0;
  std::unique_ptr<btSoftBody> body;
};

BtCloth *Bt(Cloth *c) { return static_cast<BtCloth *>(c); }
const BtCloth *Bt(const Cloth *c) { return static_cast<const BtCloth *>(c); }

// The cast is unchecked, so the scene's world has to have been created as a soft-rigid world.
btSoftRigidDynamicsWorld *SoftWorld(BtScene *s) { return static_cast<btSoftRigidDynamicsWorld *>(s->world.get()); }

Flt Clamp01(Flt v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Applies what the descriptor says to the body's coefficients and collision modes.
void Configure(btSoftBody &b, const ClothDesc &d) {
  b.m_cfg.piterations = 8; // Bullet's one position pass leaves cloth stretching like rubber
  // A cleared flag gives 0 whatever the descriptor's number says, so damping and pressure need
  // both the flag and a value.
  b.m_cfg.kDP = (d.flags & CLOTH_DAMPING) ? Clamp01(d.damping) : 0;
  b.m_cfg.kDF = Clamp01(d.friction);
  b.m_cfg.kPR = (d.flags & CLOTH_PRESSURE) ? d.pressure : 0;
  b.m_cfg.kCHR = Clamp01(d.collisionResponse);
  b.m_cfg.kAHR = Clamp01(d.attachmentResponse);
  b.m_cfg.collisions = (d.flags & CLOTH_NO_COLLISION) ? 0 : btSoftBody::fCollision::SDF_RS;
  if (d.flags & CLOTH_SELF_COLLISION) b.m_cfg.collisions |= btSoftBody::fCollision::CL_SELF;
  // The margin has a floor: a thickness of 0 gives 0.0001.
  b.getCollisionShape()->setMargin(std::max(d.thickness, 1e-4f));
}

} // namespace

// --- cloth meshes ---

Bool CookClothMesh(const Vec *points, Int count, const UInt *triangles, Int triangleCount, Flt weld, Stream &out) {
  // Input is checked in full before the first byte is stored, so a refusal leaves the stream
  // untouched.
  if (count <= 0 || triangleCount <= 0 || !points || !triangles) return false;
  for (Int i = 0; i < triangleCount * 3; i++)
    if (triangles[i] >= UInt(count)) return false;
  for (Int i = 0; i < count; i++) // the weld's sort needs ordered values
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y) || !std::isfinite(points[i].z)) return false;
  // Welding: each point joins the first earlier node within weld (sorted by x, so only a band is searched).
  std::vector<Int> order(static_cast<size_t>(count));
  for (Int i = 0; i < count; i++) order[size_t(i)] = i;
  // Equal x values fall back to the point index, which makes the order, and with it the welding,
  // the same on each run.
  std::sort(order.begin(), order.end(), [&](Int a, Int b) { return points[a].x < points[b].x || (points[a].x == points[b].x && a < b); });
  std::vector<UInt> nodeOf(size_t(count), 0xFFFFFFFF);
  std::vector<Int> nodeFirst;
  const Flt w2 = weld * weld;
  // Points before k in the order already have a node, so joining one just copies its number.
  // Joining is transitive: with weld 1 and x at 0, 0.9 and 1.8, the second joins the first and the
  // third joins the second, so all three share a node. A weld of 0 still joins exact duplicates; a
  // negative one joins nothing.
  for (size_t k = 0; k < order.size(); k++) {
    const Int i = order[k];
    for (size_t j = k; j-- > 0;) {
      const Int o = order[j];
      // The order is sorted by x, so the points still to come are at least as far away and the
      // search can stop.
      if (points[i].x - points[o].x > weld) break;
      if ((points[i] - points[o]).length2() <= w2) {
        nodeOf[size_t(i)] = nodeOf[size_t(o)];
        break;
      }
    }
    if (nodeOf[size_t(i)] == 0xFFFFFFFF) {
      nodeOf[size_t(i)] = UInt(nodeFirst.size());
      nodeFirst.push_back(i);
    }
  }
  // Numbered again in order of first use, as the reader expects.
  std::vector<UInt> renumber(nodeFirst.size(), 0xFFFFFFFF);
  // Provisional numbers follow the x order. Going through the points in their own order turns {2,
  // 0, 2, 1} into {0, 1, 0, 2}; CreateClothMesh would reject the first form, since it starts with
  // a node above 0.
  UInt next = 0;
  for (UInt &n : nodeOf) {
    if (renumber[n] == 0xFFFFFFFF) renumber[n] = next++;
    n = renumber[n];
  }
  // CreateClothMesh reads these fields back in the same order. The triangles are stored with point
  // indices and become node indices on loading.
  out.storeBuffer(CLOTH_TAG, 4);
  out.storeDword(CLOTH_VERSION);
  out.storeDword(UInt(count));
  out.storeDword(UInt(triangleCount));
  out.storeBuffer(points, UInt(count) * sizeof(Vec));
  out.storeBuffer(triangles, UInt(triangleCount) * 12);
  out.storeBuffer(nodeOf.data(), UInt(count) * 4);
  return true;
}

// Returns a mesh the caller frees with ReleaseClothMesh, or null when the header, the numbering,
// an index or a coordinate is bad.
ClothMesh *CreateClothMesh(Stream &in) {
  Byte tag[4];
  in.readBuffer(tag, 4);
  // Declarators in one declaration are evaluated left to right, so the three reads follow the
  // stored order.
  const UInt version = in.readDword(), count = in.readDword(), triangleCount = in.readDword();
  // The caps are tested before anything is allocated, and they keep the byte counts below within
  // 32 bits: 16777216 triangles take 201326592 bytes.
  if (in.readFailed() || std::memcmp(tag, CLOTH_TAG, 4) || version != CLOTH_VERSION || !count || !triangleCount ||
      count > (1u << 24) || triangleCount > (1u << 24))
    return nullptr;
  auto *m = new ClothMesh;
  m->points.resize(count);
  std::vector<UInt> tris(size_t(triangleCount) * 3);
  m->nodeOf.resize(count);
  in.readBuffer(m->points.data(), count * sizeof(Vec));
  in.readBuffer(tris.data(), triangleCount * 12);
  in.readBuffer(m->nodeOf.data(), count * 4);
  Bool ok = !in.readFailed();
  UInt nodes = 0;
  for (UInt i = 0; ok && i < count; i++) {
    // Nodes are numbered in order of first use: a node past the next new one is damage.
    if (m->nodeOf[i] > nodes || !std::isfinite(m->points[i].x + m->points[i].y + m->points[i].z)) ok = false;
    else if (m->nodeOf[i] == nodes) {
      // The lowest-numbered point of a node supplies its rest position, and the counter stays
      // equal to the size of nodes.
      nodes++;
      m->nodes.push_back(m->points[i]);
    }
  }
  for (size_t i = 0; ok && i < tris.size(); i += 3) {
    // This has to come before the nodeOf lookups, which the corners index directly.
    if (tris[i] >= count || tris[i + 1] >= count || tris[i + 2] >= count) {
      ok = false;
      break;
    }
    const UInt a = m->nodeOf[tris[i]], b = m->nodeOf[tris[i + 1]], c = m->nodeOf[tris[i + 2]];
    // Welding can pull two corners into one node: with nodeOf {0, 1, 0}, triangle 0, 1, 2 becomes
    // 0, 1, 0. It has no area and would link a node to itself, so it is dropped.
    if (a != b && b != c && a != c) m->triangles.insert(m->triangles.end(), {a, b, c});
  }
  if (!ok || m->triangles.empty()) {
    delete m;
    return nullptr;
  }
  return m;
}

void ReleaseClothMesh(ClothMesh *mesh) { delete mesh; }
Int ClothMeshPoints(const ClothMesh *mesh) { return mesh ? Int(mesh->points.size()) : 0; }

// --- cloth ---

const ClothDesc &Cloth::desc() const { return Bt(this)->d; }
Int Cloth::vertexCount() const { return Int(Bt(this)->mesh->points.size()); }

// The index is a cooked point's, so welded points return the same position. An index out of range
// gives the zero vector.
Vec Cloth::vertexPosition(Int i) const {
  const BtCloth *c = Bt(this);
  if (i < 0 || i >= vertexCount()) return Vec(0, 0, 0);
  return FromBt(c->body->m_nodes[Int(c->mesh->nodeOf[size_t(i)])].m_x);
}

Vec Cloth::vertexNormal(Int i) const {
  const BtCloth *c = Bt(this);
  if (i < 0 || i >= vertexCount()) return Vec(0, 0, 0);
  return FromBt(c->body->m_nodes[Int(c->mesh->nodeOf[size_t(i)])].m_n);
}

void Cloth::setVertexPosition(Int i, const Vec &pos) {
  BtCloth *c = Bt(this);
  if (i < 0 || i >= vertexCount()) return;
  btSoftBody::Node &n = c->body->m_nodes[Int(c->mesh->nodeOf[size_t(i)])];
  // m_q is the node's previous position. Writing both keeps the jump from counting as movement
  // between the two. All points welded to this node move along.
  n.m_x = n.m_q = ToBt(pos);
  c->body->activate(true);
}

void Cloth::pin(Int i, const Vec &pos) {
  BtCloth *c = Bt(this);
  if (i < 0 || i >= vertexCount()) return;
  const Int node = Int(c->mesh->nodeOf[size_t(i)]);
  setVertexPosition(i, pos);
  // Bullet still advances a massless node by its velocity, so without this the pinned node would
  // drift away from pos.
  c->body->m_nodes[node].m_v = btVector3(0, 0, 0);
  // Bullet reads a mass of 0 as immovable.
  c->body->setMass(node, 0);
}

void Cloth::attach(Int i, Actor *actor, const Vec &localPos, Bool) {
  BtCloth *c = Bt(this);
  BtActor *a = Phys::Bt(actor);
  if (i < 0 || i >= vertexCount() || !a) return;
  const Int node = Int(c->mesh->nodeOf[size_t(i)]);
  // localPos is in the actor's frame, while the anchor wants it relative to the body's centre of
  // mass. The node is first moved onto that spot, so the anchor starts with no gap to close.
  const btVector3 inBody = a->toActor * ToBt(localPos);
  c->body->m_nodes[node].m_x = a->body->getWorldTransform() * inBody;
  c->body->appendAnchor(node, a->body.get(), inBody, false, 1);
}

void Cloth::setFlags(UInt flags) {
  BtCloth *c = Bt(this);
  // The new flags replace the whole set, and Configure works everything out again from the stored
  // descriptor: leaving out CLOTH_DAMPING puts kDP back to 0.
  c->d.flags = flags;
  Configure(*c->body, c->d);
}

void Cloth::setMinAdhereVelocity(Flt v) { Bt(this)->d.minAdhereVelocity = v; }
Byte Cloth::group() const { return Bt(this)->collisionGroup; }
void Cloth::setGroup(Byte g) {
  BtCloth *c = Bt(this);
  // Groups stop at 31, so 40 becomes 31 and the body's user index lies between 1 and 32.
  c->collisionGroup = g < 32 ? g : 31;
  c->body->setUserIndex(c->collisionGroup + 1); // the near callback reads it
}

void Cloth::bounds(Vec &min, Vec &max) const {
  btVector3 a, b;
  Bt(this)->body->getAabb(a, b);
  min = FromBt(a);
  max = FromBt(b);
}

Cloth *Scene::createCloth(ClothMesh *mesh, const ClothDesc &desc) {
  BtScene *s = Bt(this);
  if (!mesh || mesh->nodes.empty()) return nullptr;
  btSoftRigidDynamicsWorld *w = SoftWorld(s);
  btSoftBodyWorldInfo &info = w->getWorldInfo();
  // Soft bodies take gravity from the world info, not from the world, so it is copied across here.
  // The info is shared by the world's cloths.
  info.m_gravity = w->getGravity();
  std::vector<btVector3> x;
  // The pose is applied before the body exists, so link rest lengths and masses come from the
  // posed nodes.
  for (const Vec &p : mesh->nodes) x.push_back(ToBt(p * desc.pose));
  // Masses: a third of each triangle's area to each corner, times the density.
  std::vector<btScalar> m(x.size(), 0);
  for (size_t i = 0; i < mesh->triangles.size(); i += 3) {
    const btVector3 &a = x[mesh->triangles[i]], &b = x[mesh->triangles[i + 1]], &c = x[mesh->triangles[i + 2]];
    // With legs of 1 and 1 and a density of 0.6, the cross product's length is 1, the area 0.5,
    // and each corner gets 0.1. Nodes shared by triangles add up their parts.
    const btScalar third = (b - a).cross(c - a).length() * 0.5f / 3 * desc.density;
    for (Int k = 0; k < 3; k++) m[mesh->triangles[i + k]] += third;
  }
  // A mass of 0 would leave the node fixed in the air; the negated test also catches NaN.
  for (btScalar &v : m)
    if (!(v > 0)) v = 1e-4f; // a node of no triangle
  auto *c = new BtCloth;
  c->scene = s;
  c->mesh = mesh;
  c->d = desc;
  c->body.reset(new btSoftBody(&info, Int(x.size()), x.data(), m.data()));
  btSoftBody &b = *c->body;
  // Bullet divides by the link stiffness, hence a floor above zero.
  b.m_materials[0]->m_kLST = std::max(desc.stretchingStiffness, 2e-4f);
  b.m_materials[0]->m_kAST = b.m_materials[0]->m_kLST;
  for (size_t i = 0; i < mesh->triangles.size(); i += 3) {
    const Int t[3] = {Int(mesh->triangles[i]), Int(mesh->triangles[i + 1]), Int(mesh->triangles[i + 2])};
    // The last argument skips links that already exist, so a shared edge is linked once: triangles
    // 0, 1, 2 and 0, 2, 3 have six sides and give five links.
    for (Int k = 0; k < 3; k++) b.appendLink(t[k], t[(k + 1) % 3], nullptr, true);
    b.appendFace(t[0], t[1], t[2]);
  }
  if (desc.flags & CLOTH_BENDING) {
    btSoftBody::Material *bend = b.appendMaterial();
    bend->m_kLST = Clamp01(desc.bendingStiffness);
    // This joins nodes two links apart, so the links above have to be in place. The separate
    // material keeps bending stiffness from changing the stretch links.
    b.generateBendingConstraints(2, bend);
  }
  if (desc.flags & CLOTH_SELF_COLLISION) b.generateClusters(16);
  Configure(b, desc);
  b.setUserPointer(nullptr); // no actor: queries and the contact rule skip it
  w->addSoftBody(&b);
  s->clothList.push_back(c);
  return c;
}

void Scene::releaseCloth(Cloth *cloth) {
  BtScene *s = Bt(this);
  // The pointer is looked up before it is used, so null or a cloth already released does nothing.
  auto it = std::find(s->clothList.begin(), s->clothList.end(), cloth);
  if (it == s->clothList.end()) return;
  s->clothList.erase(it);
  BtCloth *c = Bt(cloth);
  // The world holds a plain pointer to the body, so the body leaves the world before it is
  // deleted.
  SoftWorld(s)->removeSoftBody(c->body.get());
  delete c;
}

void ReleaseClothes(BtScene *s) {
  while (!s->clothList.empty()) s->releaseCloth(s->clothList.back());
}

// Anchors on an actor about to go: dropped, so no cloth points at its body.
void DetachCloth(BtScene *s, BtActor *a) {
  for (Cloth *cloth : s->clothList) {
    btSoftBody &b = *Bt(cloth)->body;
    // Going backwards, the anchor swapped into slot i comes from the end and has already been
    // checked, so none is skipped.
    for (Int i = b.m_anchors.size() - 1; i >= 0; i--)
      if (b.m_anchors[i].m_body == a->body.get()) {
        // Bullet leaves nodes with this mark out of rigid contacts, so it has to go along with the
        // anchor.
        b.m_anchors[i].m_node->m_battach = 0;
        b.m_anchors.swap(i, b.m_anchors.size() - 1);
        b.m_anchors.pop_back();
      }
  }
}

} // namespace Phys
} // namespace KV
