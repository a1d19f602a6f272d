// A TrueType font rendered with FreeType into the engine's ".font" (version 2): pages are L8A8 2D
// textures of 1024 x 1024 with full mip chains, coverage in alpha, its blur (the shadow) in
// luminance; '?' is always included as the replacement record. The pages are made on a recording
// device, so no display is needed. fontbuild (engine.pak's font) and the fonts step share it.
#pragma once
#include "misc/Types.h"

#include <string>
#include <utility>
#include <vector>

namespace KV {

// "20-7E,A0-17F": hexadecimal character codes; false for a malformed list.
Bool ParseFontRanges(const std::string &text, std::vector<std::pair<UInt, UInt>> &ranges);

// The characters of ranges that the font has, height pixels from ascender to descender, padding
// pixels around each cell; the file is replaced as a whole. False with error set on a failure.
Bool BuildFont(const std::string &ttf, const std::string &out, Int height, Int padding,
               std::vector<std::pair<UInt, UInt>> ranges, std::string &error, Int &characters, Int &pages);

// The characters fontbuild takes by default.
constexpr const char *DefaultFontRanges = "20-7E,A0-17F,400-45F,2010-2026";

} // namespace KV
