// ETC1: the standard block decoder, three encoder qualities with a plain and a perceptual error
// measure, and the whole-image operations.
// Sections: tables and packing, decoding, table search, quantisers, quality 0, qualities 1 and 2,
// images.
#include "graphics/Image.h"
#include "graphics/ImageCodecs.h"

#include "math/Scalar.h"

#include <cmath>

namespace KV {

namespace {

// --- tables and packing ---

// The standard intensity-modifier rows, each (-large, -small, +small, +large). Constant data:
// encoders on loader threads share it.
const Int Modifiers[8][4] = {{-8, -2, 2, 8},       {-17, -5, 5, 17},     {-29, -9, 9, 29},     {-42, -13, 13, 42},
                             {-60, -18, 18, 60},   {-80, -24, 24, 80},   {-106, -33, 33, 106}, {-183, -47, 47, 183}};
// Maps a Modifiers column, which runs from most negative to most positive, to the two-bit index
// stored in the block. Column 0 (-large) becomes 3, column 1 (-small) 2, column 2 (+small) 0 and
// column 3 (+large) 1.
const Int PositionToIndex[4] = {3, 2, 0, 1};
// The inverse of PositionToIndex, used by the decoder. The two must change together, or encoded
// blocks decode with the wrong modifiers.
const Int IndexToPosition[4] = {2, 3, 1, 0};
// 3121200 is 16 * 3 * 255 * 255, the largest squared error of sixteen RGB pixels; the half value
// covers eight pixels.
constexpr Int START_ERROR = 3121200, START_HALF_ERROR = 1560600;

inline Int Clamp255(Int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline Int Expand4(Int v) { return v * 17; }
// Copies the top bits into the low ones, so 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132. The
// mask matters only for inputs above 31, which Etc1DecodeBlock can pass.
inline Int Expand5(Int v) { return ((v << 3) | (v >> 2)) & 255; }

// Each half holds eight pixels in either flip; Etc1HalfAverage depends on that count.
struct Half {
  Int x0, y0, w, h; // pixels of the block's half, relative to the block
};
// flip 0: left and right halves; flip 1: top and bottom.
const Half Halves[2][2] = {{{0, 0, 2, 4}, {2, 0, 2, 4}}, {{0, 0, 4, 2}, {0, 2, 4, 2}}};

// A view of one 4x4 block inside an RGB image of three bytes a pixel; it owns nothing. bx and by
// are pixel coordinates, not block numbers, and rows are width * 3 bytes apart with no padding.
struct Block {
  const Byte *rgb;
  Int width, height, bx, by;
  const Byte *pixel(Int x, Int y) const { return rgb + (Long(by + y) * width + bx + x) * 3; }
};

struct TableResult {
  Int codeword = 0;
  UInt msb = 0, lsb = 0; // index bits at x * 4 + y of the block
  Int error = START_ERROR;
};

// The two words of a block as plain integers. The upper 16 bits of index hold the high index bits
// of the pixels and the lower 16 the low ones; byte order is applied only when an image is
// written.
struct Encoding {
  UInt colour = 0, index = 0;
  Int error = START_ERROR;
};

// Takes 4-bit levels, with the first half in the upper nibble of each colour byte: red 10 and 3
// give 0xA3. Bit 1 stays clear, which tells the decoder that this is individual mode.
UInt PackIndividual(const Int c1[3], const Int c2[3], const TableResult &t1, const TableResult &t2, Int flip) {
  return UInt(c1[0]) << 28 | UInt(c2[0]) << 24 | UInt(c1[1]) << 20 | UInt(c2[1]) << 16 | UInt(c1[2]) << 12 |
         UInt(c2[2]) << 8 | UInt(t1.codeword) << 5 | UInt(t2.codeword) << 2 | UInt(flip);
}
// Takes 5-bit levels and stores the second as a 3-bit two's complement difference: 10 and 8 give
// 10 << 3 | 6 = 0x56. Callers must keep differences within -4..3, because the mask would silently
// wrap others. The 2u sets the differential mode bit.
UInt PackDifferential(const Int c1[3], const Int c2[3], const TableResult &t1, const TableResult &t2, Int flip) {
  UInt w = 0;
  for (Int c = 0; c < 3; c++) w |= (UInt(c1[c]) << 3 | (UInt(c2[c] - c1[c]) & 7)) << (24 - 8 * c);
  return w | UInt(t1.codeword) << 5 | UInt(t2.codeword) << 2 | 2u | UInt(flip);
}

// --- table search ---

inline Flt PerceptualError(Int dr, Int dg, Int db) { return 0.299f * Flt(dr * dr) + 0.587f * Flt(dg * dg) + 0.114f * Flt(db * db); }

// The best modifier row for a half around base (r, g, b). A row whose sum reaches bound can't win
// (the callers take only strictly smaller errors), so its search stops early.
TableResult Etc1TryTables(const Block &b, const Half &half, const Int base[3], Bool perceptual, Int bound = START_ERROR) {
  TableResult best;
  // If no row gets below the bound, the result keeps codeword 0, empty index bits and an error
  // equal to the bound. Callers that pass a bound must therefore test for strictly smaller before
  // using the result.
  best.error = bound < START_ERROR ? bound : START_ERROR;
  // Perceptual rows are compared through this unrounded value, since best.error keeps only the
  // whole part.
  Flt bestF = Flt(best.error);
  for (Int t = 0; t < 8; t++) {
    const Int *row = Modifiers[t];
    // Candidates are clamped as Etc1DecodeBlock clamps them, so the error measured is that of the
    // pixel as decoded.
    Int cand[4][3];
    for (Int p = 0; p < 4; p++)
      for (Int c = 0; c < 3; c++) cand[p][c] = Clamp255(base[c] + row[p]);
    UInt msb = 0, lsb = 0;
    Int sum = 0;
    Flt sumF = 0;
    // The break below leaves only the y loop; this flag also ends the x loop and then skips the
    // row.
    Bool pruned = false;
    for (Int x = half.x0; x < half.x0 + half.w && !pruned; x++)
      for (Int y = half.y0; y < half.y0 + half.h; y++) {
        const Byte *s = b.pixel(x, y);
        // One pixel's error is at most 3 * 255 * 255 = 195075, so the first candidate always
        // replaces the start value. Ties keep the lower column.
        Int bestP = 0, pixelErr = START_ERROR;
        Flt pixelErrF = Flt(START_ERROR);
        for (Int p = 0; p < 4; p++) {
          Int dr = cand[p][0] - s[0], dg = cand[p][1] - s[1], db = cand[p][2] - s[2];
          if (perceptual) {
            Flt e = PerceptualError(dr, dg, db);
            if (e < pixelErrF) pixelErrF = e, bestP = p;
          } else {
            Int e = dr * dr + dg * dg + db * db;
            if (e < pixelErr) pixelErr = e, bestP = p;
          }
        }
        // Index bits run down the columns: the pixel at x 2, y 1 uses bit 9. A best column of 0
        // becomes index 3 and sets that bit in both masks.
        Int index = PositionToIndex[bestP], bit = x * 4 + y;
        msb |= UInt(index >> 1) << bit;
        lsb |= UInt(index & 1) << bit;
        if (perceptual) {
          sumF += pixelErrF;
          if (sumF >= bestF) pruned = true;
        } else {
          sum += pixelErr;
          if (sum >= best.error) pruned = true;
        }
        if (pruned) break;
      }
    if (pruned) continue;
    if (perceptual ? sumF < bestF : sum < best.error) {
      best.codeword = t;
      best.msb = msb;
      best.lsb = lsb;
      if (perceptual) {
        bestF = sumF;
        // The fraction is dropped here, so callers compare perceptual errors as whole numbers.
        best.error = Int(sumF);
      } else {
        best.error = sum;
      }
    }
  }
  return best;
}

void Etc1HalfAverage(const Block &b, const Half &half, Flt avg[3]) {
  Int sum[3] = {};
  for (Int y = half.y0; y < half.y0 + half.h; y++)
    for (Int x = half.x0; x < half.x0 + half.w; x++)
      for (Int c = 0; c < 3; c++) sum[c] += b.pixel(x, y)[c];
  // 0.125 is one eighth, for the eight pixels of a half.
  for (Int c = 0; c < 3; c++) avg[c] = Flt(sum[c]) * 0.125f;
}

// Rounds to the nearest of 32 levels: an average of 100 is 12.16 steps and gives 12.
Int Quantize5(Flt a) { return Int(std::floor(Dbl(a) * 31.0 / 255.0 + 0.5)); }
// Levels are 17 apart. The extra 0.0001 makes an average midway between two levels, such as 25.5,
// round up to 2 even if the float product falls slightly short.
Int Quantize4(Flt a) { return Int(std::floor(Dbl(a * (1.0f / 17.0f)) + 0.5001)); }

// Tables for both halves around the given base colours, packed.
Encoding Finish(const Block &b, Int flip, const Int c1[3], const Int c2[3], Bool differential, Bool perceptual) {
  // The search needs 8-bit base colours, while the packing below needs the unexpanded levels, so
  // both are kept.
  Int e1[3], e2[3];
  for (Int c = 0; c < 3; c++) {
    e1[c] = differential ? Expand5(c1[c]) : Expand4(c1[c]);
    e2[c] = differential ? Expand5(c2[c]) : Expand4(c2[c]);
  }
  TableResult t1 = Etc1TryTables(b, Halves[flip][0], e1, perceptual), t2 = Etc1TryTables(b, Halves[flip][1], e2, perceptual);
  Encoding e;
  e.colour = differential ? PackDifferential(c1, c2, t1, t2, flip) : PackIndividual(c1, c2, t1, t2, flip);
  // The halves cover different pixels and so set different bits, which lets a plain OR merge them.
  // With flip 0 the first half owns bits 0..7 and the second 8..15.
  e.index = (t1.msb | t2.msb) << 16 | (t1.lsb | t2.lsb);
  e.error = t1.error + t2.error;
  return e;
}

// Tests b - a for each channel with both limits included. The argument order matters because the
// limits used are not symmetric.
Bool DiffsWithin(const Int a[3], const Int b[3], Int lo, Int hi) {
  for (Int c = 0; c < 3; c++)
    if (b[c] - a[c] < lo || b[c] - a[c] > hi) return false;
  return true;
}

// --- quantisers ---

} // namespace

// Picks, for each channel, the level below or above the average so that the three channel errors
// are as equal as possible. A modifier adds the same amount to red, green and blue, so it can
// cancel a shared error but not a difference between channels.
void Etc1QuantizeCombined(const Flt a[3], Int bits, Bool perceptual, Int out[3]) {
  Int L = bits == 4 ? 15 : 31;
  Flt factor = bits == 4 ? 1.0f / 17.0f : 31.0f / 255.0f;
  Int low[3], high[3];
  Flt eLow[3], eHigh[3];
  for (Int c = 0; c < 3; c++) {
    low[c] = Int(std::floor(a[c] * factor));
    if (low[c] < 0) low[c] = 0;
    if (low[c] > L) low[c] = L;
    // At the top level high equals low, so both choices stay within range.
    high[c] = low[c] + 1 < L ? low[c] + 1 : L;
    // The errors keep their sign, because the cost below depends on their differences.
    eLow[c] = Flt(bits == 4 ? Expand4(low[c]) : Expand5(low[c])) - a[c];
    eHigh[c] = Flt(bits == 4 ? Expand4(high[c]) : Expand5(high[c])) - a[c];
  }
  // The perceptual weights are products of the channel weights in PerceptualError: 0.299 * 0.587 =
  // 0.175513 for red and green, and likewise for the other pairs.
  Flt wRG = perceptual ? 0.175513f : 1, wRB = perceptual ? 0.034086f : 1, wGB = perceptual ? 0.066918f : 1;
  // Candidates (red, green, blue) as high-bit masks: 0 low low low, 1 high low low, ...
  static const Int masks[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  Int best = 0;
  Flt bestCost = 0;
  for (Int k = 0; k < 8; k++) {
    Flt er = masks[k][0] ? eHigh[0] : eLow[0], eg = masks[k][1] ? eHigh[1] : eLow[1], eb = masks[k][2] ? eHigh[2] : eLow[2];
    Flt cost = wRG * (er - eg) * (er - eg) + wRB * (er - eb) * (er - eb) + wGB * (eg - eb) * (eg - eb);
    if (k == 0 || cost < bestCost) best = k, bestCost = cost;
  }
  // The cost can't tell all-low from all-high when the errors match within each, as with greys, so
  // the size of the low error decides. Grey 40 lies between 34 and 51: 3 * 6 * 6 = 108 keeps low.
  // Grey 43 gives 3 * 9 * 9 = 243 and takes high.
  if (bits == 4 && !perceptual && (best == 0 || best == 7))
    best = eLow[0] * eLow[0] + eLow[1] * eLow[1] + eLow[2] * eLow[2] > 192 ? 7 : 0;
  for (Int c = 0; c < 3; c++) out[c] = masks[best][c] ? high[c] : low[c];
}

namespace {

// --- quality 0 ---

// The average method, or with combined the levels of the combined quantisers.
Encoding EncodeAverageOrCombined(const Block &b, Bool combined, Bool perceptual) {
  Encoding best;
  for (Int flip = 0; flip < 2; flip++) {
    Flt a1[3], a2[3];
    Etc1HalfAverage(b, Halves[flip][0], a1);
    Etc1HalfAverage(b, Halves[flip][1], a2);
    Int c1[3], c2[3];
    if (combined) {
      Etc1QuantizeCombined(a1, 5, perceptual, c1);
      Etc1QuantizeCombined(a2, 5, perceptual, c2);
    } else {
      for (Int c = 0; c < 3; c++) c1[c] = Quantize5(a1[c]), c2[c] = Quantize5(a2[c]);
    }
    // If any channel differs too much for the 3-bit field, as with levels 10 and 20, both halves
    // are quantised again from their averages at 4 bits.
    Bool differential = DiffsWithin(c1, c2, -4, 3);
    if (!differential) {
      if (combined) {
        Etc1QuantizeCombined(a1, 4, perceptual, c1);
        Etc1QuantizeCombined(a2, 4, perceptual, c2);
      } else {
        for (Int c = 0; c < 3; c++) c1[c] = Quantize4(a1[c]), c2[c] = Quantize4(a2[c]);
      }
    }
    Encoding e = Finish(b, flip, c1, c2, differential, perceptual);
    // Flip 0 is always taken first, and flip 1 replaces it only with a strictly smaller error.
    if (flip == 0 || e.error < best.error) best = e;
  }
  return best;
}

Encoding Etc1EncodeBlockAverage(const Block &b, Bool perceptual) { return EncodeAverageOrCombined(b, false, perceptual); }
Encoding Etc1EncodeBlockCombined(const Block &b, Bool perceptual) { return EncodeAverageOrCombined(b, true, perceptual); }

// Compares the source with an image of the same width in which this block was decoded at the same
// position. Unlike Encoding::error, the perceptual sum keeps its fraction.
Dbl Etc1BlockError(const Block &b, const Byte *decoded, Bool perceptual) {
  Dbl sum = 0;
  for (Int y = 0; y < 4; y++)
    for (Int x = 0; x < 4; x++) {
      const Byte *s = b.pixel(x, y), *d = decoded + (Long(b.by + y) * b.width + b.bx + x) * 3;
      Dbl dr = d[0] - s[0], dg = d[1] - s[1], db = d[2] - s[2];
      sum += perceptual ? 0.299 * dr * dr + 0.587 * dg * dg + 0.114 * db * db : dr * dr + dg * dg + db * db;
    }
  return sum;
}

// --- qualities 1 and 2 ---

Encoding IndividualSearch(const Block &b, Int flip, Bool perceptual) {
  // Tries all 4096 base colours for each half. Individual mode puts no limit between the two
  // colours, so each half can be minimised alone and the errors added.
  Int levels[2][3];
  TableResult results[2];
  for (Int h = 0; h < 2; h++) {
    Int bestError = START_HALF_ERROR;
    for (Int r = 0; r < 16; r++)
      for (Int g = 0; g < 16; g++)
        for (Int bl = 0; bl < 16; bl++) {
          Int base[3] = {Expand4(r), Expand4(g), Expand4(bl)};
          // Passing the best error so far lets poor bases stop after a few pixels. A base that
          // doesn't improve returns the bound itself, which the strict test below rejects.
          TableResult t = Etc1TryTables(b, Halves[flip][h], base, perceptual, bestError);
          if (t.error < bestError) {
            bestError = t.error;
            results[h] = t;
            levels[h][0] = r, levels[h][1] = g, levels[h][2] = bl;
          }
        }
    if (bestError == START_HALF_ERROR) { // unreachable for 8-bit sources; keep a valid block
      levels[h][0] = levels[h][1] = levels[h][2] = 0;
      Int zero[3] = {0, 0, 0};
      results[h] = Etc1TryTables(b, Halves[flip][h], zero, perceptual);
    }
  }
  Encoding e;
  e.colour = PackIndividual(levels[0], levels[1], results[0], results[1], flip);
  e.index = (results[0].msb | results[1].msb) << 16 | (results[0].lsb | results[1].lsb);
  e.error = results[0].error + results[1].error;
  return e;
}

Encoding DifferentialSearch(const Block &b, Int flip, const Int avg1[3], const Int avg2[3], Int radius, Bool perceptual) {
  Int n = 2 * radius + 1, count = n * n * n;
  // The arrays hold 11 * 11 * 11 = 1331 candidates, exactly what radius 5 needs; radius 3 uses
  // 343. A larger radius would write past their ends.
  Int errors[2][1331], colours[2][1331][3];
  // Errors are kept for every candidate, not just the best, because the best colours of the two
  // halves may differ too much to be packed together.
  for (Int h = 0; h < 2; h++) {
    const Int *avg = h ? avg2 : avg1;
    Int k = 0;
    for (Int dr = -radius; dr <= radius; dr++)
      for (Int dg = -radius; dg <= radius; dg++)
        for (Int db = -radius; db <= radius; db++, k++) {
          Int *c = colours[h][k];
          // Clamping near 0 or 31 repeats candidates: with average 0 and radius 3, level 0 comes
          // up four times. Repeats cost time but can't change the result, since only a strictly
          // smaller sum replaces a pair.
          c[0] = Clamp(avg[0] + dr, 0, 31), c[1] = Clamp(avg[1] + dg, 0, 31), c[2] = Clamp(avg[2] + db, 0, 31);
          Int base[3] = {Expand5(c[0]), Expand5(c[1]), Expand5(c[2])};
          errors[h][k] = Etc1TryTables(b, Halves[flip][h], base, perceptual).error;
        }
  }
  // The first allowed pair with the smallest sum; errors are never negative, so a first half
  // that alone reaches the best can't win.
  Int best = START_ERROR, bi = -1, bj = -1;
  for (Int i = 0; i < count; i++) {
    if (errors[0][i] >= best) continue;
    const Int *c1 = colours[0][i];
    for (Int j = 0; j < count; j++) {
      const Int *c2 = colours[1][j];
      if (!DiffsWithin(c1, c2, -4, 3)) continue;
      Int sum = errors[0][i] + errors[1][j];
      if (sum < best) best = sum, bi = i, bj = j;
    }
  }
  if (bi < 0) return Encoding(); // no allowed pair: error START_ERROR, never taken over a found one
  // Only errors were stored, so Finish searches the tables again for the chosen pair to get
  // codewords and index bits.
  return Finish(b, flip, colours[0][bi], colours[1][bj], true, perceptual);
}

Encoding EncodeSearch(const Block &b, Bool slow, Bool perceptual) {
  Encoding best;
  for (Int flip = 0; flip < 2; flip++) {
    Flt a1[3], a2[3];
    Etc1HalfAverage(b, Halves[flip][0], a1);
    Etc1HalfAverage(b, Halves[flip][1], a2);
    Int c1[3], c2[3];
    for (Int c = 0; c < 3; c++) c1[c] = Quantize5(a1[c]), c2[c] = Quantize5(a2[c]);
    Encoding e;
    if (!slow) {
      // -7..6 is the packable range -4..3 widened by the radius of 3, so moving one half by at
      // most three levels already gives a packable pair. Beyond that, only the individual search
      // runs.
      e = DiffsWithin(c1, c2, -7, 6) ? DifferentialSearch(b, flip, c1, c2, 3, perceptual) : IndividualSearch(b, flip, perceptual);
    } else {
      // The same rule with radius 5 gives -9..8. Here the individual search runs as well, and a
      // tie keeps the differential result.
      Bool diffRan = DiffsWithin(c1, c2, -9, 8);
      if (diffRan) e = DifferentialSearch(b, flip, c1, c2, 5, perceptual);
      Encoding ind = IndividualSearch(b, flip, perceptual);
      if (!diffRan || ind.error < e.error) e = ind;
    }
    if (flip == 0 || e.error < best.error) best = e;
  }
  return best;
}

} // namespace

// --- decoding ---

void Etc1DecodeBlock(UInt indexWord, UInt colourWord, Byte *rgb, Int width, Int x, Int y) {
  // Writes 16 pixels of three bytes with the top left at pixel x, y of an image width pixels wide.
  // The caller must make sure that the whole block fits.
  Int c1[3], c2[3];
  if (colourWord & 2) {
    for (Int c = 0; c < 3; c++) {
      Int base = Int(colourWord >> (27 - 8 * c)) & 31;
      Int diff = Int(colourWord >> (24 - 8 * c)) & 7;
      // Sign-extends the 3-bit difference: 6 becomes -2, so base 10 gives a second level of 8.
      if (diff >= 4) diff -= 8;
      c1[c] = Expand5(base);
      c2[c] = Expand5((base + diff) & 255); // out-of-range sums wrap instead of failing
    }
  } else {
    for (Int c = 0; c < 3; c++) {
      c1[c] = Expand4(Int(colourWord >> (28 - 8 * c)) & 15);
      c2[c] = Expand4(Int(colourWord >> (24 - 8 * c)) & 15);
    }
  }
  Bool flip = colourWord & 1;
  const Int *row1 = Modifiers[(colourWord >> 5) & 7], *row2 = Modifiers[(colourWord >> 2) & 7];
  for (Int i = 0; i < 4; i++)
    for (Int j = 0; j < 4; j++) {
      // i is the column and j the row, matching the encoder's x * 4 + y bit order.
      Bool second = flip ? j >= 2 : i >= 2;
      Int bit = i * 4 + j;
      Int index = Int((indexWord >> (16 + bit)) & 1) << 1 | Int((indexWord >> bit) & 1);
      Int m = (second ? row2 : row1)[IndexToPosition[index]];
      const Int *c = second ? c2 : c1;
      Byte *p = rgb + (Long(y + j) * width + x + i) * 3;
      // One modifier is added to all three channels, so within a half pixels differ in brightness
      // except where clamping cuts in.
      for (Int k = 0; k < 3; k++) p[k] = Byte(Clamp255(c[k] + m));
    }
}

// --- block encoders ---

void Etc1EncodeBlockFast(const Byte *rgb, Byte *scratch, Int width, Int height, Int bx, Int by, UInt &colourWord,
                         UInt &indexWord, Bool perceptual) {
  // scratch must be laid out like rgb, with the same width, and only this block's pixels in it are
  // overwritten.
  Block b{rgb, width, height, bx, by};
  Encoding average = Etc1EncodeBlockAverage(b, perceptual);
  Etc1DecodeBlock(average.index, average.colour, scratch, width, bx, by);
  // Must be measured before the second decode, which overwrites the same pixels of scratch.
  Dbl averageError = Etc1BlockError(b, scratch, perceptual);
  Encoding combined = Etc1EncodeBlockCombined(b, perceptual);
  Etc1DecodeBlock(combined.index, combined.colour, scratch, width, bx, by);
  Dbl combinedError = Etc1BlockError(b, scratch, perceptual);
  // Both candidates are judged by their decoded pixels, and a tie keeps the average method.
  const Encoding &e = combinedError < averageError ? combined : average;
  colourWord = e.colour;
  indexWord = e.index;
}

void Etc1EncodeBlockMedium(const Byte *rgb, Int width, Int height, Int bx, Int by, UInt &colourWord, UInt &indexWord, Bool perceptual) {
  Encoding e = EncodeSearch(Block{rgb, width, height, bx, by}, false, perceptual);
  colourWord = e.colour;
  indexWord = e.index;
}

void Etc1EncodeBlockSlow(const Byte *rgb, Int width, Int height, Int bx, Int by, UInt &colourWord, UInt &indexWord, Bool perceptual) {
  Encoding e = EncodeSearch(Block{rgb, width, height, bx, by}, true, perceptual);
  colourWord = e.colour;
  indexWord = e.index;
}

// --- images ---

static UInt ReadBE(const Byte *p) { return UInt(p[0]) << 24 | UInt(p[1]) << 16 | UInt(p[2]) << 8 | p[3]; }
// Writes the most significant byte first whatever the machine's byte order; ReadBE is its inverse.
static void WriteBE(Byte *p, UInt v) {
  p[0] = Byte(v >> 24);
  p[1] = Byte(v >> 16);
  p[2] = Byte(v >> 8);
  p[3] = Byte(v);
}

Bool Etc1DecodeImage(const Image &src, Image &dest) {
  if (src.hwType != ETC1) return false;
  Int w = ImageMipWidth(src.w, src.h, 0, ETC1), h = ImageMipHeight(src.w, src.h, 0, ETC1);
  if (!dest.createTry(w, h, src.d, R8G8B8, IMAGE_SOFT, 1, false)) return false;
  Image &s = const_cast<Image &>(src); // locking changes the record, not the picture
  Bool ok = false;
  if (s.lock(IMAGE_LOCK_READ)) {
    Int bw = dest.hwW / 4, bh = dest.hwH / 4;
    // An ETC1 block takes 8 bytes, so the pitch gives the blocks in a row. The smaller of the
    // source and destination counts bounds the loops on both sides.
    Int sbw = Int(s.pitch / 8), sbh = ImageBlockRows(s.hwW, s.hwH, s.lockMip, ETC1);
    if (bw > sbw) bw = sbw;
    if (bh > sbh) bh = sbh;
    Int depth = s.lockD < dest.hwD ? s.lockD : dest.hwD;
    for (Int z = 0; z < depth; z++) {
      Byte *out = dest.data + Long(z) * dest.slicePitch;
      for (Int by = 0; by < bh; by++)
        for (Int bx = 0; bx < bw; bx++) {
          const Byte *block = s.data + Long(z) * s.slicePitch + Long(by) * s.pitch + bx * 8;
          // The colour word comes first in memory, but the decoder takes the index word first.
          Etc1DecodeBlock(ReadBE(block + 4), ReadBE(block), out, dest.hwW, bx * 4, by * 4);
        }
    }
    s.unlock();
    ok = true;
  }
  // The image was created at the decoding size w by h; this gives it the source's own dimensions,
  // also when the lock failed.
  dest.setLogicalSize(src.w, src.h, src.d);
  return ok;
}

Bool Etc1EncodeImage(const Image &src, Image &dest, Int quality, Bool perceptual) {
  // The destination must already exist as an ETC1 image; its size, not the source's, sets how many
  // blocks are encoded.
  if (dest.hwType != ETC1) return false;
  Image &s = const_cast<Image &>(src);
  if (!s.lock(IMAGE_LOCK_READ)) return false;
  if (!dest.lock(IMAGE_LOCK_WRITE)) {
    s.unlock();
    return false;
  }
  Bool ok = false;
  // Rounds up to whole blocks, so a width of 5 becomes 8.
  Int w = (dest.w + 3) & ~3, h = (dest.h + 3) & ~3;
  // Both hold a single slice and are reused for each depth step; scratch is passed only to the
  // quality 0 encoder.
  Image work, scratch;
  if (work.createTry(w, h, 1, R8G8B8, IMAGE_SOFT, 1, false) && scratch.createTry(w, h, 1, R8G8B8, IMAGE_SOFT, 1, false) &&
      src.lockW > 0 && src.lockH > 0) {
    quality = quality < 0 ? 0 : (quality > 2 ? 2 : quality);
    Int blocksW = Int(dest.pitch / 8) < w / 4 ? Int(dest.pitch / 8) : w / 4;
    Int blocksH = ImageBlockRows(dest.hwW, dest.hwH, dest.lockMip, ETC1);
    if (blocksH > h / 4) blocksH = h / 4;
    Int depth = dest.lockD < 1 ? 1 : dest.lockD;
    for (Int z = 0; z < depth; z++) {
      // Edge blocks repeat the source's last column and row; alpha is dropped.
      Int sz = z < src.lockD ? z : src.lockD - 1;
      for (Int y = 0; y < h; y++)
        for (Int x = 0; x < w; x++)
          work.color(x, y, src.getColor3D(x < src.lockW ? x : src.lockW - 1, y < src.lockH ? y : src.lockH - 1, sz));
      for (Int by = 0; by < blocksH; by++)
        for (Int bx = 0; bx < blocksW; bx++) {
          UInt colour, index;
          if (quality == 0)
            Etc1EncodeBlockFast(work.data, scratch.data, w, h, bx * 4, by * 4, colour, index, perceptual);
          else if (quality == 1)
            Etc1EncodeBlockMedium(work.data, w, h, bx * 4, by * 4, colour, index, perceptual);
          else
            Etc1EncodeBlockSlow(work.data, w, h, bx * 4, by * 4, colour, index, perceptual);
          Byte *block = dest.data + Long(z) * dest.slicePitch + Long(by) * dest.pitch + bx * 8;
          WriteBE(block, colour);
          WriteBE(block + 4, index);
        }
    }
    ok = true;
  }
  // Reached on success and when the work images could not be made, so both locks are released
  // either way.
  dest.unlock();
  s.unlock();
  return ok;
}

} // namespace KV
