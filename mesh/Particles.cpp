// Particle systems: fade curves, the record and its copies, sources and colour ranges, the light
// centre and pass, palette colours, the "PRTC" and ".imga" files, the store.
#include "mesh/Particles.h"

#include "graphics/ParticleDraw.h"
#include "graphics/Renderer.h"
#include "math/Random.h"
#include "math/Scalar.h"
#include "mesh/AnimatedSkeleton.h"
#include "mesh/Skeleton.h"
#include "misc/App.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/System.h"

#include <cstring>

namespace KV {

// --- fade curves ---

namespace {
// Climbs steeply over the first tenth of the life and then falls off slowly: 0.5 at t = 0.025, 1
// at t = 0.1, about 0.71 at t = 0.55 and about 0 at the end.
Flt FadePeak(Flt t) { return t < 0.1f ? SqrtSafe(t * 10) : SqrtSafe(1 - (t - 0.1f) * 1.1111112f); }
// Half a sine wave: 0 at birth and death, 1 in the middle of the life.
Flt FadeArch(Flt t) { return Sin(Sat(t) * PI); }
Flt FadeNone(Flt) { return 0; }
} // namespace

// A mode other than the two named ones, such as an unknown byte from a file, gets the zero curve,
// so its particles stay invisible.
ParticleFadeCurve ParticleFadeFunc(Int mode) {
  switch (mode) {
    case PARTICLE_FADE_PEAK: return FadePeak;
    case PARTICLE_FADE_ARCH: return FadeArch;
    default: return FadeNone;
  }
}

// A life of 0 would give 0 / 0: dead and unborn particles show nothing.
Flt ParticleFadeOf(ParticleFadeCurve fade, Flt age, Flt life) { return life > 0 ? fade(age / life) : 0; }

// --- the record ---

Particles &Particles::del() {
  // Frees the bone list, which this record owns, but just forgets source, which belongs to whoever
  // passed it in. Both matrices become all zeros, not the identity.
  particles.del();
  colors.del();
  image.release();
  mesh.release();
  delete[] bones;
  bones = nullptr;
  emit = false;
  glow = 0;
  color = Color(0, 0, 0, 0);
  fadeMode = 0;
  radius = radiusGrowth = offsetRange = offsetSpeed = life = follow = damping = spin = velRandom = 0;
  vel = accel = Vec(0, 0, 0);
  lifeTotal = time = fadeIn = fadeOut = radiusScale = radiusScaleTime = 0;
  matrix = prevMatrix = Matrix(Vec(0, 0, 0), Vec(0, 0, 0), Vec(0, 0, 0), Vec(0, 0, 0));
  shape = Shape();
  inside = false;
  framesX = framesY = 0;
  frameSpeed = 0;
  palette = false;
  paletteIndex = 0;
  opacity = 0;
  pass = 0;
  sourceKind = PARTICLE_SOURCE_NONE;
  source = nullptr;
  sourceCount = 0;
  return *this;
}

// Starts from del so that the old bone list is freed before it is replaced; the self-test is
// needed because del would wipe the source too.
Particles &Particles::operator=(const Particles &src) {
  if (this == &src) return *this;
  del();
  emit = src.emit;
  glow = src.glow;
  color = src.color;
  fadeMode = src.fadeMode;
  radius = src.radius, radiusGrowth = src.radiusGrowth;
  offsetRange = src.offsetRange, offsetSpeed = src.offsetSpeed;
  life = src.life, follow = src.follow, damping = src.damping, spin = src.spin, velRandom = src.velRandom;
  vel = src.vel, accel = src.accel;
  lifeTotal = src.lifeTotal, time = src.time, fadeIn = src.fadeIn, fadeOut = src.fadeOut;
  radiusScale = src.radiusScale, radiusScaleTime = src.radiusScaleTime;
  matrix = src.matrix;
  shape = src.shape;
  inside = src.inside;
  image = src.image;
  framesX = src.framesX, framesY = src.framesY;
  frameSpeed = src.frameSpeed;
  palette = src.palette, paletteIndex = src.paletteIndex;
  opacity = src.opacity;
  pass = src.pass;
  sourceKind = src.sourceKind;
  // The skeleton instance is shared, not cloned: the copy follows the same one as the original.
  source = src.source;
  sourceCount = src.sourceCount;
  mesh = src.mesh;
  // A separate list for the copy, since both records delete their own.
  if (src.bones && src.sourceCount > 0) {
    bones = new Byte[src.sourceCount];
    std::memcpy(bones, src.bones, size_t(src.sourceCount));
  }
  particles = src.particles;
  colors = src.colors;
  return *this;
}

// --- sources and colours ---

void Particles::setSourceShape(const Shape &s) {
  shape = s;
  sourceKind = PARTICLE_SOURCE_SHAPE;
}

void Particles::setSourceSkel(SkelInstance *skel, Bool markedOnly) {
  sourceKind = PARTICLE_SOURCE_SKELETON;
  // Kept as a plain pointer and never deleted here, so the instance has to outlive its use by this
  // record.
  source = skel;
  mesh.release();
  delete[] bones;
  bones = nullptr;
  sourceCount = 0;
  // With bones null and sourceCount 0 the source is the skeleton without a bone selection. The
  // same state results when markedOnly is set but no bone is marked.
  if (!markedOnly || !skel || !skel->skeleton) return;
  const Mems<SkeletonBone> &list = skel->skeleton->bones;
  Int marked = 0;
  // A first pass counts the bones with flag bit 1, so that the list can be allocated at its exact
  // size.
  for (Int i = 0; i < list.count; i++) marked += list[i].flags & 1;
  if (!marked) return;
  bones = new Byte[marked];
  // Fills from the last bone to the first, so the list is in decreasing order: marks on bones 1
  // and 4 give {4, 1}.
  for (Int i = list.count - 1; i >= 0; i--)
    if (list[i].flags & 1) bones[sourceCount++] = Byte(i);
}

void Particles::setSourceMesh(const MeshRef &m) {
  sourceKind = PARTICLE_SOURCE_MESH;
  source = nullptr;
  mesh = m;
  sourceCount = 1;
}

void Particles::setColors(const ParticleColorRange *ranges, Int count) {
  // A null list or a count out of range is treated as no colours, which clears the existing
  // ranges.
  if (!ranges || count < 1 || count > PARTICLE_COLORS_MAX) count = 0;
  // A changed count can leave old indexes beyond the list, so the particles draw new ones. With an
  // equal count they keep theirs and simply take on the new colours.
  if (count != colors.count)
    for (Int i = 0; i < particles.count; i++) particles[i].colorIndex = Byte(RandomGen.below(UInt(count)));
  colors.setNum(count);
  for (Int i = 0; i < count; i++) colors[i] = ranges[i];
}

// Averages the positions weighted by fade, and returns the mean fade over all particles, invisible
// ones included. Weights 1 and 0.5 at x = 0 and x = 3 give the centre x = 1.5 / 1.5 = 1 and the
// result 1.5 / 2 = 0.75.
Flt Particles::lightCenter(Vec *center) const {
  ParticleFadeCurve fade = ParticleFadeFunc(fadeMode);
  Flt sum = 0;
  Vec weighted(0, 0, 0);
  for (Int i = 0; i < particles.count; i++) {
    const Particle &p = particles[i];
    Flt g = ParticleFadeOf(fade, p.age, p.life);
    sum += g;
    weighted += p.pos * g;
  }
  // Covers an empty system and one where nothing is visible, both of which would divide by zero
  // below. Written as a negation, it also catches a NaN sum.
  if (!(sum > 0)) {
    if (center) *center = Vec(0, 0, 0);
    return 0;
  }
  if (center) *center = weighted / sum;
  return sum / Flt(particles.count);
}

// Derived from palette and paletteIndex, so it has to run again after either changes. Any index
// other than 0 selects the second palette pass.
void Particles::updatePass() { pass = !palette ? PASS_BLEND : paletteIndex == 0 ? PASS_PALETTE0 : PASS_PALETTE1; }

void Particles::paletteToColors() {
  if (!palette) return;
  // Cleared first, so that a second call cannot convert the colours again. The pass is not
  // refreshed here; loadBody calls updatePass afterwards.
  palette = false;
  color = PaletteColorToColor(color, paletteIndex);
  for (Int i = 0; i < colors.count; i++) {
    colors[i].from = PaletteColorToColor(colors[i].from, paletteIndex);
    colors[i].to = PaletteColorToColor(colors[i].to, paletteIndex);
  }
}

// --- the file ---

namespace {

constexpr Char8 PRTC_MAGIC[4] = {'P', 'R', 'T', 'C'};
constexpr UInt PRTC_VERSION = 3;
// The sum of the fixed fields: 7 single bytes, 8 for two counts, 4 for the colour, 17 * 4 = 68 for
// the numbers and 6 * 12 = 72 for the vectors.
constexpr Int BLOCK_BYTES = 159; // version 3; older versions lack byte 3 (paletteIndex)

// The block is unaligned, with numbers starting at byte 19, so these helpers copy bytes instead of
// casting the pointer.
void PutFlt(Byte *at, Flt v) { std::memcpy(at, &v, 4); }
void PutVec(Byte *at, const Vec &v) { std::memcpy(at, &v, 12); }
Flt GetFlt(const Byte *at) {
  Flt v;
  std::memcpy(&v, at, 4);
  return v;
}
Vec GetVec(const Byte *at) {
  Vec v;
  std::memcpy(&v, at, 12);
  return v;
}
Int GetInt32(const Byte *at) {
  Int v;
  std::memcpy(&v, at, 4);
  return v;
}

void SwapRedBlue(Color &c) {
  Byte r = c.r;
  c.r = c.b;
  c.b = r;
}

} // namespace

Bool Particles::save(File &f, Bool withParticles, CChar *path) const {
  Bool ok = f.put(PRTC_MAGIC, 4);
  f.putVarUInt(PRTC_VERSION);
  const Byte hasData = sourceKind != PARTICLE_SOURCE_NONE;
  ok = ok && f.put(&hasData, 1);
  // Without a source the file ends after this zero byte: the other settings are not stored, and
  // loading gives an emptied record.
  if (!hasData) return ok;

  Byte b[BLOCK_BYTES] = {};
  b[0] = emit, b[1] = palette, b[2] = inside, b[3] = paletteIndex, b[4] = glow;
  b[5] = Byte(fadeMode), b[6] = Byte(sourceKind);
  const Int counts[2] = {particles.count, colors.count};
  std::memcpy(b + 7, counts, 8);
  std::memcpy(b + 15, &color, 4);
  // This order is the file format and must match the pointer table in loadBody entry by entry.
  // Value i lies at 19 + 4 * i, so opacity, number 11, is at byte 63.
  const Flt values[17] = {radius, radiusGrowth, offsetRange, offsetSpeed, life,      follow, damping,
                          spin,   velRandom,    lifeTotal,   time,        opacity,   fadeIn, fadeOut,
                          radiusScale, radiusScaleTime, frameSpeed};
  for (Int i = 0; i < 17; i++) PutFlt(b + 19 + 4 * i, values[i]);
  PutVec(b + 87, vel);
  PutVec(b + 99, accel);
  PutVec(b + 111, matrix.x);
  PutVec(b + 123, matrix.y);
  PutVec(b + 135, matrix.z);
  PutVec(b + 147, matrix.pos);
  ok = ok && f.put(b, BLOCK_BYTES);
  // The particle count is in the block either way, so a file saved without the records still
  // restores a system of the same size.
  const Byte withByte = withParticles;
  ok = ok && f.put(&withByte, 1);
  // Particles and colour ranges are written as raw memory, which makes the layout of both structs
  // part of the file format.
  if (withParticles && particles.count) ok = ok && f.put(particles.data, particles.count * Int(sizeof(Particle)));
  if (colors.count) ok = ok && f.put(colors.data, colors.count * Int(sizeof(ParticleColorRange)));
  Str name;
  if (image)
    if (CChar *stored = ImageStore.fileName(image.resource(), path)) name = Str(stored);
  // Success is judged by how far the position moved: at least 4 bytes and one for each character.
  // The shape below is checked the same way, by any progress at all.
  const Long before = f.pos();
  f.putStr(name);
  ok = ok && f.pos() - before >= 4 + Long(name.length());
  const Long shapeAt = f.pos();
  shape.save(f);
  return ok && f.pos() > shapeAt;
}

Bool Particles::save(const Str &name, Bool withParticles) const {
  File f;
  // Built in memory first, so a failure while writing never reaches the existing file; it is
  // replaced once the content is complete.
  f.writeMemory();
  Str folder = PathFolder(name);
  if (!save(f, withParticles, folder.text())) return false;
  return FileReplace(f, name, nullptr, Str());
}

Bool Particles::loadFile(File &f, CChar *path) {
  // loadBody can fail after it has set some of the fields, so the record is emptied here rather
  // than left half loaded.
  if (loadBody(f, path)) return true;
  del();
  return false;
}

Bool Particles::loadBody(File &f, CChar *path) {
  del();
  Char8 magic[4];
  UInt version;
  if (!f.get(magic, 4) || std::memcmp(magic, PRTC_MAGIC, 4) != 0 || !f.getVarUInt(version) || version > PRTC_VERSION)
    return false;
  // Version 0 has no such byte and goes straight on to the block.
  if (version >= 1) {
    Byte hasData;
    if (!f.get(&hasData, 1)) return false;
    if (!hasData) return true;
  }
  // Older blocks lack paletteIndex (byte 3): read them one byte further in.
  Byte b[BLOCK_BYTES] = {};
  const Int skip = version >= 3 ? 0 : 1;
  // An older block has 158 bytes: 3 go to the front and 155 to byte 4 onwards, leaving byte 3 at
  // zero. The offsets below then hold for all versions.
  if (!f.get(b, 3) || !f.get(b + 3 + skip, BLOCK_BYTES - 3 - skip)) return false;
  const Int particleCount = GetInt32(b + 7), colorCount = GetInt32(b + 11);
  // Checked before anything is allocated, since the counts come straight from the file.
  if (particleCount < 0 || particleCount > PARTICLES_MAX || colorCount < 0 || colorCount > PARTICLE_COLORS_MAX) return false;
  emit = b[0] != 0, palette = b[1] != 0, inside = b[2] != 0, paletteIndex = skip ? 0 : b[3], glow = b[4];
  fadeMode = b[5], sourceKind = b[6];
  std::memcpy(&color, b + 15, 4);
  Flt *values[17] = {&radius, &radiusGrowth, &offsetRange, &offsetSpeed, &life,   &follow,
                     &damping, &spin,        &velRandom,   &lifeTotal,   &time,   &opacity,
                     &fadeIn,  &fadeOut,     &radiusScale, &radiusScaleTime, &frameSpeed};
  for (Int i = 0; i < 17; i++) *values[i] = GetFlt(b + 19 + 4 * i);
  vel = GetVec(b + 87);
  accel = GetVec(b + 99);
  matrix = Matrix(GetVec(b + 111), GetVec(b + 123), GetVec(b + 135), GetVec(b + 147));

  Byte withParticles;
  if (!f.get(&withParticles, 1)) return false;
  // Computed in 64 bits and compared with what is left in the file, so a short file is refused
  // before the particles are allocated.
  const Long particleBytes = Long(particleCount) * Long(sizeof(Particle));
  if (withParticles && particleBytes > f.left()) return false;
  particles.setNum(particleCount); // zeroed: age and life 0, reborn at the first update
  if (withParticles && particleCount && !f.get(particles.data, Int(particleBytes))) return false;
  const Long colorBytes = Long(colorCount) * Long(sizeof(ParticleColorRange));
  if (colorBytes > f.left()) return false;
  colors.setNum(colorCount);
  if (colorCount && !f.get(colors.data, Int(colorBytes))) return false;
  // Stored indexes may point past the colours that were loaded; those fall back to the first
  // range, or to 0 when there are none.
  for (Int i = 0; i < particles.count; i++)
    if (particles[i].colorIndex >= colors.count) particles[i].colorIndex = 0;

  Str name;
  if (!f.getStr(name)) return false;
  if (name.length()) {
    image.get(name.text(), path);
    if (image) {
      UShort x, y;
      CChar *stored = ImageStore.fileName(image.resource());
      // The frame layout comes from a file next to the image, named after it with ".imga" added.
      // If that cannot be read, the counts stay at the 0 that del gave them.
      if (stored && ReadImageFrames(Str(stored) + u".imga", x, y)) framesX = x, framesY = y;
    }
  }
  if (!shape.load(f)) return false;
  // Files up to version 1 hold red and blue the other way round. The swap has to precede the
  // palette conversion, which reads these colours.
  if (version <= 1) {
    SwapRedBlue(color);
    for (Int i = 0; i < colors.count; i++) SwapRedBlue(colors[i].from), SwapRedBlue(colors[i].to);
  }
  if (App.flags & APP_PARTICLES_FLAG) paletteToColors();
  // Last, because paletteToColors may just have switched palette off.
  updatePass();
  return true;
}

Bool Particles::load(const Str &name) {
  File f;
  if (!f.read(name)) {
    del();
    return false;
  }
  // The temporary folder string lives until loadFile returns, so the pointer stays valid
  // throughout the call.
  return loadFile(f, PathFolder(name).text());
}

Bool ReadImageFrames(const Str &name, UShort &x, UShort &y) {
  File f;
  return f.read(name) && ReadImageFrames(f, x, y);
}

// Expects the magic, version 0 and two 16-bit counts. They are read into a local array first, so x
// and y keep their values on failure.
Bool ReadImageFrames(File &f, UShort &x, UShort &y) {
  Char8 magic[4];
  UInt version;
  UShort frames[2];
  if (!f.get(magic, 4) || std::memcmp(magic, "IMGA", 4) != 0 || !f.getVarUInt(version) || version != 0 || !f.get(frames, 4))
    return false;
  x = frames[0], y = frames[1];
  return true;
}

// --- the store ---

namespace {
Bool LoadParticles(Particles &p, ResourceElm &elm) { return p.load(elm.name); }

void (*OuterEmptyStores)() = nullptr;
void EmptyStores() {
  ShutParticles(); // particles hold images and meshes: they go before the stores those come from
  if (OuterEmptyStores) OuterEmptyStores();
}
} // namespace

ResourceStoreOf<Particles> ParticlesStore(64, LoadParticles);

void ShutParticles() { ParticlesStore.del(); }

void InstallParticlesHooks() {
  // Once: another layer may since have chained over this hook, and chaining again would loop.
  static Bool installed = false;
  if (installed) return;
  installed = true;
  // The previous hook is saved before it is replaced, so that EmptyStores can pass the call on; it
  // may be null.
  OuterEmptyStores = RendererHooks.emptyStores;
  RendererHooks.emptyStores = EmptyStores;
}

} // namespace KV
