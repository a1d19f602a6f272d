// Pseudo-random generator of three 32-bit state words: uniform integers and floats in ranges,
// directions, and random points in or on every shape kind. Not for cryptography. One thread at a time; the same seed always gives the same sequence, which
// stored worlds rely on.
#pragma once
#include "misc/Types.h"
#include "math/Vec.h"

namespace KV {

struct Edge;
struct Triangle;
struct Quadrangle;
struct Rectangle;
struct Box;
struct OrientedBox;
struct Circle;
struct Ball;
struct Capsule;
struct Tube;
struct Torus;
struct Cone;
struct Pyramid;
struct Shape;
struct Matrix;
struct MeshLevel;
struct SkelInstance;

struct RandomGenerator {
  UInt s0 = 0, s1 = 0, s2 = 0; // all zero is a valid state: the additive constants move it

  void seed(UInt s0, UInt s1, UInt s2);

  // Each word's update reads only its own previous value.
  UInt next() {
    s0 = ((s0 - 0x20589AFBu) >> 9) ^ (s0 << 11) ^ (s0 & 0x007FFFFFu);
    s1 = ((((s1 - 0x6EB7856Du) >> 2) ^ (s1 & 0x3FFFFFE0u)) >> 5) ^ (s1 << 4);
    s2 = ((s2 + 0x322B44B1u) >> 3) ^ (s2 & 0x1FFFFFFFu) ^ (s2 << 5);
    return s2 ^ s1 ^ s0;
  }

  // 0 for n = 0, without drawing.
  UInt below(UInt n) { return n ? next() % n : 0; }
  // min..max inclusive (min <= max); the full 32-bit span returns min without drawing.
  Int rangeInt(Int min, Int max) {
    UInt n = UInt(max) - UInt(min) + 1;
    return n ? Int(UInt(min) + next() % n) : min;
  }

  // The raw value over 2^32 - 1 in double precision, so 0 and 1 are both reachable; results are
  // rounded to Flt only at the end.
  Flt unit() { return Flt(unitDbl()); }
  Flt upTo(Flt max) { return Flt(unitDbl() * max); }
  Flt range(Flt min, Flt max) { return Flt(min + unitDbl() * (Dbl(max) - min)); }
  Vec vec();                   // components in 0..1, drawn z first, then y, then x
  Vec vec(Flt min, Flt max);   // components in min..max, drawn z first, then y, then x
  // A unit direction at most angle away from the unit vector dir; the polar angle is uniform in
  // 0..angle (denser towards dir than uniform on the cap).
  Vec dirAround(const Vec &dir, Flt angle);

  // Points: inside = true, uniform in the solid or area; false, on its boundary. Every function
  // draws its values in a fixed order, so a known seed gives known points. 2D shapes give z = 0
  // where the result is a Vec.
  Vec pointOnEdge(const Edge &e);
  Vec pointOnTriangle(const Triangle &tri, Bool inside);
  Vec pointOnQuadrangle(const Quadrangle &quad, Bool inside);
  Vec2 pointOnRectangle(const Rectangle &rect, Bool inside);
  Vec pointOnBox(const Box &box, Bool inside);                 // volume or the six faces
  Vec pointOnOrientedBox(const OrientedBox &box, Bool inside);
  Vec2 pointOnCircle(const Circle &circle, Bool inside);       // disc or rim
  Vec pointOnBall(const Ball &ball, Bool inside);
  Vec pointOnCapsule(const Capsule &capsule, Bool inside);
  Vec pointOnTube(const Tube &tube, Bool inside);              // the side wall only, no end caps
  // The cross-section is uniform and the angle around the axis is uniform: not corrected for the
  // inner side being smaller.
  Vec pointOnTorus(const Torus &torus, Bool inside);
  Vec pointOnCone(const Cone &cone, Bool inside);              // surface: both discs included
  Vec pointOnPyramid(const Pyramid &pyramid, Bool inside);     // surface: base and four sides
  // By kind; a Plane, none or an unknown kind gives (0, 0, 0).
  Vec pointOnShape(const Shape &shape, Bool inside);
  // A point on one of the level's parts (its geometry's triangles and quads, else its render's
  // triangles), optionally posed by bone matrices: a vertex follows its first bone when its weight is at least 0.5, else its second;
  // bone byte b takes bones[b - 1], or root when that is not below boneCount (defined in mesh).
  Vec pointOnMesh(const MeshLevel &level);
  Vec pointOnMesh(const MeshLevel &level, const Matrix *bones, Int boneCount, const Matrix &root);
  // Posed by the instance's bone and root matrices (none: as without).
  Vec pointOnMesh(const MeshLevel &level, const SkelInstance *skel);

private:
  Dbl unitDbl() { return next() / 4294967295.0; }
};

// The one generator of the system; zero until the application seeds it at start-up.
extern RandomGenerator RandomGen;

} // namespace KV
