// XML documents: a small forgiving reader and writer for the importers' formats and the code
// editor's project files. Sections: entities, elements and trees, scanner.
//
// The reader knows no DTD and no character references, and splits text data at whitespace; CDATA
// content is text data taken as it stands, a DOCTYPE declaration is skipped whole.
#pragma once
#include "misc/Types.h"
#include "misc/Str.h"
#include "misc/Memc.h"
#include "misc/TextFile.h"

namespace KV {

// --- entities ---
// '&', '<', '>', the apostrophe and '"' to "&amp;", "&lt;", "&gt;", "&apos;", "&quot;".
Str XmlEncode(const Str &text);
// The five entities back to their characters, in any letter case; anything else stays as it is.
Str XmlDecode(const Str &text);

// --- elements and trees ---
struct XmlAttr {
  Str name, value;
};

struct XmlElem;

// The children of an element. Memc cannot hold the element type inside its own definition, so
// this is the typed array over the untyped one, completed below.
struct XmlElems : _Memc {
  XmlElems();
  XmlElems(const XmlElems &src);
  XmlElems &operator=(const XmlElems &src);
  XmlElem &operator[](Int i) const;
  XmlElem &New();
};

struct XmlElem {
  Str name;
  Memc<XmlAttr> attributes;
  Memc<Str> data; // the words of the element's text data
  XmlElems children;

  // The i-th attribute or child of that name (without case); null when there is none.
  XmlAttr *findAttr(CChar *name, Int i = 0) const;
  XmlElem *findElem(CChar *name, Int i = 0) const;
  // Lines indented by f's indent; with attributesOnLines each attribute gets a line of its own.
  void save(TextFile &f, Bool attributesOnLines) const;
};

inline XmlElems::XmlElems() : _Memc(UInt(sizeof(XmlElem)), ElmCtorOf<XmlElem>(), ElmDtorOf<XmlElem>()) {}
inline XmlElems::XmlElems(const XmlElems &src) : XmlElems() { *this = src; }
inline XmlElems &XmlElems::operator=(const XmlElems &src) {
  if (this != &src) {
    resize(src.count);
    for (Int i = 0; i < count; i++) (*this)[i] = src[i];
  }
  return *this;
}
inline XmlElem &XmlElems::operator[](Int i) const { return static_cast<XmlElem *>(data)[i]; }
inline XmlElem &XmlElems::New() { return *static_cast<XmlElem *>(_Memc::New()); }

// Elements nest at most this deep in a loaded document; deeper ones fail the load, which keeps
// the recursive copy, save and destruction of a tree within the stack.
constexpr Int XML_MAX_DEPTH = 1024;

struct XmlTree {
  Memc<XmlElem> roots;

  // Any encoding, paks first. False, with the tree empty, when the file cannot be opened, when it
  // ends inside an element or inside markup, or when elements nest deeper than XML_MAX_DEPTH.
  Bool load(const Str &name);
  // False when the file cannot be created or a write falls short.
  Bool save(const Str &name, Bool attributesOnLines = false, Int encoding = TEXT_UTF8) const;
};

// --- scanner ---
enum XmlItemKind : Int {
  XML_TEXT = 0,       // a word of text data, in the token
  XML_ELEM_START = 1, // the name in the token
  XML_ATTR = 2,       // the name in the token, the value in value
  XML_START_END = 3,  // the end of a start tag
};

// Pull tokenizer: one item at a time. An element start that the caller does not descend into
// (clearPending) is skipped whole by the next call.
class XmlScanner {
 public:
  Byte state = 0;       // 0 content, 1 after '<', 2 after a '/' behind a name, 3 element finished,
                        // 4 after the '>' of a start tag without attributes, 5 attribute list, 6 CDATA
  Byte pendingSkip = 0;
  Int kind = XML_TEXT;
  Str value;
  TextFile text;        // its token holds the item's name or text

  Bool open(const Str &name);
  // False at the end of the current element or of the file.
  Bool next();
  void clearPending() { pendingSkip = 0; }
  Bool ended() const { return ended_; }         // the last false came from the end of the file
  Bool truncated() const { return truncated_; } // the file ended inside a tag, comment or value

 private:
  Bool ended_ = false, truncated_ = false;

  Bool nextItem();
  Bool stopInMarkup();
  Bool skipTo(Char c); // reads up to and including c; false at the end
  Bool skipComment();
  Bool skipDeclaration();
  Bool startMarkupBang();
};

} // namespace KV
