// XML documents: entities, finding, writing, loading, scanner.
#include "misc/Xml.h"
#include "misc/Text.h"
#include "misc/Char.h"
#include "misc/Memory.h"
#include "math/Scalar.h"

namespace KV {

// Appends with doubling: text data and values can be long, and Str grows characters by a fixed
// step. Past 2^30 characters the heap refuses anyway.
static inline void AddChar(Str &s, Char c) {
  if (s.length() + 1 >= s.max()) {
    Long doubled = Long(s.max()) * 2;
    s.reserveWide(doubled <= 0x40000000 ? Max(32, Int(doubled)) : s.length() + 2);
  }
  s += c;
}

// --- entities ---
static inline CChar *EntityOf(Char c) {
  switch (c) {
    case '&': return u"&amp;";
    case '<': return u"&lt;";
    case '>': return u"&gt;";
    case '\'': return u"&apos;";
    case '"': return u"&quot;";
    default: return nullptr;
  }
}

Str XmlEncode(const Str &text) {
  CChar *t = text.text();
  Int n = text.length();
  Long size = n;
  for (Int i = 0; i < n; i++)
    if (CChar *e = EntityOf(t[i])) size += TextLength(e) - 1;
  if (size == n) return text;
  Str out;
  out.reserveWide(size < 0x40000000 ? Int(size + 1) : 0x40000000); // sized once: entities add a lot
  Int start = 0;
  for (Int i = 0; i < n; i++) {
    if (CChar *e = EntityOf(t[i])) {
      out.append(t + start, i - start);
      out += e;
      start = i + 1;
    }
  }
  out.append(t + start, n - start);
  return out;
}

struct XmlEntity {
  CChar *name; // behind the '&', upper case, with the ';'
  Int length;
  Char c;
};
static const XmlEntity XmlEntities[] = {
    {u"LT;", 3, '<'}, {u"GT;", 3, '>'}, {u"APOS;", 5, '\''}, {u"QUOT;", 5, '"'}, {u"AMP;", 4, '&'},
};

// One pass from the left; it gives what replacing the entities one kind after another, "&amp;"
// last, gives, since only that replacement makes a new '&'.
static void DecodeInPlace(Str &s) {
  CChar *t = s.text();
  Int n = s.length();
  Int at = 0;
  while (at < n && t[at] != '&') at++;
  if (at == n) return;
  Str out(s, 0);
  out.truncate(at);
  for (Int i = at; i < n;) {
    if (t[i] == '&') {
      const XmlEntity *hit = nullptr;
      for (const XmlEntity &e : XmlEntities) {
        if (n - i - 1 < e.length) continue;
        Int k = 0;
        while (k < e.length && ToUpperChar(t[i + 1 + k]) == e.name[k]) k++;
        if (k == e.length) {
          hit = &e;
          break;
        }
      }
      if (hit) {
        out += hit->c;
        i += 1 + hit->length;
        continue;
      }
    }
    AddChar(out, t[i++]);
  }
  s = out;
}

Str XmlDecode(const Str &text) {
  Str out(text);
  DecodeInPlace(out);
  return out;
}

// --- finding ---
XmlAttr *XmlElem::findAttr(CChar *name, Int i) const {
  for (Int a = 0; a < attributes.count; a++)
    if (EqualText(attributes[a].name.text(), name) && i-- <= 0) return &attributes[a];
  return nullptr;
}

XmlElem *XmlElem::findElem(CChar *name, Int i) const {
  for (Int c = 0; c < children.count; c++)
    if (EqualText(children[c].name.text(), name) && i-- <= 0) return &children[c];
  return nullptr;
}

// --- writing ---
static void AppendAttr(Str &line, const XmlAttr &a) {
  line += a.name;
  line += u"=\"";
  line += XmlEncode(a.value);
  line += u'"';
}

void XmlElem::save(TextFile &f, Bool attributesOnLines) const {
  Str line(u"<");
  line += name;
  if (attributesOnLines && attributes.count) {
    f.writeLine(line);
    line.clear();
    f.indent++;
    for (Int i = 0; i < attributes.count; i++) {
      AppendAttr(line, attributes[i]);
      f.writeLine(line);
      line.clear();
    }
    f.indent--;
  } else {
    for (Int i = 0; i < attributes.count; i++) {
      line += u' ';
      AppendAttr(line, attributes[i]);
    }
  }
  if (!data.count && !children.count) {
    line += u"/>";
    f.writeLine(line);
    return;
  }
  line += u'>';
  for (Int i = 0; i < data.count; i++) {
    if (i) line += u' ';
    line += XmlEncode(data[i]);
  }
  if (children.count) {
    f.writeLine(line);
    f.indent++;
    for (Int i = 0; i < children.count; i++) children[i].save(f, attributesOnLines);
    f.indent--;
    line = u"</";
  } else {
    line += u"</";
  }
  line += name;
  line += u'>';
  f.writeLine(line);
}

Bool XmlTree::save(const Str &name, Bool attributesOnLines, Int encoding) const {
  TextFile f;
  if (!f.openWrite(name, encoding)) return false;
  for (Int i = 0; i < roots.count; i++) roots[i].save(f, attributesOnLines);
  return f.flush();
}

// --- loading ---
// The items of one open element, gathered here and handed to it whole when it ends: its arrays
// are then allocated once at their size, not grown an element at a time. The scratch arrays are
// reused by every element at that depth.
struct XmlLevel {
  Memc<XmlAttr> attributes;
  Memc<Str> data;
  XmlElems children;
};

// Hands the elements of src to the empty dest as raw bytes (the containers' way of moving
// elements), and leaves src empty without destroying them. dest gets room for exactly them: a
// loaded element's arrays seldom grow, and a tree holds very many of them.
static void MoveElms(_Memc &dest, _Memc &src) {
  if (!src.count) return;
  if (dest.data || dest.elmSize != src.elmSize) { // not a fresh array: the general way
    dest.resize(src.count); // constructed elements that own nothing: overwritten as they are
    dest.copyFrom(src.data);
  } else {
    dest.data = AllocBytes(ElmsBytes(src.count, src.elmSize));
    dest.maxElms = dest.count = src.count;
    dest.copyFrom(src.data);
  }
  src.count = 0;
}

Bool XmlTree::load(const Str &name) {
  roots.clear();
  XmlScanner s;
  if (!s.open(name)) return false;
  // open[k] is the open element at depth k and levels[k] holds its items; open[k + 1] lies in
  // levels[k].children, which does not change while it is open.
  Memc<XmlElem *> open;
  Memc<XmlLevel> levels;
  Bool ok = true;
  for (;;) {
    if (!s.next()) {
      if (s.ended()) {
        ok = !open.count && !s.truncated();
        break;
      }
      if (open.count) { // the element ended
        XmlElem &elem = *open[open.count - 1];
        XmlLevel &level = levels[open.count - 1];
        MoveElms(elem.attributes, level.attributes);
        MoveElms(elem.data, level.data);
        MoveElms(elem.children, level.children);
        open.popLast();
      }
      continue;
    }
    const Str &token = s.text.token;
    if (!open.count) { // the top level keeps element starts only
      if (s.kind == XML_ELEM_START) {
        s.clearPending();
        XmlElem &root = roots.New();
        root.name = token;
        open.add(&root);
        levels(0);
      }
      continue;
    }
    XmlLevel &level = levels[open.count - 1];
    if (s.kind == XML_TEXT) {
      level.data.New() = token;
    } else if (s.kind == XML_ELEM_START) {
      if (open.count >= XML_MAX_DEPTH) {
        ok = false;
        break;
      }
      s.clearPending();
      XmlElem &child = level.children.New();
      child.name = token;
      open.add(&child);
      levels(open.count - 1);
    } else if (s.kind == XML_ATTR) {
      XmlAttr &a = level.attributes.New();
      a.name = token;
      a.value = s.value;
    }
  }
  if (!ok) roots.del(); // what the levels still hold goes with them
  return ok;
}

// --- scanner ---
Bool XmlScanner::open(const Str &name) {
  state = pendingSkip = 0;
  kind = XML_TEXT;
  value.clear();
  ended_ = truncated_ = false;
  return text.openRead(name);
}

Bool XmlScanner::next() {
  if (pendingSkip) {
    // Skipped without recursion: a depth count of the nested element starts.
    pendingSkip = 0;
    for (Int depth = 1; depth > 0;) {
      if (nextItem()) {
        if (kind == XML_ELEM_START) {
          pendingSkip = 0;
          depth++;
        }
      } else {
        if (ended_) break;
        depth--;
      }
    }
  }
  return nextItem();
}

Bool XmlScanner::stopInMarkup() {
  ended_ = text.atEnd();
  if (ended_) truncated_ = true;
  state = 0;
  return false;
}

Bool XmlScanner::skipTo(Char c) {
  return text.readRun(nullptr, [c](Char r) { return r == c ? TEXT_RUN_STOP : TEXT_RUN_DROP; }) == c;
}

// A comment: up to a '>' behind at least two '-', counting from the first character after "<!".
Bool XmlScanner::skipComment() {
  Int dashes = 1;
  return text.readRun(nullptr, [&dashes](Char c) {
    if (c == '>' && dashes >= 2) return TEXT_RUN_STOP;
    dashes = c == '-' ? dashes + 1 : 0;
    return TEXT_RUN_DROP;
  }) == '>';
}

// A declaration such as DOCTYPE: up to the '>' outside quotes and outside its [ ] subset.
Bool XmlScanner::skipDeclaration() {
  Int depth = 0;
  Char quote = 0;
  for (;;) {
    Char c = text.readChar();
    if (!c && text.atEnd()) return false;
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      depth++;
    } else if (c == ']') {
      if (depth) depth--;
    } else if (c == '>' && !depth) {
      return true;
    }
  }
}

// After "<!": a comment, a CDATA section (state 6) or a declaration; false at the end of the file.
Bool XmlScanner::startMarkupBang() {
  Char c = text.readChar();
  if (c == '-') return skipComment();
  if (c == '[') {
    static const char cdata[] = "CDATA[";
    for (Int i = 0; cdata[i]; i++) {
      c = text.readChar();
      if (c != Char(cdata[i])) {
        if (!c && text.atEnd()) return false;
        // Not CDATA: the rest of a declaration inside brackets.
        Int depth = 1;
        for (;; c = text.readChar()) {
          if (!c && text.atEnd()) return false;
          if (c == '[') depth++;
          else if (c == ']' && depth) depth--;
          else if (c == '>' && !depth) return true;
        }
      }
    }
    state = 6;
    return true;
  }
  if (c == '>') return true;
  if (!c && text.atEnd()) return false;
  return skipDeclaration();
}

Bool XmlScanner::nextItem() {
  Str &t = text.token;
  t.clear(); // value is emptied when an attribute's is read: it means nothing for other items
  for (;;) {
    switch (state) {
      case 0: { // content
        Bool amp = false;
        Char c = text.readRun(nullptr, [](Char r) { return r && r <= 32 ? TEXT_RUN_DROP : TEXT_RUN_STOP; });
        if (!c) {
          ended_ = text.atEnd();
          return false;
        }
        if (c == '<') {
          state = 1;
        } else {
          if (c == '&') amp = true;
          AddChar(t, c);
          c = text.readRun(&t, [&amp](Char r) {
            if (r <= 32 || r == '<') return TEXT_RUN_STOP;
            if (r == '&') amp = true;
            return TEXT_RUN_KEEP;
          });
          if (c == '<') state = 1;
        }
        if (t.length()) {
          if (amp) DecodeInPlace(t);
          kind = XML_TEXT;
          return true;
        }
      } break;

      case 1: { // after '<'
        Char c = text.readChar();
        if (c == '/') { // a closing tag ends the current element, whatever its name
          if (!skipTo('>')) return stopInMarkup();
          state = 0;
          return false;
        }
        if (c == '?') {
          if (!skipTo('>')) return stopInMarkup();
          state = 0;
          continue;
        }
        if (c == '!') {
          state = 0;
          if (!startMarkupBang()) return stopInMarkup();
          continue;
        }
        if (c > 32 && c != '>' && c != '/') {
          AddChar(t, c);
          c = text.readRun(&t, [](Char r) { return r <= 32 || r == '>' || r == '/' ? TEXT_RUN_STOP : TEXT_RUN_KEEP; });
        }
        if (c <= 32) {
          if (!c) return stopInMarkup();
          state = 5;
        } else if (c == '>') {
          state = 4;
        } else {
          if (!skipTo('>')) return stopInMarkup();
          state = 2;
        }
        kind = XML_ELEM_START;
        pendingSkip = 1;
        return true;
      }

      case 5: { // attribute list: whitespace anywhere in a name is dropped
        Char c = text.readRun(&t, [](Char r) {
          if (!r || r == '=' || r == '/' || r == '>') return TEXT_RUN_STOP;
          return r <= 32 ? TEXT_RUN_DROP : TEXT_RUN_KEEP;
        });
        if (!c) return stopInMarkup();
        if (c == '=') {
          value.clear();
          Char quote = text.readRun(nullptr, [](Char r) { return r == '"' || r == '\'' ? TEXT_RUN_STOP : TEXT_RUN_DROP; });
          if (!quote) return stopInMarkup(); // the end of the file
          Bool amp = false;
          c = text.readRun(&value, [quote, &amp](Char r) {
            if (r == quote) return TEXT_RUN_STOP;
            if (r == '&') amp = true;
            return TEXT_RUN_KEEP; // a 0 inside the file is not kept
          });
          if (c != quote) return stopInMarkup();
          if (amp) DecodeInPlace(value);
          kind = XML_ATTR;
          return true;
        }
        if (c == '/') {
          if (!skipTo('>')) return stopInMarkup();
          kind = XML_START_END;
          state = 3;
          return true;
        }
        kind = XML_START_END; // '>'
        state = 0;
        return true;
      }

      case 2:
        kind = XML_START_END;
        state = 3;
        return true;

      case 4:
        kind = XML_START_END;
        state = 0;
        return true;

      case 3:
        state = 0;
        return false;

      case 6: { // CDATA: words as they stand, up to "]]>"
        Int brackets = 0;
        for (;;) {
          Char c = text.readChar();
          if (!c && text.atEnd()) return stopInMarkup();
          if (c == '>' && brackets >= 2) {
            t.truncate(t.length() - 2);
            state = 0;
            break;
          }
          brackets = c == ']' ? brackets + 1 : 0;
          if (c <= 32) {
            if (t.length()) break;
            continue;
          }
          AddChar(t, c);
        }
        if (t.length()) {
          kind = XML_TEXT;
          return true;
        }
      } break;

      default: state = 0; break;
    }
  }
}

} // namespace KV
