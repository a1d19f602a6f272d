// Numbers to text and text to numbers. The formatters write backwards into the caller's
// NumberText without allocating and return the first character; the text ends at the buffer's
// last element, so it lasts until the buffer is reused.
#pragma once
#include "misc/Types.h"
#include "misc/ExprValue.h"
#include "math/Vec.h"
#include "math/Color.h"

namespace KV {

constexpr Int NUMBER_TEXT_ELMS = 256;
typedef Char NumberText[NUMBER_TEXT_ELMS];

// Fraction digits of Flt and Dbl text; program-wide, callers may change them for a while.
extern Int TextPrecisionFlt; // 3
extern Int TextPrecisionDbl; // 9

// --- number to text ---
// digits -1: as many as the value needs ("0" for zero); any other count writes exactly that many
// (leading zeros, higher digits dropped; at most 126). groupSize > 0 puts a space between groups of
// that many digits, counted from the right.
CChar *FormatUInt(NumberText &text, UInt value, Int digits = -1, Int groupSize = 0);
CChar *FormatULong(NumberText &text, ULong value, Int digits = -1, Int groupSize = 0);
CChar *FormatInt(NumberText &text, Int value, Int digits = -1, Int groupSize = 0);
CChar *FormatLong(NumberText &text, Long value, Int digits = -1, Int groupSize = 0);
CChar *FormatHex(NumberText &text, UInt value, Int digits = -1, Int groupSize = 0, Bool prefix = false);
CChar *FormatHexLong(NumberText &text, ULong value, Int digits = -1, Int groupSize = 0, Bool prefix = false);
// precision >= 0: exactly that many fraction digits (at most 15); negative: up to its magnitude
// (at most 9) without trailing zeros. Fraction groups are counted from the point.
CChar *FormatReal(NumberText &text, Dbl value, Int precision, Int groupSize = 0);

// Characters of a formatter's result.
inline Int NumberTextLength(const NumberText &text, CChar *start) { return Int(&text[NUMBER_TEXT_ELMS - 1] - start); }

// --- text to number ---
// Reads one number: spaces, "-", "0b"/"0x" prefixes, digits, fraction and (base 10) exponent.
// out is EXPR_INT, EXPR_REAL, or EXPR_NONE without digits. Returns the position behind the
// character that ended the number (the terminator itself when the text ended); null for null.
CChar *ParseNumber(CChar *text, ExprValue &out);
// The 8-bit form reads an exponent only after a point, and turns real once the integer reaches 2^27.
CChar8 *ParseNumber(CChar8 *text, ExprValue &out);

Long ParseLong(CChar *text); // no fraction; digits wrap around in 64 bits
Int ParseInt(CChar *text);   // reals rounded half away from zero; 0 without a number
Int ParseInt(CChar8 *text);
UInt ParseUInt(CChar *text); // reals as (value + 0.5) truncated
Flt ParseFlt(CChar *text);
Bool ParseBool(CChar *text);

// Numbers one after another, one separator consumed after each; missing ones read as 0.
Vec2 ParseVec2(CChar *text);
Vec ParseVec(CChar *text);
Vec4 ParseVec4(CChar *text);
VecI2 ParseVecI2(CChar *text);
VecI ParseVecI(CChar *text);
VecI4 ParseVecI4(CChar *text);
// r, g, b, a, each the low 8 bits of its Int.
Color ParseColor(CChar *text);

} // namespace KV
