// Block codecs of the image types: DXT1/3/5 decoding, PVRTC decoding (encoding through an optional
// compressor a host supplies), and the ETC1 encoder and decoder.
// Sections: DXT, PVRTC, ETC1.
//
// Threads: the codecs keep no state; they lock the images they are given (Image's rules apply).
#pragma once
#include "math/Color.h"
#include "misc/Types.h"

namespace KV {

struct Image;

// --- DXT ---

// The 4x4 pixels of one block as bytes b, g, r, a, row y at pixels + y * pitch.
void Dxt1DecodeBlock(const Byte *block, Byte *pixels, Int pitch);
void Dxt3DecodeBlock(const Byte *block, Byte *pixels, Int pitch);
void Dxt5DecodeBlock(const Byte *block, Byte *pixels, Int pitch);
// One pixel (x, y in 0..3) of a block; equal to the block decoders' pixel.
void Dxt1Texel(Color &out, const Byte *block, Int x, Int y);
void Dxt3Texel(Color &out, const Byte *block, Int x, Int y);
void Dxt5Texel(Color &out, const Byte *block, Int x, Int y);
// A whole DXT image into a new one-level software B8G8R8A8 image of whole blocks whose visible
// size is src's; false when src is not DXT or can't be locked.
Bool DxtDecodeImage(const Image &src, Image &dest);

// --- PVRTC ---

// A host that links a PVRTC compressor sets it; null by default. rgba holds width x height pixels
// as bytes r, g, b, a; on success *data is a block from AllocBytes (the caller frees it) of *size
// bytes: the words of the image in its rows of blocks.
typedef Bool (*PvrtcCompressorFunc)(Int width, Int height, const Byte *rgba, Bool twoBitsPerPixel, Byte **data, Int *size);
extern PvrtcCompressorFunc PvrtcCompressor;

// One slice of width x height pixels (width a multiple of the word width, height of 4) from its
// twiddled words into bytes r, g, b, a.
void PvrtcDecompress(const Byte *words, Byte *rgba, Int width, Int height, Int bitsPerPixel);
// Into a new one-level software R8G8B8A8 image of src's allocated size, visible size src's.
Bool PvrtcDecodeImage(const Image &src, Image &dest);
// Into dest, which must exist as PVRTC2 or PVRTC4; false while no compressor is set.
Bool PvrtcEncodeImage(const Image &src, Image &dest);

// --- dispatch ---

// By src's hwType: DXT, PVRTC or ETC1 into a new one-level software image; false for other types.
Bool DecodeBlocks(const Image &src, Image &dest);
// By dest's hwType (dest already created): DXT through libsquish (fast fit, perceptual), PVRTC
// through the host's compressor, ETC1 (quality 0, perceptual); false for other types.
Bool EncodeBlocks(Image &dest, const Image &src);
// Level 0 of src into level 0 of dest (DXT1, DXT3 or DXT5), block by block with libsquish;
// quality 0 range fit, 1 cluster fit, 2 iterative cluster fit. Pixels past src's edge are (0, 0, 0, 0).
Bool EncodeDXT(const Image &src, Image &dest, Int quality, Bool perceptual, Bool weightByAlpha);

// --- ETC1 ---

// 16 pixels of one block into a buffer of 3-byte pixels r, g, b of width pixels per row, at (x, y).
void Etc1DecodeBlock(UInt indexWord, UInt colourWord, Byte *rgb, Int width, Int x, Int y);
// Into a new one-level software R8G8B8 image of whole blocks, visible size src's.
Bool Etc1DecodeImage(const Image &src, Image &dest);
// Into dest, which must exist as ETC1; quality 0 (fast) .. 2 (slow), perceptual weighs the
// channels by their brightness.
Bool Etc1EncodeImage(const Image &src, Image &dest, Int quality, Bool perceptual);

// The block encoders: rgb is width x height 3-byte pixels, (bx, by) the block's top-left pixel.
void Etc1EncodeBlockFast(const Byte *rgb, Byte *scratch, Int width, Int height, Int bx, Int by, UInt &colourWord, UInt &indexWord, Bool perceptual);
void Etc1EncodeBlockMedium(const Byte *rgb, Int width, Int height, Int bx, Int by, UInt &colourWord, UInt &indexWord, Bool perceptual);
void Etc1EncodeBlockSlow(const Byte *rgb, Int width, Int height, Int bx, Int by, UInt &colourWord, UInt &indexWord, Bool perceptual);
// The combined quantiser of one average colour to 4-bit (bits 4) or 5-bit levels.
void Etc1QuantizeCombined(const Flt average[3], Int bits, Bool perceptual, Int levels[3]);

} // namespace KV
