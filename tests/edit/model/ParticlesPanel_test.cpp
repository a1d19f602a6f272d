// The particles panel: its rows bound to the edited Particles both ways, the emission source, the
// colour rows and their removal by the mouse, and the particle image dropped in Particle mode with
// its ".imga" frames.
#include "ModelEditorFixture.h"
#include "graphics/Image.h"
#include "math/Ball.h"
#include "misc/File.h"

#include <filesystem>

namespace KV {
namespace {

using namespace Edit;
using Test::S;
using Test::TempDir;
using Test::U;

// The tests pass a Particles through the panel with fromParticles and toParticles, or work its
// rows and buttons and open files, then look at the editor's own e.particles and its change flags.
// SetUp clears those flags after entering Particle mode, so that a flag seen later was raised by
// the test itself. The panel is a global reached through p, and files go to a temporary folder
// that each test gets anew. TearDown empties the particles before the image store, since they may
// still hold one of its images.
struct ParticlesPanelTest : ModelEditorTest {
  ParticlesPanel &p = ParticlesPanelWin;
  TempDir dir{"kv_particles"};
  void SetUp() override {
    ModelEditorTest::SetUp();
    e.setMode(Mode::MODE_PARTICLE);
    std::memset(e.changed, 0, sizeof(e.changed));
  }
  void TearDown() override {
    e.particles.del();
    ImageStore.del();
    ModelEditorTest::TearDown();
  }
  std::string path(const char *name) const { return dir / name; }
  // The file is binary so that no byte is translated, and it is closed on return, so the editor
  // can open it at once.
  static void writeBytes(const std::string &file, const std::vector<Byte> &bytes) {
    std::ofstream f(file, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  }
  // A small ".gfx" to use directly.
  std::string smallGfx(const char *name) {
    Image img;
    img.createSoft(4, 4, 1, B8G8R8A8);
    for (Int y = 0; y < 4; y++)
      for (Int x = 0; x < 4; x++) img.color(x, y, Color(200, 100, 50, 255));
    std::string file = path(name);
    // An ASSERT cannot be used in a function that returns a value, so a failed save is only
    // recorded and the caller goes on.
    EXPECT_TRUE(img.saveFile(S(file)));
    return file;
  }
};

TEST_F(ParticlesPanelTest, EveryRowCarriesItsMemberBothWays) {
  Particles src;
  src.particles.setNum(17);
  src.emit = true, src.inside = true;
  // The real values set here and below all differ from one another, so a row tied to the wrong
  // member shows up as a mismatch.
  src.life = 2.5f, src.lifeTotal = 7, src.vel = Vec(1, 2, 3), src.velRandom = 0.4f, src.accel = Vec(0, -9, 0.5f);
  src.damping = 0.3f, src.follow = 0.6f, src.spin = 1.5f;
  src.color = Color(10, 20, 30, 40), src.glow = 77, src.radius = 0.7f, src.radiusGrowth = 1.1f;
  src.radiusScale = 2, src.radiusScaleTime = 0.2f, src.fadeMode = PARTICLE_FADE_ARCH, src.fadeIn = 0.1f;
  src.fadeOut = 0.9f, src.offsetRange = 0.05f, src.offsetSpeed = 3, src.palette = true, src.paletteIndex = 2;
  src.framesX = 3, src.framesY = 5, src.frameSpeed = 12;
  src.setSourceShape(Shape(Ball(0.25f, Vec(1, 0, 0))));
  p.fromParticles(src);
  EXPECT_EQ(p.source.selected, 2) << "the ball entry takes the shape";
  ASSERT_TRUE(p.selectedShape());
  EXPECT_EQ(p.selectedShape()->ball.radius, 0.25f);
  // A fresh object, so that a member the panel forgets to write keeps its default and fails the
  // comparison.
  Particles out;
  p.toParticles(out);
  EXPECT_EQ(out.particles.count, 17);
  EXPECT_EQ(out.emit, true);
  EXPECT_EQ(out.inside, true);
  // Pointers to members let one loop compare them all; the index printed on failure is the
  // position in this list.
  const Flt Particles::*reals[] = {&Particles::life,         &Particles::lifeTotal,   &Particles::velRandom,
                                   &Particles::damping,      &Particles::follow,      &Particles::spin,
                                   &Particles::radius,       &Particles::radiusGrowth, &Particles::radiusScale,
                                   &Particles::radiusScaleTime, &Particles::fadeIn,   &Particles::fadeOut,
                                   &Particles::offsetRange,  &Particles::offsetSpeed, &Particles::frameSpeed};
  for (Int i = 0; i < Int(sizeof(reals) / sizeof(reals[0])); i++) EXPECT_FLOAT_EQ(out.*reals[i], src.*reals[i]) << i;
  EXPECT_EQ(out.vel, src.vel);
  EXPECT_EQ(out.accel, src.accel);
  EXPECT_EQ(out.color, src.color);
  EXPECT_EQ(out.glow, 77);
  EXPECT_EQ(out.fadeMode, PARTICLE_FADE_ARCH);
  EXPECT_EQ(out.palette, true);
  EXPECT_EQ(out.paletteIndex, 2);
  EXPECT_EQ(out.framesX, 3);
  EXPECT_EQ(out.framesY, 5);
  EXPECT_EQ(out.sourceKind, PARTICLE_SOURCE_SHAPE);
  EXPECT_EQ(out.shape.type, SHAPE_BALL);
  EXPECT_EQ(out.shape.ball.pos, Vec(1, 0, 0));
  // A row changed by the user writes the edited particles and raises their flag.
  for (Int i = 0; i < p.rows[1].count(); i++)
    if (U(p.rows[1].elm(i).name.text) == u"Radius") p.rows[1].elm(i).setValue(0.9f);
  frame();
  // The panel was filled from src, which had 0.7, so the row's new value has to reach the editor's
  // particles by itself.
  EXPECT_FLOAT_EQ(e.particles.radius, 0.9f);
  EXPECT_TRUE(e.changed[ModelEditor::CHANGED_PARTICLES]);
  // Bones take their own entry, with no shape for the overlay.
  Particles bones;
  bones.setSourceSkel(&e.skelInstance, true);
  p.fromParticles(bones);
  EXPECT_EQ(U(p.sources[p.source.selected].name), u"Bones");
  EXPECT_FALSE(p.selectedShape());
  // out still holds the ball from before, so the source kind must be overwritten and not just left
  // alone.
  p.toParticles(out);
  EXPECT_EQ(out.sourceKind, PARTICLE_SOURCE_SKELETON);
}

TEST_F(ParticlesPanelTest, RemovingTheMiddleColourKeepsTheOrderAndTheCheckBox) {
  Particles src;
  ParticleColorRange ranges[3];
  // The ranges differ by their index, with red 0, 10 and 20 at the start and green likewise at the
  // end, so a row can be recognised after it has moved.
  for (Int i = 0; i < 3; i++) ranges[i].from = Color(Byte(10 * i), 0, 0, 255), ranges[i].to = Color(0, Byte(10 * i), 0, 0);
  src.setColors(ranges, 3);
  p.fromParticles(src);
  ASSERT_EQ(p.colorRows.count(), 3);
  // Filling the rows from a list of three does not turn the check box on; rows and check box are
  // separate states.
  EXPECT_FALSE(p.useColors.on);
  p.activate();
  frame();
  clickOn(p.colorRows.elm(1).remove);
  ASSERT_EQ(p.colorRows.count(), 2);
  EXPECT_EQ(p.colorRows.elm(0).begin, ranges[0].from);
  // The last row moves up into the gap, with both its start and its end colour.
  EXPECT_EQ(p.colorRows.elm(1).begin, ranges[2].from);
  EXPECT_EQ(p.colorRows.elm(1).end, ranges[2].to);
  EXPECT_FALSE(p.useColors.on) << "the check box as it was";
  EXPECT_TRUE(e.changed[ModelEditor::CHANGED_PARTICLES]);
  Particles out;
  p.toParticles(out);
  EXPECT_EQ(out.colors.count, 0) << "without the check box no colour list, rows or not";
  // The rows stayed in the panel while the box was off, so turning it on hands over the two that
  // are left.
  clickOn(p.useColors);
  EXPECT_TRUE(p.useColors.on);
  ASSERT_EQ(e.particles.colors.count, 2) << "the check box gives the rows to the particles";
  EXPECT_EQ(e.particles.colors[1].from, ranges[2].from);
  // "Add Color" puts a pair after the others.
  clickOn(p.addColor);
  EXPECT_EQ(p.colorRows.count(), 3);
  EXPECT_EQ(e.particles.colors.count, 3);
}

TEST_F(ParticlesPanelTest, ADroppedPictureBecomesAPowerOfTwoDxt5WithAlphaFromColour) {
  Image png;
  png.createSoft(300, 200, 1, B8G8R8A8);
  for (Int y = 0; y < 200; y++)
    for (Int x = 0; x < 300; x++) png.color(x, y, x < 150 ? Color(100, 50, 20, 255) : Color(0, 200, 255, 255));
  ASSERT_TRUE(png.exportPNG(S(path("spark.png"))));
  ASSERT_TRUE(e.openFile(S(path("spark.png"))));
  ASSERT_TRUE(std::filesystem::exists(path("spark.gfx"))) << "saved beside the picture";
  Image gfx;
  ASSERT_TRUE(gfx.loadFile(S(path("spark.gfx"))));
  // Each side goes down to a power of two: 300 becomes 256, and 200 becomes 128 although 256 is
  // nearer.
  EXPECT_EQ(gfx.w, 256);
  EXPECT_EQ(gfx.h, 128);
  EXPECT_EQ(gfx.type, DXT5);
  EXPECT_EQ(gfx.mips, 1);
  ASSERT_TRUE(gfx.lock(IMAGE_LOCK_READ));
  // The colours meet at x = 128 after scaling; both samples lie far from there, where blending
  // cannot reach them.
  Color left = gfx.dxtTexel(20, 60), right = gfx.dxtTexel(230, 60);
  gfx.unlock();
  EXPECT_NEAR(left.a, 100, 1) << "alpha = max(r, g, b)";
  // The left half is (100, 50, 20): alpha takes the largest, 100, and each channel becomes channel
  // * 255 / 100, that is 255, 127.5 and 51. The right half already has a 255, so it keeps its
  // colours.
  EXPECT_NEAR(left.r, 255, 8) << "colour divided by alpha";
  // DXT5 stores its colour end points with 5 or 6 bits per channel but alpha with 8, hence the
  // wider tolerance for colour.
  EXPECT_NEAR(left.g, 128, 8);
  EXPECT_NEAR(left.b, 51, 8);
  EXPECT_NEAR(right.a, 255, 1);
  EXPECT_NEAR(right.g, 200, 8);
  ASSERT_TRUE(e.particles.image);
  EXPECT_EQ(e.particles.image->w, 256);
  // The same resource, not merely an equal picture.
  EXPECT_EQ(p.image.resource(), e.particles.image.resource()) << "the panel shows it";
  EXPECT_EQ(e.particles.framesX, 1) << "no frame file";
  EXPECT_TRUE(e.changed[ModelEditor::CHANGED_PARTICLES]);
  // One undo step back to no image.
  ASSERT_TRUE(e.undo());
  EXPECT_FALSE(e.particles.image);
}

TEST_F(ParticlesPanelTest, TheFrameFileGivesTheGridAndABadOneNone) {
  std::string gfx = smallGfx("flame.gfx");
  struct FrameCase {
    const char *what;
    std::vector<Byte> bytes; // of "flame.gfx.imga"; empty: no file
    UShort x, y;
  };
  // Only the first entry is a usable frame file. A refused one must give 1 by 1 for both counts,
  // even the one that lacks just its last byte, and opening the picture must still succeed.
  const FrameCase cases[] = {
      {"4 across, 2 down", {'I', 'M', 'G', 'A', 0x00, 0x04, 0x00, 0x02, 0x00}, 4, 2},
      {"another version", {'I', 'M', 'G', 'A', 0x01, 0x04, 0x00, 0x02, 0x00}, 1, 1},
      {"another magic", {'I', 'M', 'G', 'B', 0x00, 0x04, 0x00, 0x02, 0x00}, 1, 1},
      {"cut short", {'I', 'M', 'G', 'A', 0x00, 0x04, 0x00, 0x02}, 1, 1},
      {"a version whose varint never ends", {'I', 'M', 'G', 'A', 0x80, 0x80, 0x80}, 1, 1},
      {"no file", {}, 1, 1},
  };
  for (const FrameCase &c : cases) {
    // Clears away the file of the case before; removing one that does not exist is no error, so
    // the first round passes too.
    std::filesystem::remove(gfx + ".imga");
    if (!c.bytes.empty()) writeBytes(gfx + ".imga", c.bytes);
    // 9 is no case's answer, so a 1 found afterwards was really written by opening the file and
    // not left over.
    e.particles.framesX = e.particles.framesY = 9;
    std::memset(e.changed, 0, sizeof(e.changed));
    ASSERT_TRUE(e.openFile(S(gfx))) << c.what;
    EXPECT_EQ(e.particles.framesX, c.x) << c.what;
    EXPECT_EQ(e.particles.framesY, c.y) << c.what;
    EXPECT_EQ(U(p.rows[2].elm(0).textLine.text), U(Str() + Int(c.x))) << c.what << ": the panel shows them";
    EXPECT_TRUE(e.changed[ModelEditor::CHANGED_PARTICLES]) << c.what;
    EXPECT_TRUE(e.particles.image) << c.what << ": a \".gfx\" is used as it is";
  }
  // A picture that is already a ".gfx" must not be converted into a second file beside it.
  EXPECT_FALSE(std::filesystem::exists(path("flame.gfx.gfx")));
}

} // namespace
} // namespace KV
