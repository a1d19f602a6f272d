// 2D drawing of shapes and images in screen units, the Gui's images for shadows, icons and
// outlines, and the 2D layer's screen transform.
#pragma once
#include "math/Color.h"
#include "math/Rectangle.h"
#include "math/Vec.h"
#include "misc/Types.h"

namespace KV {

struct Image;

// "Coords" from the Gui scale and the base extent, after every view change; a partial display
// view maps the whole display onto its rectangle.
void UpdateScreenTransform2D();

void DrawRectFilled(const Color &colour, Flt minX, Flt minY, Flt maxX, Flt maxY);
void DrawRectBorder(const Color &colour, Flt minX, Flt minY, Flt maxX, Flt maxY);
void DrawRectGradient(const Color &left, const Color &right, Flt minX, Flt minY, Flt maxX, Flt maxY);
void DrawHLine(const Color &colour, Flt y, Flt x0, Flt x1);
void DrawVLine(const Color &colour, Flt x, Flt y0, Flt y1);
void DrawQuad3D(const Color &colour, const Vec &a, const Vec &b, const Vec &c, const Vec &d, Bool fill);
// Image::drawBorderColor on (x, y - height)..(x + width, y).
void ImageDrawBorder(const Image &image, const Color &colour, const Color &add, const Vec2 &topLeft, Flt width, Flt height,
                     Flt border, Flt fraction);

// The Gui's images and highlight colour, set by the Gui (gui/Gui.cpp) when the display creates it
// and cleared when it goes; empty, shadows, icons and outlines draw nothing. Guarded by DisplayLock.
struct GuiDrawImages {
  Image *shadow = nullptr;
  Image *icons[5] = {};
  Color highlight = Color(0, 0, 0, 0);
};
extern GuiDrawImages GuiImages;

void DrawGuiOutline(const Rectangle &rect);
void DrawGuiIcon(Int kind, const Vec2 &centre, Flt size, const Color &colour); // kinds 1..5
void DrawShadowRect(Byte alpha, const Rectangle &rect, Flt size);
void DrawShadow(Byte alpha, const Rectangle &rect, Flt size, Flt offset);

// A window's new rectangle with its width and height kept within limits (min and max sizes),
// scaled about the point that stays between the old and the new one.
Rectangle ClampRectSize(const Rectangle &old, const Rectangle &fresh, const Rectangle &limits);

} // namespace KV
