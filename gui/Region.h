// The scrollable container: children in a client area clipped to it, a horizontal bar along the
// bottom and a vertical one along the right, each shown only when the content is longer than the
// client, and a corner button that pans both when dragged.
#pragma once
#include "gui/SlideBar.h"

namespace KV {

struct GuiStyle;

struct Region : GuiObj {
  Bool focusable = false; // outlines the region while the keyboard focus is inside
  Flt barWidth = 0;
  Rectangle clientRect = Rectangle(0, 0, 0, 0); // in the parent's coordinates
  Button corner;
  SlideBar horizontal, vertical; // parts of the region, not children
  GuiStyle *style = nullptr;
  GuiObjChildren children;

  Region() = default;
  ~Region() override;

  Region &create();
  // With a size the bars' totals; null: the extents of the visible children.
  Region &setContentSize(const Vec2 *size);
  void layoutBars();
  // Scroll by a delta through the bars, or bring a span of the content into view.
  void scrollX(Flt delta, Bool immediate = false) { horizontal.scroll(delta, immediate); }
  void scrollY(Flt delta, Bool immediate = false) { vertical.scroll(delta, immediate); }
  void scrollFitY(Flt from, Flt to, Bool immediate = false) { vertical.scrollFit(from, to, immediate); }
  GuiContext childContext(const GuiContext &parent) const;

  void del() override;
  void setRect(const Rectangle &r) override;
  void move(const Vec2 &delta) override;
  void update(const GuiContext &c) override;
  void draw(const GuiContext &c) override;
  GuiObj *hitTest(const GuiContext &c, const Vec2 &point) override;
  void hoverTest(const GuiContext &c) override;
  Bool save(File &f) const override;
  Bool load(File &f) override;
  GuiObjChildren *childList() override { return &children; }
  Bool focusableByte() const override { return focusable; }
  // A child being added raises the totals by its extent; the bars are not re-laid.
  void raiseTotals(const GuiObj &child);
};

} // namespace KV
