// Param: conversions between the value types, the order of params, the param records.
#include "game/ObjectParams.h"

#include "misc/File.h"
#include "misc/NumberText.h"
#include "misc/Text.h"

#include <cstring>

namespace KV {

// --- conversions ---
static Int VectorSize(Int type) { return type == PARAM_VEC2 ? 2 : type == PARAM_VEC ? 3 : type == PARAM_VEC4 ? 4 : 0; }

// An Enum has no case and gives false, whatever its text. A String looks only at its first
// character, so "no" gives true while "0.5" and the empty text give false.
Bool Param::asBool() const {
  switch (type) {
    case PARAM_BOOL: return value.b != 0;
    case PARAM_INT: return value.i != 0;
    case PARAM_REAL: return value.f != 0;
    case PARAM_STR: return text.length() && text.firstChar() != '0';
    case PARAM_VEC2:
    case PARAM_VEC:
    case PARAM_VEC4:
      for (Int i = 0; i < VectorSize(type); i++)
        if (value.raw[i] != 0) return true; // -0 compares equal to 0
      return false;
    case PARAM_COLOR: return value.c.r || value.c.g || value.c.b || value.c.a;
  }
  return false;
}

// Types with several components answer with the first one: x of a vector, red of a Color. A Bool
// gives its raw byte, and an Enum falls through to 0; its index comes from asEnum.
Int Param::asInt() const {
  switch (type) {
    case PARAM_BOOL: return value.b;
    case PARAM_INT: return value.i;
    case PARAM_REAL: return Round(value.f);
    case PARAM_STR: return ParseInt(text.text());
    case PARAM_VEC2:
    case PARAM_VEC:
    case PARAM_VEC4: return Round(value.raw[0]);
    case PARAM_COLOR: return value.c.r;
  }
  return 0;
}

// Only a Color is rescaled, from 0..255 to 0..1: a red of 51 gives 0.2. asInt gives the same red
// as 51.
Flt Param::asFlt() const {
  switch (type) {
    case PARAM_BOOL: return value.b;
    case PARAM_INT: return Flt(value.i);
    case PARAM_REAL: return value.f;
    case PARAM_STR: return ParseFlt(text.text());
    case PARAM_VEC2:
    case PARAM_VEC:
    case PARAM_VEC4: return value.raw[0];
    case PARAM_COLOR: return value.c.r / 255.0f;
  }
  return 0;
}

// The value as four floats, missing components 0; the base of the vector conversions.
static Vec4 AsFour(const Param &p) {
  switch (p.type) {
    // A single number fills all four components, so Int 2 becomes (2, 2, 2, 2), while a shorter
    // vector is padded with 0.
    case PARAM_BOOL: return Vec4(p.value.b, p.value.b, p.value.b, p.value.b);
    case PARAM_INT: return Vec4(Flt(p.value.i), Flt(p.value.i), Flt(p.value.i), Flt(p.value.i));
    case PARAM_REAL: return Vec4(p.value.f, p.value.f, p.value.f, p.value.f);
    case PARAM_STR: return ParseVec4(p.text.text());
    case PARAM_VEC2: return Vec4(p.value.raw[0], p.value.raw[1], 0, 0);
    case PARAM_VEC: return Vec4(p.value.raw[0], p.value.raw[1], p.value.raw[2], 0);
    case PARAM_VEC4: return Vec4(p.value.raw[0], p.value.raw[1], p.value.raw[2], p.value.raw[3]);
    case PARAM_COLOR: return Vec4(p.value.c.r / 255.0f, p.value.c.g / 255.0f, p.value.c.b / 255.0f, p.value.c.a / 255.0f);
  }
  return Vec4(0, 0, 0, 0);
}

Vec2 Param::asVec2() const {
  // A String goes to the parser of the wanted size; the other types pass through the four-float
  // form and drop what is left over.
  if (type == PARAM_STR) return ParseVec2(text.text());
  Vec4 v = AsFour(*this);
  return Vec2(v.x, v.y);
}

Vec Param::asVec() const {
  if (type == PARAM_STR) return ParseVec(text.text());
  Vec4 v = AsFour(*this);
  return Vec(v.x, v.y, v.z);
}

Vec4 Param::asVec4() const { return AsFour(*this); }

// Sources without an alpha of their own come out opaque (255). The exceptions are a false Bool and
// an Enum, which give all zero, alpha included.
Color Param::asColor() const {
  switch (type) {
    case PARAM_BOOL: return value.b ? Color(255, 255, 255, 255) : Color(0, 0, 0, 0);
    case PARAM_INT: {
      // Only the low byte counts, without clamping: 255 is white, 256 is black again.
      Byte low = Byte(value.i & 0xFF);
      return Color(low, low, low, 255);
    }
    case PARAM_REAL: {
      // Reals and vectors are taken as 0..1 and scaled to bytes, the reverse of the division by
      // 255 in asFlt and AsFour.
      Byte c = ColorByte(value.f * 255);
      return Color(c, c, c, 255);
    }
    case PARAM_STR: return ParseColor(text.text());
    case PARAM_VEC2: return Color(ColorByte(value.raw[0] * 255), ColorByte(value.raw[1] * 255), 0, 255);
    case PARAM_VEC: return Color(ColorByte(value.raw[0] * 255), ColorByte(value.raw[1] * 255), ColorByte(value.raw[2] * 255), 255);
    case PARAM_VEC4:
      return Color(ColorByte(value.raw[0] * 255), ColorByte(value.raw[1] * 255), ColorByte(value.raw[2] * 255),
                   ColorByte(value.raw[3] * 255));
    case PARAM_COLOR: return value.c;
  }
  return Color(0, 0, 0, 0);
}

static Str FltText(Flt f) { return RealToText(f, -6); }

Str Param::asText() const {
  switch (type) {
    case PARAM_BOOL: return IntToText(value.b);
    case PARAM_INT: return IntToText(value.i);
    case PARAM_REAL: return FltText(value.f);
    case PARAM_STR:
    case PARAM_ENUM: return text;
    case PARAM_VEC2:
    case PARAM_VEC:
    case PARAM_VEC4: {
      Str s = FltText(value.raw[0]);
      // The comma operator makes both appends one loop body, so each component after the first
      // brings its own separator.
      for (Int i = 1; i < VectorSize(type); i++) s += u", ", s += FltText(value.raw[i]);
      return s;
    }
    case PARAM_COLOR: {
      Str s = IntToText(value.c.r);
      for (Byte b : {value.c.g, value.c.b, value.c.a}) s += u", ", s += IntToText(b);
      return s;
    }
  }
  return Str();
}

Int Param::asEnum() const {
  if (type != PARAM_ENUM || !enumType) return -1;
  // The param holds the element's name, not its index, so the index is looked up afresh on each
  // call.
  return enumType->find(AnsiStr(text));
}

// The value is zero: false, 0, all components 0 (-0 counting as 0).
static Bool ZeroValue(const Param &p) {
  switch (p.type) {
    case PARAM_BOOL:
    case PARAM_INT:
    case PARAM_REAL:
    case PARAM_VEC2:
    case PARAM_VEC:
    case PARAM_VEC4:
    case PARAM_COLOR: return !p.asBool();
  }
  return false;
}

Param &Param::setType(Int t, Enum *e) {
  // Two Enum values with different enumerations still need the change, so for Enum the enumeration
  // has to match as well.
  if (t == type && (t != PARAM_ENUM || e == enumType)) return *this;
  // The conversions below read this copy, because clearValue wipes both the value and the text.
  Param old = *this;
  clearValue();
  switch (t) {
    case PARAM_BOOL: value.b = old.asBool(); break;
    case PARAM_INT: value.i = old.asInt(); break;
    case PARAM_REAL: value.f = old.asFlt(); break;
    case PARAM_VEC2: value.v2 = old.asVec2(); break;
    case PARAM_VEC: value.v = old.asVec(); break;
    case PARAM_VEC4: value.v4 = old.asVec4(); break;
    case PARAM_COLOR: value.c = old.asColor(); break;
    case PARAM_STR:
      // A zero value becomes an empty text rather than "0": Int 0 gives "", Int 5 gives "5". An
      // Enum hands over its element name.
      if (old.type == PARAM_ENUM) text = old.text;
      else if (!ZeroValue(old)) text = old.asText();
      break;
    case PARAM_ENUM:
      // Only texts carry over, and they are not checked against the new enumeration. From a number
      // the text stays empty.
      if (old.type == PARAM_STR || old.type == PARAM_ENUM) text = old.text;
      break;
  }
  type = t;
  enumType = t == PARAM_ENUM ? e : nullptr;
  return *this;
}

Param &Param::clearValue() {
  // The whole union is zeroed, not just the bytes of the present type, so a value set later never
  // sits beside remains of a larger one.
  std::memset(&value, 0, sizeof(value));
  if (type == PARAM_STR || type == PARAM_ENUM) text.clear();
  else text.del(); // only the text types hold one
  return *this;
}

// --- order ---
template <typename T> static Int Sign(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

Int ParamCompare(const Param &a, const Param &b) {
  // The name decides first, so params that share a name end up side by side in a sorted list,
  // ordered by type and then by value.
  if (Int c = CompareText(a.name.text(), b.name.text())) return c;
  if (a.type != b.type) return a.type < b.type ? -1 : 1;
  switch (a.type) {
    // Bools compare by their raw bytes, so 1 and 2 differ here although asBool gives true for
    // both.
    case PARAM_BOOL: return Int(a.value.b) - Int(b.value.b);
    case PARAM_INT: return Sign(a.value.i, b.value.i);
    case PARAM_REAL: return Sign(a.value.f, b.value.f);
    case PARAM_STR: return CompareText(a.text.text(), b.text.text());
    case PARAM_ENUM:
      if (a.enumType != b.enumType) {
        if (!a.enumType || !b.enumType) return a.enumType ? 1 : -1; // one with an enumeration after one without
        // Different enumerations with equal names are not told apart here; the element text then
        // decides.
        if (Int c = CompareText(a.enumType->name, b.enumType->name)) return c;
      }
      return CompareText(a.text.text(), b.text.text());
    case PARAM_VEC2:
    case PARAM_VEC:
    case PARAM_VEC4:
      for (Int i = 0; i < VectorSize(a.type); i++)
        if (Int c = Sign(a.value.raw[i], b.value.raw[i])) return c;
      return 0;
    case PARAM_COLOR: return Compare(a.value.c, b.value.c);
  }
  return 0;
}

// --- records ---
// Bytes of the value of a fixed-size type.
static Int ValueBytes(Int type) {
  switch (type) {
    case PARAM_BOOL: return 1;
    case PARAM_INT:
    case PARAM_REAL:
    case PARAM_COLOR: return 4;
    case PARAM_VEC2: return 8;
    case PARAM_VEC: return 12;
    case PARAM_VEC4: return 16;
  }
  // The text types have no fixed size; save and the loaders handle them before asking for one.
  return 0;
}

static CChar *EnumFileName(const Enum *e) {
  // An Enum without an enumeration, or with one the store has no file name for, is written with an
  // empty name, which EnumOf turns back into null.
  CChar *name = e ? EnumStore.fileName(e) : nullptr;
  return name ? name : u"";
}

Bool Param::save(File &f) const {
  // Record version 2: type byte, the enumeration's file name for an Enum only, param name, then
  // the text or the bare value bytes (12 for a Vec). Case 2 of load reads in this same order.
  f.putVarUInt(2);
  f.putByte(Byte(type));
  if (type == PARAM_ENUM) f.putStr(EnumFileName(enumType));
  f.putStr(name);
  if (type == PARAM_STR || type == PARAM_ENUM) f.putStr(text);
  else f.put(&value, ValueBytes(type));
  return f.is();
}

// A fixed field of 8-bit text; what follows its first NUL is not part of it, and a field without
// one ends at its last byte.
Bool GetFixedText8(File &f, Int size, Str &out) {
  Char8 buffer[256];
  // The full field is consumed however short its text is, so the next field starts at the right
  // byte. A size above 256 is refused before anything is read.
  if (size > Int(sizeof(buffer)) || !f.get(buffer, size)) return false;
  buffer[size - 1] = 0;
  out = static_cast<CChar8 *>(buffer);
  return true;
}

// A named enumeration that can't be loaded ends the program; an empty name just means none.
static Enum *EnumOf(const Str &file) { return file.length() ? EnumStore.getOrExit(file, Str(), false) : nullptr; }

Bool Param::load(File &f) {
  type = PARAM_BOOL;
  enumType = nullptr;
  name.clear();
  clearValue();
  UInt version;
  if (!f.getVarUInt(version)) return false;
  Byte t;
  Bool ok = f.get(&t, 1);
  Str enumName;
  // A missing type byte is turned into a version that no case handles, so this failure too ends in
  // the clean-up after the switch.
  switch (ok ? version : ~0u) {
    case 0:
    case 1: {
      // Only the first five types existed then.
      if (t > PARAM_ENUM) break;
      type = t;
      // Version 1 holds 16-bit text and version 0 8-bit text, where a String or Enum value is also
      // a fixed field of 256 bytes.
      Bool wide = version == 1;
      auto raw = [&](Str &out) {
        if (wide) return f.getStrRaw(out);
        AnsiStr a;
        Bool got = f.getStrRaw(a);
        out = a;
        return got;
      };
      if (type == PARAM_ENUM && !raw(enumName)) break;
      if (!raw(name)) break;
      if (type == PARAM_STR || type == PARAM_ENUM) {
        if (!(wide ? raw(text) : GetFixedText8(f, 256, text))) break;
      } else if (!f.get(&value, ValueBytes(type))) {
        break;
      }
      // The enumeration is fetched only after the whole record has been read, so a record cut
      // short never reaches the store.
      enumType = type == PARAM_ENUM ? EnumOf(enumName) : nullptr;
      return true;
    }
    case 2:
      // This bound also guarantees that ValueBytes knows the size of each type that isn't a text.
      if (t >= PARAM_NUM) break;
      type = t;
      if (type == PARAM_ENUM && !f.getStr(enumName)) break;
      if (!f.getStr(name)) break;
      if (type == PARAM_STR || type == PARAM_ENUM) {
        if (!f.getStr(text)) break;
      } else if (!f.get(&value, ValueBytes(type))) {
        break;
      }
      enumType = type == PARAM_ENUM ? EnumOf(enumName) : nullptr;
      return true;
  }
  // Each break above lands here, possibly with the type, name or text already filled in, so all of
  // them are reset.
  type = PARAM_BOOL;
  enumType = nullptr;
  name.clear();
  clearValue();
  return false;
}

Bool Param::loadOld(File &f) {
  type = PARAM_BOOL;
  enumType = nullptr;
  clearValue();
  // The type waits in t until the record is complete, so a failure leaves the param a Bool. There
  // is no version: an Int takes 1 + 40 + 4 = 45 bytes, an Enum 1 + 40 + 256 + 256 = 553.
  Byte t;
  Str enumName;
  if (f.get(&t, 1) && t < PARAM_NUM && GetFixedText8(f, 40, name)) {
    Bool ok = true;
    if (t == PARAM_ENUM) ok = GetFixedText8(f, 256, enumName);
    if (ok && (t == PARAM_STR || t == PARAM_ENUM)) ok = GetFixedText8(f, 256, text);
    else if (ok && t < PARAM_STR) ok = f.get(&value, ValueBytes(t));
    // Types past Enum carry no value: they keep the zero.
    if (ok) {
      type = t;
      if (type != PARAM_STR && type != PARAM_ENUM) text.del();
      enumType = type == PARAM_ENUM ? EnumOf(enumName) : nullptr;
      return true;
    }
  }
  name.clear();
  clearValue();
  return false;
}

} // namespace KV
