// Drawing of the math types through the drawing batch: points, segments, planes and grids,
// rectangles, quadrangles, boxes, balls and circles, the solids with an axis, and the shape union.
// Every function sets the batch colour first and ends the batch last.
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "math/Shape.h"
#include "math/Triangle.h"

#include <cmath>

namespace KV {

namespace {

// A negative detail asks for the caller's default and smaller values are raised to 3, the fewest
// sides that enclose an area: with a default of 24, -1 gives 24, 2 gives 3 and 40 stays 40.
Int Detail(Int detail, Int negative) { return detail < 0 ? negative : (detail < 3 ? 3 : detail); }

// The lines of an outline through the points, the first repeated at the end.
void LineStrip3D(const Vec *p, Int n, Bool closed) {
  // The caller sets the colour before this and ends the batch after it.
  DrawBatch.begin(VTX_3D_FLAT, BATCH_LINES | BATCH_STRIP);
  // A closed outline takes one vertex more, and i % n brings the index back to the start: 4 points
  // give the vertices 0, 1, 2, 3, 0.
  Int count = n + (closed ? 1 : 0);
  if (Vtx3DFlat *v = static_cast<Vtx3DFlat *>(DrawBatch.addVertices(count)))
    for (Int i = 0; i < count; i++) v[i].pos = p[i % n];
}

} // namespace

// --- points ---

void Vec2::drawPoint(const Color &color, Flt r) const {
  DrawBatch.color(color);
  DrawBatch.begin(VTX_2D_FLAT, BATCH_STRIP);
  if (Vtx2DFlat *v = static_cast<Vtx2DFlat *>(DrawBatch.addVertices(4))) {
    // r is half the side of the square. The corners zigzag (upper left, upper right, lower left,
    // lower right), so that the strip's two triangles share a diagonal and fill it.
    v[0].pos = Vec2(x - r, y + r);
    v[1].pos = Vec2(x + r, y + r);
    v[2].pos = Vec2(x - r, y - r);
    v[3].pos = Vec2(x + r, y - r);
  }
  DrawBatch.end();
}

// Only the centre is projected, and r stays in screen units, so the mark keeps its size at any
// distance. When the projection fails nothing is drawn.
void Vec::drawPoint(const Color &color, Flt r) const {
  Vec2 screen;
  if (ProjectToScreen(*this, screen)) screen.drawPoint(color, r);
}

// --- segments, planes and grids ---

void Edge::draw(const Color &color) const {
  DrawBatch.color(color);
  DrawBatch.begin(VTX_3D_FLAT, BATCH_LINES);
  DrawBatch.line(p0, p1);
  DrawBatch.end();
}

// The grid lies in the x and z axes around centre, with n cells a side and therefore n + 1 lines
// each way; axes.y is not used.
void DrawPlaneGrid(const Vec &centre, Int n, const Matrix3x3 &axes, const Color &color, Flt cell) {
  DrawBatch.color(color);
  Flt half = n * cell * 0.5f;
  for (Int i = n; i >= 0; i--) {
    // For n = 2 and cell = 1 the offsets are 1, 0 and -1, so the outer lines are the grid's
    // border.
    Flt o = -half + i * cell;
    DrawBatch.line(centre + axes.x * o - axes.z * half, centre + axes.x * o + axes.z * half);
    DrawBatch.line(centre + axes.z * o - axes.x * half, centre + axes.z * o + axes.x * half);
  }
  DrawBatch.end();
}

void Plane::draw(const Color &color, Flt size, Bool fill, Int resolution) const {
  Matrix3x3 axes;
  axes.setFromUp(normal);
  if (fill) {
    Quadrangle q;
    // The corners go round the perimeter, as Quadrangle::draw expects them; size is half the side.
    q.set(pos + (axes.z - axes.x) * size, pos + (axes.z + axes.x) * size, pos + (axes.x - axes.z) * size,
          pos - (axes.x + axes.z) * size);
    q.draw(color, true);
    return;
  }
  // Negative means the default of 16, while 0 and 1 become 2, which also keeps the division below
  // away from zero.
  if (resolution < 0) resolution = 16;
  else if (resolution < 2) resolution = 2;
  // Size 10 at resolution 16 gives cells of 1.25 and a grid 20 units wide, the same extent as the
  // filled square.
  DrawPlaneGrid(pos, resolution, axes, color, 2 * size / resolution);
}

void Plane::drawInfinite(const Color &color, Int resolution) const {
  if (resolution < 0) resolution = 32;
  else if (resolution < 2) resolution = 2;
  // The grid reaches viewFar to each side of its centre: with viewFar 100 and 32 cells, a cell is
  // 6.25.
  Flt cell = 2 * Display.settings.viewFar / resolution;
  Matrix3x3 axes;
  axes.setFromUp(normal);
  Vec d = CurrentCamera.matrix.pos - pos;
  // Snapped to the plane's own grid, so the lines stay where they are while the camera moves.
  Flt u = Flt(Round(Dot(d, axes.z) / cell)), v = Flt(Round(Dot(d, axes.x) / cell));
  // The centre follows the camera in whole cells and only along the plane's axes, so it never
  // leaves the plane. With cells of 6.25, a camera 20 units along x rounds 3.2 to 3 and puts the
  // centre at 18.75.
  DrawPlaneGrid(pos + axes.x * (v * cell) + axes.z * (u * cell), resolution, axes, color, cell);
}

// --- rectangles and quadrangles ---

void Rectangle::draw(const Color &color, Bool fill) const {
  // The quad run takes its colour with each quad, so this path and the next return before the
  // batch colour is set, and finish with doneQuads instead of end.
  if (fill && DrawBatch.quadsAvailable()) {
    DrawBatch.quad2D(min.x, max.y, max.x, min.y, 0, 0, 0, 0, color, Color(0, 0, 0, 0), nullptr);
    DrawBatch.doneQuads();
    return;
  }
  if (!fill && DrawBatch.quadsAvailable()) {
    // The outline's four lines as the strip below draws them, each from the same corner: a line
    // list in the quad run.
    UShort *i;
    Int first;
    // Four shared vertices and eight indices, two for each line. The call supplies i and first,
    // which are used only when it returns vertices.
    if (Vtx2DQuad *v = DrawBatch.addLines(4, 8, i, first, *this)) {
      const Color none(0, 0, 0, 0);
      const Vec2 corners[4] = {Vec2(min.x, min.y), Vec2(min.x, max.y), Vec2(max.x, max.y), Vec2(max.x, min.y)};
      for (Int k = 0; k < 4; k++) {
        v[k] = {corners[k], Vec2(0, 0), color, none, DrawBatch.quadClip};
        // Indices count from first, the position of these vertices in the run. With first = 20 the
        // lines are 20-21, 21-22, 22-23 and 23-20; the modulo closes the loop.
        i[2 * k] = UShort(first + k);
        i[2 * k + 1] = UShort(first + (k + 1) % 4);
      }
    }
    DrawBatch.doneQuads();
    return;
  }
  DrawBatch.color(color);
  if (fill) {
    DrawBatch.begin(VTX_2D_FLAT, BATCH_STRIP);
    if (Vtx2DFlat *v = static_cast<Vtx2DFlat *>(DrawBatch.addVertices(4))) {
      v[0].pos = Vec2(min.x, max.y);
      v[1].pos = Vec2(max.x, max.y);
      v[2].pos = Vec2(min.x, min.y);
      v[3].pos = Vec2(max.x, min.y);
    }
  } else {
    DrawBatch.begin(VTX_2D_FLAT, BATCH_LINES | BATCH_STRIP);
    // A line strip has no closing segment of its own, so the first corner is given again as the
    // fifth vertex.
    if (Vtx2DFlat *v = static_cast<Vtx2DFlat *>(DrawBatch.addVertices(5))) {
      v[0].pos = Vec2(min.x, min.y);
      v[1].pos = Vec2(min.x, max.y);
      v[2].pos = Vec2(max.x, max.y);
      v[3].pos = Vec2(max.x, min.y);
      v[4].pos = Vec2(min.x, min.y);
    }
  }
  DrawBatch.end();
}

void Quadrangle::draw(const Color &color, Bool fill) const {
  DrawBatch.color(color);
  if (fill) {
    DrawBatch.begin(VTX_3D_FLAT, BATCH_STRIP);
    if (Vtx3DFlat *v = static_cast<Vtx3DFlat *>(DrawBatch.addVertices(4))) {
      v[0].pos = p0;
      v[1].pos = p1;
      // p0 to p3 go round the perimeter but a strip needs a zigzag, hence p3 before p2. In
      // perimeter order the two triangles would overlap and leave part of the shape open.
      v[2].pos = p3;
      v[3].pos = p2;
    }
  } else {
    const Vec p[4] = {p0, p1, p2, p3};
    LineStrip3D(p, 4, true);
  }
  DrawBatch.end();
}

// --- boxes ---

// Corner numbers of the faces, each ordered so that (c1 - c0) x (c2 - c1) points outwards.
static const Byte BoxFaces[6][4] = {{7, 6, 4, 5}, {2, 3, 1, 0}, {3, 7, 5, 1}, {6, 2, 0, 4}, {6, 7, 3, 2}, {0, 1, 5, 4}};
// The two corner numbers of an edge differ in exactly one bit, and each edge is listed once.
static const Byte BoxEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                     {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// Both tables index c directly, so Box::corner and OrientedBox::corners have to number their
// corners alike.
static void DrawCorners(const Vec c[8], const Color &color, Bool fill) {
  DrawBatch.color(color);
  if (fill)
    for (const auto &f : BoxFaces) DrawBatch.quad(c[f[0]], c[f[1]], c[f[2]], c[f[3]]);
  else
    for (const auto &e : BoxEdges) DrawBatch.line(c[e[0]], c[e[1]]);
  DrawBatch.end();
}

void Box::draw(const Color &color, Bool fill) const {
  Vec c[8];
  for (Int i = 0; i < 8; i++) c[i] = corner(i);
  DrawCorners(c, color, fill);
}

void OrientedBox::draw(const Color &color, Bool fill) const {
  Vec c[8];
  corners(c);
  DrawCorners(c, color, fill);
}

// --- balls and circles ---

// Latitude bands between rings R - 1 (the latitude to) and 0 (the latitude from) of a sphere
// under the frame; the parallels of the limit rings are never drawn.
static void DrawSphere(const Matrix &frame, Flt radius, Flt from, Flt to, const VecI2 &resolution, Bool fill) {
  // L counts meridians and R counts rings with both limits included, which makes R - 1 bands. The
  // minimum of 3 keeps the division by R - 1 valid.
  const Int L = Detail(resolution.x, 24), R = Detail(resolution.y, 24);
  auto point = [&](Int ring, Int k) {
    Flt phi = from + ring * (to - from) / (R - 1), theta = PI2 * (k % L) / L; // meridian L is meridian 0
    Flt c = std::cos(phi);
    // The y axis is the pole. There the cosine is practically zero, so a ring shrinks to a point
    // and its quads to triangles. The radius is applied before the frame, so it does not scale the
    // frame's position.
    return Vec(std::cos(theta) * c, std::sin(phi), std::sin(theta) * c) * radius * frame;
  };
  for (Int upper = R - 1; upper >= 1; upper--) {
    Int lower = upper - 1;
    for (Int k = 0; k < L; k++) {
      if (fill) {
        DrawBatch.quad(point(upper, k), point(upper, k + 1), point(lower, k + 1), point(lower, k));
      } else {
        DrawBatch.line(point(upper, k + 1), point(lower, k + 1));
        // Only lower rings get a parallel, so the top ring gets none, and the test leaves out ring
        // 0. With 24 rings, rings 22 to 1 are drawn.
        if (lower != 0) DrawBatch.line(point(lower, k + 1), point(lower, k));
      }
    }
  }
}

void Ball::draw(const Color &color, Bool fill, const VecI2 &resolution) const {
  DrawBatch.color(color);
  Matrix frame(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), pos);
  DrawSphere(frame, radius, -PI_2, PI_2, resolution, fill);
  DrawBatch.end();
}

// from and to are latitudes in radians, 0 at the equator and positive towards up. from may be the
// larger one, as in the lower cap of Capsule::draw.
void Ball::drawSegment(const Color &color, Flt from, Flt to, const Vec &up, Bool fill, const VecI2 &resolution) const {
  DrawBatch.color(color);
  Matrix frame;
  frame.setPositionUp(Vec(0, 0, 0), up);
  frame.pos = pos;
  DrawSphere(frame, radius, from, to, resolution, fill);
  DrawBatch.end();
}

void Circle::draw(const Color &color, Bool fill, Int detail) const {
  detail = Detail(detail, 96);
  DrawBatch.color(color);
  Vec2 prev = pos + Vec2(radius, 0);
  // k = detail is the first point again: the outline closes exactly.
  for (Int k = 1; k <= detail; k++) {
    Flt a = PI2 * (k % detail) / detail;
    Vec2 cur = pos + Vec2(std::cos(a), std::sin(a)) * radius;
    // The filled circle is a fan of separate triangles around pos, one for each step.
    if (fill) DrawBatch.triangle2D(pos, cur, prev);
    else DrawBatch.line2D(prev, cur);
    prev = cur;
  }
  DrawBatch.end();
}

// --- solids with an axis ---

// Steps k = n - 1 .. 0 at 2 pi k / n, each joined to the previous angle (starting at 2 pi, given
// as 0 so that the first and last points meet exactly).
template <typename F> static void Steps(Int n, F step) {
  // For n = 4 the pairs are (0, 270), (270, 180), (180, 90) and (90, 0) degrees, so the steps
  // cover the full turn once, downwards.
  Flt prev = 0;
  for (Int k = n - 1; k >= 0; k--) {
    Flt cur = PI2 * k / n;
    step(prev, cur);
    prev = cur;
  }
}

void Tube::draw(const Color &color, Bool fill, Int detail) const {
  detail = Detail(detail, 24);
  Matrix3x3 f;
  f.setFromUp(up);
  // pos is the middle of the tube, with half the height to either side. Only the wall is drawn;
  // the ends stay open.
  const Vec h = f.y * (height * 0.5f);
  auto rim = [&](Flt a) { return pos + f.x * (radius * std::cos(a)) + f.z * (radius * std::sin(a)); };
  DrawBatch.color(color);
  Steps(detail, [&](Flt prev, Flt cur) {
    Vec cp = rim(prev), cc = rim(cur);
    if (fill) {
      DrawBatch.quad(cc + h, cp + h, cp - h, cc - h);
    } else {
      DrawBatch.line(cp - h, cp + h);
      DrawBatch.line(cp + h, cc + h);
      DrawBatch.line(cp - h, cc - h);
    }
  });
  DrawBatch.end();
}

void Cone::draw(const Color &color, Bool fill, Int detail) const {
  detail = Detail(detail, 24);
  Matrix3x3 f;
  f.setFromUp(up);
  // Unlike the tube, pos is the centre of the lower end here, and the whole height goes along the
  // axis from it.
  const Vec top = pos + f.y * height;
  auto base = [&](Flt a) { return pos + f.x * (lowerRadius * std::cos(a)) + f.z * (lowerRadius * std::sin(a)); };
  // With a higherRadius of 0 all upper points coincide and the side quads become triangles.
  auto upper = [&](Flt a) { return top + f.x * (higherRadius * std::cos(a)) + f.z * (higherRadius * std::sin(a)); };
  DrawBatch.color(color);
  Steps(detail, [&](Flt prev, Flt cur) {
    if (fill) {
      DrawBatch.quad(upper(cur), upper(prev), base(prev), base(cur));
    } else {
      DrawBatch.line(upper(cur), upper(prev));
      DrawBatch.line(base(cur), upper(cur));
      DrawBatch.line(base(cur), base(prev));
    }
  });
  DrawBatch.end();
}

void Torus::draw(const Color &color, Bool fill, Int mainDetail, Int tubeDetail) const {
  mainDetail = Detail(mainDetail, 12);
  tubeDetail = Detail(tubeDetail, 12);
  Matrix3x3 f;
  f.setFromUp(up);
  auto dir = [&](Flt a) { return f.x * std::cos(a) + f.z * std::sin(a); };
  auto point = [&](const Vec &d, Flt b) {
    // d points from the axis to the tube's centre line. Angle b = 0 is the outermost point, at
    // mainRadius + tubeRadius, and half a turn further is the innermost.
    return pos + d * mainRadius + (d * std::cos(b) + f.y * std::sin(b)) * tubeRadius;
  };
  DrawBatch.color(color);
  Steps(mainDetail, [&](Flt prevA, Flt curA) {
    Vec dp = dir(prevA), dc = dir(curA);
    Steps(tubeDetail, [&](Flt prevB, Flt curB) {
      if (fill) {
        DrawBatch.quad(point(dp, prevB), point(dp, curB), point(dc, curB), point(dc, prevB));
      } else {
        // Each patch draws two of its four sides; the neighbouring patches supply the others, so
        // no line is drawn twice.
        DrawBatch.line(point(dp, prevB), point(dp, curB));
        DrawBatch.line(point(dp, prevB), point(dc, prevB));
      }
    });
  });
  DrawBatch.end();
}

void Pyramid::draw(const Color &color, Bool fill) const {
  // Point 0 is the one joined to all the others, and points 1 to 4 form the ring opposite. The
  // last two triangles fill that ring, split along 2-4, a diagonal the line table leaves out.
  static const Byte Triangles[6][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {1, 2, 4}, {4, 2, 3}};
  static const Byte Lines[8][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {2, 3}, {3, 4}, {4, 1}};
  Vec p[5];
  points(p);
  DrawBatch.color(color);
  if (fill)
    for (const auto &t : Triangles) DrawBatch.triangle(p[t[0]], p[t[1]], p[t[2]]);
  else
    for (const auto &l : Lines) DrawBatch.line(p[l[0]], p[l[1]]);
  DrawBatch.end();
}

void Capsule::draw(const Color &color, Bool fill, Int detail) const {
  detail = Detail(detail, 24);
  // height includes both caps. Radius 0.25 and height 2 leave a tube of 1.5; a radius of 0.8 with
  // height 1 is cut to 0.5, leaving a tube of length 0 and two half balls.
  Flt rc = Min(radius, height * 0.5f), inner = height - 2 * rc;
  Tube(rc, inner, pos, up).draw(color, fill, detail);
  // up is scaled directly, so it must have unit length for the caps to sit half the tube's length
  // from pos.
  const Vec offset = up * (inner * 0.5f);
  // The caps have as many meridians as the tube has sides, and a third as many rings: 24 gives 8.
  // DrawSphere raises fewer than 3 rings to 3.
  const VecI2 resolution(detail, detail / 3);
  Ball(rc, pos + offset).drawSegment(color, 0, PI_2, up, fill, resolution);
  // Starting at latitude 0 makes the seam ring 0 in both caps, so their wireframes leave its
  // parallel to the tube's rim.
  Ball(rc, pos - offset).drawSegment(color, 0, -PI_2, up, fill, resolution);
}

// --- the shape union ---

void Shape::draw(const Color &color, Bool fill) const {
  // type tells which member of the union is valid; points and edges have no use for fill.
  switch (type) {
    case SHAPE_POINT: point.drawPoint(color, 0.007f); break;
    case SHAPE_EDGE: edge.draw(color); break;
    case SHAPE_RECT: rect.draw(color, fill); break;
    case SHAPE_BOX: box.draw(color, fill); break;
    case SHAPE_OBOX: obox.draw(color, fill); break;
    case SHAPE_CIRCLE: circle.draw(color, fill); break;
    case SHAPE_BALL: ball.draw(color, fill); break;
    case SHAPE_CAPSULE: capsule.draw(color, fill); break;
    case SHAPE_TUBE: tube.draw(color, fill); break;
    case SHAPE_TORUS: torus.draw(color, fill); break;
    case SHAPE_CONE: cone.draw(color, fill); break;
    case SHAPE_PYRAMID: pyramid.draw(color, fill); break;
    // The plane has no bounds of its own, so a square reaching 10 units each way from its position
    // stands for it.
    case SHAPE_PLANE: plane.draw(color, 10, fill); break;
    default: break;
  }
}

} // namespace KV
