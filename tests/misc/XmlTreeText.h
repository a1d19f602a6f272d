// XML trees for tests and the fuzz target: built element by element, and written out as one text
// (an element a line, indented by depth) for comparisons with readable failures.
#pragma once
#include "misc/Xml.h"

#include <string>

namespace KV {
namespace Test {

inline XmlElem &AddElem(Memc<XmlElem> &roots, CChar *name) {
  XmlElem &e = roots.New();
  e.name = name;
  return e;
}
inline XmlElem &AddElem(XmlElem &parent, CChar *name) {
  XmlElem &e = parent.children.New();
  e.name = name;
  return e;
}
inline void AddAttr(XmlElem &e, CChar *name, CChar *value) {
  XmlAttr &a = e.attributes.New();
  a.name = name;
  a.value = value;
}

inline void Dump(const XmlElem &e, std::u16string &out, Int depth) {
  out += std::u16string(size_t(depth) * 2, u' ') + u"<" + e.name.text();
  for (Int i = 0; i < e.attributes.count; i++)
    out += std::u16string(u" [") + e.attributes[i].name.text() + u"]=[" + e.attributes[i].value.text() + u"]";
  out += u">";
  for (Int i = 0; i < e.data.count; i++) out += std::u16string(u" {") + e.data[i].text() + u"}";
  out += u"\n";
  for (Int i = 0; i < e.children.count; i++) Dump(e.children[i], out, depth + 1);
}
inline std::u16string Dump(const XmlTree &t) {
  std::u16string out;
  for (Int i = 0; i < t.roots.count; i++) Dump(t.roots[i], out, 0);
  return out;
}

} // namespace Test
} // namespace KV
