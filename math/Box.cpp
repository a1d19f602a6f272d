// Boxes and oriented boxes: growth, transforms, distances and overlap, the ray test, segments
// against boxes, the box grid and the cell walker.
#include "math/Box.h"
#include "math/Shape.h"

#include <algorithm>

namespace KV {

// --- growth and construction ---

Box &Box::includeY(Flt y) {
  if (y < min.y) min.y = y;
  else if (y > max.y) max.y = y;
  return *this;
}

Box &Box::include(const Vec &p) {
  if (p.x < min.x) min.x = p.x;
  else if (p.x > max.x) max.x = p.x;
  if (p.y < min.y) min.y = p.y;
  else if (p.y > max.y) max.y = p.y;
  if (p.z < min.z) min.z = p.z;
  else if (p.z > max.z) max.z = p.z;
  return *this;
}

Box &Box::include(const Box &b) {
  min = Vec(Min(min.x, b.min.x), Min(min.y, b.min.y), Min(min.z, b.min.z));
  max = Vec(Max(max.x, b.max.x), Max(max.y, b.max.y), Max(max.z, b.max.z));
  return *this;
}

Bool Box::fromPoints(const Vec *points, Int count) { return MinMax(points, count, min, max); }

namespace {

// The bounds of two discs perpendicular to the unit axis u: a disc of radius r reaches
// r·sqrt(1 - u_j²) from its centre along axis j.
Box DiscBounds(const Vec &a, Flt ra, const Vec &b, Flt rb, const Vec &u) {
  const Vec k(SqrtSafe(1 - u.x * u.x), SqrtSafe(1 - u.y * u.y), SqrtSafe(1 - u.z * u.z));
  Box discA(a - k * ra, a + k * ra), discB(b - k * rb, b + k * rb);
  return discA.include(discB);
}

} // namespace

Box &Box::fromShape(const Shape &s) {
  switch (s.type) {
  case SHAPE_POINT: min = max = s.point; break;
  case SHAPE_EDGE:
    min = max = s.edge.p0;
    include(s.edge.p1);
    break;
  case SHAPE_RECT:
    min = Vec(s.rect.min.x, s.rect.min.y, 0);
    max = Vec(s.rect.max.x, s.rect.max.y, 0);
    break;
  case SHAPE_BOX: *this = s.box; break;
  case SHAPE_OBOX: {
    const OrientedBox &o = s.obox;
    const Vec size = o.box.size();
    min = max = o.box.min * o.matrix;
    const Vec *axes = &o.matrix.x;
    for (Int i = 0; i < 3; i++)
      for (Int j = 0; j < 3; j++) {
        Flt a = (&axes[i].x)[j], d = a * (&size.x)[i];
        if (a > 0) (&max.x)[j] += d;
        else (&min.x)[j] += d;
      }
    break;
  }
  case SHAPE_CIRCLE: {
    const Circle &c = s.circle;
    min = Vec(c.pos.x - c.radius, c.pos.y - c.radius, 0);
    max = Vec(c.pos.x + c.radius, c.pos.y + c.radius, 0);
    break;
  }
  case SHAPE_BALL: {
    const Ball &b = s.ball;
    min = b.pos - Vec(b.radius, b.radius, b.radius);
    max = b.pos + Vec(b.radius, b.radius, b.radius);
    break;
  }
  case SHAPE_CAPSULE: {
    const Capsule &c = s.capsule;
    Vec g = c.up * (c.height * 0.5f - c.radius);
    min = max = c.pos - g;
    include(c.pos + g);
    extend(c.radius);
    break;
  }
  case SHAPE_TUBE: {
    const Tube &t = s.tube;
    Vec g = t.up * (t.height * 0.5f);
    *this = DiscBounds(t.pos - g, t.radius, t.pos + g, t.radius, t.up);
    break;
  }
  case SHAPE_TORUS: {
    const Torus &t = s.torus;
    const Vec &u = t.up;
    Vec e(t.mainRadius * SqrtSafe(1 - u.x * u.x) + t.tubeRadius, t.mainRadius * SqrtSafe(1 - u.y * u.y) + t.tubeRadius,
          t.mainRadius * SqrtSafe(1 - u.z * u.z) + t.tubeRadius);
    min = t.pos - e;
    max = t.pos + e;
    break;
  }
  case SHAPE_CONE: {
    const Cone &c = s.cone;
    *this = DiscBounds(c.pos, c.lowerRadius, c.pos + c.up * c.height, c.higherRadius, c.up);
    break;
  }
  case SHAPE_PYRAMID: {
    Vec p[5];
    s.pyramid.points(p);
    fromPoints(p, 5);
    break;
  }
  default: min = max = Vec(0, 0, 0); break; // planes and no shape
  }
  return *this;
}

// Per result component the smaller (larger) of each axis term, summed in the order of the point
// transform: float addition is monotonic, so this is exactly the bound of the transformed corners.
Box &Box::transform(const Matrix &m) {
  Vec lo, hi;
  for (Int j = 0; j < 3; j++) {
    Flt ax = (&m.x.x)[j], ay = (&m.y.x)[j], az = (&m.z.x)[j];
    Flt x0 = min.x * ax, x1 = max.x * ax, y0 = min.y * ay, y1 = max.y * ay, z0 = min.z * az, z1 = max.z * az;
    Flt p = (&m.pos.x)[j];
    (&lo.x)[j] = Min(x0, x1) + Min(y0, y1) + Min(z0, z1) + p;
    (&hi.x)[j] = Max(x0, x1) + Max(y0, y1) + Max(z0, z1) + p;
  }
  min = lo;
  max = hi;
  return *this;
}

OrientedBox &OrientedBox::transform(const Matrix &m, Bool normalized) {
  matrix.mul(m, matrix);
  if (!normalized) {
    Flt lx = matrix.x.normalize(), ly = matrix.y.normalize(), lz = matrix.z.normalize();
    box.min *= Vec(lx, ly, lz);
    box.max *= Vec(lx, ly, lz);
  }
  return *this;
}

OrientedBox &OrientedBox::scale(Flt s) {
  box.min *= s;
  box.max *= s;
  matrix.pos *= s;
  return *this;
}

void OrientedBox::corners(Vec out[8]) const {
  Vec size = box.size();
  Vec c0 = box.min * matrix, dx = matrix.x * size.x, dy = matrix.y * size.y, dz = matrix.z * size.z;
  out[0] = c0;
  out[1] = c0 + dx;
  out[2] = c0 + dy;
  out[3] = c0 + dx + dy;
  out[4] = c0 + dz;
  out[5] = c0 + dx + dz;
  out[6] = c0 + dy + dz;
  out[7] = c0 + dx + dy + dz;
}

// --- distances and overlap ---

namespace {

inline Vec Local(const Vec &p, const Matrix &m) {
  Vec l = p;
  return l.div(m, true);
}

} // namespace

Flt Distance(const Vec &p, const OrientedBox &box) { return Distance(Local(p, box.matrix), box.box); }

Flt Distance(const Box &a, const Box &b) {
  Flt dx = Max(Max(b.min.x - a.max.x, a.min.x - b.max.x), 0.0f);
  Flt dy = Max(Max(b.min.y - a.max.y, a.min.y - b.max.y), 0.0f);
  Flt dz = Max(Max(b.min.z - a.max.z, a.min.z - b.max.z), 0.0f);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Flt Distance(const Box &box, const Plane &plane) {
  const Vec &n = plane.normal;
  Vec c(n.x >= 0 ? box.min.x : box.max.x, n.y >= 0 ? box.min.y : box.max.y, n.z >= 0 ? box.min.z : box.max.z);
  return DistPointPlaneOf(c, plane);
}

// The lowest corner: corner 0 plus every axis that points against the normal.
Flt Distance(const OrientedBox &box, const Plane &plane) {
  Vec size = box.box.size();
  Flt d = DistPointPlaneOf(box.box.min * box.matrix, plane);
  Flt dx = Dot(box.matrix.x, plane.normal), dy = Dot(box.matrix.y, plane.normal), dz = Dot(box.matrix.z, plane.normal);
  if (dx < 0) d += size.x * dx;
  if (dy < 0) d += size.y * dy;
  if (dz < 0) d += size.z * dz;
  return d;
}

Bool Cuts(const Vec &p, const OrientedBox &box) { return Cuts(Local(p, box.matrix), box.box); }

Bool Cuts(const Box &a, const OrientedBox &b) {
  const Vec ha = a.size() * 0.5f, hb = b.box.size() * 0.5f;
  const Vec t = b.box.center() * b.matrix - a.center();
  const Vec r[3] = {b.matrix.x, b.matrix.y, b.matrix.z};
  Vec ar[3];
  for (Int i = 0; i < 3; i++) ar[i] = Vec(Abs(r[i].x), Abs(r[i].y), Abs(r[i].z));
  const Flt hbi[3] = {hb.x, hb.y, hb.z};

  // A's axes.
  for (Int j = 0; j < 3; j++) {
    Flt rb = (&ar[0].x)[j] * hbi[0] + (&ar[1].x)[j] * hbi[1] + (&ar[2].x)[j] * hbi[2];
    if (Abs((&t.x)[j]) > (&ha.x)[j] + rb) return false;
  }
  // B's axes.
  for (Int i = 0; i < 3; i++)
    if (Abs(Dot(r[i], t)) > Dot(ar[i], ha) + hbi[i]) return false;
  // The products of A's axis j with B's axis i.
  const Vec axes[3] = {Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)};
  for (Int j = 0; j < 3; j++)
    for (Int i = 0; i < 3; i++) {
      Vec l = Cross(axes[j], r[i]);
      Flt ra = Abs(l.x) * ha.x + Abs(l.y) * ha.y + Abs(l.z) * ha.z;
      Flt rb = Abs(Dot(r[0], l)) * hb.x + Abs(Dot(r[1], l)) * hb.y + Abs(Dot(r[2], l)) * hb.z;
      if (Abs(Dot(t, l)) > ra + rb) return false;
    }
  return true;
}

Bool Cuts(const OrientedBox &a, const OrientedBox &b) {
  OrientedBox local(b.box, Matrix());
  b.matrix.div(a.matrix, local.matrix, true);
  return Cuts(a.box, local);
}

// --- segments against boxes ---

// Relative to the box centre, the map c -> max(|c| - h, 0) of each coordinate is linear on each
// side of the planes -h and +h; once the pieces are cut there, it takes every piece onto a segment
// whose distance from the origin is the piece's distance from the box.
Flt Distance(const Edge &e, const Box &box) {
  const Vec c = box.center(), h = box.size() * 0.5f;
  Edge pieces[27];
  Int n = 1;
  pieces[0] = Edge(e.p0 - c, e.p1 - c);
  for (Int axis = 0; axis < 3; axis++) {
    const Flt ha = (&h.x)[axis];
    for (Flt plane : {-ha, ha}) {
      for (Int i = 0, count = n; i < count; i++) {
        Edge &p = pieces[i];
        Flt d0 = (&p.p0.x)[axis] - plane, d1 = (&p.p1.x)[axis] - plane;
        if ((d0 < 0 && d1 > 0) || (d0 > 0 && d1 < 0)) {
          Vec m = LerpAtZeroVec(p.p0, p.p1, d0, d1);
          (&m.x)[axis] = plane;
          pieces[n++] = Edge(m, p.p1);
          p.p1 = m;
        }
      }
    }
    for (Int i = 0; i < n; i++) {
      Flt &a = (&pieces[i].p0.x)[axis], &b = (&pieces[i].p1.x)[axis];
      a = Max(Abs(a) - ha, 0.0f);
      b = Max(Abs(b) - ha, 0.0f);
    }
  }
  Flt best = 3.4028235e38f;
  const Vec origin(0, 0, 0);
  for (Int i = 0; i < n; i++) best = Min(best, DistancePointEdge(origin, pieces[i].p0, pieces[i].p1));
  return best;
}

Flt Distance(const Edge &e, const OrientedBox &box) { return Distance(Edge(e).div(box.matrix, true), box.box); }

Bool Cuts(const Edge &e, const Box &box) {
  if (Cuts(e.p0, box) || Cuts(e.p1, box)) return true;
  const Vec d = e.p1 - e.p0;
  for (Int j = 0; j < 3; j++) {
    Flt s = (&e.p0.x)[j], m = (&d.x)[j], face;
    if (s <= (&box.min.x)[j] && m > 0) face = (&box.min.x)[j];
    else if (s >= (&box.max.x)[j] && m < 0) face = (&box.max.x)[j];
    else continue;
    Flt t = (face - s) / m;
    if (t > 1) continue;
    Vec p = e.p0 + d * t;
    Int k = j == 0 ? 1 : 0, l = j == 2 ? 1 : 2;
    if ((&p.x)[k] >= (&box.min.x)[k] && (&p.x)[k] <= (&box.max.x)[k] && (&p.x)[l] >= (&box.min.x)[l] &&
        (&p.x)[l] <= (&box.max.x)[l])
      return true;
  }
  return false;
}

Bool Cuts(const Edge &e, const OrientedBox &box) { return Cuts(Edge(e).div(box.matrix, true), box.box); }

// --- grids ---

BoxGrid &BoxGrid::set(const Box &b, const VecI &c) {
  box = b;
  cells = VecI(Max(c.x, 1), Max(c.y, 1), Max(c.z, 1));
  Vec s = b.size();
  cellSize = Vec(s.x / cells.x, s.y / cells.y, s.z / cells.z);
  return *this;
}

BoxGrid &BoxGrid::create(const Box &b, Int wanted) {
  const Vec s = b.size();
  Flt sorted[3] = {s.x, s.y, s.z};
  std::sort(sorted, sorted + 3);
  const Flt small = sorted[0], middle = sorted[1], large = sorted[2];
  // The axis whose size is strictly the largest (smallest), -1 for a tie.
  auto strictly = [&s](Bool largest) {
    for (Int i = 0; i < 3; i++) {
      Flt v = (&s.x)[i], o1 = (&s.x)[(i + 1) % 3], o2 = (&s.x)[(i + 2) % 3];
      if (largest ? (v > o1 && v > o2) : (v < o1 && v < o2)) return i;
    }
    return -1;
  };
  VecI c(1, 1, 1);
  if (large >= 25 * small && large >= 25 * middle) { // a line of cells
    Int axis = strictly(true);
    if (axis >= 0) (&c.x)[axis] = wanted;
  } else if (large >= 25 * small) { // a flat grid
    Int flat = strictly(false);
    if (flat >= 0) {
      Flt k = SqrtSafe(Flt(wanted) / (large * middle));
      for (Int i = 0; i < 3; i++)
        if (i != flat) (&c.x)[i] = Round((&s.x)[i] * k);
    }
  } else {
    Flt k = Cbrt(Flt(wanted) / (s.x * s.y * s.z));
    c = VecI(Round(s.x * k), Round(s.y * k), Round(s.z * k));
  }
  return set(b, VecI(Min(c.x, 255), Min(c.y, 255), Min(c.z, 255)));
}

VecI BoxGrid::cell(const Vec &p) const {
  VecI c;
  for (Int i = 0; i < 3; i++)
    (&c.x)[i] = Clamp(TruncToInt(((&p.x)[i] - (&box.min.x)[i]) / (&cellSize.x)[i]), 0, (&cells.x)[i] - 1);
  return c;
}

// --- cell walker ---

// The major axis is the one the walk crosses more borders along: every step moves one cell along
// it, and at most one extra (side) cell is visited when a step also crosses a minor border.
void CellWalker::start(const Vec2 &from, const Vec2 &to) {
  VecI2 a(Floor(from.x), Floor(from.y)), b(Floor(to.x), Floor(to.y));
  VecI2 d = b - a;
  Int adx = Abs(d.x), ady = Abs(d.y);
  yMajor = adx < ady;
  steps = Max(adx, ady);
  Int major = yMajor ? d.y : d.x, minor = yMajor ? d.x : d.y;
  majorStep = major > 0 ? 1 : (major < 0 ? -1 : 0);
  minorStep = minor > 0 ? 1 : (minor < 0 ? -1 : 0);
  pos = from;
  delta = to - from;
  if (steps > 0) delta /= Flt(steps);
  Flt f = Frac(yMajor ? from.y : from.x);
  Flt w = majorStep == 1 ? f : 1 - f;
  minorOffset = (1 - w) * (yMajor ? delta.x : delta.y);
  mainCell = current = a;
  active = true;
  pending = false;
}

void CellWalker::step() {
  if (!active) return;
  if (pending) {
    current = mainCell;
    pending = false;
    return;
  }
  if (steps <= 0) { // also ends a walk whose cell count overflowed
    active = false;
    return;
  }
  steps--;
  Vec2 newPos = pos + delta;
  Int &mainMajor = yMajor ? mainCell.y : mainCell.x, &mainMinor = yMajor ? mainCell.x : mainCell.y;
  Int n = Floor(yMajor ? newPos.x : newPos.y), m = mainMinor, major = mainMajor;
  Bool side = false;
  VecI2 sideCell;
  auto make = [this](Int minorIndex, Int majorIndex) {
    return yMajor ? VecI2(minorIndex, majorIndex) : VecI2(majorIndex, minorIndex);
  };
  if (n != m) {
    // Where the minor coordinate stands when the walk reaches the next major border.
    Flt h = (yMajor ? pos.x : pos.y) + minorOffset;
    Int nextMajor = WrapAdd(major, majorStep);
    if (minorStep == 1) {
      Flt border = Flt(m) + 1;
      if (h > border) {
        side = true;
        sideCell = make(WrapAdd(m, 1), major);
      } else if (h < border) {
        side = true;
        sideCell = make(m, nextMajor);
      }
    } else {
      Flt border = Flt(m);
      if (h < border) {
        side = true;
        sideCell = make(WrapSub(m, 1), major);
      } else if (h > border) {
        side = true;
        sideCell = make(m, nextMajor);
      }
    }
  }
  pos = newPos;
  mainCell = make(n, WrapAdd(major, majorStep));
  if (side) {
    current = sideCell;
    pending = true;
  } else {
    current = mainCell;
  }
}

} // namespace KV
