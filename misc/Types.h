// Basic types shared by every subsystem: fixed-width integers, floats, characters and text pointers.
#pragma once
#include <cstddef>
#include <cstdint>

namespace KV {

typedef int32_t Int;
typedef uint32_t UInt;
typedef int64_t Long;
typedef uint64_t ULong;
typedef int16_t Short;
typedef uint16_t UShort;
typedef int8_t SByte;
typedef uint8_t Byte;
typedef bool Bool;
typedef float Flt;
typedef double Dbl;
typedef intptr_t IntPtr;
typedef uintptr_t UIntPtr;

// 16-bit text is UTF-16; 8-bit text is in the system code page (Windows-1252, see Char.cpp).
typedef char16_t Char;
typedef char Char8;
typedef const Char CChar;
typedef const Char8 CChar8;
typedef void *Ptr;
typedef const void *CPtr;

// Tolerances of the math functions.
constexpr Flt EPS = 3.5e-5f;
constexpr Dbl EPSD = 5e-7;

// Element constructor and destructor callbacks of the untyped containers.
typedef void (*ElmCtor)(Ptr elm);
typedef void (*ElmDtor)(Ptr elm);

template <typename T> constexpr Int Elms(const T &array) { return Int(sizeof(array) / sizeof(array[0])); }

} // namespace KV
