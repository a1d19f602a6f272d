// Conversion between the engine's UTF-16 text and the UTF-8 that Linux system calls take and give
// (paths, environment, process names). Unpaired surrogates become U+FFFD; invalid UTF-8 bytes each
// become U+FFFD. Pure functions, callable from any thread.
#pragma once
#include "misc/Types.h"

#include <string>

namespace KV {
namespace OS {

std::string Utf8FromText(CChar *text); // null gives ""
std::string Utf8FromText(CChar *text, Int length);
std::u16string TextFromUtf8(const char *text); // null gives u""
std::u16string TextFromUtf8(const char *text, size_t size);
void PutUtf8(std::string &out, UInt code); // appends one code point (up to U+10FFFF) as 1 to 4 bytes

} // namespace OS
} // namespace KV
