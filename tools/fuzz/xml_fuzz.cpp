// XML documents: the input loaded as a document in whichever encoding its mark names; a loaded
// tree is copied, searched, saved in UTF-16 and must load back the same. The input as a text also
// goes through XmlEncode and must come back from XmlDecode. Seeds: trees that XmlTree::save writes
// in every encoding, flat and with attributes on lines.
#include "tools/fuzz/Fuzz.h"
#include "misc/Xml.h"
#include "misc/Text.h"
#include "tests/misc/XmlTreeText.h"

#include <cstring>

using namespace KVFuzz;
using namespace KV::Test;

void WriteSeeds(const std::string &folder) {
  XmlTree tree;
  XmlElem &root = AddElem(tree.roots, u"scene");
  AddAttr(root, u"title", u"caf\u00e9 <&> \"q\" 'x'");
  XmlElem &a = AddElem(root, u"a");
  a.data.New() = u"hello";
  a.data.New() = u"w&rd";
  XmlElem &b = AddElem(a, u"b");
  AddAttr(b, u"x", u"1");
  AddAttr(b, u"y", u"");
  AddElem(b, u"empty");
  AddElem(tree.roots, u"second").data.New() = u"\u0416";
  Int n = 0;
  for (Int encoding : {TEXT_ANSI, TEXT_UTF16, TEXT_UTF8})
    for (Bool lines : {false, true}) {
      std::string path = folder + "/tree" + std::to_string(n++) + ".xml";
      if (!tree.save(Str(path.c_str()), lines, encoding)) std::exit(1);
    }
  // What the writer never makes: comments, declarations, CDATA, a DOCTYPE.
  const char *marked = "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY e \"x\">]>\n<!-- note -->\n"
                       "<a k='v'><![CDATA[ raw <text> ]]><b/>t&lt;&AMP;&unknown;</a>";
  SaveSeed(folder, "marked.xml", marked, std::strlen(marked));
}

// The writer cannot give an element or attribute without a name a form that reads back, and the
// forgiving reader makes such from markup like "< >": those trees are not compared.
static Bool Named(const XmlElem &e) {
  if (!e.name.length()) return false;
  for (Int i = 0; i < e.attributes.count; i++)
    if (!e.attributes[i].name.length()) return false;
  for (Int i = 0; i < e.children.count; i++)
    if (!Named(e.children[i])) return false;
  return true;
}

FUZZ_TARGET(data, size) {
  Serve(data, size);
  XmlTree tree;
  if (tree.load(INPUT_NAME)) {
    XmlTree copy = tree;
    if (copy.roots.count) {
      copy.roots[0].findAttr(u"k", 1);
      copy.roots[0].findElem(u"b");
    }
    static const std::string scratch = ScratchPath(".xml");
    Str path = scratch.c_str();
    Bool named = true;
    for (Int i = 0; i < tree.roots.count; i++) named = named && Named(tree.roots[i]);
    XmlTree back;
    if (!copy.save(path, true, TEXT_UTF16) || !back.load(path) || (named && Dump(back) != Dump(tree)))
      Finding("a loaded document does not load back the same after saving");
  }
  Str text;
  for (size_t i = 0; i < size; i++)
    if (data[i]) text += Char(data[i]);
  if (!EqualText(XmlDecode(XmlEncode(text)).text(), text.text(), true)) Finding("XmlDecode(XmlEncode(text)) differs from text");
  return 0;
}
