// The solids with an axis: capsule, tube (cylinder), torus, cone (frustum) and pyramid. Their
// records are the shape union's layouts (raw bytes in files), so nothing but the fields may live
// in them. Sections: types, containment, capsule queries.
//
// Up vectors are unit length by convention. Distances between solids are never negative (0 when
// they touch or overlap), except signed distances from planes; overlap tests count touching.
#pragma once
#include "math/Plane.h"

namespace KV {

struct Box;
struct Color;
struct OrientedBox;
struct Ball;
struct Triangle;

// --- types ---

// height is the whole length with both caps; the inner segment runs pos ± up·(height/2 − radius).
struct Capsule {
  Flt radius, height;
  Vec pos, up;

  Capsule() = default;
  constexpr Capsule(Flt radius, Flt height, const Vec &pos, const Vec &up)
      : radius(radius), height(height), pos(pos), up(up) {}

  Capsule &scale(Flt s);              // radius, height and pos
  Capsule &transform(const Matrix &m); // also the transform of tubes
  Capsule operator-(const Vec &v) const { return Capsule(radius, height, pos - v, up); }

  // Drawing of the solids (defined in graphics): detail steps around (-1: 24, at least 3).
  void draw(const Color &color, Bool fill, Int detail = -1) const;
};

// Spans pos ± up·height/2; open at the ends for surface sampling.
struct Tube {
  Flt radius, height;
  Vec pos, up;

  Tube() = default;
  constexpr Tube(Flt radius, Flt height, const Vec &pos, const Vec &up)
      : radius(radius), height(height), pos(pos), up(up) {}

  Tube &scale(Flt s); // radius, height and pos
  Edge axis() const;

  void draw(const Color &color, Bool fill, Int detail = -1) const; // no end discs
};

// up is the axis of the main circle.
struct Torus {
  Flt mainRadius, tubeRadius;
  Vec pos, up;

  Torus() = default;
  constexpr Torus(Flt mainRadius, Flt tubeRadius, const Vec &pos, const Vec &up)
      : mainRadius(mainRadius), tubeRadius(tubeRadius), pos(pos), up(up) {}

  Torus &scale(Flt s); // both radii and pos
  Torus &transform(const Matrix &m);

  void draw(const Color &color, Bool fill, Int mainDetail = -1, Int tubeDetail = -1) const; // -1: 12
};

// pos is the centre of the lower disc; the upper disc is centred at pos + up·height.
struct Cone {
  Flt lowerRadius, higherRadius, height;
  Vec pos, up;

  Cone() = default;
  constexpr Cone(Flt lowerRadius, Flt higherRadius, Flt height, const Vec &pos, const Vec &up)
      : lowerRadius(lowerRadius), higherRadius(higherRadius), height(height), pos(pos), up(up) {}

  Cone &transform(const Matrix &m);
  Flt area() const; // with both discs

  void draw(const Color &color, Bool fill, Int detail = -1) const; // no discs
};

// Apex at frame.pos; the base is the square centred at pos + dir·height with half side
// scaleFactor·height, spanned by perp and side(). (The field is not called scale: that is the
// operation.)
struct Pyramid {
  OrientationPos frame;
  Flt scaleFactor, height;

  Pyramid() = default;
  constexpr Pyramid(const OrientationPos &frame, Flt scaleFactor, Flt height)
      : frame(frame), scaleFactor(scaleFactor), height(height) {}

  Vec side() const { return Cross(frame.perp, frame.dir); }
  Pyramid &scale(Flt s); // pos and height; frame and scaleFactor unchanged
  Pyramid &transform(const Matrix &m);
  Flt area() const;                // base and four sides
  void points(Vec out[5]) const;   // apex, then the base corners

  void draw(const Color &color, Bool fill) const;
};

static_assert(sizeof(Capsule) == 32 && sizeof(Tube) == 32 && sizeof(Torus) == 32 && sizeof(Cone) == 36 &&
                  sizeof(Pyramid) == 44,
              "solids are stored as raw fields");

// --- containment (inclusive) ---

Bool Cuts(const Vec &p, const Tube &tube);
Bool Cuts(const Edge &e, const Tube &tube);
Bool Cuts(const Vec &p, const Cone &cone); // false for a cone of height <= 0
Bool Cuts(const Vec &p, const Pyramid &pyramid);

// --- capsule queries ---

Flt Distance(const Vec &p, const Capsule &c);
Flt Distance(const Edge &e, const Capsule &c);
Flt Distance(const Box &b, const Capsule &c);
Flt Distance(const OrientedBox &b, const Capsule &c);
Flt Distance(const Ball &b, const Capsule &c);
Flt Distance(const Capsule &a, const Capsule &b);
// Signed, not clamped: negative when the capsule reaches behind the plane.
Flt Distance(const Capsule &c, const Plane &plane);

Bool Cuts(const Vec &p, const Capsule &c);
Bool Cuts(const Edge &e, const Capsule &c);
Bool Cuts(const Box &b, const Capsule &c);
Bool Cuts(const OrientedBox &b, const Capsule &c);
Bool Cuts(const Ball &b, const Capsule &c);
Bool Cuts(const Capsule &a, const Capsule &b);
Bool CutsTriangleCapsule(const Triangle &tri, const Capsule &c);

} // namespace KV
