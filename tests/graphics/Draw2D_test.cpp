// 2D drawing on the recording device: coloured images that can't show send nothing, nine-slice
// index counts and borders cut to half, fitted and full-screen rectangles, ClampRectSize on worked
// values, billboards, and the screen transform after whole and partial view changes.
#include "graphics/Draw2D.h"
#include "graphics/Image.h"
#include "graphics/RenderState.h"
#include "graphics/View.h"

#include "BatchFixture.h"

#include <cstring>

using namespace KV;

namespace {

class Draw2D : public RecordedBatch {
 protected:
  Int drawn() const {
    return Int(device.callsOf(GPU::RecordingDevice::CALL_DRAW).size() + device.callsOf(GPU::RecordingDevice::CALL_DRAW_INDEXED).size());
  }
  std::vector<GPU::RecordingDevice::Call> indexed() const { return device.callsOf(GPU::RecordingDevice::CALL_DRAW_INDEXED); }
};

TEST_F(Draw2D, InvisibleColouredImagesSendNothing) {
  Image img(4, 4, 1, R8G8B8A8, IMAGE_2D, 1);
  Rectangle r(-0.5f, -0.5f, 0.5f, 0.5f);
  Color clear(255, 0, 0, 0), none(0, 0, 0, 0);
  ASSERT_EQ(SetAlphaMode(1), 1);
  img.drawColor(clear, none, r);
  img.drawBorderColor(clear, none, r, 0.1f, 0.3f);
  img.drawTile(clear, none, r, 1);
  img.drawPart(clear, none, 0, 0, 1, 1, 0, 0, 1, 1);
  EXPECT_EQ(drawn(), 0);
  img.drawColor(clear, Color(0, 0, 0, 1), r); // the added colour shows
  EXPECT_EQ(drawn(), 1);
  SetAlphaMode(2); // another blend may show it
  img.drawColor(clear, none, r);
  EXPECT_EQ(drawn(), 2);
  SetAlphaMode(1);
}

TEST_F(Draw2D, NineSliceIndicesAndBordersCutToHalf) {
  Image img(8, 8, 1, R8G8B8A8, IMAGE_2D, 1);
  Color white(255, 255, 255, 255), none(0, 0, 0, 0);
  img.drawBorder(white, none, Rectangle(0, 0, 1, 1), 0.2f, 0.25f);
  img.drawBorderColor(white, none, Rectangle(0, 0, 1, 1), 0.2f, 0.25f);
  auto calls = indexed();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].c * 3, 48);
  EXPECT_EQ(calls[1].c * 3, 54);
  // A border wider than half the rectangle: the inner columns meet in the middle, and a rectangle
  // given right to left keeps its direction.
  device.clearCalls();
  img.drawBorderColor(white, none, Rectangle(1, 0, -1, 4), 5, 0.25f);
  const Vtx2DTex *v = vertices<Vtx2DTex>();
  EXPECT_FLOAT_EQ(v[1].pos.x, 0);
  EXPECT_FLOAT_EQ(v[2].pos.x, 0);
  EXPECT_FLOAT_EQ(v[4].pos.y, 2); // row 1 at max.y - 2
  EXPECT_FLOAT_EQ(v[8].pos.y, 2);
  EXPECT_FLOAT_EQ(v[1].tex.x, 0.25f);
  EXPECT_FLOAT_EQ(v[15].tex.y, 1);
}

TEST_F(Draw2D, FitKeepsTheFlipAndFullScreenFitsWideImages) {
  Image wide(200, 50, 1, R8G8B8A8, IMAGE_2D, 1);
  Display.extent = Display.baseExtent = Vec2(4.f / 3, 1);
  Display.extentRatio = 4.f / 3;
  wide.drawFs(Color(255, 255, 255, 255), Color(0, 0, 0, 0), 0, 0, 1, 0, 0, false);
  const Vtx2DTex *v = vertices<Vtx2DTex>();
  EXPECT_FLOAT_EQ(v[0].pos.x, -4.f / 3); // the whole width
  EXPECT_FLOAT_EQ(v[3].pos.x, 4.f / 3);
  EXPECT_FLOAT_EQ(v[0].pos.y, 1.f / 3); // centred: 2w / f high
  EXPECT_FLOAT_EQ(v[3].pos.y, -1.f / 3);

  Image img(2, 1, 1, R8G8B8A8, IMAGE_2D, 1);
  img.drawFit(Rectangle(1, -1, -1, 1)); // right to left
  v = vertices<Vtx2DTex>();
  EXPECT_FLOAT_EQ(v[0].pos.x, 1); // texture (0, 0) on the right: mirrored
  EXPECT_FLOAT_EQ(v[0].pos.y, 0.5f);
  EXPECT_FLOAT_EQ(v[3].pos.x, -1);
  EXPECT_FLOAT_EQ(v[3].pos.y, -0.5f);
  EXPECT_FLOAT_EQ(v[0].tex.x, 0);
  EXPECT_FLOAT_EQ(v[3].tex.x, 1);
}

TEST(ClampRectSize, WorkedValues) {
  Rectangle limits(5, 5, 15, 15);
  struct Case {
    const char *name;
    Rectangle old, fresh, want;
  } cases[] = {
      {"inside the limits", {0, 0, 10, 10}, {0, 0, 12, 12}, {0, 0, 12, 12}},
      {"right edge dragged", {0, 0, 10, 10}, {0, 0, 20, 10}, {0, 0, 15, 10}},
      {"left edge dragged", {0, 0, 10, 10}, {-10, 0, 10, 10}, {-5, 0, 10, 10}},
      {"too small", {0, 0, 10, 10}, {0, 0, 2, 10}, {0, 0, 5, 10}},
      {"no old width", {0, 0, 0, 10}, {0, 0, 20, 10}, {0, 0, 15, 10}},
      {"moved too high: the top stays", {0, 0, 10, 20}, {0, 5, 10, 25}, {0, 10, 10, 25}},
      {"bottom edge dragged", {0, 0, 10, 10}, {0, -10, 10, 10}, {0, -5, 10, 10}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rectangle r = ClampRectSize(c.old, c.fresh, limits);
    EXPECT_FLOAT_EQ(r.min.x, c.want.min.x);
    EXPECT_FLOAT_EQ(r.min.y, c.want.min.y);
    EXPECT_FLOAT_EQ(r.max.x, c.want.max.x);
    EXPECT_FLOAT_EQ(r.max.y, c.want.max.y);
  }
}

TEST_F(Draw2D, CoordsFollowAViewChange) {
  ShaderParam *coords = FindShaderParam("Coords");
  ASSERT_NE(coords, nullptr);
  MainShader.params.slots[SLOT_COORDS] = coords;
  Display.baseExtent = Vec2(4.f / 3, 1);
  Display.settings.guiScale = 2;
  Display.viewRect(nullptr);
  Flt c[4];
  std::memcpy(c, coords->data, sizeof(c));
  EXPECT_FLOAT_EQ(c[0], 1.5f);
  EXPECT_FLOAT_EQ(c[1], 2);
  EXPECT_FLOAT_EQ(c[2], 0);
  EXPECT_FLOAT_EQ(c[3], 0);
  MainShader.params.slots[SLOT_COORDS] = nullptr;
}

// One strip of four corners at the position: corner texture coordinates, the half size in the
// second set, the colour per vertex, in the alpha mode asked for.
TEST_F(Draw2D, BillboardSendsOneStripOfCorners) {
  Image img(4, 4, 1, R8G8B8A8, IMAGE_2D, 1);
  Byte before = SetAlphaMode(1);
  Color tint(10, 20, 30, 40);
  Vec at(1, 2, 3);
  img.drawBillboard(tint, 0.5f, 0.25f, at, 3);
  EXPECT_EQ(Display.stateCache.alphaMode, 3);
  std::vector<GPU::RecordingDevice::Call> d = draws();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].a, GPU::PRIM_TRIANGLESTRIP);
  EXPECT_EQ(d[0].c, 2u);
  const Vtx3DBillboard *v = vertices<Vtx3DBillboard>();
  const Vec2 corner[4] = {Vec2(0, 0), Vec2(1, 0), Vec2(0, 1), Vec2(1, 1)};
  for (Int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(v[i].pos.x, 1);
    EXPECT_EQ(v[i].pos.y, 2);
    EXPECT_EQ(v[i].pos.z, 3);
    EXPECT_EQ(v[i].tex.x, corner[i].x);
    EXPECT_EQ(v[i].tex.y, corner[i].y);
    EXPECT_EQ(v[i].tex1.x, 0.5f);
    EXPECT_EQ(v[i].tex1.y, 0.25f);
    EXPECT_EQ(std::memcmp(&v[i].color, &tint, sizeof(Color)), 0);
  }
  SetAlphaMode(before);
}

// A partial view maps the display onto its rectangle: the rectangle's edges land on the
// viewport's, whole views drop the offsets again.
TEST_F(Draw2D, CoordsFollowAPartialView) {
  ShaderParam *coords = FindShaderParam("Coords");
  ASSERT_NE(coords, nullptr);
  MainShader.params.slots[SLOT_COORDS] = coords;
  Display.baseExtent = Vec2(4.f / 3, 1);
  Display.settings.guiScale = 2;
  Display.extent = Vec2(2.f / 3, 0.5f);
  auto read = [&](Flt (&c)[4]) { std::memcpy(c, coords->data, sizeof(c)); };
  Flt c[4];
  RectangleI topRight(400, 0, 800, 300); // of the 800 × 600 display
  Display.viewRect(&topRight);
  ASSERT_TRUE(DisplayView.partial);
  read(c);
  EXPECT_FLOAT_EQ(c[0], 3);
  EXPECT_FLOAT_EQ(c[1], 4);
  EXPECT_FLOAT_EQ(c[2], -1);
  EXPECT_FLOAT_EQ(c[3], -1);
  // The rectangle's corners in screen units reach the viewport's corners.
  const Rectangle &s = DisplayView.screenRect;
  EXPECT_NEAR(s.min.x * c[0] + c[2], -1, 1e-5f);
  EXPECT_NEAR(s.max.x * c[0] + c[2], 1, 1e-5f);
  EXPECT_NEAR(s.min.y * c[1] + c[3], -1, 1e-5f);
  EXPECT_NEAR(s.max.y * c[1] + c[3], 1, 1e-5f);
  Display.viewRect(nullptr);
  read(c);
  EXPECT_FLOAT_EQ(c[0], 1.5f);
  EXPECT_FLOAT_EQ(c[1], 2);
  EXPECT_FLOAT_EQ(c[2], 0);
  EXPECT_FLOAT_EQ(c[3], 0);
  MainShader.params.slots[SLOT_COORDS] = nullptr;
}

} // namespace
