// Animation throughput against minimal raw versions of the same work.
// Cases: a frame of a 60-bone instance (reset, three blended animations, matrices, velocities)
// against arrays of keys posed by hand (binary search, linear blend, parent-first products);
// 1e6 samples of a 1,000-key list against a raw binary search and the cubic; loading a 4 MB
// ".anim" against reading its bytes.
#include "math/Random.h"
#include "math/ScalarVec.h"
#include "mesh/AnimatedSkeleton.h"
#include "misc/Clock.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace KV;

namespace {

// --- a frame of a 60-bone instance ---
constexpr Int BONES = 60, KEYS = 30, ANIMS = 3;

struct Scene {
  Skeleton skel;
  Animation anims[ANIMS];
  SkelAnim bound[ANIMS];
  Scene() {
    RandomGenerator g;
    g.seed(4, 5, 6);
    skel.setBoneCount(BONES);
    for (Int i = 0; i < BONES; i++) {
      SkeletonBone &b = skel.bones[i];
      b.parent = i ? Byte(g.rangeInt(0, i - 1)) : BONE_NONE;
      b.pos = g.vec(-1, 1);
      b.dir = Normalize(g.vec(-1, 1));
      b.perp = g.vec(-1, 1);
      b.orthogonalizePerp();
      b.flags = BONE_RAGDOLL;
      std::snprintf(b.name, sizeof(b.name), "bone%d", i);
    }
    for (Int a = 0; a < ANIMS; a++) {
      Animation &an = anims[a];
      an.flags = ANIM_LINEAR | ANIM_LOOP;
      an.length = 2;
      an.setTrackCount(BONES);
      for (Int i = 0; i < BONES; i++) {
        AnimationTrack &t = an.tracks[i];
        std::snprintf(t.name, sizeof(t.name), "bone%d", i);
        t.keys.orns.setNum(KEYS);
        t.keys.poss.setNum(KEYS);
        for (Int k = 0; k < KEYS; k++) {
          Flt time = 2.f * k / KEYS;
          Orientation o(Normalize(g.vec(-1, 1)), g.vec(-1, 1));
          o.orthogonalizePerp();
          t.keys.orns[k] = {time, o, Orientation()};
          t.keys.poss[k] = {time, g.vec(-0.1f, 0.1f), Vec()};
        }
      }
      an.applyLoopFlag();
      bound[a].create(skel, &an);
    }
  }
};

Scene &TheScene() {
  static Scene s;
  return s;
}

void BM_InstanceFrame(benchmark::State &state) {
  Scene &s = TheScene();
  SkelInstance inst;
  Matrix m;
  m.identity();
  inst.create(&s.skel, 1, m);
  Clock.gameDelta = 1 / 60.f;
  Flt t = 0;
  for (auto _ : state) {
    t += 0.0137f;
    inst.resetPose();
    inst.applyAnim(&s.bound[0], t, 0.5f);
    inst.applyAnim(&s.bound[1], t * 1.1f, 0.3f);
    inst.applyAnim(&s.bound[2], t * 0.9f, 0.2f);
    m.pos.x = t;
    inst.computeMatrices(m);
    inst.computeVelocities();
    benchmark::DoNotOptimize(inst.bones[BONES - 1].matrix);
  }
}
BENCHMARK(BM_InstanceFrame);

// The same frame on plain arrays: per bone and animation two binary searches and linear blends,
// then the orientation made orthonormal, the change from the rest pose and the parent product.
void BM_InstanceFrameRaw(benchmark::State &state) {
  Scene &s = TheScene();
  const Flt length = 2;
  // Orientations and positions keep their own times, as the keys do.
  struct RawTrack {
    std::vector<Flt> ornTimes, posTimes;
    std::vector<Orientation> orns;
    std::vector<Vec> poss;
  };
  std::vector<RawTrack> tracks(ANIMS * BONES);
  for (Int a = 0; a < ANIMS; a++)
    for (Int i = 0; i < BONES; i++) {
      const AnimationKeys &k = s.anims[a].tracks[i].keys;
      RawTrack &r = tracks[a * BONES + i];
      for (Int j = 0; j < KEYS; j++) {
        r.ornTimes.push_back(k.orns[j].time);
        r.orns.push_back(k.orns[j].orn);
        r.posTimes.push_back(k.poss[j].time);
        r.poss.push_back(k.poss[j].pos);
      }
    }
  // The segment of a looping list at x: lo, hi and the fraction.
  auto segment = [length](const std::vector<Flt> &times, Flt x, Int &lo, Int &hi) {
    hi = Int(std::upper_bound(times.begin(), times.end(), x) - times.begin());
    lo = hi - 1;
    if (hi >= KEYS) { // across the loop end
      lo = KEYS - 1;
      hi = 0;
      return (x - times[lo]) / (length - times[lo] + times[0]);
    }
    return (x - times[lo]) / (times[hi] - times[lo]);
  };
  std::vector<Matrix3x3> restInv(BONES);
  for (Int i = 0; i < BONES; i++) s.skel.bones[i].Orientation::inverse(restInv[i]);
  std::vector<Matrix> mats(BONES);
  std::vector<Vec> prev(BONES, Vec(0, 0, 0)), vel(BONES), lag(BONES, Vec(0, 0, 0));
  const Flt lagKeep = std::pow(0.0001f, 1 / 60.f);
  const Flt weights[ANIMS] = {0.5f, 0.3f, 0.2f}, speeds[ANIMS] = {1, 1.1f, 0.9f};
  Matrix root;
  root.identity();
  auto frame = [&](Flt t) {
    root.pos.x = t;
    Flt at[ANIMS];
    for (Int a = 0; a < ANIMS; a++) at[a] = FloorMod(t * speeds[a], length);
    for (Int i = 0; i < BONES; i++) {
      Orientation o(Vec(0, 0, 0), Vec(0, 0, 0));
      Vec pos(0, 0, 0);
      for (Int a = 0; a < ANIMS; a++) {
        const RawTrack &r = tracks[a * BONES + i];
        Int lo, hi, plo, phi;
        Flt f = segment(r.ornTimes, at[a], lo, hi), pf = segment(r.posTimes, at[a], plo, phi);
        Flt w = weights[a];
        Orientation sample(r.orns[lo].dir + (r.orns[hi].dir - r.orns[lo].dir) * f,
                           r.orns[lo].perp + (r.orns[hi].perp - r.orns[lo].perp) * f);
        sample.orthonormalize(); // each sample is a rotation before it is weighted
        o.dir += sample.dir * w;
        o.perp += sample.perp * w;
        pos += (r.poss[plo] + (r.poss[phi] - r.poss[plo]) * pf) * w;
      }
      const SkeletonBone &b = s.skel.bones[i];
      const Bool hasParent = b.parent != BONE_NONE;
      o.orthonormalize();
      Matrix3x3 p;
      if (hasParent) {
        p = Matrix3x3::fromOrientation(s.skel.bones[b.parent]);
        o.mul(p, true);
        pos.mul3x3(p);
      }
      Matrix m;
      restInv[i].mul(Matrix3x3::fromOrientation(o), m);
      m.pos = b.pos - b.pos * m.orn() + pos;
      m.mul(hasParent ? mats[b.parent] : root, mats[i]);
      Vec centre = (b.pos + b.dir * (b.length * 0.5f)) * mats[i];
      vel[i] = (centre - prev[i]) * 60.f;
      prev[i] = centre;
      Vec target = vel[i] * -0.75f;
      target.y -= 1;
      target.clampLength(0, 0.92f);
      lag[i] = target + (lag[i] - target) * lagKeep;
    }
  };
  // The same job: both give the same matrices.
  {
    SkelInstance inst;
    Matrix m;
    m.identity();
    inst.create(&s.skel, 1, m);
    inst.resetPose();
    for (Int a = 0; a < ANIMS; a++) inst.applyAnim(&s.bound[a], 0.7f * speeds[a], weights[a]);
    m.pos.x = 0.7f;
    inst.computeMatrices(m);
    frame(0.7f);
    for (Int i = 0; i < BONES; i++)
      if (Distance(inst.bones[i].matrix.pos, mats[i].pos) > 1e-3f || Distance(inst.bones[i].matrix.z, mats[i].z) > 1e-3f) {
        state.SkipWithError("the raw frame does not pose as the instance does");
        return;
      }
  }
  Flt t = 0;
  for (auto _ : state) {
    t += 0.0137f;
    frame(t);
    benchmark::DoNotOptimize(mats[BONES - 1]);
    benchmark::DoNotOptimize(lag[BONES - 1]);
  }
}
BENCHMARK(BM_InstanceFrameRaw);

// --- sampling one list ---
constexpr Int SAMPLE_KEYS = 1000, SAMPLES = 1000000;

struct Samples {
  AnimationKeys keys;
  std::vector<Flt> times;
  Samples() {
    RandomGenerator g;
    g.seed(7, 8, 9);
    keys.poss.setNum(SAMPLE_KEYS);
    for (Int i = 0; i < SAMPLE_KEYS; i++) keys.poss[i] = {Flt(i) * 0.01f, g.vec(-1, 1), Vec()};
    keys.computeTangents(false);
    for (Int i = 0; i < SAMPLES; i++) times.push_back(g.range(0.f, 10.f));
  }
};

Samples &TheSamples() {
  static Samples s;
  return s;
}

void BM_SampleKeys(benchmark::State &state) {
  Samples &s = TheSamples();
  for (auto _ : state) {
    Vec sum(0, 0, 0), v;
    for (Flt t : s.times)
      if (s.keys.samplePos(v, {false, false, 10, t})) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(Long(state.iterations()) * SAMPLES);
}
BENCHMARK(BM_SampleKeys)->Unit(benchmark::kMillisecond);

void BM_SampleKeysRaw(benchmark::State &state) {
  Samples &s = TheSamples();
  std::vector<Flt> times(SAMPLE_KEYS);
  std::vector<Vec> values(SAMPLE_KEYS), tans(SAMPLE_KEYS);
  for (Int i = 0; i < SAMPLE_KEYS; i++) {
    times[i] = s.keys.poss[i].time;
    values[i] = s.keys.poss[i].pos;
    tans[i] = s.keys.poss[i].tan;
  }
  for (auto _ : state) {
    Vec sum(0, 0, 0);
    for (Flt t : s.times) {
      if (t <= times[0]) {
        sum += values[0];
        continue;
      }
      if (t >= times[SAMPLE_KEYS - 1]) {
        sum += values[SAMPLE_KEYS - 1];
        continue;
      }
      Int hi = Int(std::upper_bound(times.begin(), times.end(), t) - times.begin()), lo = hi - 1;
      Flt f = (t - times[lo]) / (times[hi] - times[lo]);
      sum += Hermite(values[lo], values[hi], f, tans[lo], tans[hi]);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(Long(state.iterations()) * SAMPLES);
}
BENCHMARK(BM_SampleKeysRaw)->Unit(benchmark::kMillisecond);

// --- loading a 4 MB animation ---
// The heap keeps what it is given back, as in a running game: by default glibc returns the freed
// key lists to the kernel after every iteration and each load then pays a page fault per 4 KiB
// page (about 15 times the reading), while the single 4 MB buffer of the reference gets huge pages.
// Both cases run with the same heap settings.
const Bool HeapKept = [] {
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  return true;
}();

const Str &BigFile() {
  static Str path;
  if (!path.length()) {
    path = Str("/tmp/kv_bench_big.anim");
    Animation a;
    a.length = 10;
    a.setTrackCount(60);
    for (Int i = 0; i < 60; i++) {
      AnimationKeys &k = a.tracks[i].keys;
      std::snprintf(a.tracks[i].name, sizeof(a.tracks[i].name), "bone%d", i);
      k.orns.setNum(1000);
      k.poss.setNum(600);
      for (Int j = 0; j < 1000; j++) k.orns[j] = {Flt(j) * 0.01f, Orientation(Vec(0, 0, 1), Vec(0, 1, 0)), Orientation()};
      for (Int j = 0; j < 600; j++) k.poss[j] = {Flt(j) * 0.01f, Vec(0, 0, Flt(j)), Vec()};
    }
    if (!a.save(path)) std::fprintf(stderr, "can't write the benchmark animation\n");
  }
  return path;
}

void BM_LoadAnim(benchmark::State &state) {
  const Str &path = BigFile();
  Long bytes = 0;
  for (auto _ : state) {
    Animation a;
    if (!a.loadFile(path)) state.SkipWithError("load failed");
    bytes = a.tracks.count;
    benchmark::DoNotOptimize(a.tracks[59].keys.poss[599]);
  }
  File f;
  f.readDisk(path);
  state.SetBytesProcessed(Long(state.iterations()) * f.size());
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_LoadAnim)->Unit(benchmark::kMillisecond);

void BM_LoadAnimBytes(benchmark::State &state) {
  const Str &path = BigFile();
  Long size = 0;
  for (auto _ : state) {
    File f;
    if (!f.readDisk(path)) state.SkipWithError("open failed");
    size = f.size();
    std::vector<Byte> bytes(size_t(f.size()));
    f.get(bytes.data(), Int(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(Long(state.iterations()) * size);
}
BENCHMARK(BM_LoadAnimBytes)->Unit(benchmark::kMillisecond);

} // namespace
