// The world source's reader and its height and material functions.
#include "tools/databuild/worlds/WorldSource.h"

#include "game/Waypoint.h"
#include "math/Random.h"
#include "tools/databuild/worlds/SourceText.h"

#include <algorithm>
#include <cmath>

namespace KV {

namespace {

// Three well-mixed seed words of a few integers: neighbouring lattice points get unrelated values
// (the generator's words evolve each on its own, so plain coordinates would show as stripes).
UInt Mix(UInt a, UInt b) {
  // The constant is added before the mixing because an input of (0, 0) would otherwise stay 0
  // through each shift and multiplication. The cast binds before the shift, so a fills the upper
  // 32 bits and b the lower.
  unsigned long long z = ((unsigned long long)a << 32 | b) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return UInt(z ^ (z >> 31));
}
// Each Mix result feeds the next, so the order of the inputs counts: (x, z) = (1, 2) and (2, 1)
// lead to different seed words. Negative coordinates wrap to large unsigned values, which is well
// defined. The same three inputs give the same generator, so samples can be computed in any order.
RandomGenerator SeededAt(UInt seed, Int x, Int z) {
  RandomGenerator r;
  const UInt a = Mix(seed, UInt(x)), b = Mix(a, UInt(z)), c = Mix(b, seed ^ 0xA5A5A5A5u);
  r.seed(a, b, c);
  return r;
}

// Goes from 0 to 1 with zero first and second derivatives at both ends, so neighbouring noise
// cells join without a visible crease in the ground.
Flt Fade(Flt t) { return t * t * t * (t * (t * 6 - 15) + 10); }
// Clamps first, so callers may pass values outside 0..1: below 0 gives 0 and above 1 gives 1. The
// shaping in height relies on this to end its blends.
Flt Smooth(Flt t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

Flt Lattice(UInt seed, Int x, Int z) { return SeededAt(seed, x, z).unit() * 2 - 1; }

Flt ValueNoise(UInt seed, Flt x, Flt z) {
  // floor and not a plain cast, which rounds towards zero: x = -0.3 belongs to cell -1 with
  // fraction 0.7, while a cast would give cell 0 and a negative fraction.
  const Flt fx = std::floor(x), fz = std::floor(z);
  const Int ix = Int(fx), iz = Int(fz);
  const Flt tx = Fade(x - fx), tz = Fade(z - fz);
  const Flt a = Lattice(seed, ix, iz), b = Lattice(seed, ix + 1, iz);
  const Flt c = Lattice(seed, ix, iz + 1), d = Lattice(seed, ix + 1, iz + 1);
  // Blends the two cell edges along x, then between them along z. The weights stay within 0..1, so
  // the result never leaves the range of the four corner values.
  const Flt ab = a + (b - a) * tx, cd = c + (d - c) * tx;
  return ab + (cd - ab) * tz;
}

// a may be greater than b, which makes the ramp fall: Ramp(6, 10, 5) is (6 - 10) / (5 - 10) = 0.8.
// Equal bounds would divide by zero, so they act as a hard step at a.
Flt Ramp(Flt x, Flt a, Flt b) {
  if (a == b) return x >= a ? 1.0f : 0.0f;
  return std::clamp((x - a) / (b - a), 0.0f, 1.0f);
}

Flt SegmentDistance(Flt px, Flt pz, Flt x0, Flt z0, Flt x1, Flt z1) {
  const Flt dx = x1 - x0, dz = z1 - z0, len2 = dx * dx + dz * dz;
  // t is the position of the nearest point along the segment, clamped below to its ends. A segment
  // of zero length keeps t = 0 and gives the distance to that point, so a valley with equal ends
  // becomes a round pit.
  Flt t = len2 > 0 ? ((px - x0) * dx + (pz - z0) * dz) / len2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  const Flt ex = px - (x0 + t * dx), ez = pz - (z0 + t * dz);
  return std::sqrt(ex * ex + ez * ez);
}

constexpr double BIG = 1e6; // bounds of coordinates and heights

// Takes the rest of the line as x z pairs, so the points have to be the last values of a keyword.
// Vec2's y holds the world z.
bool ReadPoints(SourceValues &v, std::vector<Vec2> &points, size_t least) {
  while (v.more()) {
    Vec2 p;
    if (!v.number(p.x, -BIG, BIG, "x") || !v.number(p.y, -BIG, BIG, "z")) return false;
    points.push_back(p);
  }
  if (points.size() < least) return v.fail(v.keyword() + ": at least " + std::to_string(least) + " points (x z) are needed");
  return true;
}

} // namespace

bool WorldSource::read(const std::string &path, std::string &error) {
  *this = WorldSource();
  file = path;
  std::vector<SourceLine> lines;
  if (!ReadSourceLines(path, lines, error)) return false;
  // These four keywords set single values, so a second line would silently replace the first; the
  // other keywords append to lists and may repeat.
  std::vector<std::string> once;
  Int areasLine = 0;
  for (const SourceLine &line : lines) {
    SourceValues v(path, line, error);
    const std::string &key = v.keyword();
    if (key == "areas" || key == "area" || key == "heights" || key == "path") {
      if (std::find(once.begin(), once.end(), key) != once.end()) return v.fail(key + " is given twice");
      once.push_back(key);
    }
    if (key == "areas") {
      areasLine = line.number;
      if (!v.integer(areasX, 1, 64, "the width") || !v.integer(areasZ, 1, 64, "the height")) return false;
    } else if (key == "area") {
      if (!v.number(areaSize, 0.5, 4096, "the size")) return false;
    } else if (key == "heights") {
      if (!v.integer(heights, 3, 129, "the count")) return false;
      // A power of two shares no bit with the number below it: 33 gives 32 & 31 = 0 and passes, 34
      // gives 33 & 32 = 32 and is refused.
      if ((heights - 1) & (heights - 2)) return v.fail("heights: " + std::to_string(heights) + " is no power of two plus 1");
    } else if (key == "path") {
      if (!v.integer(pathRes, 1, 128, "the count")) return false;
    } else if (key == "noise") {
      Noise n;
      long long seed = 0;
      if (!v.integer(seed, 0, 0xFFFFFFFFLL, "the seed") || !v.integer(n.octaves, 1, 16, "the octaves") ||
          !v.number(n.wavelength, 0.01, BIG, "the wavelength") || !v.number(n.amplitude, -BIG, BIG, "the amplitude") ||
          !v.number(n.persistence, 0, 1, "the persistence"))
        return false;
      n.seed = UInt(seed);
      noises.push_back(n);
    } else if (key == "flat" || key == "valley" || key == "rim") {
      Shaping s;
      if (key == "flat") {
        s.kind = FLAT;
        if (!v.number(s.v[0], -BIG, BIG, "x") || !v.number(s.v[1], -BIG, BIG, "z") ||
            !v.number(s.v[2], 0.01, BIG, "the radius") || !v.number(s.v[3], -BIG, BIG, "the height"))
          return false;
      } else if (key == "valley") {
        s.kind = VALLEY;
        if (!v.number(s.v[0], -BIG, BIG, "x0") || !v.number(s.v[1], -BIG, BIG, "z0") ||
            !v.number(s.v[2], -BIG, BIG, "x1") || !v.number(s.v[3], -BIG, BIG, "z1") ||
            !v.number(s.v[4], 0.01, BIG, "the width") || !v.number(s.v[5], -BIG, BIG, "the depth"))
          return false;
      } else {
        s.kind = RIM;
        if (!v.number(s.v[0], 0.01, BIG, "the width") || !v.number(s.v[1], -BIG, BIG, "the height")) return false;
      }
      // Shapings of all three kinds share one list to keep the order of their lines, which height
      // depends on: a flat after a rim levels the rim's rise, a flat before it is raised by it.
      shaping.push_back(s);
    } else if (key == "material") {
      Material m;
      // sampleWeights fills exactly three weights, so a fourth material would have no place.
      if (materials.size() >= 3) return v.fail("material: at most 3 materials");
      if (!v.word(m.name, "the name") || !v.number(m.h0, -BIG, BIG, "H0") || !v.number(m.h1, -BIG, BIG, "H1") ||
          !v.number(m.s0, -1, 2, "S0") || !v.number(m.s1, -1, 2, "S1"))
        return false;
      materials.push_back(m);
    } else if (key == "object") {
      Object o;
      o.line = line.number;
      if (!v.word(o.set, "the set") || !v.number(o.x, -BIG, BIG, "x") || !v.number(o.z, -BIG, BIG, "z")) return false;
      if (!SourceNameSafe(o.set)) return v.fail("object: \"" + o.set + "\" can't name an object set");
      std::vector<std::string> given;
      while (v.more()) {
        std::string option;
        v.word(option, "an option");
        if (std::find(given.begin(), given.end(), option) != given.end()) return v.fail("object: " + option + " is given twice");
        given.push_back(option);
        if (option == "yaw") {
          if (!v.number(o.yaw, -3600, 3600, "the angle")) return false;
        } else if (option == "scale") {
          if (!v.number(o.scale.x, 0.001, 10000, "the scale")) return false;
          o.scale.y = o.scale.z = o.scale.x;
          char *end = nullptr;
          // One number scales all axes; a second number means that y and z must both follow.
          // "scale 2 yaw 90" stays uniform because strtod stops at the "y" of yaw, while "scale 1
          // 2 3" sets each axis. The empty test is needed since strtod leaves end at the
          // terminator of an empty string, which would pass as a number.
          const std::string &next = v.peek();
          std::strtod(next.c_str(), &end);
          if (!next.empty() && end && !*end) // three values
            if (!v.number(o.scale.y, 0.001, 10000, "the y scale") || !v.number(o.scale.z, 0.001, 10000, "the z scale")) return false;
        } else if (option == "access") {
          if (!v.integer(o.access, 0, 3, "the mode")) return false;
        } else if (option == "path") {
          if (!v.integer(o.path, 0, 2, "the mode")) return false;
        } else if (option == "lift") {
          if (!v.number(o.lift, -BIG, BIG, "the height")) return false;
        } else {
          return v.fail("object: \"" + option + "\" is none of yaw, scale, access, path, lift");
        }
      }
      objects.push_back(o);
    } else if (key == "scatter") {
      Scatter s;
      s.line = line.number;
      long long seed = 0;
      if (!v.word(s.set, "the set") || !v.integer(seed, 0, 0xFFFFFFFFLL, "the seed") ||
          !v.integer(s.count, 0, 100000, "the count") || !v.number(s.x0, -BIG, BIG, "x0") ||
          !v.number(s.z0, -BIG, BIG, "z0") || !v.number(s.x1, -BIG, BIG, "x1") || !v.number(s.z1, -BIG, BIG, "z1"))
        return false;
      if (!SourceNameSafe(s.set)) return v.fail("scatter: \"" + s.set + "\" can't name an object set");
      s.seed = UInt(seed);
      if (s.x1 < s.x0 || s.z1 < s.z0) return v.fail("scatter: the rectangle's second corner is below its first");
      std::vector<std::string> given;
      while (v.more()) {
        std::string option;
        v.word(option, "an option");
        if (std::find(given.begin(), given.end(), option) != given.end()) return v.fail("scatter: " + option + " is given twice");
        given.push_back(option);
        if (option == "scale") {
          // The lower bound of S1 is the S0 just read, so the range can't be reversed; equal
          // values give one fixed scale.
          if (!v.number(s.scale0, 0.001, 10000, "S0") || !v.number(s.scale1, s.scale0, 10000, "S1")) return false;
        } else if (option == "slope") {
          if (!v.number(s.slopeMax, 0, 90, "the angle")) return false;
        } else {
          return v.fail("scatter: \"" + option + "\" is none of scale, slope");
        }
      }
      scatters.push_back(s);
    } else if (key == "waypoint") {
      Waypoint w;
      if (!v.word(w.name, "the name")) return false;
      if (!SourceNameSafe(w.name)) return v.fail("waypoint: \"" + w.name + "\" can't name a file");
      for (const Waypoint &o : waypoints)
        if (o.name == w.name) return v.fail("waypoint: \"" + w.name + "\" is there twice");
      // The mode is optional. When present it has to be consumed before ReadPoints, which would
      // otherwise try to read the word as an x.
      const std::string &m = v.peek();
      if (m == "single" || m == "loop" || m == "pingpong") {
        w.mode = m == "single" ? WAYPOINT_SINGLE : m == "loop" ? WAYPOINT_LOOP : WAYPOINT_PING_PONG;
        std::string skip;
        v.word(skip, "the mode");
      }
      if (!ReadPoints(v, w.points, 1)) return false;
      waypoints.push_back(std::move(w));
    } else if (key == "lake") {
      Lake l;
      if (!v.number(l.height, -BIG, BIG, "the height") || !v.number(l.depth, 0.01, BIG, "the depth")) return false;
      if (!ReadPoints(v, l.points, 3)) return false;
      lakes.push_back(std::move(l));
    } else {
      return v.fail("\"" + key + "\" is no keyword of a world source");
    }
    // Refuses values left over after a keyword has taken its own, so "areas 4 4 4" is an error.
    if (!v.end()) return false;
  }
  // Checked after the loop because the lines may come in any order; areasLine is still 0 when no
  // such line was read.
  if (!areasLine) {
    error = path + ": \"areas W H\" is missing";
    return false;
  }
  if (materials.empty()) {
    error = path + ": no material";
    return false;
  }
  return true;
}

// Depends only on the position and the source, and also works outside the grid, which
// sampleWeights needs for the neighbours of border samples.
Flt WorldSource::height(Flt x, Flt z) const {
  Flt h = 0;
  for (const Noise &n : noises) {
    Flt wl = n.wavelength, amp = n.amplitude;
    for (Int o = 0; o < n.octaves; o++) {
      // Each octave gets its own seed; with a shared one, all octaves would have the same lattice
      // value at the origin and add up there. Wavelength 64, amplitude 8 and persistence 0.5 over
      // three octaves give wavelengths 64, 32, 16 and amplitudes 8, 4, 2.
      h += amp * ValueNoise(n.seed + UInt(o) * 0x9E3779B9u, x / wl, z / wl);
      wl *= 0.5f;
      amp *= n.persistence;
    }
  }
  const Flt sizeX = areasX * areaSize, sizeZ = areasZ * areaSize;
  for (const Shaping &s : shaping) {
    const Flt *v = s.v;
    if (s.kind == FLAT) {
      const Flt d = std::sqrt((x - v[0]) * (x - v[0]) + (z - v[1]) * (z - v[1]));
      // With R = 10 and d = 12, Smooth(0.4) = 0.352 and w = 0.648, so ground at 4 with a target of
      // 10 ends at about 7.89.
      const Flt w = 1 - Smooth((d - v[2]) / (v[2] * 0.5f));
      h += (v[3] - h) * w;
    } else if (s.kind == VALLEY) {
      const Flt d = SegmentDistance(x, z, v[0], v[1], v[2], v[3]), half = v[4] * 0.5f;
      // Lowers the ground relative to what is there instead of setting a height. With W = 8 and D
      // = 3 the full depth reaches 4 m from the segment, 6 m out it is 1.5, and from 8 m on
      // nothing changes.
      h -= v[5] * (1 - Smooth((d - half) / half));
    } else {
      // Only the nearest edge counts, so the rise isn't doubled in corners. Outside the grid edge
      // is negative and Smooth holds the full height. With W = 20 and H = 6, a point 5 m inside
      // rises by 6 * Smooth(0.75), about 5.06.
      const Flt edge = std::min(std::min(x, sizeX - x), std::min(z, sizeZ - z));
      h += v[1] * Smooth(1 - edge / v[0]);
    }
  }
  return h;
}

// Neighbouring areas use the same integer for a shared border sample, so both compute exactly the
// same height there.
Flt WorldSource::sampleHeight(Int gx, Int gz) const { return height(Flt(gx) * sampleStep(), Flt(gz) * sampleStep()); }

void WorldSource::sampleWeights(Int gx, Int gz, Flt w[3]) const {
  const Flt step = sampleStep(), h = sampleHeight(gx, gz);
  const Flt dx = sampleHeight(gx - 1, gz) - sampleHeight(gx + 1, gz);
  const Flt dz = sampleHeight(gx, gz - 1) - sampleHeight(gx, gz + 1);
  // The y part of the unit normal from central differences over two steps. Level ground gives 1; a
  // 45 degree slope with step 1 has dx = 2 and gives 2 / sqrt(8) = 0.707, so the material's slope
  // ramp sees 0.293.
  const Flt ny = 2 * step / std::sqrt(dx * dx + dz * dz + 4 * step * step);
  // A little jitter of each sample's weights breaks the straight edges of the ramps.
  RandomGenerator r = SeededAt(0x5EEDu, gx, gz);
  Flt sum = 0;
  for (Int i = 0; i < 3; i++) {
    w[i] = 0;
    if (size_t(i) >= materials.size()) continue;
    const Material &m = materials[size_t(i)];
    // The generator is seeded by the sample alone, so areas sharing a border sample get equal
    // weights. Bounds S0 = -1 and S1 = 0 make the slope factor 1 everywhere.
    w[i] = Ramp(h, m.h0, m.h1) * Ramp(1 - ny, m.s0, m.s1) * r.range(0.85f, 1.15f);
    sum += w[i];
  }
  // No material's ramps cover this sample: the first one takes it whole, which also avoids a
  // division by zero. read guarantees that there is a first one.
  if (sum <= 0) {
    w[0] = 1;
    return;
  }
  for (Int i = 0; i < 3; i++) w[i] /= sum;
}

} // namespace KV
