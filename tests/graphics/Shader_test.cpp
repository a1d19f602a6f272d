// Shader files, parameters and techniques on the recording device: the "SHDR" reader and its
// checks, shared constants, copy lists and element views, setters, applying and uploading, sampler
// states, technique names, the store's folder and the effect sets.
// Constants live for the whole run, so every test uses names of its own.
#include "DisplayFixture.h"
#include "ShaderTestFile.h"
#include "TestUtil.h"
#include "graphics/MainShader.h"
#include "misc/PakSet.h"

#include <atomic>
#include <fstream>
#include <thread>

using namespace KV;
using namespace KV::Test;
using GPU::RecordingDevice;

namespace {

// Loads shader files built in memory and checks what reaches a device that records its calls. A
// typical test loads bytes into the shader member, looks a technique up, which makes its stages,
// applies it, and then reads the recorded calls and registers. The parameters found by name are
// shared between shaders, so a value set through one pointer is seen by techniques of several
// files. TearDown deletes the shader before the base class takes the display down.
class ShaderTest : public RecordedDisplay {
 protected:
  Shader shader;
  void TearDown() override {
    shader.del();
    RecordedDisplay::TearDown();
  }
  // Keeps the vertex and pixel uploads in one list in the order they were sent, which asking for
  // one kind at a time would lose.
  std::vector<RecordingDevice::Call> constants() const {
    std::vector<RecordingDevice::Call> out;
    for (const auto &c : device.calls)
      if (c.kind == RecordingDevice::CALL_VERTEX_CONSTANTS || c.kind == RecordingDevice::CALL_PIXEL_CONSTANTS)
        out.push_back(c);
    return out;
  }
};

// --- the file ---

// One constant "FixA" (a float4 with initial data 1, 2, 3, 4), one image, one stage of each kind
// and the technique "T" reading FixA into vertex register 5.
const Byte FixtureFile[] = {
    'S', 'H', 'D', 'R', 0, 0, 0, 0, // magic, reserved
    0,                              // version
    1, 0, 0, 0,                     // constants
    4, 0, 0, 0, 'F', 'i', 'x', 'A', // name
    16, 0, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0, // source size, register size, elements
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, // one copy: src 0, dst 0, 16 bytes
    1,                                                 // initial data follows
    0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0x80, 0x40,
    1, 0, 0, 0, 4, 0, 0, 0, 'F', 'i', 'm', 'g', // images
    1, 0, 0, 0, 2, 0, 0, 0, 'v', 's',           // vertex stages
    1, 0, 0, 0, 2, 0, 0, 0, 'p', 's',           // pixel stages
    1, 0, 0, 0,                                 // techniques
    1, 0, 0, 0, 'T', 0, 0, 0, 0, 0, 0, 0, 0,    // name, vertex and pixel stage
    1, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 'F', 'i', 'm', 'g', // sampler 3 samples "Fimg"
    1, 0, 0, 0, 4, 0, 0, 0, 'F', 'i', 'x', 'A', 5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, // vertex range
    0, 0, 0, 0,                                                                       // pixel ranges
};

TEST_F(ShaderTest, ReadsAHandMadeFile) {
  ASSERT_TRUE(LoadShaderBytes(shader, std::vector<Byte>(FixtureFile, FixtureFile + sizeof(FixtureFile))));
  ShaderParam *p = FindShaderParam("FixA");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->registerSize, 16);
  // The last four initial bytes, 0, 0, 0x80, 0x40, are the float 4 stored low byte first.
  EXPECT_EQ(RegisterFlt(p, 3), 4.0f);
  ASSERT_TRUE(ShaderImages.find(AnsiStr("Fimg")));
  // Loading alone makes no stages; this lookup does.
  ShaderTech *t = shader.lookupTech("T");
  ASSERT_TRUE(t);
  EXPECT_EQ(shader.vertexShaders[0].size, 0); // the source is gone once the stage is made
  t->apply();
  EXPECT_EQ(CurrentShaderTech, t);
  auto textures = device.callsOf(RecordingDevice::CALL_TEXTURE);
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(textures[0].a, 3);
  auto sent = device.callsOf(RecordingDevice::CALL_VERTEX_CONSTANTS);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].a, 5);
  // The range starts at vertex register 5, so the second float of the constant, 2, arrives at
  // [5][1].
  EXPECT_EQ(device.vertexRegisters[5][1], 2.0f);
}

TEST_F(ShaderTest, BadFilesFailAndLeaveTheShaderEmpty) {
  FileDef good;
  good.constants = {{"BadA"}};
  // The second technique is there for the cases that swap the two or give both the same name.
  good.techs = {{"A", 0, 0, {{0, "BadImg"}}, {{"BadA", 0, 1}}, {}}, {"B"}};
  // Loading a good file first means that the first refused load must also clear what the shader
  // already holds.
  ASSERT_TRUE(LoadShaderBytes(shader, BuildShaderFile(good)));
  struct Case {
    const char *what;
    void (*change)(FileDef &f);
  };
  // Each case changes one thing in a copy of the good file, mostly to just past a limit: a copy of
  // 16 bytes to byte 4 ends at 20 of 16, a copy of 13 bytes from byte 4 ends at 17 of 16, and the
  // pixel range covers registers 223 and 224.
  const Case cases[] = {
      {"vertex range past the register file", [](FileDef &f) { f.techs[0].vertexRanges[0].start = 256; }},
      {"pixel range past the register file", [](FileDef &f) { f.techs[0].pixelRanges = {{"BadA", 223, 2}}; }},
      {"range past the constant", [](FileDef &f) { f.techs[0].vertexRanges[0].offset = 16; }},
      {"unaligned range", [](FileDef &f) { f.techs[0].vertexRanges[0].offset = 2; }},
      {"copy past the registers", [](FileDef &f) { f.constants[0].copies = {{0, 4, 16}}; }},
      {"copy past the structure", [](FileDef &f) { f.constants[0].copies = {{4, 0, 13}}; }},
      {"no structure", [](FileDef &f) { f.constants[0].source = 0; }},
      {"no registers", [](FileDef &f) { f.constants[0].reg = 0; }},
      {"array element past the registers",
       [](FileDef &f) {
         // The first element fits, but the second starts at byte 24 and its 16-byte copy ends at
         // 40 of 32.
         f.constants[0].reg = 32;
         f.constants[0].elements = 2;
         f.constants[0].dstStride = 24;
         f.constants[0].srcStride = 0;
       }},
      {"more elements than registers",
       [](FileDef &f) {
         // 64 bytes are four registers, one too few for five elements. The copy list is emptied so
         // that the element count itself is what gets refused.
         f.constants[0].reg = 64;
         f.constants[0].elements = 5;
         f.constants[0].copies = {};
       }},
      {"techniques out of order", [](FileDef &f) { std::swap(f.techs[0], f.techs[1]); }},
      {"same technique twice", [](FileDef &f) { f.techs[1].name = "A"; }},
      {"sampler past the last", [](FileDef &f) { f.techs[0].images[0].first = 20; }},
  };
  for (const Case &c : cases) {
    FileDef f = good;
    c.change(f);
    EXPECT_FALSE(LoadShaderBytes(shader, BuildShaderFile(f))) << c.what;
    EXPECT_EQ(shader.techs.count, 0) << c.what;
    EXPECT_EQ(shader.vertexShaders.count, 0) << c.what;
  }
  // The header, and a file cut anywhere.
  std::vector<Byte> bytes = BuildShaderFile(good);
  // These bytes begin the magic, the reserved word and the version; flipping one bit in any of
  // them must refuse the file.
  for (size_t at : {size_t(0), size_t(4), size_t(8)}) {
    std::vector<Byte> bad = bytes;
    bad[at] ^= 1;
    EXPECT_FALSE(LoadShaderBytes(shader, bad)) << at;
  }
  // Tries each length short of the full file, so the reader has to notice the end of the data
  // inside every kind of field, down to an empty file.
  for (size_t n = 0; n < bytes.size(); n++)
    EXPECT_FALSE(LoadShaderBytes(shader, std::vector<Byte>(bytes.begin(), bytes.begin() + long(n)))) << n;
}

TEST_F(ShaderTest, FilesShareIdenticalConstants) {
  FileDef a, b;
  a.constants = {{"ShareCam", 48, 48, 1, {{0, 0, 48}}, 0, 0, {1, 2, 3}}};
  a.techs = {{"TA", 0, 0, {}, {{"ShareCam", 4, 3}}, {}}};
  // The copy keeps the sizes and the copy list, which must agree for sharing, and differs only in
  // initial data and technique name.
  b = a;
  b.constants[0].initial = {7, 7, 7};
  b.techs[0].name = "TB";
  Shader other;
  ASSERT_TRUE(LoadShaderBytes(shader, BuildShaderFile(a)));
  ASSERT_TRUE(LoadShaderBytes(other, BuildShaderFile(b), u"Other"));
  ShaderParam *p = FindShaderParam("ShareCam");
  ASSERT_TRUE(p);
  EXPECT_EQ(RegisterFlt(p, 0), 1.0f); // the second file's initial data is ignored
  // Both ranges point to one parameter object, which is what lets a single set reach both files.
  EXPECT_EQ(shader.techs[0].vertexRanges[0].param, other.techs[0].vertexRanges[0].param);

  // Set once, applied through two files: the same registers reach the device.
  p->setMatrix(Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(5, 6, 7)));
  shader.lookupTech("TA")->apply();
  // The matrix is stored by rows with the position last in each, so float 3 of the first register
  // is the x position, 5.
  Flt first = device.vertexRegisters[4][3];
  // Wipes the recorded value, so the 5 seen after the second apply must have been sent by the
  // other file's technique.
  device.vertexRegisters[4][3] = 0;
  other.lookupTech("TB")->apply();
  EXPECT_EQ(first, 5.0f);
  EXPECT_EQ(device.vertexRegisters[4][3], 5.0f);
}

TEST_F(ShaderTest, RedefinitionWithOtherSizesEndsTheProgram) {
  FileDef a;
  a.constants = {{"RedefA"}};
  ASSERT_TRUE(LoadShaderBytes(shader, BuildShaderFile(a)));
  // The name already exists with 16 bytes of registers. A clash with an existing constant ends the
  // program instead of returning false like a malformed file.
  a.constants[0].reg = 32;
  EXPECT_EXIT(LoadShaderBytes(shader, BuildShaderFile(a), u"Second"), testing::ExitedWithCode(255),
              "Shader Param \"RedefA\"\nfrom Shader File \"Second\"\nAlready exists in Shader Constants Map but with "
              "different parameters");
  // Twice in one file, checked before the file defines anything.
  FileDef twice;
  // The sizes are equal here and only the copy lists differ, 16 bytes against 12; that alone
  // counts as different parameters.
  twice.constants = {{"RedefB"}, {"RedefB", 16, 16, 1, {{0, 0, 12}}}};
  EXPECT_EXIT(LoadShaderBytes(shader, BuildShaderFile(twice), u"Twice"), testing::ExitedWithCode(255),
              "Shader Param \"RedefB\"\nfrom Shader File \"Twice\"\nAlready exists");
}

TEST_F(ShaderTest, RangeOfAnUndefinedConstantEndsTheProgram) {
  FileDef a;
  // The constant is neither in this file nor defined by an earlier one. Unlike a range that is too
  // long, this is fatal.
  a.techs = {{"T", 0, 0, {}, {{"NoSuchConstant", 0, 1}}, {}}};
  EXPECT_EXIT(LoadShaderBytes(shader, BuildShaderFile(a)), testing::ExitedWithCode(255),
              "Shader Technique refers to non existing constant");
}

// A file refused for a range past its constant defines nothing: the same names may come again
// with other sizes.
TEST_F(ShaderTest, RefusedFileLeavesNoTrace) {
  FileDef first;
  first.constants = {{"TraceA"}, {"TraceB", 32, 32, 1, {{0, 0, 32}}}};
  first.images = {"TraceImg"};
  // The range on "TraceB" starts at byte 32 of a 32-byte constant. What precedes it is valid, so
  // the refusal comes at a late point, when names could already have been registered.
  first.techs = {{"T", 0, 0, {{0, "TraceBound"}}, {{"TraceA", 0, 1}, {"TraceB", 0, 1, 32}}, {}}};
  ASSERT_FALSE(LoadShaderBytes(shader, BuildShaderFile(first), u"First"));
  EXPECT_FALSE(ShaderConstants.find(AnsiStr("TraceA")));
  EXPECT_FALSE(ShaderConstants.find(AnsiStr("TraceB")));
  EXPECT_FALSE(ShaderImages.find(AnsiStr("TraceImg")));
  EXPECT_FALSE(ShaderImages.find(AnsiStr("TraceBound")));

  FileDef second;
  // The sizes are exchanged compared with the first file. Had that file left its definitions
  // behind, this load would end the program over the mismatch.
  second.constants = {{"TraceA", 32, 32, 1, {{0, 0, 32}}}, {"TraceB"}};
  second.techs = {{"T", 0, 0, {}, {{"TraceA", 0, 2}}, {}}};
  ASSERT_TRUE(LoadShaderBytes(shader, BuildShaderFile(second), u"Second"));
  EXPECT_EQ(FindShaderParam("TraceA")->registerSize, 32);
  EXPECT_EQ(FindShaderParam("TraceB")->registerSize, 16);

  // Against a constant of an earlier file, likewise.
  FileDef third;
  third.constants = {{"TraceC"}};
  third.images = {"TraceImg3"};
  // "TraceA" is 32 bytes by now. Two registers from byte 16 would end at 48, so this file is
  // refused because of a constant it does not define itself.
  third.techs = {{"T", 0, 0, {}, {{"TraceC", 0, 1}, {"TraceA", 1, 2, 16}}, {}}};
  ASSERT_FALSE(LoadShaderBytes(shader, BuildShaderFile(third), u"Third"));
  EXPECT_FALSE(ShaderConstants.find(AnsiStr("TraceC")));
  EXPECT_FALSE(ShaderImages.find(AnsiStr("TraceImg3")));
}

// An array's element count is bounded by its registers before anything loops over the elements:
// without copies a huge count used to cost a loop per element.
TEST_F(ShaderTest, HugeElementCountsAreRefused) {
  FileDef huge;
  // Registers of 16 bytes hold one element, far fewer than claimed. The empty copy list leaves no
  // copy to check, so the refusal has to come from the count.
  for (Int i = 0; i < 64; i++) huge.constants.push_back({"HugeArr" + std::to_string(i), 16, 16, 0x7FFFFFFF, {}, 0, 0});
  EXPECT_FALSE(LoadShaderBytes(shader, BuildShaderFile(huge)));
  EXPECT_FALSE(ShaderConstants.find(AnsiStr("HugeArr0")));

  FileDef fits; // one register per element
  // 64 bytes for four elements give exactly 16 each, the tightest case that is still accepted.
  fits.constants = {{"FitArr", 16, 64, 4, {}, 16, 4}};
  ASSERT_TRUE(LoadShaderBytes(shader, BuildShaderFile(fits)));
  EXPECT_EQ(FindShaderParam("FitArr")->elements, 4);
}

TEST_F(ShaderTest, ArrayCopyListsExpandByTheirStrides) {
  FileDef a;
  // Two copies for each of four elements make eight entries. The destination advances by 48 per
  // element and the source by 64.
  a.constants = {{"StrideA", 256, 256, 4, {{0, 0, 12}, {16, 16, 16}}, 48, 64, {}}};
  ASSERT_TRUE(LoadShaderBytes(shader, BuildShaderFile(a)));
  ShaderParam *p = FindShaderParam("StrideA");
  ASSERT_TRUE(p);
  ASSERT_EQ(p->fileCopies.count, 8);
  // Entries are grouped by element, so 6 and 7 are the two copies of element 3, at source 192 and
  // 208 and destination 144 and 160.
  EXPECT_EQ(p->fileCopies[6].src, 3 * 64);
  EXPECT_EQ(p->fileCopies[6].dst, 3 * 48);
  EXPECT_EQ(p->fileCopies[7].src, 16 + 3 * 64);
  EXPECT_EQ(p->fileCopies[7].dst, 16 + 3 * 48);
  EXPECT_EQ(RegisterFlt(p, 63), 0.0f); // no initial data: zeros
}

// --- lookup ---

TEST_F(ShaderTest, TechniqueLookup) {
  FileDef a;
  // The file has a single pixel stage, so index 5 names none. Loading accepts this, and the
  // technique fails only when it is looked up.
  a.techs = {{"Alpha"}, {"BadPixel", 0, 5}, {"Beta"}};
  ASSERT_TRUE(LoadShaderBytes(shader, BuildShaderFile(a)));
  EXPECT_TRUE(shader.lookupTech("Alpha"));
  EXPECT_TRUE(shader.lookupTech("Beta"));
  EXPECT_FALSE(shader.lookupTech("alpha")); // names keep their case
  EXPECT_FALSE(shader.lookupTech("BadPixel"));
  EXPECT_FALSE(shader.lookupTech(""));
  // An empty name gives null even here, where an unknown name ends the program.
  EXPECT_FALSE(shader.requireTech(""));
  // The unusable technique stays in the list; a failed lookup does not remove it.
  EXPECT_EQ(shader.techs.count, 3);
  EXPECT_EXIT(shader.requireTech("Gamma"), testing::ExitedWithCode(255),
              "Error accessing ShaderTech \"Gamma\" in Shader \"\".\nTechnique not found in shader.");
  // Present but unusable: no reason line.
  EXPECT_EXIT(shader.requireTech("BadPixel"), testing::ExitedWithCode(255),
              "Error accessing ShaderTech \"BadPixel\" in Shader \"\"\\.\n$");
}

TEST_F(ShaderTest, FailedStagesLeaveTheTechniqueUnusable) {
  FileDef a;
  a.techs = {{"T"}};
  ASSERT_TRUE(LoadShaderBytes(shader, BuildShaderFile(a)));
  device.shadersFail = true;
  EXPECT_FALSE(shader.lookupTech("T"));
  // The device would succeed from here on, so the next failure shows that the first result was
  // kept.
  device.shadersFail = false;
  EXPECT_FALSE(shader.lookupTech("T")); // one attempt: the source is gone
  EXPECT_EQ(shader.vertexShaders[0].code, nullptr);
}

// Threads that look one technique up at once share one attempt: the stages and the program are
// made once, and every thread sees them (ThreadSanitizer watches the first, lock-free test).
TEST_F(ShaderTest, ConcurrentLookupsMakeTheTechniqueOnce) {
  FileDef a;
  a.techs = {{"T"}};
  ASSERT_TRUE(LoadShaderBytes(shader, BuildShaderFile(a)));
  // Works as a starting gate: each thread takes one off and spins until the count is zero, so the
  // lookups begin close together. The number must equal the number of threads, or the gate would
  // not open.
  std::atomic<Int> waiting{8};
  // Each thread writes its own entry and the results are read after the joins, so the array needs
  // no lock.
  ShaderTech *found[8] = {};
  std::vector<std::thread> threads;
  for (Int i = 0; i < 8; i++)
    threads.emplace_back([&, i] {
      waiting--;
      while (waiting.load()) std::this_thread::yield();
      found[i] = shader.lookupTech("T");
    });
  for (std::thread &t : threads) t.join();
  for (ShaderTech *t : found) EXPECT_EQ(t, &shader.techs[0]);
  // One vertex and one pixel stage. More would mean that two threads had each made their own.
  EXPECT_EQ(device.shadersLive, 2);
  EXPECT_EQ(device.programsLive, 1);
}

TEST_F(ShaderTest, DeletingReleasesStagesAndPrograms) {
  FileDef a;
  a.techs = {{"T"}, {"U"}};
  ASSERT_TRUE(LoadShaderBytes(shader, BuildShaderFile(a)));
  ASSERT_TRUE(shader.lookupTech("T"));
  ASSERT_TRUE(shader.lookupTech("U"));
  EXPECT_EQ(device.shadersLive, 2); // the stages are shared
  // Each technique has a program of its own, even though both link the same two stages.
  EXPECT_EQ(device.programsLive, 2);
  shader.del();
  EXPECT_EQ(device.shadersLive, 0);
  EXPECT_EQ(device.programsLive, 0);
}

TEST(TechNames, SwitchesFollowThePrefix) {
  EXPECT_EQ(U(TechName(1, 0, 2)), u"T102");
  // Numbers are appended as they are, without padding, so a value of 12 takes two characters.
  EXPECT_EQ(U(TechName(12, 0)), u"T120");
  EXPECT_EQ(U(TechNameBase(3, 1)), u"Base31");
  EXPECT_EQ(U(TechNameSoft(0, 0, 1)), u"Soft001");
}

// --- parameters ---

class ParamTest : public ShaderTest {
 protected:
  // A constant of reg bytes, defined the first time.
  ShaderParam *param(const char *name, Int reg) {
    ShaderParam *p = ShaderConstants(AnsiStr(name));
    // Constants last for the whole run, so a second define of the same name is avoided. The copy
    // list is empty because these tests write through setters, not setStruct.
    if (!p->defined()) p->define(reg, reg, 1, Mems<ShaderTranslation>());
    *p->changed = false;
    return p;
  }
};

TEST_F(ParamTest, SettersStayInsideTheRegisters) {
  ShaderParam *small = param("SetSmall32", 32);
  // A matrix needs 48 bytes and the constant has 32. The setter writes nothing at all rather than
  // the two rows that would fit.
  small->setMatrix(Matrix(Vec(1, 1, 1), Vec(1, 1, 1), Vec(1, 1, 1), Vec(1, 1, 1)));
  small->setMatrixAt(Matrix(), 0);
  small->setMatrix4(Matrix4x4());
  // Element 2 would start at byte 32, exactly at the end of the registers.
  small->setVec4At(Vec4(1, 1, 1, 1), 2);
  EXPECT_FALSE(*small->changed);
  EXPECT_EQ(RegisterFlt(small, 0), 0.0f);

  ShaderParam *tiny = param("SetTiny4", 4);
  tiny->setVec4(Vec4(9, 9, 9, 9)); // a plain setter too large for the constant writes nothing
  tiny->setVec(Vec(9, 9, 9));
  EXPECT_FALSE(*tiny->changed);
  // The integer is stored as the float 3, which fits into the four bytes.
  tiny->setInt(3);
  EXPECT_TRUE(*tiny->changed);
  EXPECT_EQ(RegisterFlt(tiny, 0), 3.0f);

  ShaderParam *four = param("SetFour64", 64);
  Vec v[10];
  for (Int i = 0; i < 10; i++) v[i] = Vec(Flt(i + 1), 0, 0);
  // The array setter behaves differently from the plain ones: it writes as many vectors as there
  // are registers, four of the ten, and drops the rest.
  four->setVecArray(v, 10);
  EXPECT_EQ(RegisterFlt(four, 12), 4.0f); // register 3
  EXPECT_EQ(RegisterFlt(four, 3), 0.0f);  // the fourth floats are left alone

  ShaderParam *m = param("SetMatrix48", 48);
  m->setMatrix(Matrix(Vec(1, 2, 3), Vec(4, 5, 6), Vec(7, 8, 9), Vec(10, 11, 12)));
  // The matrix is stored transposed: the first row is the x components of the three axes and the
  // position, 1, 4, 7, 10.
  const Flt want[12] = {1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12};
  for (Int i = 0; i < 12; i++) EXPECT_EQ(RegisterFlt(m, i), want[i]) << i;
  m->setColor(Color(255, 0, 51, 255));
  // Colour bytes are scaled to the range 0 to 1: blue is 51 / 255 = 0.2.
  EXPECT_FLOAT_EQ(RegisterFlt(m, 2), 0.2f);
}

TEST_F(ParamTest, ChangedSettersMarkOnlyChanges) {
  ShaderParam *p = param("ChangedFlt", 16);
  // The registers start as zeros, so writing zero changes nothing and must not cause an upload.
  p->setFltChanged(0);
  p->setVecChanged(Vec(0, 0, 0));
  EXPECT_FALSE(*p->changed);
  p->setFltChanged(2);
  EXPECT_TRUE(*p->changed);
}

TEST_F(ParamTest, SetStructFollowsTheMergedCopyList) {
  FileDef a;
  // Bytes 0..7 of the structure to registers 0..7, 8..11 to 16..19 and 4 bytes of 12 to 20.
  a.constants = {{"StructA", 16, 32, 1, {{8, 16, 4}, {0, 0, 4}, {4, 4, 4}, {12, 20, 4}}, 0, 0, {}}};
  ASSERT_TRUE(LoadShaderBytes(shader, BuildShaderFile(a)));
  ShaderParam *p = FindShaderParam("StructA");
  ASSERT_EQ(p->copies.count, 2); // sorted, then the contiguous runs merged
  EXPECT_EQ(p->copies[0].size, 8);
  EXPECT_EQ(p->copies[1].size, 8);
  const Flt s[4] = {1, 2, 3, 4};
  p->setStruct(s);
  EXPECT_EQ(RegisterFlt(p, 1), 2.0f);
  // The third float of the structure, at byte 8, goes to register byte 16, which is float 4;
  // floats 2 and 3 between the two runs are not written.
  EXPECT_EQ(RegisterFlt(p, 4), 3.0f);
  EXPECT_EQ(RegisterFlt(p, 5), 4.0f);
}

TEST_F(ParamTest, ElementViewsOfArrays) {
  FileDef a;
  a.constants = {{"ViewColor", 64, 64, 4, {{0, 0, 16}}, 16, 16, {}}};
  ASSERT_TRUE(LoadShaderBytes(shader, BuildShaderFile(a)));
  ShaderParam *array = FindShaderParam("ViewColor");
  // Looking up a name with an index makes a parameter that covers one element of the array and
  // writes into the array's own registers.
  ShaderParam *two = FindShaderParam("ViewColor[2]");
  ASSERT_TRUE(two);
  EXPECT_TRUE(two->elementView);
  EXPECT_EQ(two, FindShaderParam("ViewColor[2]")); // made once
  EXPECT_EQ(two->registerSize, 16);
  // The flag is shared by pointer. A technique's range names the whole array, so a set through the
  // view has to mark the array for upload.
  EXPECT_EQ(two->changed, array->changed);
  *array->changed = false;
  two->setVec4(Vec4(1, 2, 3, 4));
  EXPECT_TRUE(*array->changed);
  // Each element is four floats, so element 2 begins at float 8.
  EXPECT_EQ(RegisterFlt(array, 8), 1.0f);
  // Four elements allow the indexes 0 to 3. One past the end, far past it, and an index that is no
  // number all give null.
  EXPECT_FALSE(FindShaderParam("ViewColor[4]"));
  EXPECT_FALSE(FindShaderParam("ViewColor[9]"));
  EXPECT_FALSE(FindShaderParam("ViewColor[x]"));
  EXPECT_FALSE(FindShaderParam("NoArray[0]"));
  EXPECT_EXIT(RequireShaderParam("NoSuchParam"), testing::ExitedWithCode(255), "Shader Param \"NoSuchParam\" not found.");
}

TEST_F(ParamTest, UnevenArrayViewEndsTheProgram) {
  ShaderParam *p = ShaderConstants(AnsiStr("UnevenArray"));
  Mems<ShaderTranslation> list;
  list.setNum(3);
  // Three copies cannot be divided evenly between two elements, so there is no copy list that a
  // single element could take.
  for (Int i = 0; i < 3; i++) list[i] = {i * 4, i * 4, 4};
  if (!p->defined()) p->define(16, 16, 2, list);
  EXPECT_EXIT(FindShaderParam("UnevenArray[1]"), testing::ExitedWithCode(255), "Shader Mod");
}

// --- applying and uploading ---

TEST_F(ShaderTest, ApplySendsEverythingThenUploadsOnlyChanges) {
  FileDef a;
  a.constants = {{"UpBoth"}, {"UpVertex"}, {"UpPixel"}};
  // "UpBoth" is bound in both stages, which gives four ranges over three constants.
  a.techs = {{"T", 0, 0, {}, {{"UpBoth", 0, 1}, {"UpVertex", 1, 1}}, {{"UpBoth", 0, 1}, {"UpPixel", 2, 1}}}};
  ASSERT_TRUE(LoadShaderBytes(shader, BuildShaderFile(a)));
  ShaderTech *t = shader.lookupTech("T");
  // Drops the calls made while loading and looking up, so the counts below belong to apply.
  device.clearCalls();
  t->apply();
  EXPECT_EQ(constants().size(), 4u); // every range, changed or not
  EXPECT_EQ(device.callsOf(RecordingDevice::CALL_PROGRAM).size(), 1u);

  device.clearCalls();
  // Applying has also cleared the changed flags, so an upload right after it has nothing to send.
  t->uploadConstants();
  EXPECT_TRUE(constants().empty());

  // One set leads to two calls. If the flag were cleared straight after the vertex upload, the
  // pixel stage would keep the old value.
  FindShaderParam("UpBoth")->setFlt(5);
  t->uploadConstants();
  auto sent = constants();
  ASSERT_EQ(sent.size(), 2u); // to both stages before the flag drops
  EXPECT_EQ(sent[0].kind, RecordingDevice::CALL_VERTEX_CONSTANTS);
  EXPECT_EQ(sent[1].kind, RecordingDevice::CALL_PIXEL_CONSTANTS);
  EXPECT_EQ(device.pixelRegisters[0][0], 5.0f);
  device.clearCalls();
  t->uploadConstants();
  EXPECT_TRUE(constants().empty());

  FindShaderParam("UpPixel")->setFltChanged(0); // the stored value: nothing to send
  t->uploadConstants();
  EXPECT_TRUE(constants().empty());
}

TEST_F(ShaderTest, SamplerStatesAreRestoredToTheDefaults) {
  FileDef a;
  a.techs = {{"T", 0, 0, {{2, "SampImg"}}, {}, {}}};
  ASSERT_TRUE(LoadShaderBytes(shader, BuildShaderFile(a)));
  SamplerState wrap;
  wrap.minFilter = wrap.magFilter = GPU::FILTER_POINT;
  wrap.addressU = wrap.addressV = wrap.addressW = GPU::ADDRESS_WRAP;
  ShaderImages(AnsiStr("SampImg"))->sampler = &wrap;
  // Sets the state the device is taken to be in by default; RestoreSamplers goes back to these
  // values.
  Display.stateCache.samplerMin = Display.stateCache.samplerMag = Display.stateCache.samplerMip = GPU::FILTER_LINEAR;
  Display.stateCache.samplerAddress = GPU::ADDRESS_CLAMP;
  shader.lookupTech("T")->apply();
  auto set = device.callsOf(RecordingDevice::CALL_SAMPLER_STATE);
  ASSERT_EQ(set.size(), 5u);
  EXPECT_EQ(set[0].a, 2);
  EXPECT_EQ(set[0].b, UInt(GPU::SAMP_MINFILTER));
  EXPECT_EQ(set[0].c, UInt(GPU::FILTER_POINT));
  device.clearCalls();
  RestoreSamplers();
  auto restored = device.callsOf(RecordingDevice::CALL_SAMPLER_STATE);
  ASSERT_EQ(restored.size(), 6u); // min, mag and mip filter, three addresses
  for (const auto &c : restored) {
    EXPECT_EQ(c.a, 2);
    // The address states are numbered below the filter states, so this one comparison tells which
    // default to expect.
    EXPECT_EQ(c.c, c.b <= UInt(GPU::SAMP_ADDRESSW) ? UInt(GPU::ADDRESS_CLAMP) : UInt(GPU::FILTER_LINEAR));
  }
  device.clearCalls();
  // The first restore leaves no sampler marked as changed, so repeating it costs no device calls.
  RestoreSamplers();
  EXPECT_TRUE(device.calls.empty());
  // The image entry outlives the test while the sampler state is a local variable; left in place,
  // the pointer would dangle.
  ShaderImages(AnsiStr("SampImg"))->sampler = nullptr;
}

// --- the store, the main shader and the technique sets ---

// Shader files in a data folder, under the folder of shader model 3.
class ShaderFolderTest : public ShaderTest {
 protected:
  TempDir dir{"kv_shader"};
  void SetUp() override {
    ShaderTest::SetUp();
    std::filesystem::create_directories(dir / "Shader/3");
    Paks.dataFolder(S(dir.path + "/"));
    // The store looks for a bare file name in this folder, so it has to match the place where
    // write() puts the files.
    MainShader.folder = ShaderFolder(3);
  }
  void TearDown() override {
    DeleteShaders();
    Paks.dataFolder(Str());
    ShaderTest::TearDown();
  }
  void write(const std::string &name, const FileDef &f) {
    std::vector<Byte> bytes = BuildShaderFile(f);
    std::ofstream(dir / ("Shader/3/" + name), std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
  }
};

TEST(ShaderFolders, ByShaderModel) {
  EXPECT_EQ(U(ShaderFolder(4)), u"Shader\\4\\");
  EXPECT_EQ(U(ShaderFolder(3)), u"Shader\\3\\");
  EXPECT_EQ(U(ShaderFolder(2)), u"Shader\\2\\");
  // Model 1 has a folder named after the graphics interface instead of a number.
  EXPECT_EQ(U(ShaderFolder(1)), u"Shader\\GL\\");
}

TEST_F(ShaderFolderTest, StoreLoadsByBareNameAndNamesTheFileInErrors) {
  FileDef f;
  f.techs = {{"Known"}};
  write("Effect", f);
  Shader *s = ShaderStore.get(u"Effect");
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->lookupTech("Known"));
  EXPECT_EXIT(s->requireTech("Unknown"), testing::ExitedWithCode(255),
              "Error accessing ShaderTech \"Unknown\" in Shader \"Effect\".\nTechnique not found in shader.");
  // A missing file gives null here and leaves the decision to the caller; only the main shader is
  // fatal.
  EXPECT_FALSE(ShaderStore.get(u"Missing"));
}

// The pak set's lock comes before DisplayLock: a caller that holds DisplayLock steps out while the
// file is looked up.
namespace PakLookups {
FilePakHooks saved;
Int count = 0, underDisplayLock = 0;
void note() {
  count++;
  // Counts the lookups made while the calling thread holds the lock, which the test expects to be
  // none.
  if (DisplayLock.ownedByCaller()) underDisplayLock++;
}
Bool find(CPtr set, CChar *path, FilePakEntry &entry) {
  note();
  // Passes the call on to the saved hook, so the file is still found in the usual way.
  return saved.find(set, path, entry);
}
Str dataFolder() {
  note();
  return saved.dataFolder();
}
} // namespace PakLookups

TEST_F(ShaderFolderTest, FilesAreReadOutsideDisplayLock) {
  FileDef f;
  f.techs = {{"T"}};
  write("Locked", f);
  // The original hooks must be stored before they are replaced, because the replacements call
  // through them.
  PakLookups::saved = PakHooks;
  PakLookups::count = PakLookups::underDisplayLock = 0;
  PakHooks.find = PakLookups::find;
  PakHooks.dataFolder = PakLookups::dataFolder;
  Bool loaded, heldAfter;
  {
    // Takes the lock as a caller would. The load has to give it up for the lookup and take it back
    // before returning, which heldAfter checks while the scope is still open.
    DisplayLockScope lock;
    loaded = shader.load(u"Locked");
    heldAfter = DisplayLock.ownedByCaller();
  }
  // Put back before the checks, so that no later test runs with the counting hooks.
  PakHooks = PakLookups::saved;
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(heldAfter);
  // Shows that the hooks were reached at all; without it, zero lookups under the lock would prove
  // nothing.
  EXPECT_GT(PakLookups::count, 0);
  EXPECT_EQ(PakLookups::underDisplayLock, 0);
}

TEST_F(ShaderFolderTest, MissingMainShaderEndsTheProgram) {
  // SetUp creates the folder but writes no "Main" into it.
  EXPECT_EXIT(LoadMainShader(), testing::ExitedWithCode(255), "Can't load the Main Shader");
}

// Every technique name a forward or blend-light key can ask for, for the keys used below.
static void AddTech(FileDef &f, const Str &name) { f.techs.push_back({AnsiStr(name).text()}); }
// The reader refuses unsorted techniques, so this has to run after the last AddTech and before
// write.
static void SortTechs(FileDef &f) {
  std::sort(f.techs.begin(), f.techs.end(), [](const TechDef &a, const TechDef &b) { return a.name < b.name; });
}

TEST_F(ShaderFolderTest, ForwardSets) {
  FileDef f;
  // The unlit technique keeps the first nine switches and has zeros for the rest. The fourth
  // switch is 0 here, the one that separates the unlit key from the lit ones below.
  AddTech(f, TechName(1, 2, 3, 0, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  // Each row gives the nine light switches. The first three belong to directional lights, where
  // {1, 1, 6} serves FWD_DIR_SHD5; the last row, ending in 1, 1, serves FWD_CONE_SHD.
  const UInt lights[][9] = {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 2, 0, 0, 0, 0, 0, 0},
                            {1, 1, 4, 0, 0, 0, 0, 0, 0}, {1, 1, 6, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 0, 0},
                            {0, 0, 0, 1, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 1, 0, 0},
                            {0, 0, 0, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 1, 1}};
  for (const auto &l : lights) {
    // A name has nineteen switches: nine from the key, nine for the light, and the last number of
    // the key at the end. The row {1, 1, 6} gives "T" + "123456789" + "116000000" + "3".
    UInt s[19] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (Int i = 0; i < 9; i++) s[9 + i] = l[i];
    s[18] = 3;
    AddTech(f, TechNameOf("T", s, 19));
  }
  SortTechs(f);
  write("Forward", f);

  // The last number of this key is 4, yet the name that must match ends in 0, so an unlit set does
  // not use it.
  ForwardTechSet *unlit = ForwardTechs(ForwardKey{{1, 2, 3, 0, 5, 6, 7, 8, 9, 4}});
  ASSERT_TRUE(unlit);
  EXPECT_TRUE(unlit->unlit);
  // An unlit surface looks the same under each kind of light, so one technique stands in all
  // slots.
  for (ShaderTech *t : unlit->techs) EXPECT_EQ(t, unlit->techs[0]);

  ForwardTechSet *lit = ForwardTechs(ForwardKey{{1, 2, 3, 4, 5, 6, 7, 8, 9, 3}});
  ASSERT_TRUE(lit);
  EXPECT_FALSE(lit->unlit);
  for (ShaderTech *t : lit->techs) EXPECT_TRUE(t);
  EXPECT_EQ(lit->techs[FWD_DIR_SHD1], lit->techs[FWD_DIR_SHD2]); // third light switch 2 for both
  EXPECT_EQ(std::string(lit->techs[FWD_DIR_SHD5]->name.text()), "T1234567891160000003");
  EXPECT_EQ(std::string(lit->techs[FWD_CONE_SHD]->name.text()), "T1234567890000000113");
  // A repeated key returns the same set instead of building another.
  EXPECT_EQ(lit, ForwardTechs(ForwardKey{{1, 2, 3, 4, 5, 6, 7, 8, 9, 3}}));

  // Sets are kept by key, so they must be dropped for the same key to be built again under the
  // other shader model.
  ForwardTechs.del();
  Display.shaderModel = 2;
  ForwardTechSet *sm2 = ForwardTechs(ForwardKey{{1, 2, 3, 4, 5, 6, 7, 8, 9, 3}});
  EXPECT_TRUE(sm2->techs[FWD_CONE]);
  // Under model 2 the shadowed slots stay empty even though the file has techniques for them,
  // while the plain cone technique is found.
  for (Int slot : {FWD_DIR_SHD1, FWD_DIR_SHD6, FWD_POINT_SHD, FWD_SQR_SHD, FWD_CONE_SHD}) EXPECT_FALSE(sm2->techs[slot]) << slot;
}

TEST_F(ShaderFolderTest, BlendLightSetsFollowTheShaderModel) {
  FileDef f;
  // Seven names that differ in their last digit, 0 to 6.
  for (UInt n = 0; n <= 6; n++) AddTech(f, TechName(1, 2, 3, 4, 5, 6, 1, n));
  SortTechs(f);
  write("Blend Light", f);
  Display.shaderModel = 2;
  BlendLightTechSet *sm2 = BlendLightTechs(BlendLightKey{{1, 2, 3, 4, 5, 6, 1}});
  // Model 2 uses a single technique for the whole set.
  for (ShaderTech *t : sm2->techs) EXPECT_EQ(t, sm2->techs[0]);
  BlendLightTechs.del();
  Display.shaderModel = 3;
  BlendLightTechSet *sm3 = BlendLightTechs(BlendLightKey{{1, 2, 3, 4, 5, 6, 1}});
  // Under model 3 the index becomes the last switch, so entry 4 has a name ending in 4.
  EXPECT_EQ(std::string(sm3->techs[4]->name.text()), "T12345614");
}

TEST_F(ShaderFolderTest, WaterSetOfShaderModel2UsesTheLake) {
  FileDef f;
  // The file has no ocean technique, so the ocean pointers can be filled only from the lake.
  for (const char *name : {"Lake", "River"}) AddTech(f, name);
  for (const char *prefix : {"LakeL", "RiverL"}) {
    AddTech(f, Str(prefix) + "0");
    AddTech(f, Str(prefix) + "0S");
  }
  SortTechs(f);
  write("Water", f);
  Display.shaderModel = 2;
  WaterShader.load();
  ASSERT_TRUE(WaterShader.shader);
  EXPECT_EQ(WaterShader.ocean, WaterShader.lake);
  EXPECT_EQ(WaterShader.oceanL[13], WaterShader.lakeL[1]);
  // "RiverL0" and "RiverL0S" are the only lit river techniques written, so even the high index 13
  // has to resolve to one of them.
  EXPECT_EQ(std::string(WaterShader.riverL[13]->name.text()), "RiverL0S");
  EXPECT_FALSE(WaterShader.apply[0]); // optional
  Shader *first = WaterShader.shader;
  // A second load finds the shader present and keeps it.
  WaterShader.load();
  EXPECT_EQ(WaterShader.shader, first);
}

} // namespace
