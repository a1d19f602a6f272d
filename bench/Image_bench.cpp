// Images: DXT decoding against libsquish's DecompressImage; ETC1 encoding per quality and measure
// against a minimal encoder written here (time, and PSNR as a counter); pixel copies and linear
// samples through the image against raw loops; lock, fill and unlock of a texture against the
// device's updateTexture. Ratio to read: ours over the reference of the same size.
#include "graphics/Display.h"
#include "graphics/Image.h"
#include "graphics/ImageCodecs.h"
#include "port/gpu/Device.h"

#include <benchmark/benchmark.h>
#include <squish.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

using namespace KV;

namespace {

// --- DXT ---

const Int DXT_SIDE = 2048;

// Keeps one image per format, slot 0 for DXT1 and slot 1 for the other type, filled on the first
// call. The fixed seed gives both decoders the same blocks, and random bytes reach both orders of
// a DXT1 block's two end colours.
Image &DxtSource(Int type) {
  static Image images[2];
  Image &img = images[type == DXT1 ? 0 : 1];
  if (!img.is()) {
    img.createTry(DXT_SIDE, DXT_SIDE, 1, type, IMAGE_SOFT, 1, false);
    std::mt19937 rng(7);
    for (Int i = 0; i < img.slicePitch; i++) img.data[i] = Byte(rng());
  }
  return img;
}

void BM_DxtDecodeImage(benchmark::State &state) {
  Int type = Int(state.range(0));
  Image &src = DxtSource(type);
  Image dest;
  // dest starts without a size or format; the decoder sets it up from src, so that work is part of
  // the measured time.
  for (auto _ : state) {
    DxtDecodeImage(src, dest);
    benchmark::DoNotOptimize(dest.data);
  }
  state.SetLabel(type == DXT1 ? "DXT1" : "DXT5");
}
BENCHMARK(BM_DxtDecodeImage)->Arg(DXT1)->Arg(DXT5)->Unit(benchmark::kMillisecond);

// libsquish writes into a buffer the caller has, made once; ours makes its image each time, as a
// conversion does.
void BM_SquishDecompressImage(benchmark::State &state) {
  Int type = Int(state.range(0));
  Image &src = DxtSource(type);
  // 2048 x 2048 x 4 bytes, or 16 MiB, allocated before the timed loop.
  std::vector<squish::u8> rgba(size_t(DXT_SIDE) * DXT_SIDE * 4);
  for (auto _ : state) {
    squish::DecompressImage(rgba.data(), DXT_SIDE, DXT_SIDE, src.data, type == DXT1 ? squish::kDxt1 : squish::kDxt5);
    benchmark::DoNotOptimize(rgba.data());
  }
  state.SetLabel(type == DXT1 ? "DXT1" : "DXT5");
}
BENCHMARK(BM_SquishDecompressImage)->Arg(DXT1)->Arg(DXT5)->Unit(benchmark::kMillisecond);

// --- ETC1 ---

const Int ETC_SIDE = 256;

// Smooth gradients with noise, R8G8B8.
const Image &EtcSource() {
  static Image img;
  if (!img.is()) {
    img.createTry(ETC_SIDE, ETC_SIDE, 1, R8G8B8, IMAGE_SOFT, 1, false);
    std::mt19937 rng(3);
    // No channel wraps: green peaks at 255 * 255 >> 8 = 254, and blue stays within 128 ± 100 plus
    // noise of 0 to 8, so 28 to 236.
    for (Int y = 0; y < ETC_SIDE; y++)
      for (Int x = 0; x < ETC_SIDE; x++)
        img.color(x, y, Color(Byte(x), Byte((x * y) >> 8), Byte(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.07) + Int(rng() % 9))));
  }
  return img;
}

// Peak signal-to-noise ratio in dB over all bytes of both pictures. Both are read as packed
// three-byte pixels without row padding. Every byte off by one gives a mean square of 1 and 10 *
// log10(65025), about 48.1. Equal pictures return 99, which avoids dividing by zero.
Dbl Psnr(const Image &a, const Byte *decodedRgb) {
  Dbl sum = 0;
  for (Int i = 0; i < ETC_SIDE * ETC_SIDE * 3; i++) {
    Dbl d = Dbl(a.data[i]) - decodedRgb[i];
    sum += d * d;
  }
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / (ETC_SIDE * ETC_SIDE * 3)));
}

// Both encoders' results pass through this one decoder, so a difference in PSNR comes from the
// chosen blocks and not from the decoding.
Dbl EtcPsnr(const Image &etc) {
  Image back;
  Etc1DecodeImage(etc, back);
  return Psnr(EtcSource(), back.data);
}

void BM_Etc1Encode(benchmark::State &state) {
  Int quality = Int(state.range(0));
  Bool perceptual = state.range(1) != 0;
  Image dest;
  dest.createTry(ETC_SIDE, ETC_SIDE, 1, ETC1, IMAGE_SOFT, 1, false);
  for (auto _ : state) {
    Etc1EncodeImage(EtcSource(), dest, quality, perceptual);
    benchmark::DoNotOptimize(dest.data);
  }
  // Worked out after the loop, so decoding and comparing add nothing to the time.
  state.counters["PSNR"] = EtcPsnr(dest);
}
BENCHMARK(BM_Etc1Encode)->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);
// One fixed iteration per run: these times are single measurements, not averages over many passes.
BENCHMARK(BM_Etc1Encode)->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Etc1Encode)->Args({2, 0})->Args({2, 1})->Unit(benchmark::kMillisecond)->Iterations(1);

// The minimal encoder: per orientation, half averages quantised to 5 bits (differential when the
// differences fit) or 4 bits, and per half the modifier row with the least squared error.
const Int Rows[8][4] = {{-8, -2, 2, 8},     {-17, -5, 5, 17},   {-29, -9, 9, 29},     {-42, -13, 13, 42},
                        {-60, -18, 18, 60}, {-80, -24, 24, 80}, {-106, -33, 33, 106}, {-183, -47, 47, 183}};
inline Int Clamp255(Int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Tries all eight modifier rows for one half block. Each pixel takes the nearest of the row's four
// colours, and the row with the smallest sum of squared errors wins, the lower row on a tie. The
// outputs are written in the first round at the latest, since the largest possible error, 8 * 3 *
// 255² = 1560600, is below 1 << 30.
Int BestRow(const Byte *rgb, Int stride, const Int (&px)[8][2], const Int base[3], Int &row, UInt &msb, UInt &lsb) {
  // Turns a column of Rows, sorted from most negative to most positive, into ETC1's pixel index:
  // -8, -2, 2, 8 become 3, 2, 0, 1. The high bit is then the sign and the low bit picks the larger
  // step.
  static const Int index[4] = {3, 2, 0, 1};
  Int best = 1 << 30;
  for (Int t = 0; t < 8; t++) {
    Int err = 0;
    UInt m = 0, l = 0;
    for (Int i = 0; i < 8; i++) {
      const Byte *s = rgb + px[i][1] * stride + px[i][0] * 3;
      Int be = 1 << 30, bp = 0;
      for (Int p = 0; p < 4; p++) {
        // One modifier shifts all three channels and each is clamped afterwards, as a decoder does
        // it: base 250 with +8 gives 255, not 258.
        Int dr = Clamp255(base[0] + Rows[t][p]) - s[0], dg = Clamp255(base[1] + Rows[t][p]) - s[1], db = Clamp255(base[2] + Rows[t][p]) - s[2];
        Int e = dr * dr + dg * dg + db * db;
        if (e < be) be = e, bp = p;
      }
      err += be;
      // ETC1 counts pixels down the columns, so pixel x = 2, y = 1 has bit 9.
      Int bit = px[i][0] * 4 + px[i][1];
      m |= UInt(index[bp] >> 1) << bit;
      l |= UInt(index[bp] & 1) << bit;
    }
    if (err < best) best = err, row = t, msb = m, lsb = l;
  }
  return best;
}

// Encodes the block once per orientation and keeps the one with the smaller error; on a tie the
// first, flip 0, stays. stride is in bytes.
void MinimalEncodeBlock(const Byte *rgb, Int stride, Byte out[8]) {
  Int bestErr = 1 << 30;
  UInt bestColour = 0, bestIndex = 0;
  for (Int flip = 0; flip < 2; flip++) {
    Int px[2][8][2];
    Flt avg[2][3] = {};
    for (Int h = 0; h < 2; h++)
      for (Int i = 0; i < 8; i++) {
        // Flip 0 splits the block into left and right halves, flip 1 into top and bottom. For h =
        // 1, i = 5 that is pixel (3, 1) without flip and (1, 3) with it.
        Int x = flip ? i % 4 : h * 2 + i / 4, y = flip ? h * 2 + i / 4 : i % 4;
        px[h][i][0] = x, px[h][i][1] = y;
        for (Int c = 0; c < 3; c++) avg[h][c] += rgb[y * stride + x * 3 + c] / 8.0f;
      }
    Int q[2][3], base[2][3];
    Bool diff = true;
    for (Int c = 0; c < 3; c++) {
      q[0][c] = Int(avg[0][c] * 31 / 255 + 0.5f), q[1][c] = Int(avg[1][c] * 31 / 255 + 0.5f);
      // The second colour is stored as a signed 3-bit difference, -4 to 3. One channel outside it
      // moves the whole block to 4-bit colours: averages 100 and 130 quantise to 12 and 16, a
      // difference of 4, so diff becomes false.
      if (q[1][c] - q[0][c] < -4 || q[1][c] - q[0][c] > 3) diff = false;
    }
    // A separate loop, because diff is settled only after all three channels have been looked at.
    for (Int c = 0; c < 3; c++)
      for (Int h = 0; h < 2; h++) {
        if (!diff) q[h][c] = Int(avg[h][c] / 17 + 0.5f);
        // Widens to 8 bits by repeating the top bits, so full scale stays full: 31 gives 248 | 7 =
        // 255, and 15 * 17 = 255. The row search must see the same base colours as the decoder.
        base[h][c] = diff ? (q[h][c] << 3 | q[h][c] >> 2) : q[h][c] * 17;
      }
    Int rows[2];
    UInt msb[2], lsb[2];
    Int err = BestRow(rgb, stride, px[0], base[0], rows[0], msb[0], lsb[0]) + BestRow(rgb, stride, px[1], base[1], rows[1], msb[1], lsb[1]);
    if (err >= bestErr) continue;
    bestErr = err;
    // Low byte of the colour word: row of the first half in bits 5 to 7, of the second in bits 2
    // to 4, then the differential flag and the flip flag.
    UInt w = UInt(rows[0]) << 5 | UInt(rows[1]) << 2 | (diff ? 2u : 0u) | UInt(flip);
    // Red, green and blue fill the upper three bytes in that order. In differential form 12
    // followed by 10 gives 12 << 3 | (-2 & 7) = 102; the mask keeps the negative sign out of the
    // other fields.
    for (Int c = 0; c < 3; c++)
      w |= diff ? (UInt(q[0][c]) << 3 | (UInt(q[1][c] - q[0][c]) & 7)) << (24 - 8 * c) : (UInt(q[0][c]) << 4 | UInt(q[1][c])) << (24 - 8 * c);
    bestColour = w;
    // The halves share no pixel, so their bit masks can simply be joined.
    bestIndex = (msb[0] | msb[1]) << 16 | (lsb[0] | lsb[1]);
  }
  // Both words are stored with the highest byte first, whatever the byte order of the machine.
  for (Int i = 0; i < 4; i++) out[i] = Byte(bestColour >> (24 - 8 * i)), out[4 + i] = Byte(bestIndex >> (24 - 8 * i));
}

void BM_Etc1MinimalEncoder(benchmark::State &state) {
  const Image &src = EtcSource();
  std::vector<Byte> blocks(size_t(ETC_SIDE / 4) * (ETC_SIDE / 4) * 8);
  for (auto _ : state) {
    for (Int by = 0; by < ETC_SIDE / 4; by++)
      for (Int bx = 0; bx < ETC_SIDE / 4; bx++)
        MinimalEncodeBlock(src.data + (by * 4 * ETC_SIDE + bx * 4) * 3, ETC_SIDE * 3, &blocks[(size_t(by) * (ETC_SIDE / 4) + bx) * 8]);
    benchmark::DoNotOptimize(blocks.data());
  }
  Image etc;
  etc.createTry(ETC_SIDE, ETC_SIDE, 1, ETC1, IMAGE_SOFT, 1, false);
  // 64 x 64 blocks of 8 bytes, row by row, become an ETC1 image so that EtcPsnr can measure them
  // like the other encoder's output.
  std::memcpy(etc.data, blocks.data(), blocks.size());
  state.counters["PSNR"] = EtcPsnr(etc);
}
BENCHMARK(BM_Etc1MinimalEncoder)->Unit(benchmark::kMillisecond);

// --- pixels and samples ---

const Int PIXEL_SIDE = 2048;

Image &PixelSource() {
  static Image img;
  if (!img.is()) {
    img.createTry(PIXEL_SIDE, PIXEL_SIDE, 1, B8G8R8A8, IMAGE_SOFT, 1, false);
    std::mt19937 rng(9);
    for (Int i = 0; i < img.slicePitch; i++) img.data[i] = Byte(rng());
  }
  return img;
}

void BM_ImageColorCopy(benchmark::State &state) {
  Image &src = PixelSource();
  Image dest;
  dest.createTry(PIXEL_SIDE, PIXEL_SIDE, 1, R8G8B8A8, IMAGE_SOFT, 1, false);
  for (auto _ : state) {
    // Each pixel is read and written by its own pair of calls, so the format handling per pixel is
    // what gets measured.
    for (Int y = 0; y < PIXEL_SIDE; y++)
      for (Int x = 0; x < PIXEL_SIDE; x++) dest.color(x, y, src.getColor(x, y));
    benchmark::DoNotOptimize(dest.data);
  }
}
BENCHMARK(BM_ImageColorCopy)->Unit(benchmark::kMillisecond);

// The same swizzle written as a plain loop over the bytes.
void BM_RawColorCopy(benchmark::State &state) {
  Image &src = PixelSource();
  std::vector<Byte> dest(size_t(PIXEL_SIDE) * PIXEL_SIDE * 4);
  for (auto _ : state) {
    const Byte *s = src.data;
    Byte *d = dest.data();
    for (size_t i = 0, n = size_t(PIXEL_SIDE) * PIXEL_SIDE; i < n; i++, s += 4, d += 4) d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
    benchmark::DoNotOptimize(dest.data());
  }
}
BENCHMARK(BM_RawColorCopy)->Unit(benchmark::kMillisecond);

const Int SAMPLES = 1 << 20;

// Coordinates run from -10 to 2058 on both axes, so about two percent of the points lie outside
// and reach the clamping. The fixed seed gives both sampling benchmarks the same points.
std::vector<Vec2> SamplePoints() {
  std::vector<Vec2> p(SAMPLES);
  std::mt19937 rng(2);
  std::uniform_real_distribution<Flt> u(-10.0f, Flt(PIXEL_SIDE) + 10);
  for (Vec2 &v : p) v = Vec2(u(rng), u(rng));
  return p;
}

void BM_ImageColorFLinear(benchmark::State &state) {
  Image &src = PixelSource();
  std::vector<Vec2> points = SamplePoints();
  for (auto _ : state) {
    Vec4 sum(0, 0, 0, 0);
    for (const Vec2 &p : points) sum += src.colorFLinear(p.x, p.y, true);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ImageColorFLinear)->Unit(benchmark::kMillisecond);

// Bilinear of the four clamped neighbours on the bytes directly.
void BM_RawLinear(benchmark::State &state) {
  Image &src = PixelSource();
  std::vector<Vec2> points = SamplePoints();
  const Int n = PIXEL_SIDE;
  for (auto _ : state) {
    Vec4 sum(0, 0, 0, 0);
    for (const Vec2 &p : points) {
      // floor rather than a plain cast, which rounds towards zero: -0.25 must give cell -1 and
      // fraction 0.75, not cell 0 and fraction -0.25.
      Flt fx0 = std::floor(p.x), fy0 = std::floor(p.y), fx = p.x - fx0, fy = p.y - fy0;
      Int x0 = Int(fx0), y0 = Int(fy0);
      // Each neighbour is clamped by itself. At x = 2050.5 both become column 2047, so the
      // fraction no longer matters.
      Int xa = x0 < 0 ? 0 : x0 >= n ? n - 1 : x0, xb = x0 + 1 < 0 ? 0 : x0 + 1 >= n ? n - 1 : x0 + 1;
      Int ya = y0 < 0 ? 0 : y0 >= n ? n - 1 : y0, yb = y0 + 1 < 0 ? 0 : y0 + 1 >= n ? n - 1 : y0 + 1;
      const Byte *a = src.data + (size_t(ya) * n + xa) * 4, *b = src.data + (size_t(ya) * n + xb) * 4;
      const Byte *c = src.data + (size_t(yb) * n + xa) * 4, *d = src.data + (size_t(yb) * n + xb) * 4;
      Flt w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
      const Flt k = 1 / 255.0f;
      // The source bytes are in B, G, R, A order, so red comes from index 2; k brings the sum to
      // 0..1.
      sum.x += (a[2] * w[0] + b[2] * w[1] + c[2] * w[2] + d[2] * w[3]) * k;
      sum.y += (a[1] * w[0] + b[1] * w[1] + c[1] * w[2] + d[1] * w[3]) * k;
      sum.z += (a[0] * w[0] + b[0] * w[1] + c[0] * w[2] + d[0] * w[3]) * k;
      sum.w += (a[3] * w[0] + b[3] * w[1] + c[3] * w[2] + d[3] * w[3]) * k;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_RawLinear)->Unit(benchmark::kMillisecond);

// --- texture upload ---

// The GL device alone, headless, for the upload pair.
Bool DeviceUp() {
  // The outcome of the first attempt is kept, failure included, so a later benchmark skips at once
  // instead of trying again.
  static Bool tried = false, up = false;
  if (tried) return up;
  tried = true;
  // Without a display the offscreen driver is requested before the device is created; the final 0
  // leaves a value already set by the user alone.
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::string error;
  DisplayLockScope lock; // the display's hook makes the context current under the lock only
  D3DDevice = GPU::CreateDevice(nullptr, error);
  GPU::PresentParams p;
  p.width = p.height = 64;
  up = D3DDevice && D3DDevice->reset(p);
  return up;
}

void BM_ImageLockFillUnlock(benchmark::State &state) {
  if (!DeviceUp()) {
    state.SkipWithError("no GL device");
    return;
  }
  Image &src = PixelSource();
  Image tex;
  if (!tex.createTry(PIXEL_SIDE, PIXEL_SIDE, 1, B8G8R8A8, IMAGE_2D, 1, false)) {
    state.SkipWithError("texture");
    return;
  }
  for (auto _ : state) {
    tex.lock(IMAGE_LOCK_WRITE);
    // Copied by rows because the locked texture's pitch need not equal the source's.
    for (Int y = 0; y < PIXEL_SIDE; y++) std::memcpy(tex.data + size_t(y) * tex.pitch, src.data + size_t(y) * src.pitch, size_t(PIXEL_SIDE) * 4);
    tex.unlock();
  }
  DisplayLockScope lock;
  if (D3DDevice->takeError()) state.SkipWithError("GL error");
}
BENCHMARK(BM_ImageLockFillUnlock)->Unit(benchmark::kMillisecond);

void BM_DeviceUpdateTexture(benchmark::State &state) {
  if (!DeviceUp()) {
    state.SkipWithError("no GL device");
    return;
  }
  Image &src = PixelSource();
  DisplayLockScope lock;
  GPU::Texture *t = D3DDevice->createTexture(PIXEL_SIDE, PIXEL_SIDE, 1, GPU::FORMAT_A8R8G8B8);
  std::vector<Byte> buffer(size_t(PIXEL_SIDE) * PIXEL_SIDE * 4);
  // Each round starts and ends with the lock held, which the scope's release and the calls after
  // the loop rely on.
  for (auto _ : state) {
    // The lock is taken per upload, as the image's lock and unlock take it.
    DisplayLock.leave();
    for (Int y = 0; y < PIXEL_SIDE; y++) std::memcpy(&buffer[size_t(y) * PIXEL_SIDE * 4], src.data + size_t(y) * src.pitch, size_t(PIXEL_SIDE) * 4);
    DisplayLock.enter();
    D3DDevice->updateTexture(t, 0, buffer.data(), PIXEL_SIDE * 4);
  }
  if (D3DDevice->takeError()) state.SkipWithError("GL error");
  D3DDevice->releaseTexture(t);
}
BENCHMARK(BM_DeviceUpdateTexture)->Unit(benchmark::kMillisecond);

} // namespace
