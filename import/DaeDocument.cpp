// COLLADA document reading over the XML scanner: matrices and addresses, lookups, the element
// readers (assets, images, materials, effects, geometries, controllers, scenes, animations) and
// the resolution of references after reading.
#include "import/DaeDocument.h"

#include "import/ImportText.h"
#include "misc/NumberText.h"
#include "misc/Text.h"
#include "misc/Xml.h"

#include <string>

namespace KV {

namespace {

const Matrix IDENTITY(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
constexpr Flt DEG_TO_RAD = 0.017453292519943295f;

Bool Same(const Str &a, const Str &b) { return EqualText(a.text(), b.text()); }

// --- numbers ---

// Array texts are millions of plain decimals: those are read here, anything else (hex, a
// fraction without digits, trailing text) by the general readers.
const Dbl POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
const Dbl FRACTIONS[] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,  1e-10, 1e-11,
                         1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

// Up to 19 significant digits go into an integer while the decimal point and the exponent are kept
// as a power of ten, applied once at the end. "-12.5e1" gives mantissa 125 with scale -1 after the
// fraction and 0 after the exponent, so -125. A word that does not fit this form is handed whole
// to ParseFlt, so giving up at a later step loses nothing.
Flt WordFlt(const Str &w) {
  CChar *p = w.text(), *e = p + w.length();
  Bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  unsigned long long mantissa = 0;
  Int digits = 0, scale = 0;
  for (; p < e && *p >= '0' && *p <= '9'; p++) {
    // Nineteen digits fit in 64 bits, a twentieth might not. Leading zeros leave the mantissa at 0
    // and are not counted, so "0.00012" spends two digits, not six. A whole digit dropped here
    // still raises the scale by one; a dropped fraction digit needs no correction.
    if (digits < 19) {
      mantissa = mantissa * 10 + unsigned(*p - '0');
      if (mantissa) digits++;
    } else {
      scale++;
    }
  }
  // True once a digit has been read, that is when p stands past the start and past the sign if
  // there is one. A lone "-" or "." leaves it false and goes to the general reader.
  Bool any = p != w.text() + (negative || w.firstChar() == '+');
  if (p < e && *p == '.') {
    CChar *f = ++p;
    for (; p < e && *p >= '0' && *p <= '9'; p++)
      if (digits < 19) {
        mantissa = mantissa * 10 + unsigned(*p - '0');
        if (mantissa) digits++;
        scale--;
      }
    any = any || p != f;
  }
  if (p < e && (*p == 'e' || *p == 'E')) {
    CChar *x = p + 1;
    Bool expNegative = *x == '-';
    if (*x == '-' || *x == '+') x++;
    Int exp = 0;
    CChar *d = x;
    // The cap keeps a long exponent from overflowing Int. Anything near it fails the scale test
    // below, so the exact value no longer matters.
    for (; x < e && *x >= '0' && *x <= '9'; x++) exp = Min(exp * 10 + (*x - '0'), 100000);
    if (x == d) return FiniteOr0(ParseFlt(w.text()));
    scale += expNegative ? -exp : exp;
    p = x;
  }
  if (!any || p != e || scale < -60 || scale > 60) return FiniteOr0(ParseFlt(w.text()));
  Dbl v = Dbl(mantissa);
  // The power tables end at 22, so larger scales are first brought into their range. For 1e30 the
  // value is multiplied by 1e22, scale drops to 8 and POWERS[8] does the rest. The limit of 60
  // above means at most two rounds here.
  for (; scale > 22; scale -= 22) v *= 1e22;
  for (; scale < -22; scale += 22) v *= 1e-22;
  v *= scale >= 0 ? POWERS[scale] : FRACTIONS[-scale];
  // Tested before the cast, since converting a double outside the range of float is undefined. v
  // has no sign yet, so one test serves both ends.
  if (v > 3.4028234663852886e38) return 0; // past the float range
  return Flt(negative ? -v : v);
}

Int WordInt(const Str &w) {
  CChar *p = w.text(), *e = p + w.length();
  Bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  CChar *start = p;
  Long v = 0;
  // The loop stops as soon as v reaches 2^31, which keeps v far inside Long however many digits
  // follow. "-2147483648" reaches that limit too and is therefore left to ParseInt.
  for (; p < e && *p >= '0' && *p <= '9' && v < 0x80000000LL; p++) v = v * 10 + (*p - '0');
  if (p == start || p != e || v >= 0x80000000LL) return ParseInt(w.text());
  return Int(negative ? -v : v);
}

// The text after a leading '#'.
Str WithoutHash(const Str &url) { return url.firstChar() == '#' ? Str(url.text() + 1) : url; }

template <typename T> T *FindById(const Memb<T> &list, const Str &id) {
  // Searched from the end, so of several elements with the same id the last one read wins. The
  // other lookups in the document go the same way and should stay in step with it.
  for (Int i = list.count - 1; i >= 0; i--)
    if (Same(list[i].id, id)) return &list[i];
  return nullptr;
}

} // namespace

// --- matrices and addresses ---

Matrix DaeMatrix(const Flt *n, Int count) {
  Matrix m = IDENTITY;
  // Each pointer is to the x of a vector and is indexed 0 to 2, which relies on x, y and z lying
  // next to each other. Number 7 goes to axes[3][1], the y of the position. Numbers past the
  // twelfth, the fourth row, are ignored, and those missing keep their identity values.
  Flt *axes[4] = {&m.x.x, &m.y.x, &m.z.x, &m.pos.x};
  // Number r × 4 + c is row r, column c: column c is axis c (or the position), its component r.
  for (Int i = 0; i < 12 && i < count; i++) axes[i & 3][i >> 2] = n[i];
  return m;
}

Matrix DaeSourceMatrix(const DaeSource &source, Int k) {
  // DaeMatrix reads 12 numbers from the address it is given and cannot check them, so an element
  // the source does not hold has to be turned away here.
  if (!source.holds(k, 12)) return IDENTITY;
  return DaeMatrix(&source.floats[k * source.stride], 12);
}

namespace {

Int HexDigit(Char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes to bytes, read back as UTF-8; other characters as they stand.
Str DecodeEscapes(const Str &s) {
  CChar *t = s.text();
  Int n = s.length();
  Str out;
  for (Int i = 0; i < n;) {
    // A '%' without two hex digits after it is not an escape and is copied as it stands by the
    // last line of the loop.
    if (t[i] == '%' && i + 2 < n && HexDigit(t[i + 1]) >= 0 && HexDigit(t[i + 2]) >= 0) {
      std::string bytes;
      // Neighbouring escapes are gathered before decoding because one character may be spread over
      // several of them. "%C5%82" gives the bytes C5 and 82, which only together make U+0142.
      while (i + 2 < n && t[i] == '%' && HexDigit(t[i + 1]) >= 0 && HexDigit(t[i + 2]) >= 0) {
        bytes += char(HexDigit(t[i + 1]) * 16 + HexDigit(t[i + 2]));
        i += 3;
      }
      // UTF-8 decoded by hand: a broken sequence keeps its bytes as Latin-1 characters.
      for (size_t b = 0; b < bytes.size();) {
        UInt c = Byte(bytes[b]);
        Int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // The lead byte's length marks are masked off, and each following byte adds six bits. For
        // C5 82: C5 & 31 is 5, shifted by six it is 0x140, and the low bits of 82 make it 0x142.
        UInt code = more == 3 ? c & 7 : more == 2 ? c & 15 : more == 1 ? c & 31 : c;
        Bool ok = c < 0x80 || more;
        for (Int k = 1; ok && k <= more; k++)
          if (b + size_t(k) >= bytes.size() || (Byte(bytes[b + size_t(k)]) & 0xC0) != 0x80)
            ok = false;
          else
            code = (code << 6) | (Byte(bytes[b + size_t(k)]) & 0x3F);
        // Just the lead byte is written and passed over. The bytes after it come round again on
        // their own, and a continuation byte without a lead fails the same way, so a four-byte
        // sequence ends as four Latin-1 characters.
        if (!ok || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF)) {
          out += Char(c); // outside what one Char holds, or not UTF-8
          b++;
          continue;
        }
        // A zero is dropped: the result is read as zero-terminated text, for example by
        // DaeImagePath, and would end there.
        if (code) out += Char(code);
        b += size_t(more) + 1;
      }
      continue;
    }
    out += t[i++];
  }
  return out;
}

Bool IsSep(Char c) { return c == '/' || c == '\\'; }

} // namespace

Str DaeImagePath(const Str &address) {
  Str s = DecodeEscapes(address);
  CChar *t = s.text();
  if (TextStartsWith(t, u"file:")) {
    t += 5;
    if (IsSep(t[0]) && IsSep(t[1])) t += 2; // an empty host: the path follows
    // "/C:/..." names a drive: the slash before it belongs to the address, not the path.
    if (IsSep(t[0]) && t[1] && t[2] == ':' && ((t[1] >= 'a' && t[1] <= 'z') || (t[1] >= 'A' && t[1] <= 'Z'))) t++;
  }
  if (t[0] == '.' && IsSep(t[1])) t += 2;
  return Str(t);
}

// --- lookups ---

const DaeImage *DaeDocument::image(const Str &id) const { return FindById(images, id); }

Int DaeDocument::materialIndex(const Str &id) const {
  for (Int i = materials.count - 1; i >= 0; i--)
    if (Same(materials[i].id, id)) return i;
  return -1;
}

DaeGeometry *DaeDocument::geometry(const Str &id) const { return FindById(geometries, id); }
DaeController *DaeDocument::controller(const Str &id) const { return FindById(controllers, id); }

namespace {

// A node is compared before its children, and siblings from the last to the first. With duplicate
// ids a parent therefore wins over its own descendants, and a later branch over an earlier one.
// The recursion is bounded because the reader attaches no children at DAE_MAX_DEPTH.
DaeNode *FindNode(const Memc<DaeNode *> &nodes, const Str &id) {
  for (Int i = nodes.count - 1; i >= 0; i--) {
    DaeNode *n = nodes[i];
    if (Same(n->id, id)) return n;
    if (DaeNode *c = FindNode(n->children, id)) return c;
  }
  return nullptr;
}

} // namespace

DaeNode *DaeDocument::node(const Str &id) const {
  for (Int i = visualScenes.count - 1; i >= 0; i--)
    if (DaeNode *n = FindNode(visualScenes[i].nodes, id)) return n;
  return nullptr;
}

// --- the reader ---

namespace {

// Every handler looks at the scanner's current item through s_. Reading a child element moves the
// scanner on, so after a nested read start(), attr() and s_.value no longer speak of the item the
// handler was called for. This is why the handlers are else-if chains that deal with one item per
// call, and why a value needed later is copied first.
class DaeReader {
 public:
  DaeReader(XmlScanner &s, DaeDocument &doc) : s_(s), doc_(doc) {}

  void document() {
    each([&] {
      if (s_.kind == XML_ATTR) {
        if (attr(u"version")) doc_.version = s_.value;
      } else if (start(u"asset")) {
        asset();
      } else if (start(u"library_animations")) {
        each([&] {
          if (start(u"animation")) {
            // The store holds the animations of every level, while doc_.animations lists just the
            // top ones; nested ones are reached through their parent's children. ResolveChannels
            // walks that tree, so a nested animation added to the list as well would be resolved
            // twice.
            DaeAnimation &a = doc_.animationStore.New();
            doc_.animations.add(&a);
            animation(a, 0);
          }
        });
      } else if (start(u"library_images")) {
        each([&] {
          if (start(u"image")) image(doc_.images.New());
        });
      } else if (start(u"library_materials")) {
        each([&] {
          if (start(u"material")) material(doc_.materials.New());
        });
      } else if (start(u"library_effects")) {
        each([&] {
          if (start(u"effect")) effect(doc_.effects.New());
        });
      } else if (start(u"library_geometries")) {
        each([&] {
          if (start(u"geometry")) geometry(doc_.geometries.New());
        });
      } else if (start(u"library_controllers")) {
        each([&] {
          if (start(u"controller")) controller(doc_.controllers.New());
        });
      } else if (start(u"library_visual_scenes")) {
        each([&] {
          if (start(u"visual_scene")) visualScene(doc_.visualScenes.New());
        });
      }
    });
  }

 private:
  XmlScanner &s_;
  DaeDocument &doc_;

  // --- scanner steps ---

  const Str &token() const { return s_.text.token; }
  Bool start(CChar *name) const { return s_.kind == XML_ELEM_START && EqualText(token().text(), name); }
  Bool attr(CChar *name) const { return s_.kind == XML_ATTR && EqualText(token().text(), name); }
  Bool text() const { return s_.kind == XML_TEXT; }

  // Enters the element just started and hands each of its items to f; children that f does not
  // enter are skipped whole by the scanner.
  template <typename F> void each(F f) {
    // Marks the started element as entered. Without it the next step would pass over the element's
    // contents instead of handing them out.
    s_.clearPending();
    while (s_.next()) f();
  }

  Str firstText() {
    Str out;
    Bool got = false;
    each([&] {
      if (text() && !got) {
        out = token();
        got = true;
      }
    });
    return out;
  }
  Flt oneFlt() {
    Flt f = 0;
    Bool got = false;
    each([&] {
      if (text() && !got) {
        f = WordFlt(token());
        got = true;
      }
    });
    return f;
  }
  // The words of the element as numbers; with an announced count (its "count" attribute) more than
  // the words present, the document is damaged.
  void flts(Memc<Flt> &out) {
    // Stays -1 when there is no count attribute, which is never above the number of words, so a
    // missing count raises no damage. More words than announced are accepted too.
    Int announced = -1;
    each([&] {
      if (text()) {
        out.add(WordFlt(token()));
      } else if (attr(u"count")) {
        announced = ParseInt(s_.value.text());
      }
    });
    if (announced > out.count) doc_.damaged = true;
  }
  void ints(Memc<Int> &out) {
    each([&] {
      if (text()) out.add(WordInt(token()));
    });
  }
  void strs(Memc<Str> &out) {
    Int announced = -1;
    each([&] {
      if (text())
        out.add(token());
      else if (attr(u"count"))
        announced = ParseInt(s_.value.text());
    });
    if (announced > out.count) doc_.damaged = true;
  }
  // The first n numbers, missing ones 0.
  void numbers(Flt *out, Int n) {
    // Filled first because vec() and the rotation use all their numbers whatever the element held:
    // "1 2" read as a vector is (1, 2, 0).
    for (Int i = 0; i < n; i++) out[i] = 0;
    Int got = 0;
    each([&] {
      if (text() && got < n) out[got++] = WordFlt(token());
    });
  }
  Vec vec() {
    Flt n[3];
    numbers(n, 3);
    return Vec(n[0], n[1], n[2]);
  }
  Matrix matrix() {
    // Left unfilled, unlike in numbers(): DaeMatrix is told how many were read and takes the rest
    // from the identity, so a short matrix does not collapse to zeros.
    Flt n[16];
    Int got = 0;
    each([&] {
      if (text() && got < 16) n[got++] = WordFlt(token());
    });
    return DaeMatrix(n, got);
  }

  // --- asset, images, materials ---

  void asset() {
    each([&] {
      if (start(u"unit")) {
        each([&] {
          if (attr(u"meter")) doc_.unit = FiniteOr0(ParseFlt(s_.value.text()));
        });
      } else if (start(u"up_axis")) {
        Str axis = firstText();
        // Any other text leaves the document's axis as it was.
        if (EqualText(axis, "X_UP")) doc_.upAxis = 0;
        else if (EqualText(axis, "Y_UP")) doc_.upAxis = 1;
        else if (EqualText(axis, "Z_UP")) doc_.upAxis = 2;
      }
    });
  }

  void image(DaeImage &im) {
    each([&] {
      if (attr(u"id")) im.id = s_.value;
      else if (attr(u"name")) im.name = s_.value;
      else if (start(u"init_from")) im.file = DaeImagePath(firstText());
    });
  }

  void material(DaeMaterial &m) {
    each([&] {
      if (attr(u"id")) m.id = s_.value;
      else if (attr(u"name")) m.name = s_.value;
      else if (start(u"instance_effect"))
        each([&] {
          if (attr(u"url")) m.effectUrl = WithoutHash(s_.value);
        });
    });
  }

  // --- effects ---

  // The image of the effect's last parameter of that sid; empty when none has it.
  static Str ParamImage(const DaeEffect &e, const Str &sid) {
    for (Int i = e.params.count - 1; i >= 0; i--)
      if (Same(e.params[i].sid, sid)) return e.params[i].image;
    return Str();
  }

  void newparam(DaeEffect &e) {
    // Surfaces and samplers share one list. A surface stores the image its init_from names; a
    // sampler stores a copy of the image of the surface it refers to. With surface "s1" on image
    // "img" and sampler "t1" on "s1", a texture naming "t1" gets "img" in a single lookup.
    DaeParam &p = e.params.New();
    each([&] {
      if (attr(u"sid")) {
        p.sid = s_.value;
      } else if (start(u"surface")) {
        each([&] {
          // This is the name of an image, not a file address, so it is kept as written and does
          // not go through DaeImagePath.
          if (start(u"init_from")) p.image = firstText();
        });
      } else if (start(u"sampler2D")) {
        each([&] {
          if (start(u"source")) {
            Str sid = firstText();
            // Earlier parameters only: this one is the last of the list.
            for (Int i = e.params.count - 2; i >= 0; i--)
              if (Same(e.params[i].sid, sid)) {
                p.image = e.params[i].image;
                break;
              }
          }
        });
      }
    });
  }

  // A texture element: its "texture" attribute names a parameter.
  void texture(const DaeEffect &e, Str &out) {
    each([&] {
      if (attr(u"texture")) out = ParamImage(e, s_.value);
    });
  }

  // A colour element's colour and texture children.
  void colorOrTexture(DaeEffect &e, Vec *color, Str *tex) {
    // A null color or tex means that the caller has no use for that kind of child, which is then
    // left for the scanner to skip.
    each([&] {
      if (color && start(u"color")) *color = vec();
      else if (tex && start(u"texture")) texture(e, *tex);
    });
  }

  void shading(DaeEffect &e) {
    each([&] {
      if (start(u"ambient")) colorOrTexture(e, &e.ambient, nullptr);
      else if (start(u"diffuse")) colorOrTexture(e, &e.diffuse, &e.diffuseTexture);
      else if (start(u"specular")) colorOrTexture(e, &e.specular, nullptr);
      else if (start(u"transparent")) colorOrTexture(e, nullptr, &e.transparentTexture);
      else if (start(u"shininess"))
        each([&] {
          if (start(u"float")) e.shininess = oneFlt();
        });
    });
  }

  // An extra's technique elements; f reads one whose profile is accepted.
  template <typename Accept, typename F> void extraTechniques(Accept accept, F f) {
    each([&] {
      if (!start(u"technique")) return;
      // The profile comes among the attributes, before any child.
      Bool chosen = false;
      // The element is stepped through by hand instead of with each(), because the decision to
      // read or skip it has to fall between its attributes and its children.
      s_.clearPending();
      while (s_.next()) {
        if (attr(u"profile")) {
          chosen = accept(s_.value);
        } else if (s_.kind == XML_START_END) {
          // The end of the start tag: the profile is known by now if there was one. A technique
          // without a profile stays unchosen and is skipped.
          if (!chosen) {
            skipRest();
            return;
          }
          readRest(f);
          return;
        }
      }
    });
  }
  // The rest of an element whose attributes were read: its content skipped, or handed to f.
  void skipRest() {
    while (s_.next()) {
    }
  }
  // No clearPending here, unlike in each(): the element was already entered when its attributes
  // were read, and the next item is its first child.
  template <typename F> void readRest(F f) {
    while (s_.next()) f();
  }

  void effect(DaeEffect &e) {
    each([&] {
      if (attr(u"id")) {
        e.id = s_.value;
      } else if (attr(u"name")) {
        e.name = s_.value;
      } else if (start(u"profile_COMMON")) {
        each([&] {
          if (start(u"newparam")) {
            newparam(e);
          } else if (start(u"technique")) {
            each([&] {
              if (start(u"blinn") || start(u"phong")) {
                shading(e);
              } else if (start(u"extra")) {
                extraTechniques(
                    [](const Str &p) {
                      return EqualText(p, "FCOLLADA") || EqualText(p, "3dsMaxNextGen") ||
                             EqualText(p, "OpenCOLLADA3dsMax");
                    },
                    [&] {
                      if (start(u"spec_level") || start(u"specularLevel") || start(u"bump")) vendorChild(e);
                    });
              }
            });
          }
        });
      } else if (start(u"extra")) {
        extraTechniques([](const Str &p) { return EqualText(p, "MAX3D"); },
                        [&] {
                          if (start(u"double_sided")) e.doubleSided = ParseBool(firstText().text());
                        });
      }
    });
  }
  // One child of a vendor technique, already started.
  void vendorChild(DaeEffect &e) {
    if (start(u"bump")) {
      each([&] {
        if (start(u"texture")) texture(e, e.bumpTexture);
      });
      return;
    }
    each([&] {
      if (start(u"float")) e.specularLevel = oneFlt();
      else if (start(u"texture")) texture(e, e.specularLevelTexture);
    });
  }

  // --- sources and inputs ---

  void source(DaeSource &src) {
    each([&] {
      if (attr(u"id")) {
        src.id = s_.value;
      } else if (start(u"float_array")) {
        flts(src.floats);
      } else if (start(u"name_array")) {
        strs(src.names);
      } else if (start(u"technique_common")) {
        each([&] {
          if (start(u"accessor"))
            each([&] {
              if (attr(u"stride")) src.stride = Max(1, ParseInt(s_.value.text()));
              else if (attr(u"count")) src.count = Max(0, ParseInt(s_.value.text()));
            });
        });
      }
    });
    // An accessor that announces more values than its array holds (arrays of other kinds are not
    // read: their sources hold no elements).
    Int values = src.floats.count ? src.floats.count : src.names.count;
    // The product is taken in Long because both factors come from the document and may overflow
    // Int. A count of 4 with stride 16 needs 64 values; with 60 present the document is marked as
    // damaged, but the source is kept. A source without values is not judged.
    if (values && src.count >= 0 && Long(src.count) * src.stride > values) doc_.damaged = true;
  }

  static Int SemanticCode(const Str &name) {
    // The code returned is the position in this table plus one, INPUT being 1 and INV_BIND_MATRIX
    // 10. The order must therefore match the DAE_ constants the result is compared with.
    static const char *const names[] = {"INPUT",    "OUTPUT",   "INTERPOLATION", "VERTEX", "POSITION",
                                        "NORMAL",   "TEXCOORD", "JOINT",         "WEIGHT", "INV_BIND_MATRIX"};
    for (Int i = 0; i < 10; i++)
      if (EqualText(name, names[i])) return i + 1;
    return DAE_OTHER;
  }

  static DaeSource *SourceById(Memb<DaeSource> &sources, const Str &id) {
    for (Int i = sources.count - 1; i >= 0; i--)
      if (Same(sources[i].id, id)) return &sources[i];
    return nullptr;
  }

  // An input of a mesh (mesh given), a skin or an animation; attributes apply as they come.
  void input(DaeInput &in, Memb<DaeSource> &sources, DaeMesh *mesh) {
    each([&] {
      if (attr(u"semantic")) {
        in.semantic = SemanticCode(s_.value);
      } else if (attr(u"source")) {
        Str id = WithoutHash(s_.value);
        // VERTEX points to a vertices element and not to a source. The whole input is replaced by
        // that element's first one, so the semantic changes too, for example to POSITION, and the
        // offset and set that follow are applied on top.
        if (in.semantic == DAE_VERTEX && mesh) {
          for (Int i = mesh->vertices.count - 1; i >= 0; i--) {
            const DaeVertices &v = mesh->vertices[i];
            if (Same(v.id, id) && v.inputs.count) {
              in = v.inputs[0];
              return;
            }
          }
        }
        // Null when no source of that id has been read yet, so sources have to come before the
        // inputs that name them. The input keeps a pointer into the list, whose elements must
        // therefore stay where they are as it grows.
        in.source = SourceById(sources, id);
      } else if (attr(u"offset")) {
        in.offset = ParseInt(s_.value.text());
      } else if (attr(u"set")) {
        in.set = ParseInt(s_.value.text());
      }
    });
  }

  // --- geometries ---

  void primitives(DaePrimitives &pr, DaeMesh &mesh, Int kind) {
    Int announced = -1, holes = 0;
    each([&] {
      if (attr(u"material")) {
        pr.material = s_.value;
      } else if (attr(u"count")) {
        announced = ParseInt(s_.value.text());
      } else if (start(u"input")) {
        input(pr.inputs.New(), mesh.sources, &mesh);
      } else if (kind == 1 && start(u"vcount")) {
        ints(pr.vcount);
      } else if (kind == 2 && start(u"ph")) {
        holes++; // a polygon with holes: counted, not read
      } else if (start(u"p")) {
        if (kind == 2)
          ints(pr.polys.New());
        else
          ints(pr.p);
      }
    });
    // The count of polygons (or triangles) against the data present.
    if (announced > 0) {
      // Polygons with holes are part of the announced count, so they are added back here;
      // otherwise a complete mesh with holes would count as damaged.
      Int present = kind == 1 ? pr.vcount.count : kind == 2 ? pr.polys.count + holes : 0;
      if (kind == 0) {
        Long stride = 1;
        // Inputs may share an offset, so the numbers per corner come from the highest offset and
        // not from the number of inputs. With offsets 0, 1 and 1 the stride is 2, and 36 indices
        // make 36 / 2 / 3 = 6 triangles.
        for (Int i = 0; i < pr.inputs.count; i++)
          if (Long(pr.inputs[i].offset) + 1 > stride) stride = Long(pr.inputs[i].offset) + 1;
        present = Int(pr.p.count / stride / 3);
      }
      if (announced > present) doc_.damaged = true;
    }
  }

  void mesh(DaeMesh &m) {
    each([&] {
      if (start(u"source")) {
        source(m.sources.New());
      } else if (start(u"vertices")) {
        // Must be filled before the primitives that follow, since their VERTEX inputs are replaced
        // by v.inputs[0] as they are read.
        DaeVertices &v = m.vertices.New();
        each([&] {
          if (attr(u"id")) v.id = s_.value;
          else if (start(u"input")) input(v.inputs.New(), m.sources, &m);
        });
      } else if (start(u"triangles")) {
        primitives(m.triangles.New(), m, 0);
      } else if (start(u"polylist")) {
        primitives(m.polylists.New(), m, 1);
      } else if (start(u"polygons")) {
        primitives(m.polygons.New(), m, 2);
      }
    });
  }

  void geometry(DaeGeometry &g) {
    each([&] {
      if (attr(u"id")) g.id = s_.value;
      else if (attr(u"name")) g.name = s_.value;
      else if (start(u"mesh")) mesh(g.meshes.New());
    });
  }

  // --- controllers ---

  static Int FirstWithSource(const Memc<DaeInput> &inputs, Int semantic) {
    // An input whose source was not found is passed over, so an index other than -1 promises a
    // source that can be used.
    for (Int i = 0; i < inputs.count; i++)
      if (inputs[i].semantic == semantic && inputs[i].source) return i;
    return -1;
  }

  void skin(DaeSkin &sk) {
    each([&] {
      if (attr(u"source")) {
        sk.sourceUrl = WithoutHash(s_.value);
      } else if (start(u"bind_shape_matrix")) {
        sk.bindShape = matrix();
      } else if (start(u"source")) {
        source(sk.sources.New());
      } else if (start(u"joints")) {
        Memc<DaeInput> &list = sk.jointInputs.New();
        each([&] {
          if (start(u"input")) input(list.New(), sk.sources, nullptr);
        });
      } else if (start(u"vertex_weights")) {
        DaeVertexWeights &w = sk.vertexWeights.New();
        Int announced = -1;
        each([&] {
          if (attr(u"count")) announced = ParseInt(s_.value.text());
          else if (start(u"input")) input(w.inputs.New(), sk.sources, nullptr);
          else if (start(u"vcount")) ints(w.vcount);
          else if (start(u"v")) ints(w.v);
        });
        if (announced > w.vcount.count) doc_.damaged = true;
        // Looked up after the element has been read to its end, when all its inputs are in the
        // list. Both are positions in w.inputs, or -1.
        w.jointInput = FirstWithSource(w.inputs, DAE_JOINT);
        w.weightInput = FirstWithSource(w.inputs, DAE_WEIGHT);
      }
    });
    for (Int l = 0; l < sk.jointInputs.count; l++) {
      const Memc<DaeInput> &list = sk.jointInputs[l];
      Int j = FirstWithSource(list, DAE_JOINT), b = FirstWithSource(list, DAE_INV_BIND_MATRIX);
      // The first joints element that offers a source settles it. Names and matrices are chosen
      // separately and may come from different elements; either stays null when none has it.
      if (j >= 0 && !sk.jointNames) sk.jointNames = list[j].source;
      if (b >= 0 && !sk.invBindMatrices) sk.invBindMatrices = list[b].source;
    }
  }

  void controller(DaeController &c) {
    each([&] {
      if (attr(u"id")) c.id = s_.value;
      else if (start(u"skin")) skin(c.skins.New());
    });
  }

  // --- visual scenes ---

  void instance(DaeInstance &in) {
    each([&] {
      if (attr(u"url")) {
        in.url = WithoutHash(s_.value);
      } else if (start(u"bind_material")) {
        each([&] {
          if (start(u"technique_common"))
            each([&] {
              if (start(u"instance_material")) {
                DaeBinding &b = in.bindings.New();
                each([&] {
                  if (attr(u"symbol")) b.symbol = s_.value;
                  else if (attr(u"target")) b.target = WithoutHash(s_.value);
                });
              }
            });
        });
      }
    });
  }

  void node(DaeNode &n, DaeNode *parent, Int depth) {
    // Set before the depth test, so a node cut off there still knows its parent.
    n.parent = parent;
    if (depth >= DAE_MAX_DEPTH) {
      doc_.damaged = true;
      return; // the element is skipped by the scanner
    }
    // Collected first and multiplied at the end, because the product runs from the last transform
    // to the first.
    Memc<Matrix> transforms;
    each([&] {
      if (attr(u"id")) {
        n.id = s_.value;
      } else if (attr(u"name")) {
        n.name = s_.value;
      } else if (attr(u"sid")) {
        n.sid = s_.value;
      } else if (attr(u"type")) {
        if (EqualText(s_.value, "JOINT")) n.isBone = true;
      } else if (start(u"node")) {
        // The store holds the nodes of all scenes and levels, and children and parent are plain
        // pointers to them.
        DaeNode &child = doc_.nodeStore.New();
        n.children.add(&child);
        node(child, &n, depth + 1);
      } else if (start(u"translate")) {
        Matrix m = IDENTITY;
        m.pos = vec();
        transforms.add(m);
      } else if (start(u"rotate")) {
        Flt r[4];
        numbers(r, 4);
        Vec axis(r[0], r[1], r[2]);
        Matrix m = IDENTITY;
        // An axis of zero length has no direction; the rotation then stays the identity instead of
        // being built from an invalid axis.
        if (axis.normalize()) m.setRotate(axis, r[3] * DEG_TO_RAD);
        transforms.add(m);
      } else if (start(u"scale")) {
        Matrix m;
        m.setScale(vec());
        transforms.add(m);
      } else if (start(u"matrix")) {
        transforms.add(matrix());
      } else if (start(u"instance_geometry")) {
        instance(n.geometryInstances.New());
      } else if (start(u"instance_controller")) {
        instance(n.controllerInstances.New());
      }
    });
    // Row vectors: the transform listed last acts first.
    Matrix m = IDENTITY;
    // With a translate listed before a scale, m becomes scale × translate: a point is scaled first
    // and then moved, so the offset itself is not scaled. The separate r keeps m unchanged while
    // it is being read by the multiplication.
    for (Int i = transforms.count - 1; i >= 0; i--) {
      Matrix r;
      m.mul(transforms[i], r);
      m = r;
    }
    n.restLocal = n.local = m;
  }

  void visualScene(DaeVisualScene &vs) {
    each([&] {
      if (attr(u"id")) {
        vs.id = s_.value;
      } else if (attr(u"name")) {
        vs.name = s_.value;
      } else if (start(u"node")) {
        DaeNode &n = doc_.nodeStore.New();
        vs.nodes.add(&n);
        node(n, nullptr, 0);
      } else if (start(u"extra")) {
        extraTechniques([](const Str &p) { return EqualText(p, "FCOLLADA"); },
                        [&] {
                          // The latest end time of all the scenes is kept, whatever their order.
                          if (start(u"end_time")) doc_.endTime = Max(doc_.endTime, oneFlt());
                        });
      }
    });
  }

  // --- animations ---

  static Int TargetMember(const Str &m) {
    struct Name {
      const char *text;
      Int member;
    };
    static const Name names[] = {
        {"transform", DAE_MATRIX},         {"matrix", DAE_MATRIX},           {"translation", DAE_TRANSLATION},
        {"translation.X", DAE_TRANSLATE_X}, {"translate.X", DAE_TRANSLATE_X}, {"transform(3)(0)", DAE_TRANSLATE_X},
        {"translation.Y", DAE_TRANSLATE_Y}, {"translate.Y", DAE_TRANSLATE_Y}, {"transform(3)(1)", DAE_TRANSLATE_Y},
        {"translation.Z", DAE_TRANSLATE_Z}, {"translate.Z", DAE_TRANSLATE_Z}, {"transform(3)(2)", DAE_TRANSLATE_Z},
        {"RotZ.ANGLE", DAE_ROTATE_Z},       {"RotateZ.ANGLE", DAE_ROTATE_Z},  {"rotationZ.ANGLE", DAE_ROTATE_Z},
        {"RotY.ANGLE", DAE_ROTATE_Y},       {"RotateY.ANGLE", DAE_ROTATE_Y},  {"rotationY.ANGLE", DAE_ROTATE_Y},
        {"RotX.ANGLE", DAE_ROTATE_X},       {"RotateX.ANGLE", DAE_ROTATE_X},  {"rotationX.ANGLE", DAE_ROTATE_X},
        {"ScaleAxisR", DAE_SCALE_AXIS_R},   {"scale", DAE_SCALE},             {"ScaleAxis", DAE_SCALE_AXIS},
        {"transparency", DAE_TRANSPARENCY},
    };
    // Several spellings lead to one member, such as "translate.X" and "transform(3)(0)", the
    // latter being row 3, column 0 of the matrix. An unknown name gives -1, and the channel then
    // sets no member.
    for (const Name &n : names)
      if (EqualText(m, n.text)) return n.member;
    return -1;
  }

  void channel(DaeAnimation &a, DaeChannel &c) {
    // Filled by the source attribute and used by the target attribute, so the source must come
    // first, and the sampler it names must already have been read in the same animation.
    DaeSource *output = nullptr;
    each([&] {
      if (attr(u"source")) {
        Str id = WithoutHash(s_.value);
        for (Int i = a.samplers.count - 1; i >= 0; i--)
          if (Same(a.samplers[i].id, id)) {
            c.input = a.samplers[i].input;
            output = a.samplers[i].output;
            break;
          }
      } else if (attr(u"target")) {
        CChar *t = s_.value.text();
        Int slash = -1;
        // Ends with the last slash, so the member is what follows it: "Bone01/translate.X" is
        // split into the node id "Bone01" and "translate.X".
        for (Int i = 0; t[i]; i++)
          if (t[i] == '/') slash = i;
        c.targetId.clear();
        Str member;
        if (slash >= 0) {
          c.targetId.append(t, slash);
          member = Str(t + slash + 1);
        }
        Int which = TargetMember(member);
        if (which >= 0) c.members[which] = output;
      }
    });
    const DaeSource *times = c.input;
    // Without key times there is nothing to measure the values against, so the checks below are
    // left out and lastKeyTime does not change.
    if (!times || !times->elements()) return;
    // Every value source holds a value of its width at each key time.
    for (Int m = 0; m < DAE_MEMBERS; m++)
      if (const DaeSource *v = c.members[m]) {
        // Numbers needed per key: 12 for a matrix, 3 for a whole translation or a scale axis, and
        // 1 for a single component. Checking the last key is enough, as the earlier ones lie
        // before it in the array.
        Int width = m == DAE_MATRIX ? 12 : m == DAE_TRANSLATION || m == DAE_SCALE_AXIS ? 3 : 1;
        if (!v->holds(times->elements() - 1, width)) doc_.damaged = true;
      }
    Int last = times->elements() - 1;
    if (!times->holds(last, 1)) {
      doc_.damaged = true;
      return;
    }
    // The final element is taken as the latest time, which relies on the keys being in rising
    // order. With 3 elements and stride 2 it is value number 4.
    doc_.lastKeyTime = Max(doc_.lastKeyTime, times->at(last * times->stride));
  }

  void animation(DaeAnimation &a, Int depth) {
    if (depth >= DAE_MAX_DEPTH) {
      doc_.damaged = true;
      return;
    }
    each([&] {
      if (attr(u"id")) {
        a.id = s_.value;
      } else if (start(u"source")) {
        source(a.sources.New());
      } else if (start(u"sampler")) {
        DaeSampler &sm = a.samplers.New();
        each([&] {
          if (attr(u"id")) {
            sm.id = s_.value;
          } else if (start(u"input")) {
            // A temporary: the sampler keeps just the source pointers, which belong to a.sources
            // and outlive it.
            DaeInput in;
            input(in, a.sources, nullptr);
            if (in.semantic == DAE_INPUT) sm.input = in.source;
            else if (in.semantic == DAE_OUTPUT) sm.output = in.source;
          }
        });
      } else if (start(u"channel")) {
        channel(a, a.channels.New());
      } else if (start(u"animation")) {
        DaeAnimation &child = doc_.animationStore.New();
        a.children.add(&child);
        animation(child, depth + 1);
      }
    });
  }
};

// Has to wait until the whole document is read, since a channel may name a node from a scene that
// comes later in the file. An animated node is marked as a bone even if its type was not JOINT.
// The node keeps a pointer to the channel, so the channel lists must not move or change
// afterwards.
void ResolveChannels(DaeDocument &doc, DaeAnimation &a) {
  for (Int i = 0; i < a.channels.count; i++) {
    DaeChannel &c = a.channels[i];
    c.node = doc.node(c.targetId);
    // A channel whose target is not found keeps a null node and is not attached anywhere; it is
    // not counted as damage.
    if (!c.node) continue;
    c.node->isBone = true;
    c.node->channels.include(&c);
  }
  for (Int i = 0; i < a.children.count; i++) ResolveChannels(doc, *a.children[i]);
}

} // namespace

void DaeDocument::read(XmlScanner &s) {
  DaeReader(s, *this).document();
  // The file ended before the root element did.
  if (s.ended() || s.truncated()) damaged = true;
}

// --- resolution ---

void DaeDocument::resolve() {
  for (Int i = 0; i < materials.count; i++) {
    DaeMaterial &m = materials[i];
    // An empty address is not looked up, as it would match an effect that has no id. A null effect
    // therefore means that none was named or none was found.
    m.effect = m.effectUrl.length() ? FindById(effects, m.effectUrl) : nullptr;
  }
  for (Int i = 0; i < animations.count; i++) ResolveChannels(*this, *animations[i]);
  for (Int c = 0; c < controllers.count; c++)
    for (Int k = 0; k < controllers[c].skins.count; k++) {
      DaeSkin &sk = controllers[c].skins[k];
      sk.geometry = geometry(sk.sourceUrl);
      // A geometry has room for one skin: when several skins name it, the last one visited stays,
      // while each skin still points to the geometry.
      if (sk.geometry) sk.geometry->skin = &sk;
    }
}

} // namespace KV
