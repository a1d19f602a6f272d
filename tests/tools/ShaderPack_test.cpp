// The shaderpack tool: the shader files it writes read back field by field against the file
// layout (and one byte fixture), GLSL and description errors failing it, and the "Main" family
// built into engine.pak: complete, linkable on the GL device and drawing the expected pixels.
#include "misc/File.h"
#include "misc/Pak.h"
#include "misc/Str.h"
#include "port/gpu/Device.h"

#include "LeakCheck.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace KV;
using namespace KV::Test;

// SDL's thread-local data of the main thread, made on first use and kept to the end.
extern "C" const char *__lsan_default_suppressions() { return "leak:libSDL2-2.0.so\n"; }

namespace {

// --- reading a shader file ---
struct CopyRec {
  // Byte offsets into the source value and into its registers, and a byte count. On disk these are
  // three 32-bit numbers, the 12 bytes per copy that ReadShaderFile checks for.
  UInt source, dest, size;
  bool operator==(const CopyRec &o) const { return source == o.source && dest == o.dest && size == o.size; }
};
// One constant as stored. The two sizes are in bytes and cover the whole array: "Mat", with 4
// elements of 3 registers taken from 64-byte sources, has sourceSize 256 and registerSize 192. The
// strides are the distance from one element to the next and stay 0 for a constant of one element.
struct ConstantRec {
  std::string name;
  UInt sourceSize = 0, registerSize = 0, elements = 0;
  UShort destStride = 0, sourceStride = 0; // arrays only
  std::vector<CopyRec> copies;             // as stored: element 0's for arrays
  // Without initial data the vector stays empty; with it, the vector holds registerSize / 4
  // values, which covers the registers completely.
  Bool hasData = false;
  std::vector<Flt> data;
};
// A run of registers that a stage needs from one constant. start and count are in registers of the
// stage's register file, while offset is in bytes into the constant's own register data; start 1,
// count 3, offset 0 puts the constant's first 48 bytes into registers 1 to 3.
struct RangeRec {
  std::string constant;
  UInt start, count, offset;
};
// The two shader numbers index ShaderFileRec's vertexCode and pixelCode, so techniques can share a
// stage. images pairs a sampler number with an image name, and a name may occur twice when both
// stages read that image.
struct TechRec {
  std::string name;
  UInt vertexShader = 0, pixelShader = 0;
  std::vector<std::pair<UInt, std::string>> images;
  std::vector<RangeRec> vertexRanges, pixelRanges;
};
struct ShaderFileRec {
  std::vector<ConstantRec> constants;
  std::vector<std::string> images;
  std::vector<std::string> vertexCode, pixelCode; // without the stored terminator
  std::vector<TechRec> techs;

  // Both lookups are linear and return null for an unknown name. The pointer goes into the vector,
  // so it holds only as long as the record lives and its vectors are not changed.
  const TechRec *tech(const std::string &name) const {
    for (const TechRec &t : techs)
      if (t.name == name) return &t;
    return nullptr;
  }
  const ConstantRec *constant(const std::string &name) const {
    for (const ConstantRec &c : constants)
      if (c.name == name) return &c;
    return nullptr;
  }
};

// Reads every field with its check; a count is trusted only as far as the file's bytes reach.
struct Reader {
  File &f;
  // Latches the first failure. After it, the short-circuit in the read methods leaves the file
  // alone and they return 0 or an empty string, so a caller may read several fields in a row and
  // check ok once, before it relies on a size.
  Bool ok = true;

  UInt u32() {
    UInt v = 0;
    ok = ok && f.get(&v, 4);
    return v;
  }
  UShort u16() {
    UShort v = 0;
    ok = ok && f.get(&v, 2);
    return v;
  }
  Byte u8() {
    Byte v = 0;
    ok = ok && f.get(&v, 1);
    return v;
  }
  std::string str() {
    AnsiStr s;
    ok = ok && f.getStr(s);
    return s.text();
  }
  // Reads an element count and refuses one that the rest of the file can't hold. minBytesEach is
  // the smallest stored size of an element: with 100 bytes left and 21 bytes each, 4 passes (84)
  // and 5 fails (105). The product is taken in Long so that a huge count can't wrap round. A
  // failure returns 0, which makes the caller's resize and loop do nothing.
  UInt count(Int minBytesEach) {
    UInt n = u32();
    if (Long(n) * minBytesEach > f.left()) ok = false;
    return ok ? n : 0;
  }
  // Reads the code list of one stage kind. An entry takes at least the 4 bytes of its size, hence
  // count(4).
  std::vector<std::string> code() {
    std::vector<std::string> list(count(4));
    for (std::string &c : list) {
      UInt size = u32();
      // The size includes the terminator, so 0 can't be right; refusing it also keeps back() and
      // size - 1 below valid. The size is checked against the remaining bytes before memory is
      // taken for it.
      if (!ok || size == 0 || size > f.left()) {
        ok = false;
        break;
      }
      std::string bytes(size, '\0');
      ok = ok && f.get(&bytes[0], Int(size));
      EXPECT_EQ(bytes.back(), '\0') << "stage code ends with its terminator";
      c = bytes.substr(0, size - 1);
      // The code is handed to the device as a C string in MainOnDevice::apply, where a zero byte
      // in the middle would cut it short.
      EXPECT_EQ(c.find('\0'), std::string::npos);
    }
    return list;
  }
  // A range takes at least 16 bytes: 4 for the name's length and 12 for the three numbers.
  std::vector<RangeRec> ranges() {
    std::vector<RangeRec> list(count(16));
    for (RangeRec &r : list) {
      r.constant = str();
      r.start = u32();
      r.count = u32();
      r.offset = u32();
    }
    return list;
  }
};

// Parses a whole file in stored order: header, constants, image names, vertex code, pixel code,
// techniques. The reader holds a reference to f, so direct reads from f and reads through r
// advance the same position. On false, out may be partly filled.
Bool ReadShaderFile(File &f, ShaderFileRec &out) {
  Reader r{f};
  char magic[4] = {};
  if (!f.get(magic, 4) || std::memcmp(magic, "SHDR", 4) != 0) return false;
  if (r.u32() != 0) return false;
  // Starts at a value that the check below refuses.
  UInt version = 99;
  if (!f.getVarUInt(version) || version != 0) return false;
  // The smallest constant is 21 bytes: 4 for the name's length, 12 for the two sizes and the
  // element count, 4 for the copy count and 1 for the data flag. An array needs 23, since two
  // strides and a count of 16 bits each replace the 32-bit count.
  out.constants.resize(r.count(21));
  for (ConstantRec &c : out.constants) {
    c.name = r.str();
    c.sourceSize = r.u32();
    c.registerSize = r.u32();
    c.elements = r.u32();
    UInt n;
    // The layout depends on the element count just read. A single constant goes straight on with a
    // 32-bit copy count; an array stores its two strides first and then a 16-bit copy count.
    if (c.elements <= 1) {
      n = r.u32();
    } else {
      c.destStride = r.u16();
      c.sourceStride = r.u16();
      n = r.u16();
    }
    // The copy count doesn't pass through Reader::count, because its width varies, so the same
    // test against the remaining bytes is made here before the resize.
    if (!r.ok || Long(n) * 12 > f.left()) return false;
    c.copies.resize(n);
    for (CopyRec &e : c.copies) {
      e.source = r.u32();
      e.dest = r.u32();
      e.size = r.u32();
    }
    c.hasData = r.u8() != 0;
    if (c.hasData) {
      // The data is read straight into an array of 4-byte floats, so its size must be a multiple
      // of 4, and it must fit in the rest of the file before the vector grows to it.
      if (c.registerSize % 4 || c.registerSize > f.left()) return false;
      c.data.resize(c.registerSize / 4);
      r.ok = r.ok && f.get(c.data.data(), Int(c.registerSize));
    }
  }
  out.images.resize(r.count(4));
  for (std::string &m : out.images) m = r.str();
  out.vertexCode = r.code();
  out.pixelCode = r.code();
  // The smallest technique is 24 bytes: the name's length, the two shader indexes and the counts
  // of its three lists, 4 bytes each.
  out.techs.resize(r.count(24));
  for (TechRec &t : out.techs) {
    t.name = r.str();
    t.vertexShader = r.u32();
    t.pixelShader = r.u32();
    // A binding takes at least 8 bytes: the sampler number and the length of the name.
    t.images.resize(r.count(8));
    for (auto &b : t.images) {
      b.first = r.u32();
      b.second = r.str();
    }
    t.vertexRanges = r.ranges();
    t.pixelRanges = r.ranges();
  }
  // Bytes left over after the last technique count as an error too, so a field read with the wrong
  // width is not likely to go unnoticed.
  return r.ok && f.end();
}

// Loads the file from disk and parses it. When the file can't be read, out is left untouched.
Bool ReadShaderFile(const std::string &path, ShaderFileRec &out) {
  File f;
  return f.readDisk(S(path)) && ReadShaderFile(f, out);
}

// --- running the tool ---
struct RunResult {
  // Stays -1 when the tool could not be started or did not exit by itself, for instance when a
  // signal ended it. That differs from the codes 0, 1 and 2 that the tests expect.
  int code = -1;
  std::string output; // standard output and error
};

// Runs the tool through the shell and waits for it. args is put into the command as it stands, so
// spaces in it separate arguments. The validator option is added to each run, even one with empty
// args, and standard error is merged into the captured output because the tests search it for
// messages.
RunResult Tool(const std::string &args) {
  std::string command = std::string(KV_SHADERPACK_TOOL) + " " + args + " --validator " + KV_GLSLANG_VALIDATOR + " 2>&1";
  RunResult r;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buffer[4096];
    // The pipe is read to its end before pclose waits for the tool; a tool with much to print
    // could otherwise block on a full pipe.
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), p));) r.output.append(buffer, n);
    int status = pclose(p);
    // The exit code has a meaning only when the process exited normally, so WIFEXITED is asked
    // first.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return r;
}

// Binary mode keeps the newlines as written. The temporary stream closes at the end of the
// statement, so the file is complete before a following Tool call reads it. Folders are not
// created here.
void Write(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

Bool Exists(const std::string &path) { return std::ifstream(path).good(); }

// A family of three techniques: "Two" and "One" share their vertex stage, "Tex" samples two images.
const char *FamilyGlsl = R"(#version 330 core
#ifdef VERTEX
in vec4 vPos;
out vec2 uv;
void main() {
  vec4 h = vec4(vPos.xyz, 1.0);
  gl_Position = vec4(dot(h, Mat(0)), dot(h, Mat(1)), dot(h, Mat(2)), 1.0) + Tint(0);
  uv = vPos.xy;
}
#endif
#ifdef PIXEL
in vec2 uv;
out vec4 Out;
void main() {
#if defined(TEX)
  Out = texture(Base, uv) * texture(Detail, uv);
#else
  Out = Tint(0) * float(LEVEL) + Arr(int(uv.x));
#endif
}
#endif
)";

// "Two" is declared before "One" so that sorting by name shows in the result. Mat takes 48 of the
// 64 bytes of a source element, in two copies of 32 and 16 bytes. No stage reads Unused, and the
// sampler numbers 0 and 3 leave a gap that has to survive.
const char *FamilyDesc = R"(# test family
glsl family.glsl
constant Tint registers=1 default=0.5,0.25      # only two defaults: the rest zero
constant Mat registers=3 elements=4 source=64 stride=48,64 copy=0,0,32 copy=32,32,16
constant Arr registers=1 elements=2 source=12
constant Unused registers=2 source=8
image Base sampler=0
image Detail sampler=3
tech Two LEVEL=2
tech One LEVEL=1
tech Tex TEX
)";

} // namespace

// --- what the tool writes ---
TEST(ShaderPack, WrittenFileReadsBackFieldByField) {
  TempDir dir("shaderpack");
  Write(dir / "family.glsl", FamilyGlsl);
  Write(dir / "family.desc", FamilyDesc);
  // The / binds tighter than the +, so both paths are complete before the space joins them into
  // two arguments.
  RunResult run = Tool(dir / "family.desc" + " " + dir / "out");
  ASSERT_EQ(run.code, 0) << run.output;
  ShaderFileRec file;
  ASSERT_TRUE(ReadShaderFile(dir / "out", file));

  // Constants in description order, with the copy lists as stored.
  ASSERT_EQ(file.constants.size(), 4u);
  const ConstantRec &tint = file.constants[0], &mat = file.constants[1], &arr = file.constants[2],
                    &unused = file.constants[3];
  EXPECT_EQ(tint.name, "Tint");
  EXPECT_EQ(tint.sourceSize, 16u);
  EXPECT_EQ(tint.registerSize, 16u);
  EXPECT_EQ(tint.elements, 1u);
  // Without source= and copy= a constant gets one copy over its full 16 bytes.
  EXPECT_EQ(tint.copies, (std::vector<CopyRec>{{0, 0, 16}}));
  ASSERT_TRUE(tint.hasData);
  EXPECT_EQ(tint.data, (std::vector<Flt>{0.5f, 0.25f, 0, 0}));
  EXPECT_EQ(mat.name, "Mat");
  EXPECT_EQ(mat.sourceSize, 4u * 64);
  EXPECT_EQ(mat.registerSize, 4u * 48);
  EXPECT_EQ(mat.elements, 4u);
  EXPECT_EQ(mat.destStride, 48);
  EXPECT_EQ(mat.sourceStride, 64);
  EXPECT_EQ(mat.copies, (std::vector<CopyRec>{{0, 0, 32}, {32, 32, 16}}));
  EXPECT_FALSE(mat.hasData);
  EXPECT_EQ(arr.sourceSize, 24u); // default strides: 16 registers bytes, 12 source bytes
  EXPECT_EQ(arr.registerSize, 32u);
  EXPECT_EQ(arr.destStride, 16);
  EXPECT_EQ(arr.sourceStride, 12);
  EXPECT_EQ(arr.copies, (std::vector<CopyRec>{{0, 0, 12}}));
  EXPECT_EQ(unused.name, "Unused"); // declared constants are kept even when no stage reads them
  EXPECT_EQ(unused.sourceSize, 8u);
  EXPECT_EQ(unused.registerSize, 32u);
  EXPECT_EQ(unused.copies, (std::vector<CopyRec>{{0, 0, 8}}));

  EXPECT_EQ(file.images, (std::vector<std::string>{"Base", "Detail"}));

  // Techniques in byte order; equal stages stored once.
  ASSERT_EQ(file.techs.size(), 3u);
  EXPECT_EQ(file.techs[0].name, "One");
  EXPECT_EQ(file.techs[1].name, "Tex");
  EXPECT_EQ(file.techs[2].name, "Two");
  // The vertex stage tests neither LEVEL nor TEX, so its text comes out the same for the three
  // techniques and is kept once. The pixel stage differs in each: LEVEL 1, LEVEL 2 and the
  // textured branch.
  ASSERT_EQ(file.vertexCode.size(), 1u);
  ASSERT_EQ(file.pixelCode.size(), 3u);
  // Collects the distinct pixel stage indexes; three of them at the end prove that no two
  // techniques share one.
  std::set<UInt> pixel;
  for (const TechRec &t : file.techs) {
    EXPECT_EQ(t.vertexShader, 0u) << t.name;
    ASSERT_LT(t.pixelShader, file.pixelCode.size()) << t.name;
    pixel.insert(t.pixelShader);
    // Packed in description order; literal indexes send only Mat's first three registers.
    ASSERT_EQ(t.vertexRanges.size(), 2u) << t.name;
    EXPECT_EQ(t.vertexRanges[0].constant, "Tint");
    EXPECT_EQ(t.vertexRanges[0].start, 0u);
    EXPECT_EQ(t.vertexRanges[0].count, 1u);
    EXPECT_EQ(t.vertexRanges[1].constant, "Mat");
    // Tint fills register 0, so Mat begins at 1. The stage reads Mat(0) to Mat(2), which is the
    // first of the four elements: 3 registers out of 12.
    EXPECT_EQ(t.vertexRanges[1].start, 1u);
    EXPECT_EQ(t.vertexRanges[1].count, 3u);
    EXPECT_EQ(t.vertexRanges[1].offset, 0u);
  }
  EXPECT_EQ(pixel.size(), 3u);
  const TechRec &tex = file.techs[1], &two = file.techs[2];
  EXPECT_EQ(tex.images, (std::vector<std::pair<UInt, std::string>>{{0, "Base"}, {3, "Detail"}}));
  // With TEX defined the pixel stage reads nothing but its two images, so no registers are sent.
  EXPECT_TRUE(tex.pixelRanges.empty());
  EXPECT_TRUE(two.images.empty());
  // A non-literal index sends the whole array.
  ASSERT_EQ(two.pixelRanges.size(), 2u);
  EXPECT_EQ(two.pixelRanges[0].constant, "Tint");
  EXPECT_EQ(two.pixelRanges[0].start, 0u);
  EXPECT_EQ(two.pixelRanges[0].count, 1u);
  // Arr(int(uv.x)) can't be resolved to one register, so both elements go, in registers 1 and 2
  // after Tint.
  EXPECT_EQ(two.pixelRanges[1].constant, "Arr");
  EXPECT_EQ(two.pixelRanges[1].start, 1u);
  EXPECT_EQ(two.pixelRanges[1].count, 2u);

  // Stored stages are self-contained GLSL: switches and names resolved to registers and samplers.
  const std::string &vs = file.vertexCode[0], &twoPs = file.pixelCode[two.pixelShader], &texPs = file.pixelCode[tex.pixelShader];
  // rfind with start position 0 can match only at the beginning, so this asks whether the code
  // starts with the version line.
  EXPECT_EQ(vs.rfind("#version 330 core\n", 0), 0u) << vs;
  EXPECT_NE(vs.find("uniform vec4 VC[256]"), std::string::npos) << vs;
  EXPECT_EQ(vs.find("Mat"), std::string::npos) << vs;
  EXPECT_EQ(vs.find("#line"), std::string::npos) << vs;
  // The pixel stage has its own register array, PC with 224 registers, beside the vertex stage's
  // VC with 256. The source's names must be gone, because the stored code declares just these
  // arrays and the samplers.
  EXPECT_NE(twoPs.find("uniform vec4 PC[224]"), std::string::npos) << twoPs;
  // LEVEL=2 of technique "Two" was put in place of the macro, so nothing has to be defined when
  // the stage is compiled later.
  EXPECT_NE(twoPs.find("float(2)"), std::string::npos) << twoPs;
  EXPECT_EQ(twoPs.find("Tint"), std::string::npos) << twoPs;
  // The sampler's number is part of its name: Detail asked for sampler 3 and becomes S3.
  EXPECT_NE(texPs.find("uniform sampler2D S3"), std::string::npos) << texPs;
  EXPECT_EQ(texPs.find("Detail"), std::string::npos) << texPs;
}

// The expected bytes cover the header, the constants and the image list. The stage code that
// follows is text made by the tool, so from there on the file is checked through ReadShaderFile
// instead.
TEST(ShaderPack, HeaderAndConstantsMatchTheLayoutByteForByte) {
  TempDir dir("shaderpack");
  Write(dir / "k.glsl", "#version 330 core\n#ifdef VERTEX\nvoid main() { gl_Position = K(0); }\n#endif\n"
                        "#ifdef PIXEL\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n#endif\n");
  // K has a source of 4 bytes but a full register of 16, so its copy moves 4 bytes while its
  // initial data fills 16. A's single copy reads at byte 4 of an element and writes at byte 8 of
  // its register.
  Write(dir / "k.desc", "glsl k.glsl\nconstant K registers=1 source=4 default=2\n"
                        "constant A registers=1 elements=2 source=8 copy=4,8,4\nimage Im sampler=2\ntech T\n");
  RunResult run = Tool(dir / "k.desc" + " " + dir / "k");
  ASSERT_EQ(run.code, 0) << run.output;
  const Byte expected[] = {
      'S', 'H', 'D', 'R', 0, 0, 0, 0, // magic, reserved
      0x00,                           // version 0, variable-length
      2, 0, 0, 0,                     // constant count
      // "K": name, source size 4, register size 16, element count 1, one copy, initial data
      1, 0, 0, 0, 'K', 4, 0, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0,
      1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0,
      1, 0x00, 0x00, 0x00, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 2.0f, then zeros
      // "A": source 2 x 8, registers 2 x 16, 2 elements, strides 16 and 8, one copy of element 0
      1, 0, 0, 0, 'A', 16, 0, 0, 0, 32, 0, 0, 0, 2, 0, 0, 0,
      16, 0, 8, 0, 1, 0, 4, 0, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0,
      0,                                   // no initial data
      1, 0, 0, 0, 2, 0, 0, 0, 'I', 'm',    // one image
  };
  std::ifstream in(dir / "k", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Strictly greater: the code and the technique list have to follow the fixture. The check also
  // keeps the index in the loop below within the vector.
  ASSERT_GT(bytes.size(), sizeof(expected));
  for (size_t i = 0; i < sizeof(expected); i++) ASSERT_EQ(Byte(bytes[i]), expected[i]) << "byte " << i;
  ShaderFileRec file;
  File f;
  ASSERT_TRUE(f.readMemory(bytes.data(), Long(bytes.size())));
  ASSERT_TRUE(ReadShaderFile(f, file));
  ASSERT_EQ(file.techs.size(), 1u);
  // The vertex stage reads K and no stage reads A, so K's range is the only one although both
  // constants are stored.
  EXPECT_EQ(file.techs[0].vertexRanges.size(), 1u);
  EXPECT_TRUE(file.techs[0].pixelRanges.empty());
}

// --- errors ---
TEST(ShaderPack, GlslAndDescriptionErrorsFailWithoutAFile) {
  // glsl is null when the source file is to be missing and empty when the description should fail
  // first. message is a part of the expected output.
  struct Case {
    const char *what, *glsl, *desc, *message;
  };
  // Technique A builds and Bad fails through its BAD switch, so these cases also show that one
  // broken technique keeps the whole family from being written.
  const char *goodDesc = "glsl f.glsl\nconstant C registers=2\ntech A\ntech Bad BAD\n";
  const Case cases[] = {
      {"syntax error in one technique's pixel stage",
       "#version 330 core\n#ifdef VERTEX\nvoid main() { gl_Position = C(0); }\n#endif\n#ifdef PIXEL\nout vec4 o;\n"
       "void main() {\n#ifdef BAD\n  o = vec4(1.0) +;\n#else\n  o = C(1);\n#endif\n}\n#endif\n",
       goodDesc, "technique Bad, pixel stage"},
      {"undeclared identifier, reported on the source's line",
       "#version 330 core\n#ifdef VERTEX\nvoid main() { gl_Position = C(0); }\n#endif\n#ifdef PIXEL\nout vec4 o;\n"
       "void main() {\n#ifdef BAD\n  o = nothing;\n#else\n  o = C(1);\n#endif\n}\n#endif\n",
       goodDesc, ":9: 'nothing'"},
      {"stages that do not link",
       "#version 330 core\n#ifdef VERTEX\nout vec2 v;\nvoid main() { v = vec2(0.0); gl_Position = C(0); }\n#endif\n"
       "#ifdef PIXEL\n#ifdef BAD\nin vec3 v;\n#else\nin vec2 v;\n#endif\nout vec4 o;\nvoid main() { o = vec4(v.x); }\n#endif\n",
       goodDesc, "technique Bad: linking"},
      {"register index past the constant",
       "#version 330 core\n#ifdef VERTEX\nvoid main() { gl_Position = C(0); }\n#endif\n#ifdef PIXEL\nout vec4 o;\n"
       "void main() {\n#ifdef BAD\n  o = C(2);\n#else\n  o = C(1);\n#endif\n}\n#endif\n",
       goodDesc, "C(2) is past its 2 registers"},
      {"no version line", "void main() {}\n", goodDesc, "#version 330 core"},
      {"a vertex stage over its register file, whose last register is the clip plane's",
       "#version 330 core\n#ifdef VERTEX\nvoid main() { gl_Position = Big(gl_VertexID); }\n#endif\n#ifdef PIXEL\nout vec4 o;\n"
       "void main() { o = vec4(1.0); }\n#endif\n",
       "glsl f.glsl\nconstant Big registers=256\ntech A\n", "more than 255"},
      {"five images in a vertex stage, which has four samplers",
       "#version 330 core\n#ifdef VERTEX\nvoid main() { gl_Position = textureLod(A, vec2(0.0), 0.0) + textureLod(B, "
       "vec2(0.0), 0.0) + textureLod(C, vec2(0.0), 0.0) + textureLod(D, vec2(0.0), 0.0) + textureLod(E, vec2(0.0), "
       "0.0); }\n#endif\n#ifdef PIXEL\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n#endif\n",
       "glsl f.glsl\nimage A sampler=0\nimage B sampler=1\nimage C sampler=2\nimage D sampler=3\nimage E "
       "sampler=4\ntech A\n",
       "vertex stage samples more than 4 images"},
      {"unknown statement", "", "glsl f.glsl\nconstnat C registers=1\n", "f.desc:2: unknown statement"},
      {"technique twice", "", "glsl f.glsl\ntech A\ntech A\n", "f.desc:3: technique A is declared twice"},
      {"constant without registers", "", "glsl f.glsl\nconstant C source=4\n", "registers=R is missing"},
      {"copy past its element", "", "glsl f.glsl\nconstant C registers=1 copy=8,8,12\n", "a copy runs past"},
      {"array stride past its element", "", "glsl f.glsl\nconstant M registers=3 elements=2 stride=64,48\n",
       "its elements run past its registers"},
      {"too many defaults", "", "glsl f.glsl\nconstant C registers=1 default=1,2,3,4,5\n", "more defaults"},
      {"a sampler past the pixel samplers", "", "glsl f.glsl\nimage I sampler=16\n", "bad setting \"sampler=16\""},
      {"no glsl statement", "", "tech A\n", "no \"glsl FILE\""},
      {"missing glsl file", nullptr, "glsl none.glsl\ntech A\n", "none.glsl: can't read"},
  };
  // A case gets its own folder, so no output of an earlier case can be taken for its own. In the
  // undeclared identifier case the expected ":9:" is the line of "o = nothing;" in f.glsl itself,
  // counted from the version line as 1, though the stage the validator sees was rewritten.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir("shaderpack");
    if (c.glsl) Write(dir / "f.glsl", c.glsl);
    Write(dir / "f.desc", c.desc);
    RunResult run = Tool(dir / "f.desc" + " " + dir / "out");
    // Exit code 1 stands for input that can't be built; wrong command lines give 2, as a later
    // test checks.
    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_FALSE(Exists(dir / "out"));
    // The name with ".part" must not be left behind either, so a failed run leaves no half-written
    // file beside the output.
    EXPECT_FALSE(Exists(dir / "out.part"));
  }
}

TEST(ShaderPack, IncludedDescriptionsAndGlslJoinTheFamily) {
  TempDir dir("shaderpack");
  // The subfolder has to exist first, since an output stream does not create it.
  std::filesystem::create_directories(dir.path + "/common");
  Write(dir / "common/shared.desc", "constant Shared registers=1 default=0.5\nimage Tex sampler=3\n");
  Write(dir / "common/helper.glsl", "vec4 Helper() { return Shared(0) * 2.0; }\n");
  Write(dir / "f.glsl",
        "#version 330 core\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n#ifdef PIXEL\nout vec4 o;\n"
        "#include \"common/helper.glsl\"\nvoid main() { o = Helper() + texture(Tex, vec2(0.0)) + Own(0); }\n#endif\n");
  // The include stands before Own, so Shared gets index 0 and Own index 1 below. The path is
  // relative to the folder of f.desc.
  Write(dir / "f.desc", "glsl f.glsl\ninclude common/shared.desc\nconstant Own registers=1\ntech A\n");
  RunResult run = Tool(dir / "f.desc" + " " + dir / "out");
  ASSERT_EQ(run.code, 0) << run.output;
  ShaderFileRec file;
  ASSERT_TRUE(ReadShaderFile(dir / "out", file));
  ASSERT_EQ(file.constants.size(), 2u);
  EXPECT_EQ(file.constants[0].name, "Shared"); // in statement order, the included ones where included
  EXPECT_EQ(file.constants[1].name, "Own");
  EXPECT_EQ(file.images, (std::vector<std::string>{"Tex"}));
  const TechRec *a = file.tech("A");
  ASSERT_TRUE(a);
  ASSERT_EQ(a->pixelRanges.size(), 2u);
  EXPECT_EQ(a->images.size(), 1u);
  // The helper function is in the stored code itself, so the file does not depend on helper.glsl
  // once it is built.
  EXPECT_NE(file.pixelCode[a->pixelShader].find("Helper"), std::string::npos);

  // An error after an include is reported on its own line of the including file.
  Write(dir / "f.glsl",
        "#version 330 core\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n#ifdef PIXEL\nout vec4 o;\n"
        "#include \"common/helper.glsl\"\nvoid main() { o = nothing; }\n#endif\n");
  // A new output name keeps this failing run apart from the good file written above.
  run = Tool(dir / "f.desc" + " " + dir / "out2");
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.output.find(":8: 'nothing'"), std::string::npos) << run.output;
}

TEST(ShaderPack, ImagesSharingASamplerInOneTechniqueGetFreeOnes) {
  TempDir dir("shaderpack");
  Write(dir / "f.glsl",
        "#version 330 core\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n#ifdef PIXEL\nout vec4 o;\n"
        "void main() {\n  o = texture(A, vec2(0.0)) + texture(C, vec2(0.0));\n#ifdef BOTH\n  o += texture(B, vec2(0.0));\n#endif\n}\n#endif\n");
  Write(dir / "f.desc", "glsl f.glsl\nimage A sampler=1\nimage B sampler=1\nimage C sampler=0\ntech One\ntech Both BOTH\n");
  RunResult run = Tool(dir / "f.desc" + " " + dir / "out");
  ASSERT_EQ(run.code, 0) << run.output;
  ShaderFileRec file;
  ASSERT_TRUE(ReadShaderFile(dir / "out", file));
  const TechRec *one = file.tech("One"), *both = file.tech("Both");
  ASSERT_TRUE(one && both);
  using Binding = std::pair<UInt, std::string>;
  // The bindings are listed in description order, not by sampler number: A on 1 comes before C on
  // 0. B is absent because this technique doesn't read it.
  EXPECT_EQ(one->images, (std::vector<Binding>{{1, "A"}, {0, "C"}}));
  // B asks for A's sampler: it takes 2, the lowest that neither A nor C asks for.
  EXPECT_EQ(both->images, (std::vector<Binding>{{1, "A"}, {2, "B"}, {0, "C"}}));
}

// Images of a vertex stage take the vertex samplers 16.. in description order, named VS0..; an
// image both stages read is bound once for each.
TEST(ShaderPack, VertexStageImagesTakeTheVertexSamplers) {
  TempDir dir("shaderpack");
  Write(dir / "f.glsl",
        "#version 330 core\n#ifdef VERTEX\nvoid main() { gl_Position = textureLod(H, vec2(0.0), 0.0) + "
        "textureLod(N, vec2(0.0), 0.0); }\n#endif\n#ifdef PIXEL\nout vec4 o;\nvoid main() { o = texture(N, "
        "vec2(0.0)); }\n#endif\n");
  Write(dir / "f.desc", "glsl f.glsl\nimage N sampler=3\nimage H sampler=9\ntech T\n");
  RunResult run = Tool(dir / "f.desc" + " " + dir / "out");
  ASSERT_EQ(run.code, 0) << run.output;
  ShaderFileRec file;
  ASSERT_TRUE(ReadShaderFile(dir / "out", file));
  const TechRec *t = file.tech("T");
  ASSERT_TRUE(t);
  using Binding = std::pair<UInt, std::string>;
  // The pixel stage's N keeps sampler 3. For the vertex stage N comes first in the description,
  // although the code reads H first, so N gets 16 and H 17. The 9 asked for by H shows up nowhere,
  // since no pixel stage reads H.
  EXPECT_EQ(t->images, (std::vector<Binding>{{3, "N"}, {16, "N"}, {17, "H"}}));
  const std::string &vs = file.vertexCode[t->vertexShader];
  EXPECT_NE(vs.find("uniform sampler2D VS0"), std::string::npos) << vs;
  EXPECT_NE(vs.find("uniform sampler2D VS1"), std::string::npos) << vs;
}

TEST(ShaderPack, MaterialFamiliesGenerateTheirNames) {
  TempDir dir("shaderpack");
  Write(dir / "f.glsl",
        "#version 330 core\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(float(SKIN)); }\n#endif\n#ifdef PIXEL\n"
        "out vec4 o;\nvoid main() { o = vec4(1.0); }\n#endif\n");
  // One switch makes two techniques, T0 and T1, the names that the family "Early Z" needs.
  Write(dir / "f.desc", "glsl f.glsl\nfamily Early Z\ngenerate T SKIN\n");
  RunResult run = Tool(dir / "f.desc" + " " + dir / "out");
  ASSERT_EQ(run.code, 0) << run.output;
  ShaderFileRec file;
  ASSERT_TRUE(ReadShaderFile(dir / "out", file));
  ASSERT_EQ(file.techs.size(), 2u);
  const TechRec *t0 = file.tech("T0"), *t1 = file.tech("T1");
  ASSERT_TRUE(t0 && t1);
  EXPECT_NE(t0->vertexShader, t1->vertexShader); // built with SKIN=0 and SKIN=1
  // The pixel stage does not mention SKIN, so both techniques use the same stored one.
  EXPECT_EQ(t0->pixelShader, t1->pixelShader);

  // Descriptions that must fail: a family whose required names are not generated, an unknown
  // family, a family without generate lines, and a declared T1 that clashes with the generated
  // one.
  struct Case {
    const char *desc, *message;
  };
  const Case cases[] = {
      {"glsl f.glsl\nfamily Fur\ngenerate Base SKIN BASE\n", "Soft000 of the family \"Fur\" has no generate line"},
      {"glsl f.glsl\nfamily Early Z\ngenerate T SKIN EXTRA\n", "T0 of the family \"Early Z\" has no generate line"},
      {"glsl f.glsl\nfamily Water\ngenerate T SKIN\n", "\"Water\" is no material family"},
      {"glsl f.glsl\nfamily Early Z\n", "\"family\" and \"generate\" go together"},
      {"glsl f.glsl\nfamily Early Z\ngenerate T SKIN\ntech T1\n", "T1 is declared and generated"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.desc);
    // The description is overwritten for each case, while f.glsl from above serves them all; so
    // the errors come from the description alone.
    Write(dir / "g.desc", c.desc);
    run = Tool(dir / "g.desc" + " " + dir / "out3");
    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
}

TEST(ShaderPack, IncludeErrors) {
  struct Case {
    // other is the text of o.desc, the included description, or null when the case does without
    // that file. The self-including cases must end with an error about depth instead of running
    // on.
    const char *what, *glsl, *desc, *other, *message;
  };
  const char *glsl = "#version 330 core\nvoid main() {}\n";
  const Case cases[] = {
      {"a description that includes itself", glsl, "glsl f.glsl\ninclude o.desc\n", "include o.desc\n", "nest too deeply"},
      {"an included description naming a GLSL", glsl, "glsl f.glsl\ninclude o.desc\n", "glsl f.glsl\n",
       "o.desc:1: an included description names no GLSL"},
      {"a missing included description", glsl, "glsl f.glsl\ninclude none.desc\ntech A\n", nullptr,
       "none.desc: can't read"},
      {"a missing included GLSL", "#version 330 core\n#include \"none.glsl\"\n", "glsl f.glsl\ntech A\n", nullptr,
       "none.glsl: can't read"},
      {"a GLSL that includes itself", "#version 330 core\n#include \"f.glsl\"\n", "glsl f.glsl\ntech A\n", nullptr,
       "nest too deeply"},
      {"an include without quotes", "#version 330 core\n#include f.glsl\n", "glsl f.glsl\ntech A\n", nullptr,
       "f.glsl:2: #include \"FILE\" is expected"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir("shaderpack");
    Write(dir / "f.glsl", c.glsl);
    Write(dir / "f.desc", c.desc);
    // A null other leaves o.desc unwritten.
    if (c.other) Write(dir / "o.desc", c.other);
    RunResult run = Tool(dir / "f.desc" + " " + dir / "out");
    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_FALSE(Exists(dir / "out"));
  }
}

// The tool tells two kinds of failure apart: 2 for arguments it can't use, 1 for a run that
// started and failed. Tool adds the validator option here too, so its empty argument string still
// passes that option.
TEST(ShaderPack, WrongCommandLinesAndAMissingValidator) {
  EXPECT_EQ(Tool("").code, 2);
  EXPECT_EQ(Tool("only-one").code, 2);
  EXPECT_EQ(Tool("a b --unknown").code, 2);
  TempDir dir("shaderpack");
  Write(dir / "f.glsl", "#version 330 core\nvoid main() {}\n");
  Write(dir / "f.desc", "glsl f.glsl\ntech A\n");
  // Built by hand because Tool would add the path of the working validator.
  std::string command = std::string(KV_SHADERPACK_TOOL) + " " + dir / "f.desc" + " " + dir / "out" +
                        " --validator " + dir / "no-such-validator" + " 2>&1";
  FILE *p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  // Zeroed and filled up to one byte less than its size, so it stays a terminated string for the
  // failure message.
  char buffer[512] = {};
  size_t n = fread(buffer, 1, sizeof(buffer) - 1, p);
  int status = pclose(p);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(std::string(buffer, n).find("can't run"), std::string::npos) << buffer;
  EXPECT_FALSE(Exists(dir / "out"));
}

// --- the built Main ---
namespace {

// Every technique and constant that the display, the immediate drawer, images and fonts use.
const char *const MainTechs[] = {"Draw2DFlat", "Draw3DFlat", "Draw2DCol", "Draw3DCol", "DrawTex", "DrawTexC",
                                 "DrawTexX", "DrawTexZ", "DrawTexW", "DrawTexNrm", "DrawTexHq", "DrawMask",
                                 "FontH", "FontHD", "Font", "FontD", "Laser", "LaserN", "Simple", "SetCol",
                                 "Draw", "DrawC", "Blend", "Bilb"};
// The expected size in bytes over all elements, at 16 bytes a register: "MatrixOC" has 60 elements
// of 3 registers, 60 x 48 = 2880 bytes.
struct ConstantSize {
  const char *name;
  UInt registerSize, elements;
};
const ConstantSize MainConstants[] = {
    {"Coords", 16, 1}, {"PixSize", 16, 1}, {"ImgSize", 16, 1}, {"Color", 64, 4}, {"MatrixCam", 48, 1},
    {"MatrixProj", 32, 1}, {"MatrixOC", 60 * 48, 60}, {"MatrixVel", 60 * 16, 60}, {"VtxNrmMulAdd", 16, 1},
    {"FontShadow", 16, 1}, {"FontPow", 16, 1}, {"FontShade", 16, 1}, {"FontDepth", 16, 1},
    {"AmbColor", 16, 1}, {"AmbContrast", 16, 1}, {"AmbRange", 16, 1}, {"AmbScale", 16, 1}, {"AmbBias", 16, 1},
    {"BloomOriginal", 16, 1}, {"BloomScale", 16, 1}, {"BloomCut", 16, 1}, {"BloomContrast", 16, 1},
    {"MotionScale_2", 16, 1}, {"DofPower", 16, 1}, {"DofZ", 16, 1}, {"DofRange", 16, 1}, {"HdrExposure", 16, 1},
    {"HdrContrast", 16, 1}, {"HdrMaxDark", 16, 1}, {"HdrMaxBright", 16, 1}, {"TesselationDensity", 16, 1},
    {"GrassRangeSqr", 16, 1}, {"BendTime", 16, 1},
};

// Parses the built file once, on the first call, and hands the same record to all later callers.
// The outcome is kept as well, so after a failed read each call reports it again and returns
// whatever was parsed.
const ShaderFileRec &MainFile() {
  static ShaderFileRec file;
  static Bool read = ReadShaderFile(KV_MAIN_SHADER, file);
  EXPECT_TRUE(read) << KV_MAIN_SHADER;
  return file;
}

// The simple path's material family, built beside Main.
const ShaderFileRec &SimpleFile() {
  static ShaderFileRec file;
  // "Simple" is looked up in the folder of the Main file, so the path follows KV_MAIN_SHADER.
  static const std::string path = std::filesystem::path(KV_MAIN_SHADER).parent_path().string() + "/Simple";
  static Bool read = ReadShaderFile(path, file);
  EXPECT_TRUE(read) << path;
  return file;
}

} // namespace

TEST(MainShaderFile, HoldsEveryDrawingTechniqueAndConstant) {
  const ShaderFileRec &file = MainFile();
  for (const char *name : MainTechs) {
    const TechRec *t = file.tech(name);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_LT(t->vertexShader, file.vertexCode.size()) << name;
    EXPECT_LT(t->pixelShader, file.pixelCode.size()) << name;
  }
  // Strictly ascending, which proves both the order of the names and that none occurs twice.
  for (size_t i = 1; i < file.techs.size(); i++) EXPECT_LT(file.techs[i - 1].name, file.techs[i].name);
  for (const ConstantSize &c : MainConstants) {
    const ConstantRec *k = file.constant(c.name);
    ASSERT_NE(k, nullptr) << c.name;
    EXPECT_EQ(k->registerSize, c.registerSize) << c.name;
    EXPECT_EQ(k->elements, c.elements) << c.name;
  }
  // Ranges stay inside the register files and name constants of the file.
  for (const TechRec &t : file.techs) {
    for (const RangeRec &r : t.vertexRanges) {
      // start + count is the first register after the range, so it may equal the size of the
      // register file but not exceed it.
      EXPECT_LE(r.start + r.count, UInt(GPU::VERTEX_REGISTERS)) << t.name;
      const ConstantRec *k = file.constant(r.constant);
      ASSERT_NE(k, nullptr) << t.name << " " << r.constant;
      // A register is 16 bytes. apply reads this stretch of the constant's data, so a range past
      // registerSize would read beyond it.
      EXPECT_LE(r.offset + r.count * 16, k->registerSize) << t.name << " " << r.constant;
    }
    for (const RangeRec &r : t.pixelRanges) {
      EXPECT_LE(r.start + r.count, UInt(GPU::PIXEL_REGISTERS)) << t.name;
      const ConstantRec *k = file.constant(r.constant);
      ASSERT_NE(k, nullptr) << t.name << " " << r.constant;
      EXPECT_LE(r.offset + r.count * 16, k->registerSize) << t.name << " " << r.constant;
    }
  }
}

TEST(MainShaderFile, EnginePakHoldsItUnderTheShaderModelFolder) {
  Pak pak;
  ASSERT_TRUE(pak.load(S(KV_ENGINE_PAK)));
  // The escaped backslashes give the entry path Shader\3\Main.
  const PakEntry *e = pak.find(u"Shader\\3\\Main");
  ASSERT_NE(e, nullptr);
  File in;
  ASSERT_TRUE(in.readPak(pak.fileEntry(*e)));
  std::string packed(size_t(in.size()), '\0');
  ASSERT_TRUE(in.get(&packed[0], Int(packed.size())));
  std::ifstream disk(KV_MAIN_SHADER, std::ios::binary);
  std::string built((std::istreambuf_iterator<char>(disk)), std::istreambuf_iterator<char>());
  // Compares length and content of the packed and the loose file, so a pak built from an older
  // Main fails here.
  EXPECT_EQ(packed, built);
}

// --- the built Main on the GL device ---
namespace {

// Draws with Main's techniques straight through the device: register files filled from the
// constants' initial data and the values a test sets, the ranges of the technique uploaded.
class MainOnDevice : public testing::Test {
 protected:
  // Makes one device for the whole suite. A failed assertion here leaves only this function, so
  // SetUp tests the pointer again before a test uses it. The offscreen video is chosen before the
  // device is created, and the pause of the leak check is paired with the resume in
  // TearDownTestSuite.
  static void SetUpTestSuite() {
    KV::Test::UseOffscreenVideo();
    LeakCheckPause();
    std::string error;
    device = GPU::CreateDevice(nullptr, error);
    ASSERT_NE(device, nullptr) << error;
    GPU::PresentParams params;
    params.width = params.height = SIZE;
    ASSERT_TRUE(device->reset(params));
    GPU::Viewport viewport;
    viewport.width = viewport.height = SIZE;
    device->setViewport(viewport);
  }
  static void TearDownTestSuite() {
    if (device) GPU::DeleteDevice(device);
    device = nullptr;
    LeakCheckResume();
  }

  void SetUp() override {
    ASSERT_NE(device, nullptr);
    // Gives each constant of Main a register image of registerSize / 4 floats, from its stored
    // defaults or zeros. The fixture object is new for each test, so changes made by set don't
    // carry over. A constant that exists only in another shader file has no entry here.
    for (const ConstantRec &c : MainFile().constants) {
      std::vector<Flt> &image = values[c.name];
      image = c.hasData ? c.data : std::vector<Flt>(c.registerSize / 4, 0.0f);
    }
    // The device is shared by the tests, so the states they rely on are set again. Without depth
    // test, culling and blending, a covered pixel holds just what the pixel shader wrote.
    device->setRenderState(GPU::RS_ZENABLE, 0);
    device->setRenderState(GPU::RS_CULLMODE, GPU::CULL_NONE);
    device->setRenderState(GPU::RS_ALPHABLENDENABLE, 0);
    // Opaque black: pixels that nothing covers read back as 0, 0, 0, 255.
    device->clear(GPU::CLEAR_TARGET, 0xFF000000, 1, 0);
  }
  void TearDown() override {
    for (GPU::Program *p : programs) device->releaseProgram(p);
    for (GPU::Shader *s : shaders) device->releaseShader(s);
    for (GPU::VertexDecl *d : decls) device->releaseVertexDecl(d);
    // Sampler 0 is emptied before the textures are released, since bindPointTexture leaves its
    // texture bound there.
    device->setTexture(0, nullptr);
    for (GPU::Texture *t : textures) device->releaseTexture(t);
    device->setProgram(nullptr);
    device->setVertexDecl(nullptr);
    // Fails the test when the device recorded an error during it, even if the pixels came out
    // right.
    EXPECT_EQ(device->takeError(), 0u);
  }

  void set(const char *name, std::vector<Flt> v, Int at = 0) {
    // Changes only the copy on the host; the device sees it at the next apply. "at" counts floats,
    // not registers, so 4 addresses the second register of "Color". A short list leaves the
    // remaining values alone. An unknown name or an index past the end throws.
    std::vector<Flt> &image = values.at(name);
    for (size_t i = 0; i < v.size(); i++) image.at(size_t(at) + i) = v[i];
  }

  // Makes the technique current: program, its ranges from the register images.
  Bool apply(const char *name, std::string &log, const ShaderFileRec &file = MainFile()) {
    // Compiles and links afresh on each call and uploads the values as they are now, so a test
    // calls it again after set. The values come from the same map for any file, so a constant of
    // SimpleFile works when Main declares it too; otherwise at() throws.
    const TechRec *t = file.tech(name);
    if (!t) {
      log = "no technique";
      return false;
    }
    GPU::Shader *vs = device->createVertexShader(file.vertexCode.at(t->vertexShader).c_str(), log);
    GPU::Shader *ps = device->createPixelShader(file.pixelCode.at(t->pixelShader).c_str(), log);
    // The shaders are noted before linking, so TearDown releases them even when the link fails or
    // only one of them compiled.
    if (vs) shaders.push_back(vs);
    if (ps) shaders.push_back(ps);
    GPU::Program *p = vs && ps ? device->linkProgram(vs, ps, log) : nullptr;
    if (!p) return false;
    programs.push_back(p);
    device->setProgram(p);
    // offset is in bytes and the register image in floats, hence the division by 4: offset 16
    // begins at float 4, the constant's second register.
    for (const RangeRec &r : t->vertexRanges)
      device->setVertexConstants(Int(r.start), &values.at(r.constant)[r.offset / 4], Int(r.count));
    for (const RangeRec &r : t->pixelRanges)
      device->setPixelConstants(Int(r.start), &values.at(r.constant)[r.offset / 4], Int(r.count));
    return true;
  }

  void draw(const std::vector<GPU::VertexElement> &elements, GPU::Primitive type, Int count, const std::vector<Flt> &v,
            Int stride) {
    // count is the number of primitives, not vertices: a strip of 2 triangles reads 4 vertices.
    // stride is in bytes. The declaration made here is kept until TearDown.
    GPU::VertexDecl *d = device->createVertexDecl(elements.data(), Int(elements.size()));
    ASSERT_NE(d, nullptr);
    decls.push_back(d);
    device->setVertexDecl(d);
    EXPECT_TRUE(device->drawPrimitiveUP(type, count, v.data(), stride));
  }

  // Reads one pixel back as r, g, b, a. Row 0 is the top of the picture, where clip space y is 1.
  std::vector<Byte> pixel(Int x, Int y) {
    std::vector<Byte> rgba(4);
    EXPECT_TRUE(device->readBackBuffer(x, y, 1, 1, rgba.data()));
    return rgba;
  }

  // A texture of b, g, r, a bytes on sampler 0, sampled at the nearest texel; it goes at the end of
  // the test.
  void bindPointTexture(Int width, Int height, const Byte *texels) {
    GPU::Texture *tex = device->createTexture(width, height, 1, GPU::FORMAT_A8R8G8B8);
    ASSERT_NE(tex, nullptr);
    // Noted before the upload is checked, so the texture is released even when that assertion ends
    // the function.
    textures.push_back(tex);
    ASSERT_TRUE(device->updateTexture(tex, 0, texels, width * 4));
    device->setTexture(0, tex);
    device->setSamplerState(0, GPU::SAMP_MINFILTER, GPU::FILTER_POINT);
    device->setSamplerState(0, GPU::SAMP_MAGFILTER, GPU::FILTER_POINT);
    // The texture has a single level, so there is nothing to filter between levels.
    device->setSamplerState(0, GPU::SAMP_MIPFILTER, GPU::FILTER_NONE);
  }

  // The back buffer is 32 x 32, so one pixel is 1/16 of clip space and clip x = 0 lies between
  // pixels 15 and 16. The tests choose their sample pixels by this.
  static constexpr Int SIZE = 32;
  static GPU::Device *device;
  std::map<std::string, std::vector<Flt>> values;
  std::vector<GPU::Program *> programs;
  std::vector<GPU::Shader *> shaders;
  std::vector<GPU::VertexDecl *> decls;
  std::vector<GPU::Texture *> textures;
};
GPU::Device *MainOnDevice::device = nullptr;

// An element gives its byte offset, format, usage and usage index; two floats per vertex make the
// stride of 8 used with it.
const std::vector<GPU::VertexElement> Pos2D = {{0, GPU::DECL_FLOAT2, GPU::USAGE_POSITION, 0}};
// The texture coordinate follows the two position floats at byte 8, for a stride of 16.
const std::vector<GPU::VertexElement> Pos2DTex = {{0, GPU::DECL_FLOAT2, GPU::USAGE_POSITION, 0},
                                                  {8, GPU::DECL_FLOAT2, GPU::USAGE_TEXCOORD, 0}};

// Packs four colour bytes into the bits of one float, so that they can travel in a vertex array of
// floats. The value is no number to calculate with; the vertex declaration reads it back as four
// bytes, where 255 stands for 1.
Flt ColorBits(Byte r, Byte g, Byte b, Byte a) {
  Byte c[4] = {r, g, b, a};
  Flt f;
  std::memcpy(&f, c, 4);
  return f;
}

// The left half of the screen in screen units of a 2x2 unit screen: x -1..0, y -1..1.
const std::vector<Flt> LeftHalf = {-1, 1, 0, 1, -1, -1, 0, -1};

} // namespace

TEST_F(MainOnDevice, EveryTechniqueCompilesAndLinks) {
  for (const TechRec &t : MainFile().techs) {
    std::string log;
    // An expectation rather than an assertion, so one run lists each technique that fails, with
    // its own log. The programs made here pile up until TearDown.
    EXPECT_TRUE(apply(t.name.c_str(), log)) << t.name << "\n" << log;
  }
}

// The simple path's shading: colour x (ambient + the directional light's colour x lambert); an
// alpha below one half is cut away. Positions pass the default object and projection matrices
// unchanged; the face looks at the eye (-z) and the light comes from the eye.
TEST_F(MainOnDevice, SimpleFamilyShadesWithAmbientAndOneLight) {
  // Three floats of position and three of normal: 24 bytes a vertex.
  const std::vector<GPU::VertexElement> posNrm = {{0, GPU::DECL_FLOAT3, GPU::USAGE_POSITION, 0},
                                                  {12, GPU::DECL_FLOAT3, GPU::USAGE_NORMAL, 0}};
  const std::vector<Flt> quad = {-1, 1, 0.5f, 0, 0, -1, 0, 1, 0.5f, 0, 0, -1, -1, -1, 0.5f, 0, 0, -1, 0, -1, 0.5f, 0, 0, -1};
  set("Material", {0.5f, 1, 0.25f, 1});
  set("AmbColor", {0.4f, 0.4f, 0.4f, 1});
  set("Light_dir", {0, 0, -1, 0, 0.5f, 0.5f, 0.5f, 0});
  std::string log;
  ASSERT_TRUE(apply("T010100010", log, SimpleFile())) << log; // lit, no image
  draw(posNrm, GPU::PRIM_TRIANGLESTRIP, 2, quad, 24);
  std::vector<Byte> lit = pixel(SIZE / 4, SIZE / 2), outside = pixel(3 * SIZE / 4, SIZE / 2);
  // The factor is 0.4 ambient + 0.5 x 1 for a face turned fully to the light = 0.9. Times 255 that
  // gives 0.5 x 229.5 = 114.75, 229.5 and 0.25 x 229.5 = 57.4.
  const Int want[3] = {115, 230, 57}; // (0.5, 1, 0.25) x 0.9
  for (Int i = 0; i < 3; i++) EXPECT_NEAR(lit[i], want[i], 1) << i;
  EXPECT_EQ(outside[0] + outside[1] + outside[2], 0);

  // Alpha-tested with base0 ("Col", sampler 0): its alpha times the material's.
  const std::vector<GPU::VertexElement> posNrmTex = {{0, GPU::DECL_FLOAT3, GPU::USAGE_POSITION, 0},
                                                     {12, GPU::DECL_FLOAT3, GPU::USAGE_NORMAL, 0},
                                                     {24, GPU::DECL_FLOAT2, GPU::USAGE_TEXCOORD, 0}};
  std::vector<Flt> textured;
  // Repeats the quad's six floats per vertex and appends a texture coordinate, which makes 8
  // floats or the stride of 32 below. The coordinate is the same at each corner because the
  // texture has one texel.
  for (Int v = 0; v < 4; v++) {
    textured.insert(textured.end(), quad.begin() + v * 6, quad.begin() + v * 6 + 6);
    textured.insert(textured.end(), {0.5f, 0.5f});
  }
  const Byte white[4] = {255, 255, 255, 255};
  bindPointTexture(1, 1, white);
  for (Flt alpha : {0.3f, 0.8f}) {
    // Wipes the lit quad of the previous draw, so a cut pixel reads as 0 and not as the old
    // colour.
    device->clear(GPU::CLEAR_TARGET, 0xFF000000, 1, 0);
    set("Material", {1, 1, 1, alpha});
    ASSERT_TRUE(apply("T011110010", log, SimpleFile())) << log;
    draw(posNrmTex, GPU::PRIM_TRIANGLESTRIP, 2, textured, 32);
    lit = pixel(SIZE / 4, SIZE / 2);
    // Alpha 0.3 is cut and leaves the cleared black. Alpha 0.8 passes and shows 0.9 x 255 = 229.5;
    // blending is off, so alpha does not dim it.
    EXPECT_NEAR(lit[1], alpha < 0.5f ? 0 : 230, 1) << "alpha " << alpha;
  }
}

TEST_F(MainOnDevice, FlatColourThroughTheScreenTransform) {
  set("Coords", {1, 1, 0, 0});
  set("Color", {1, 0, 0, 1});
  std::string log;
  ASSERT_TRUE(apply("Draw2DFlat", log)) << log;
  // Coords holds the scale in its first two values and the offset in the last two; 1, 1, 0, 0
  // leaves the positions as they are. Pixel 4 lies in the left half and pixel 27 in the right.
  draw(Pos2D, GPU::PRIM_TRIANGLESTRIP, 2, LeftHalf, 8);
  EXPECT_EQ(pixel(4, 16), (std::vector<Byte>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(27, 16), (std::vector<Byte>{0, 0, 0, 255}));

  // Scaled by half and moved right by half: the quad covers x 0.5 .. 1 in clip space.
  device->clear(GPU::CLEAR_TARGET, 0xFF000000, 1, 0);
  set("Coords", {0.5f, 1, 1, 0});
  set("Color", {0, 1, 0, 1});
  // Applied again because the new values reach the device only here. x becomes 0.5 x + 1, which
  // takes -1 to 0.5 and 0 to 1, so the quad covers pixels 24 to 31: 28 is inside and 20 outside.
  ASSERT_TRUE(apply("Draw2DFlat", log)) << log;
  draw(Pos2D, GPU::PRIM_TRIANGLESTRIP, 2, LeftHalf, 8);
  EXPECT_EQ(pixel(28, 16), (std::vector<Byte>{0, 255, 0, 255}));
  EXPECT_EQ(pixel(20, 16), (std::vector<Byte>{0, 0, 0, 255}));
}

TEST_F(MainOnDevice, VertexColoursAndWorldPositions) {
  // Draw3DCol with the default identity camera and projection: world x, y are clip x, y.
  std::string log;
  ASSERT_TRUE(apply("Draw3DCol", log)) << log;
  Flt blue = ColorBits(0, 0, 255, 255);
  const std::vector<Flt> v = {0, 1, 0.5f, blue, 1, 1, 0.5f, blue, 0, -1, 0.5f, blue, 1, -1, 0.5f, blue};
  // The colour sits after the three position floats at byte 12, with usage index 1, and brings the
  // vertex to 16 bytes.
  draw({{0, GPU::DECL_FLOAT3, GPU::USAGE_POSITION, 0}, {12, GPU::DECL_UBYTE4N, GPU::USAGE_COLOR, 1}},
       GPU::PRIM_TRIANGLESTRIP, 2, v, 16);
  EXPECT_EQ(pixel(24, 10), (std::vector<Byte>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(8, 10), (std::vector<Byte>{0, 0, 0, 255}));
}

TEST_F(MainOnDevice, TheDeviceClipPlaneCutsThreeDDrawing) {
  std::string log;
  ASSERT_TRUE(apply("Draw3DFlat", log)) << log;
  const Flt keepRight[4] = {1, 0, 0, 0}; // clip space: x >= 0 stays
  device->setClipPlane(0, keepRight);
  device->setRenderState(GPU::RS_CLIPPLANEENABLE, 1);
  // The quad covers the whole screen, so the black left half is the work of the clip plane alone.
  const std::vector<Flt> v = {-1, 1, 0.5f, 1, 1, 0.5f, -1, -1, 0.5f, 1, -1, 0.5f};
  draw({{0, GPU::DECL_FLOAT3, GPU::USAGE_POSITION, 0}}, GPU::PRIM_TRIANGLESTRIP, 2, v, 12);
  // Switched off at once, as the device is shared and SetUp does not reset this state.
  device->setRenderState(GPU::RS_CLIPPLANEENABLE, 0);
  EXPECT_EQ(pixel(24, 10), (std::vector<Byte>{255, 255, 255, 255})); // "Color[0]" starts white
  EXPECT_EQ(pixel(8, 10), (std::vector<Byte>{0, 0, 0, 255}));
}

TEST_F(MainOnDevice, TexturedQuadsWithColourAndAddedColour) {
  // A 2x2 texture, bytes b, g, r, a: red, green / blue, white.
  const Byte texels[16] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
  bindPointTexture(2, 2, texels);
  // The coordinate v = 0 goes with the top edge, so the first texel row, red and green, appears at
  // the top and white at the bottom right.
  const std::vector<Flt> fullScreen = {-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, -1, 1, 1};

  struct Case {
    // color0 and color1 go to the first and second register of "Color". The first multiplies the
    // texel and the second is added where the technique uses them.
    const char *tech;
    std::vector<Flt> color0, color1;
    std::vector<Byte> topLeft, bottomRight;
  };
  // For DrawC the red texel gives (0.5, 0, 0) + (0, 0, 0.5), or 128, 0, 128. On white the blue sum
  // of 1.5 stops at 255. DrawTexX spreads the red channel over r, g and b and DrawTexZ the blue
  // one, so the red texel turns white and black.
  const Case cases[] = {
      {"Draw", {0, 0, 0, 0}, {0, 0, 0, 0}, {255, 0, 0, 255}, {255, 255, 255, 255}},
      {"DrawC", {0.5f, 1, 1, 1}, {0, 0, 0.5f, 0}, {128, 0, 128, 255}, {128, 255, 255, 255}},
      {"DrawTexC", {1, 0, 1, 1}, {0, 0.25f, 0, 0}, {255, 64, 0, 255}, {255, 64, 255, 255}},
      {"DrawTexX", {0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 255}, {255, 255, 255, 255}},
      {"DrawTexZ", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 255}, {255, 255, 255, 255}},
  };
  set("Coords", {1, 1, 0, 0});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tech);
    device->clear(GPU::CLEAR_TARGET, 0xFF000000, 1, 0);
    set("Color", c.color0, 0);
    set("Color", c.color1, 4);
    std::string log;
    ASSERT_TRUE(apply(c.tech, log)) << log;
    draw(Pos2DTex, GPU::PRIM_TRIANGLESTRIP, 2, fullScreen, 16);
    // Both pixels lie well inside their quarter of the screen, so each shows one texel.
    std::vector<Byte> tl = pixel(4, 4), br = pixel(SIZE - 5, SIZE - 5);
    for (Int i = 0; i < 4; i++) {
      EXPECT_NEAR(tl[i], c.topLeft[i], 1) << i;
      EXPECT_NEAR(br[i], c.bottomRight[i], 1) << i;
    }
  }
}

TEST_F(MainOnDevice, FontGlyphOverItsShadowShadedDownward) {
  // One texel: glyph coverage (alpha) 1 on the left texel, only shadow (red) on the right one.
  const Byte texels[8] = {0, 0, 0, 255, 0, 0, 255, 0};
  bindPointTexture(2, 1, texels);
  set("Coords", {1, 1, 0, 0});
  set("Color", {0, 1, 0, 1});
  set("FontShadow", {0.5f});
  set("FontShade", {1});
  set("FontPow", {1});
  std::string log;
  ASSERT_TRUE(apply("FontH", log)) << log;
  // x, y, u, v, shade: 1 at the top (clamped from 3.5 it is fully lit), 0 at the bottom.
  const std::vector<Flt> v = {-1, 1, 0, 0, 1, 1, 1, 1, 0, 1, -1, -1, 0, 1, 0, 1, -1, 1, 1, 0};
  // Two floats of position, two of texture coordinate and the shade at byte 16: 20 bytes a vertex.
  draw({{0, GPU::DECL_FLOAT2, GPU::USAGE_POSITION, 0}, {8, GPU::DECL_FLOAT2, GPU::USAGE_TEXCOORD, 0},
        {16, GPU::DECL_FLOAT1, GPU::USAGE_PSIZE, 0}},
       GPU::PRIM_TRIANGLESTRIP, 2, v, 20);
  std::vector<Byte> glyphTop = pixel(4, 0), glyphLow = pixel(4, SIZE - 1), shadow = pixel(SIZE - 5, 8);
  // Pixel centres lie half a pixel inside the edge, so the shade in the last row is about 0.5 / 32
  // = 0.016 and not quite 0; the tolerance of 8 leaves room for that.
  EXPECT_NEAR(glyphTop[1], 255, 8);
  EXPECT_NEAR(glyphLow[1], 0, 8); // darkened to black at the bottom by the full shade
  EXPECT_EQ(glyphTop[3], 255);
  EXPECT_EQ(shadow[1], 0); // the shadow is black ...
  // The right texel has no glyph coverage and full shadow, so the alpha is the FontShadow value
  // alone: 0.5 x 255 = 127.5.
  EXPECT_NEAR(shadow[3], 128, 1); // ... with half its coverage
}
