// The shape union: kinds, per-kind geometry, text, file form, pair tables, building shapes.
#include "math/Shape.h"

#include "misc/File.h"
#include "misc/Memory.h"

#include <cstring>

namespace KV {

// --- kinds ---

namespace {

// Indexed by shape kind, in step with RECORD_SIZES: entry 7 is the ball here and its 16 bytes
// there. A new kind needs its entry at the same place in both tables, since an entry left out at
// the end still compiles and reads as null or 0.
CChar *const TYPE_NAMES[SHAPE_NUM] = {
    nullptr, u"Point", u"Edge", u"Rectangle", u"Box", u"OrientedBox", u"Circle",
    u"Ball", u"Capsule", u"Tube", u"Torus", u"Cone", u"Pyramid", u"Plane",
};

// Bytes of each kind's record, in file and memory.
constexpr Int RECORD_SIZES[SHAPE_NUM] = {0, 12, 24, 16, 24, 72, 12, 16, 32, 32, 32, 36, 44, 24};

// save and load copy records as raw memory, so a field added to one of these types, or padding
// between fields, would change the file form and make stored shapes unreadable.
static_assert(sizeof(Vec) == 12 && sizeof(Edge) == 24 && sizeof(Rectangle) == 16 && sizeof(Box) == 24 &&
                  sizeof(OrientedBox) == 72 && sizeof(Circle) == 12 && sizeof(Ball) == 16 && sizeof(Plane) == 24,
              "record sizes of the file form");

// Must hold before a kind indexes RECORD_SIZES. load can leave any byte value up to 255 in type,
// so a shape that has been loaded may still fail this test.
Bool Known(Int kind) { return kind > SHAPE_NONE && kind < SHAPE_NUM; }

// Drops z wherever a 3D kind meets a rectangle or circle: the point (1, 2, 50) counts as inside a
// rectangle from (0, 0) to (3, 3).
Vec2 XY(const Vec &v) { return Vec2(v.x, v.y); }

} // namespace

// Unlike Known this lets kind 0 through, whose entry is null, so the empty kind and every value
// outside the table give the same null result.
CChar *ShapeTypeName(Int kind) { return kind >= 0 && kind < SHAPE_NUM ? TYPE_NAMES[kind] : nullptr; }

// A range test that relies on the order of the kinds: circle, ball, capsule, tube, torus and cone
// must stay adjacent. A kind inserted between them counts as round.
Bool ShapeIsRound(Int kind) { return kind >= SHAPE_CIRCLE && kind <= SHAPE_CONE; }

// Wipes the kind together with the whole union, so no bytes of an earlier, larger record survive
// behind a smaller one.
void Shape::clear() { FillZero(this, Int(sizeof(Shape))); }

// --- geometry by kind ---

Shape &Shape::move(const Vec &d) {
  switch (type) {
    case SHAPE_POINT: point += d; break;
    case SHAPE_EDGE: edge.p0 += d; edge.p1 += d; break;
    case SHAPE_RECT: rect = rect + XY(d); break;
    case SHAPE_BOX: box.min += d; box.max += d; break;
    // Only the frame moves; obox.box is given in the frame's own space and stays as it is.
    case SHAPE_OBOX: obox.matrix.pos += d; break;
    case SHAPE_CIRCLE: circle.pos += XY(d); break;
    case SHAPE_BALL: ball.pos += d; break;
    case SHAPE_CAPSULE: capsule.pos += d; break;
    case SHAPE_TUBE: tube.pos += d; break;
    case SHAPE_TORUS: torus.pos += d; break;
    case SHAPE_CONE: cone.pos += d; break;
    case SHAPE_PYRAMID: pyramid.frame.pos += d; break;
    default: break; // a plane is not moved
  }
  return *this;
}

// Scales about the world origin, not about the shape's centre, so positions change along with
// sizes: a circle of radius 2 at (3, 0) scaled by 2 gets radius 4 at (6, 0). A plane and the empty
// shape are left alone.
Shape &Shape::scale(Flt s) {
  switch (type) {
    case SHAPE_POINT: point *= s; break;
    case SHAPE_EDGE: edge.p0 *= s; edge.p1 *= s; break;
    case SHAPE_RECT: rect = rect * s; break;
    case SHAPE_BOX: box.min *= s; box.max *= s; break;
    case SHAPE_OBOX: obox.scale(s); break;
    case SHAPE_CIRCLE: circle.radius *= s; circle.pos *= s; break;
    case SHAPE_BALL: ball.scale(s); break;
    case SHAPE_CAPSULE: capsule.scale(s); break;
    case SHAPE_TUBE: tube.scale(s); break;
    case SHAPE_TORUS: torus.scale(s); break;
    case SHAPE_CONE:
      cone.lowerRadius *= s;
      cone.higherRadius *= s;
      cone.height *= s;
      cone.pos *= s;
      break;
    case SHAPE_PYRAMID: pyramid.scale(s); break;
    default: break;
  }
  return *this;
}

Shape &Shape::transform(const Matrix &m) {
  switch (type) {
    case SHAPE_POINT: point.mul(m); break;
    case SHAPE_EDGE: edge.transform(m); break;
    case SHAPE_BOX: box.transform(m); break;
    case SHAPE_OBOX: obox.transform(m, false); break;
    case SHAPE_BALL: ball.transform(m); break;
    case SHAPE_CAPSULE: capsule.transform(m); break;
    case SHAPE_TUBE: {
      // A tube transforms as a capsule of the same fields.
      Capsule c(tube.radius, tube.height, tube.pos, tube.up);
      // The capsule is a separate copy, so the tube's fields are read completely before the union
      // is written again.
      c.transform(m);
      tube = Tube(c.radius, c.height, c.pos, c.up);
    } break;
    case SHAPE_TORUS: torus.transform(m); break;
    case SHAPE_CONE: cone.transform(m); break;
    case SHAPE_PYRAMID: pyramid.transform(m); break;
    default: break; // rectangles, circles and planes stay
  }
  return *this;
}

// Moves the surface outwards by e and keeps the position. Points, edges, cones, pyramids and
// planes ignore the call. A negative e shrinks the shape, and nothing here stops a radius at 0.
Shape &Shape::extend(Flt e) {
  switch (type) {
    case SHAPE_RECT: rect.extend(e); break;
    case SHAPE_BOX: box.extend(e); break;
    case SHAPE_OBOX: obox.box.extend(e); break;
    case SHAPE_CIRCLE: circle.radius += e; break;
    case SHAPE_BALL: ball.radius += e; break;
    // The height is measured over both caps, so it grows by e at each end: radius 1 and height 4
    // extended by 0.5 become radius 1.5 and height 5.
    case SHAPE_CAPSULE: capsule.radius += e; capsule.height += 2 * e; break;
    case SHAPE_TUBE: tube.radius += e; tube.height += 2 * e; break;
    // Only the tube gets thicker; the ring through its middle keeps its radius.
    case SHAPE_TORUS: torus.tubeRadius += e; break;
    default: break;
  }
  return *this;
}

// Rectangles and circles are taken to lie at z = 0. A plane gives the origin, as the empty shape
// does; its pos is used by matrix() instead.
Vec Shape::center() const {
  switch (type) {
    case SHAPE_POINT: return point;
    case SHAPE_EDGE: return edge.center();
    case SHAPE_RECT: { Vec2 c = rect.center(); return Vec(c.x, c.y, 0); }
    case SHAPE_BOX: return box.center();
    case SHAPE_OBOX: return obox.center();
    case SHAPE_CIRCLE: return Vec(circle.pos.x, circle.pos.y, 0);
    case SHAPE_BALL: return ball.pos;
    case SHAPE_CAPSULE: return capsule.pos;
    case SHAPE_TUBE: return tube.pos;
    case SHAPE_TORUS: return torus.pos;
    case SHAPE_CONE: return cone.pos;
    case SHAPE_PYRAMID: return pyramid.frame.pos;
    default: return Vec(0, 0, 0);
  }
}

Matrix Shape::matrix() const {
  Matrix m;
  switch (type) {
    case SHAPE_POINT:
    case SHAPE_BOX:
    case SHAPE_BALL:
    case SHAPE_RECT:
    case SHAPE_CIRCLE: return m.setPosition(center());
    // An edge's frame sits at its first end, so its position differs from what center() returns.
    case SHAPE_EDGE: return m.setPositionDir(edge.p0, edge.dir());
    // The position is the centre of the box, not obox.matrix.pos: the box's bounds need not be
    // symmetric about the frame's origin.
    case SHAPE_OBOX: return Matrix(obox.matrix.orn(), obox.center());
    case SHAPE_CAPSULE: return m.setPositionUp(capsule.pos, capsule.up);
    case SHAPE_TUBE: return m.setPositionUp(tube.pos, tube.up);
    case SHAPE_TORUS: return m.setPositionUp(torus.pos, torus.up);
    case SHAPE_CONE: return m.setPositionUp(cone.pos, cone.up);
    case SHAPE_PLANE: return m.setPositionUp(plane.pos, plane.normal);
    case SHAPE_PYRAMID: return Matrix::fromOrientation(pyramid.frame);
    // Reached only by the empty shape and by unknown kinds, as every known kind has its case
    // above.
    default: return m.identity();
  }
}

// --- text ---

Str Shape::asText(Bool withType) const {
  Str s;
  switch (type) {
    case SHAPE_POINT: s += point; break;
    case SHAPE_EDGE: s = Str("Point0: ") + edge.p0 + ", Point1: " + edge.p1; break;
    case SHAPE_RECT: s = Str("Min: ") + rect.min + ", Max: " + rect.max; break;
    case SHAPE_BOX: s = Str("Min: ") + box.min + ", Max: " + box.max; break;
    // Gives the bounds in the box's own frame only, so two oriented boxes that differ just in
    // placement have the same text.
    case SHAPE_OBOX: s = Str("Min: ") + obox.box.min + ", Max: " + obox.box.max; break;
    case SHAPE_CIRCLE: s = Str("Radius: ") + circle.radius + ", Pos: " + circle.pos; break;
    case SHAPE_BALL: s = Str("Radius: ") + ball.radius + ", Pos: " + ball.pos; break;
    case SHAPE_CAPSULE:
      s = Str("Radius: ") + capsule.radius + ", Height: " + capsule.height + ", Pos: " + capsule.pos + ", Up: " +
          capsule.up;
      break;
    case SHAPE_TUBE:
      s = Str("Radius: ") + tube.radius + ", Height: " + tube.height + ", Pos: " + tube.pos + ", Up: " + tube.up;
      break;
    case SHAPE_TORUS:
      s = Str("MainRadius: ") + torus.mainRadius + ", TubeRadius: " + torus.tubeRadius + ", Pos: " + torus.pos +
          ", Up: " + torus.up;
      break;
    case SHAPE_CONE:
      s = Str("LowerRadius: ") + cone.lowerRadius + ", HigherRadius: " + cone.higherRadius + ", Height: " +
          cone.height + ", Pos: " + cone.pos + ", Up: " + cone.up;
      break;
    case SHAPE_PYRAMID:
      s = Str("Scale: ") + pyramid.scaleFactor + ", Height: " + pyramid.height + ", Pos: " + pyramid.frame.pos +
          ", Dir: " + pyramid.frame.dir;
      break;
    case SHAPE_PLANE: s = Str("Pos: ") + plane.pos + ", Normal: " + plane.normal; break;
    // Leaves before the type name is added, so an empty or unknown shape gives an empty text even
    // with withType, and TYPE_NAMES is not indexed with a kind outside it.
    default: return Str();
  }
  if (withType) return Str(TYPE_NAMES[type]) + "(" + s + ")";
  return s;
}

// --- file form ---

void Shape::save(File &f) const {
  // The form is a version number, the kind as one byte and the raw record: a ball is version 0,
  // kind 7 and 16 bytes. load must read the same sequence.
  f.putVarUInt(0);
  f.putByte(Byte(type));
  // All members of the union start at the same address, so &point serves for every kind and the
  // table gives the length. The empty shape and unknown kinds end after the kind byte.
  if (Known(type)) f.put(&point, RECORD_SIZES[type]);
}

Bool Shape::load(File &f) {
  // Clearing first gives each early return a defined state: a failed read or a version other than
  // 0 leaves the shape empty, and an unknown kind is left with zeroed data.
  clear();
  UInt version;
  if (!f.getVarUInt(version) || version != 0) return false;
  Byte kind;
  if (!f.get(&kind, 1)) return false;
  type = kind;
  // save writes no record for the empty kind, so this is a complete and successful load.
  if (type == SHAPE_NONE) return true;
  // The length of an unknown record cannot be told, so the file stays just behind the kind byte
  // and the caller cannot simply read on to the next item.
  if (!Known(type)) return false; // the unknown kind is kept
  if (f.get(&point, RECORD_SIZES[type])) return true;
  clear(); // a truncated record leaves the shape empty
  return false;
}

// --- pair tables ---

namespace {

// Pairs come with a.type <= b.type, so either order of the caller gives the same result.
Flt DistanceOrdered(const Shape &a, const Shape &b) {
  // Only pairs with b.type not below a.type are listed. A pair without a function gives 0, the
  // same value as contact, so 0 alone does not prove that two shapes touch: two oriented boxes far
  // apart also give 0, while Cuts has a real test for them.
  switch (a.type) {
    case SHAPE_POINT: {
      const Vec &p = a.point;
      switch (b.type) {
        case SHAPE_POINT: return Distance(p, b.point);
        case SHAPE_EDGE: return Distance(p, b.edge);
        // The point's height above the xy plane does not count, here and for the circle below.
        case SHAPE_RECT: return DistPointRect(XY(p), b.rect);
        case SHAPE_BOX: return Distance(p, b.box);
        case SHAPE_OBOX: return Distance(p, b.obox);
        case SHAPE_CIRCLE: return Distance(XY(p), b.circle);
        case SHAPE_BALL: return Distance(p, b.ball);
        case SHAPE_CAPSULE: return Distance(p, b.capsule);
        case SHAPE_PLANE: return DistPointPlaneOf(p, b.plane);
        default: return 0;
      }
    }
    case SHAPE_EDGE: {
      const Edge &e = a.edge;
      switch (b.type) {
        case SHAPE_EDGE: return Distance(e, b.edge);
        case SHAPE_BOX: return Distance(e, b.box);
        case SHAPE_OBOX: return Distance(e, b.obox);
        case SHAPE_BALL: return Distance(e, b.ball);
        case SHAPE_CAPSULE: return Distance(e, b.capsule);
        case SHAPE_PLANE: return Distance(e, b.plane);
        default: return 0;
      }
    }
    case SHAPE_RECT:
      switch (b.type) {
        case SHAPE_RECT: return DistRectRect(a.rect, b.rect);
        case SHAPE_CIRCLE: return Distance(a.rect, b.circle);
        // Also the result for a rectangle and a box, a pair that CutsOrdered does test.
        default: return 0;
      }
    case SHAPE_BOX:
      switch (b.type) {
        case SHAPE_BOX: return Distance(a.box, b.box);
        case SHAPE_BALL: return Distance(a.box, b.ball);
        case SHAPE_CAPSULE: return Distance(a.box, b.capsule);
        case SHAPE_PLANE: return Distance(a.box, b.plane);
        default: return 0;
      }
    case SHAPE_OBOX:
      switch (b.type) {
        case SHAPE_BALL: return Distance(a.obox, b.ball);
        case SHAPE_CAPSULE: return Distance(a.obox, b.capsule);
        case SHAPE_PLANE: return Distance(a.obox, b.plane);
        default: return 0;
      }
    case SHAPE_CIRCLE: return b.type == SHAPE_CIRCLE ? Distance(a.circle, b.circle) : 0;
    case SHAPE_BALL:
      switch (b.type) {
        case SHAPE_BALL: return Distance(a.ball, b.ball);
        case SHAPE_CAPSULE: return Distance(a.ball, b.capsule);
        case SHAPE_PLANE: return Distance(a.ball, b.plane);
        default: return 0;
      }
    case SHAPE_CAPSULE:
      switch (b.type) {
        case SHAPE_CAPSULE: return Distance(a.capsule, b.capsule);
        case SHAPE_PLANE: return Distance(a.capsule, b.plane);
        default: return 0;
      }
    default: return 0; // tubes, toruses, cones, pyramids and planes have no distances
  }
}

Bool CutsOrdered(const Shape &a, const Shape &b) {
  // A pair without a test counts as not touching, the opposite of the 0 in DistanceOrdered. Tubes
  // are tested only against points and edges, cones and pyramids only against points.
  switch (a.type) {
    case SHAPE_POINT: {
      const Vec &p = a.point;
      switch (b.type) {
        case SHAPE_RECT: return Cuts(XY(p), b.rect);
        case SHAPE_BOX: return Cuts(p, b.box);
        case SHAPE_OBOX: return Cuts(p, b.obox);
        case SHAPE_CIRCLE: return Cuts(XY(p), b.circle);
        case SHAPE_BALL: return Cuts(p, b.ball);
        case SHAPE_CAPSULE: return Cuts(p, b.capsule);
        case SHAPE_TUBE: return Cuts(p, b.tube);
        case SHAPE_CONE: return Cuts(p, b.cone);
        case SHAPE_PYRAMID: return Cuts(p, b.pyramid);
        // Includes point against point and point against edge: even two equal points do not cut.
        default: return false;
      }
    }
    case SHAPE_EDGE: {
      const Edge &e = a.edge;
      switch (b.type) {
        case SHAPE_BOX: return Cuts(e, b.box);
        case SHAPE_OBOX: return Cuts(e, b.obox);
        case SHAPE_BALL: return Cuts(e, b.ball);
        case SHAPE_CAPSULE: return Cuts(e, b.capsule);
        case SHAPE_TUBE: return Cuts(e, b.tube);
        default: return false;
      }
    }
    case SHAPE_RECT:
      switch (b.type) {
        case SHAPE_RECT: return Cuts(a.rect, b.rect);
        // The rectangle lies in the xy plane: it meets the box's xy extent.
        case SHAPE_BOX: return Cuts(a.rect, Rectangle(XY(b.box.min), XY(b.box.max)));
        case SHAPE_CIRCLE: return Cuts(a.rect, b.circle);
        default: return false;
      }
    case SHAPE_BOX:
      switch (b.type) {
        case SHAPE_BOX: return Cuts(a.box, b.box);
        case SHAPE_OBOX: return Cuts(a.box, b.obox);
        case SHAPE_BALL: return Cuts(a.box, b.ball);
        case SHAPE_CAPSULE: return Cuts(a.box, b.capsule);
        default: return false;
      }
    case SHAPE_OBOX:
      switch (b.type) {
        case SHAPE_OBOX: return Cuts(a.obox, b.obox);
        case SHAPE_BALL: return Cuts(a.obox, b.ball);
        case SHAPE_CAPSULE: return Cuts(a.obox, b.capsule);
        default: return false;
      }
    case SHAPE_CIRCLE: return b.type == SHAPE_CIRCLE && Cuts(a.circle, b.circle);
    case SHAPE_BALL:
      switch (b.type) {
        case SHAPE_BALL: return Cuts(a.ball, b.ball);
        case SHAPE_CAPSULE: return Cuts(a.ball, b.capsule);
        default: return false;
      }
    case SHAPE_CAPSULE: return b.type == SHAPE_CAPSULE && Cuts(a.capsule, b.capsule);
    default: return false; // toruses and planes cut nothing
  }
}

// The lower kind goes first; two shapes of one kind in the order of their record bytes, so that
// the rounding of the pair functions is the same either way round.
Bool InOrder(const Shape &a, const Shape &b) {
  // Both kinds must be known, because the kind indexes RECORD_SIZES below.
  if (a.type != b.type) return a.type < b.type;
  // The byte order has no geometric meaning; it only has to come out the same for (a, b) and (b,
  // a). Equal records may go either way, as their contents are identical.
  return std::memcmp(&a.point, &b.point, RECORD_SIZES[a.type]) <= 0;
}

} // namespace

Flt Distance(const Shape &a, const Shape &b) {
  // Has to come before InOrder, which looks up the record size. An empty or unknown shape is thus
  // at distance 0 from everything.
  if (!Known(a.type) || !Known(b.type)) return 0;
  return InOrder(a, b) ? DistanceOrdered(a, b) : DistanceOrdered(b, a);
}

Bool Cuts(const Shape &a, const Shape &b) {
  // The same guard as in Distance, but here an empty or unknown shape touches nothing.
  if (!Known(a.type) || !Known(b.type)) return false;
  return InOrder(a, b) ? CutsOrdered(a, b) : CutsOrdered(b, a);
}

// --- building shapes ---

void ShapeAroundSegment(Shape &out, const Vec &p0, const Vec &p1, Flt fraction) {
  // With p0 = (0, 0, 0), p1 = (0, 0, 10) and fraction 0.1 the radius is 1, the height 11 and the
  // centre z = 4.5, so the capsule spans z from -1 to 10.
  Vec d = p1 - p0, mid = (p0 + p1) * 0.5f;
  Flt length = d.length();
  // From one half on, a ball about the midpoint reaches both ends by itself: length 10 and
  // fraction 0.5 give radius 5.
  if (fraction >= 0.5f) {
    out = Shape(Ball(length * fraction, mid));
    return;
  }
  Vec up = Normalize(d);
  // The lower limit keeps short segments and a fraction of 0 from giving a capsule without
  // thickness: length 0.05 and fraction 0.1 would give 0.005 and get 0.01. The ball above has no
  // such limit.
  Flt r = Max(length * fraction, 0.01f);
  // From p0 - up·r to exactly p1: the lower cap reaches past p0, the upper one ends at p1.
  out = Shape(Capsule(r, length + r, mid - up * (r / 2), up));
}

} // namespace KV
