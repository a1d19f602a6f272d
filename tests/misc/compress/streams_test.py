#!/usr/bin/env python3
"""Checks that compressed streams written by the engine decode with other decoders: zlib streams
with Python's zlib, LZMA streams with Python's lzma in raw LZMA1 mode (and as the classic .lzma
form built from the same 5 property bytes), run-length streams with the decoder below.

Usage: streams_test.py WRITE_STREAMS_TOOL FOLDER
"""
import lzma
import os
import struct
import subprocess
import sys
import zlib


def read_varuint(data, pos):
    value = 0
    for i in range(5):
        if pos >= len(data):
            raise ValueError("varint cut short")
        b = data[pos]
        pos += 1
        value |= (b & 0x7F) << (7 * i)
        if not b & 0x80:
            break
    return value & 0xFFFFFFFF, pos


def parse_stream(data):
    mark, pos = read_varuint(data, 0)
    if mark != 0:
        raise ValueError("form mark %d" % mark)
    codec = data[pos]
    size, pos = read_varuint(data, pos + 1)
    (packed,) = struct.unpack_from("<I", data, pos)
    pos += 4
    if pos + packed != len(data):
        raise ValueError("packed size %d, %d bytes follow the header" % (packed, len(data) - pos))
    return codec, size, data[pos:]


def decode_zlib(packed):
    d = zlib.decompressobj()
    out = d.decompress(packed) + d.flush()
    if not d.eof or d.unused_data:
        raise ValueError("zlib stream not ended exactly at the packed size")
    return out


def lzma1_filter(props):
    d = props[0]
    if d >= 9 * 5 * 5:
        raise ValueError("properties byte %d" % d)
    (dict_size,) = struct.unpack_from("<I", props, 1)
    return {"id": lzma.FILTER_LZMA1, "lc": d % 9, "lp": (d // 9) % 5, "pb": d // 45, "dict_size": dict_size}


def decode_lzma(packed):
    props, body = packed[:5], packed[5:]
    raw = lzma.LZMADecompressor(format=lzma.FORMAT_RAW, filters=[lzma1_filter(props)])
    out = raw.decompress(body)
    if not raw.eof:
        raise ValueError("no end mark")
    # The classic .lzma form is these 5 bytes, an unknown size (all ones), then the same data.
    alone = lzma.LZMADecompressor(format=lzma.FORMAT_ALONE)
    if alone.decompress(props + b"\xff" * 8 + body) != out or not alone.eof:
        raise ValueError("the classic form decodes differently")
    return out


def decode_rle(packed):
    out = bytearray()
    pos = 0
    while pos < len(packed):
        h, pos = read_varuint(packed, pos)
        if h & 1:
            if pos >= len(packed):
                raise ValueError("run without its byte")
            out += bytes([packed[pos]]) * ((h >> 1) + 3)
            pos += 1
        else:
            n = (h >> 1) + 1
            if pos + n > len(packed):
                raise ValueError("literal past the end")
            out += packed[pos:pos + n]
            pos += n
    return bytes(out)


DECODERS = {"none": (0, bytes), "zlib": (1, decode_zlib), "lzma": (2, decode_lzma), "rle": (4, decode_rle)}


def main():
    tool, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if name.endswith((".bin", ".kvc")):
            os.remove(os.path.join(folder, name))
    subprocess.run([tool, folder], check=True)

    passed = failed = 0
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".kvc"):
            continue
        codec_name, level, input_name = name[:-4].split("-", 2)
        with open(os.path.join(folder, input_name + ".bin"), "rb") as f:
            expected = f.read()
        with open(os.path.join(folder, name), "rb") as f:
            stream = f.read()
        try:
            codec, size, packed = parse_stream(stream)
            want_codec, decode = DECODERS[codec_name]
            if codec != want_codec:
                raise ValueError("codec byte %d" % codec)
            if size != len(expected):
                raise ValueError("recorded size %d for %d bytes" % (size, len(expected)))
            if decode(packed) != expected:
                raise ValueError("decodes to other bytes")
            passed += 1
        except (ValueError, lzma.LZMAError, zlib.error) as e:
            print("FAIL %s: %s" % (name, e))
            failed += 1
    if passed + failed == 0:
        print("no streams were written")
        failed = 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
