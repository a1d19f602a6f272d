// The front end's Gui files: the four Gui styles "gui/style/N/0.gstl" (0 Metallic, 1 Stone, 2 Dark,
// 3 Royal), the region style "gui/style/region/0.gstl", the list text style
// "Gui/Text/white small.txds", the windows' text style "gui/text/label.txds", and one Gui objects
// file "gui/<name>.gobj" per source data/gui/<name>.txt.
//
// A source has one control per line: "<kind> <name> <x> <y> <w> <h> [text]", '#' a comment. Kinds:
// window, region, button, text, combobox, slider, slidebar, viewport; the name "-" is none, a name
// with blanks stands in double quotes. A line indented deeper than the window or region above it
// is that container's child. Sizes are screen units; a window's x, y is its top-left corner on the
// screen (y up), a child's is its offset from the container's client top-left corner (y down).
// "\n" in a text is a line break. Windows use style 0 (so switching the Gui style reaches them) and
// a bar of 0.07, regions the region style, texts the label style.
#pragma once
#include <string>
#include <vector>

namespace KV {

// The sources below sourceDir ("data/gui/*.txt"), sorted.
std::vector<std::string> GuiObjectSources(const std::string &sourceDir);

// One source into one objects file; false with error ("file:line: text") on a bad source.
bool BuildGuiObjectFile(const std::string &source, const std::string &outFile, std::string &error);

// The styles and every source's objects file below out_dir.
bool BuildFrontGui(const std::vector<std::string> &sources, const std::string &out_dir);

} // namespace KV
