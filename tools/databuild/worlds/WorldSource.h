// The world source data/world/N/world.txt: what the generator makes of an editor world. Lines of
// a keyword and its values (tools/databuild/worlds/SourceText.h); distances in metres, x and z on
// the ground, angles in degrees:
//   areas W H                 the grid, W x H areas (1..64 each) from cell (0, 0)
//   area S                    the side of an area
//   heights N                 height samples along an area's side (2^k + 1, 3..129)
//   path N                    path cells along an area's side (1..128)
//   noise SEED OCTAVES WAVELENGTH AMPLITUDE PERSISTENCE
//                             value noise summed over the octaves, taken per integer sample of the
//                             whole grid (so areas meet with equal borders); noises add up
//   flat X Z R H              heights within R of (X, Z) become H, blended out to 1.5 R
//   valley X0 Z0 X1 Z1 W D    a channel D deep with a floor W wide along the segment, sides W/2 wide
//   rim W H                   the land rises by H towards the grid's edge over its last W metres
//   material NAME H0 H1 S0 S1 (up to 3) a terrain material (pak name); its weight at a sample is
//                             ramp(height, H0, H1) * ramp(1 - normal.y, S0, S1), the weights
//                             normalised; ramp(x, a, b) goes from 0 at a to 1 at b, clamped
//   object SET X Z [yaw A] [scale S|X Y Z] [access M] [path M] [lift H]
//                             an object based on obj/SET.obj standing on the ground (+ lift)
//   scatter SET SEED COUNT X0 Z0 X1 Z1 [scale S0 S1] [slope MAX]
//                             COUNT objects at random places of the rectangle, random yaw and
//                             scale, none where the ground is steeper than MAX degrees
//   waypoint NAME [single|loop|pingpong] X Z ...   a waypoint of points on the ground
//   lake HEIGHT DEPTH X Z ...                      a lake whose surface is at HEIGHT, an outline
// Heights apply in the order noise (all of them), then flat, valley and rim lines in their order.
#pragma once
#include "math/Vec.h"
#include "misc/Types.h"

#include <string>
#include <vector>

namespace KV {

struct WorldSource {
  struct Noise {
    UInt seed = 0;
    Int octaves = 1;
    Flt wavelength = 1, amplitude = 0, persistence = 0.5f;
  };
  enum ShapeKind { FLAT, VALLEY, RIM };
  struct Shaping {
    Int kind = FLAT;
    Flt v[6] = {0, 0, 0, 0, 0, 0}; // the line's values in order
  };
  struct Material {
    std::string name;
    Flt h0 = 0, h1 = 0, s0 = 0, s1 = 0;
  };
  struct Object {
    Int line = 0;
    std::string set;
    Flt x = 0, z = 0, yaw = 0, lift = 0;
    Vec scale = Vec(1, 1, 1);
    Int access = -1, path = -1; // -1: the set's own
  };
  struct Scatter {
    Int line = 0;
    std::string set;
    UInt seed = 0;
    Int count = 0;
    Flt x0 = 0, z0 = 0, x1 = 0, z1 = 0, scale0 = 1, scale1 = 1, slopeMax = 90;
  };
  struct Waypoint {
    std::string name;
    Int mode = 0; // WaypointLoopMode
    std::vector<Vec2> points;
  };
  struct Lake {
    Flt height = 0, depth = 1;
    std::vector<Vec2> points;
  };

  std::string file; // the source's path, for messages
  Int areasX = 0, areasZ = 0;
  Flt areaSize = 32;
  Int heights = 33, pathRes = 32;
  std::vector<Noise> noises;
  std::vector<Shaping> shaping;
  std::vector<Material> materials;
  std::vector<Object> objects;
  std::vector<Scatter> scatters;
  std::vector<Waypoint> waypoints;
  std::vector<Lake> lakes;

  // Reads the file; false with error "file:line: text" at the first bad line.
  bool read(const std::string &path, std::string &error);

  // The ground height at world (x, z) from the noises and shaping (not sampled: exact).
  Flt height(Flt x, Flt z) const;
  // The height of integer sample (gx, gz) of the whole grid, at x = gx * areaSize / (heights - 1).
  Flt sampleHeight(Int gx, Int gz) const;
  // The normalised weights of the materials at integer sample (gx, gz), from the sampled heights
  // around it; w[i] of material i (0 beyond the count).
  void sampleWeights(Int gx, Int gz, Flt w[3]) const;
  Flt sampleStep() const { return areaSize / Flt(heights - 1); }
};

} // namespace KV
