// Text functions: character codes and keys, lengths and copies, comparison, paths, search,
// new strings.
#include "misc/Text.h"
#include "misc/Char.h"
#include "misc/NumberText.h"
#include "misc/App.h"

#include <cstring>
#include <type_traits>

namespace KV {

// --- character codes and keys ---

// Raw unsigned code of c against a text of type Other: the 8-bit side is widened when the other
// side is 16-bit, and kept as its byte against 8-bit text (so 8-bit text sorts by byte value).
template <typename Other> static inline UInt Code(Char c) { return c; }
template <typename Other> static inline UInt Code(Char8 c) {
  if constexpr (std::is_same<Other, Char8>::value) return Byte(c);
  else return CharFromAnsiTable[Byte(c)];
}
static inline UInt Key(Char c) { return CharOrderTable[c]; }
static inline UInt Key(Char8 c) { return CharOrderTable8[Byte(c)]; }

static inline Bool IsSlash(UInt c) { return c == '/' || c == '\\'; }
template <typename C> static inline Bool IsWordChar(C c) { return CharKind(c) == CHAR_WORD; }

static inline CChar *EmptyText(CChar *) { return u""; }
static inline CChar8 *EmptyText(CChar8 *) { return ""; }

// --- length and copies ---

template <typename C> static Int LengthT(const C *t) {
  if (!t) return 0;
  const C *p = t;
  while (*p) p++;
  return Int(p - t);
}
Int TextLength(CChar8 *text) { return text ? Int(std::strlen(text)) : 0; }
Int TextLength(CChar *text) { return LengthT(text); }

Bool HasNonAscii(CChar8 *text) {
  if (text)
    for (; *text; text++)
      if (Byte(*text) & 0x80) return true;
  return false;
}

Bool HasNonAscii(CChar *text) {
  if (text)
    for (; *text; text++)
      if (*text > 127) return true;
  return false;
}

template <typename D, typename S> static inline D ConvertChar(S c) {
  if constexpr (std::is_same<D, S>::value) return c;
  else if constexpr (std::is_same<D, Char>::value) return CharFromAnsiTable[Byte(c)];
  else return AnsiFromCharTable[c];
}

// Characters copied, at most destElms - 1; dest is terminated.
template <typename D, typename S> static Int CopyT(D *dest, const S *src, Int destElms) {
  if (!dest || destElms <= 0) return 0;
  NeedCharTables();
  Int n = 0;
  if (src)
    for (; n < destElms - 1 && src[n]; n++) dest[n] = ConvertChar<D>(src[n]);
  dest[n] = 0;
  return n;
}

Char8 *CopyText(Char8 *dest, CChar8 *src, Int destElms) {
  CopyT(dest, src, destElms);
  return dest;
}
Char *CopyText(Char *dest, CChar8 *src, Int destElms) {
  CopyT(dest, src, destElms);
  return dest;
}
Char *CopyText(Char *dest, CChar *src, Int destElms) {
  CopyT(dest, src, destElms);
  return dest;
}
Char8 *CopyText(Char8 *dest, CChar *src, Int destElms) {
  CopyT(dest, src, destElms);
  return dest;
}
Int CopyTextCount(Char *dest, CChar *src, Int destElms) { return CopyT(dest, src, destElms); }

template <typename S> static Char *AppendT(Char *dest, const S *src, Int destElms) {
  if (!dest || destElms <= 0) return dest;
  Int n = 0;
  while (n < destElms && dest[n]) n++;
  if (n < destElms) CopyT(dest + n, src, destElms - n); // no terminator in reach: left alone
  return dest;
}
Char *AppendText(Char *dest, CChar8 *src, Int destElms) { return AppendT(dest, src, destElms); }
Char *AppendText(Char *dest, CChar *src, Int destElms) { return AppendT(dest, src, destElms); }

// --- comparison ---

// Walks a and b until the codes (or keys) differ or both end.
template <typename A, typename B, typename Get>
static inline Int CompareWalk(const A *a, const B *b, Get get) {
  UInt ca, cb;
  for (Int i = 0;; i += 4) { // unrolled: the loop step is paid once per four characters
    if ((ca = get(a[i])) != (cb = get(b[i])) || !ca) break;
    if ((ca = get(a[i + 1])) != (cb = get(b[i + 1])) || !ca) break;
    if ((ca = get(a[i + 2])) != (cb = get(b[i + 2])) || !ca) break;
    if ((ca = get(a[i + 3])) != (cb = get(b[i + 3])) || !ca) break;
  }
  return ca == cb ? 0 : ca < cb ? -1 : 1;
}

template <typename A, typename B> static Int CompareT(const A *a, const B *b, Bool caseSensitive) {
  if (!a) a = EmptyText(a);
  if (!b) b = EmptyText(b);
  if (caseSensitive) {
    if constexpr (std::is_same<A, B>::value) {
      return CompareWalk(a, b, [](A c) { return Code<A>(c); });
    } else { // mixed widths: the 8-bit side widened
      NeedCharTables();
      return CompareWalk(a, b, [](auto c) { return Code<Char>(c); });
    }
  }
  NeedCharTables();
  return CompareWalk(a, b, [](auto c) { return Key(c); }); // only the character 0 has key 0
}

Int CompareText(CChar *a, CChar *b, Bool caseSensitive) { return CompareT(a, b, caseSensitive); }
Int CompareText(CChar8 *a, CChar8 *b, Bool caseSensitive) { return CompareT(a, b, caseSensitive); }
Int CompareText(CChar8 *a, CChar *b, Bool caseSensitive) { return CompareT(a, b, caseSensitive); }
Int CompareText(CChar *a, CChar8 *b, Bool caseSensitive) { return CompareT(a, b, caseSensitive); }
Bool EqualText(CChar *a, CChar *b, Bool caseSensitive) { return CompareT(a, b, caseSensitive) == 0; }
Bool EqualText(CChar8 *a, CChar8 *b, Bool caseSensitive) { return CompareT(a, b, caseSensitive) == 0; }
Bool EqualText(CChar8 *a, CChar *b, Bool caseSensitive) { return CompareT(a, b, caseSensitive) == 0; }
Bool EqualText(CChar *a, CChar8 *b, Bool caseSensitive) { return CompareT(a, b, caseSensitive) == 0; }
Bool EqualText(const Str &a, CChar8 *b) { return CompareT(a.text(), b, false) == 0; }
Bool EqualNames(CChar *name, const Str &s) { return CompareT(name, s.text(), false) == 0; }
Bool EqualNames(CChar8 *name, const Str &s) { return CompareT(name, s.text(), false) == 0; }

Int CompareStrSpan(const Str &s, const TextSpan &span) {
  for (Int i = 0; i < span.length; i++) {
    UInt a = s.charAt(i), b = span.data[i];
    if (a != b) return a < b ? -1 : 1;
  }
  return s.length() > span.length ? 1 : 0;
}

// --- paths ---

template <Bool CASE> static Int ComparePathT(CChar *a, CChar *b) {
  for (;; a++, b++) {
    UInt ca = CASE ? UInt(*a) : Key(*a), cb = CASE ? UInt(*b) : Key(*b);
    if (ca != cb) {
      if (IsSlash(*a) && IsSlash(*b)) continue;
      if ((IsSlash(*a) && !a[1] && !*b) || (IsSlash(*b) && !b[1] && !*a)) return 0;
      return ca < cb ? -1 : 1;
    }
    if (!*a) return 0;
  }
}

Int ComparePath(CChar *a, CChar *b, Bool caseSensitive) {
  if (!a) a = u"";
  if (!b) b = u"";
  NeedCharTables();
  return caseSensitive ? ComparePathT<true>(a, b) : ComparePathT<false>(a, b);
}
Int ComparePath(const Str &a, const Str &b, Bool caseSensitive) { return ComparePath(a.text(), b.text(), caseSensitive); }
Bool EqualPath(CChar *a, CChar *b, Bool caseSensitive) { return ComparePath(a, b, caseSensitive) == 0; }
Bool EqualPath(const Str &a, const Str &b, Bool caseSensitive) {
  return ComparePath(a.text(), b.text(), caseSensitive) == 0;
}

// Characters of path matched by the whole of start (0 when path does not lie in start).
static Int PathPrefixLength(CChar *path, CChar *start, Bool &lies) {
  lies = true;
  if (!start || !*start) return 0;
  if (!path) path = u"";
  NeedCharTables();
  for (Int i = 0;; i++) {
    Char p = path[i], s = start[i];
    if (!s) {
      lies = !p || IsSlash(p) || IsSlash(start[i - 1]);
      return i;
    }
    if (!p) { // start may be path plus one separator
      lies = IsSlash(s) && !start[i + 1];
      return i;
    }
    if (Key(p) != Key(s) && !(IsSlash(p) && IsSlash(s))) {
      lies = false;
      return 0;
    }
  }
}

Bool PathStartsWith(CChar *path, CChar *start) {
  Bool lies;
  PathPrefixLength(path, start, lies);
  return lies;
}

CChar *SkipPathPrefix(CChar *path, CChar *start) {
  Bool lies;
  Int n = PathPrefixLength(path, start, lies);
  if (!lies || !path) return path;
  CChar *rest = path + n;
  if (n && !IsSlash(start[n - 1]) && IsSlash(*rest)) rest++;
  return *rest ? rest : nullptr;
}

// --- prefixes, suffixes and search ---

// The n characters of s against the start of t; never reads t past its terminator, since a 0
// matches nothing but a 0 and s holds none.
template <typename A, typename B> static inline Bool MatchAt(const A *t, const B *s, Int n, Bool caseSensitive) {
  if (caseSensitive) {
    for (Int i = 0; i < n; i++)
      if (Code<B>(t[i]) != Code<A>(s[i])) return false;
  } else {
    for (Int i = 0; i < n; i++)
      if (Key(t[i]) != Key(s[i])) return false;
  }
  return true;
}

template <typename A, typename B> static Bool StartsT(const A *text, const B *start, Bool caseSensitive, Bool wholeWord) {
  if (!text || !start) return false;
  NeedCharTables();
  Int n = LengthT(start);
  if (!MatchAt(text, start, n, caseSensitive)) return false;
  return !(wholeWord && n && IsWordChar(start[n - 1]) && IsWordChar(text[n]));
}

CChar *AfterPrefix(CChar *text, CChar *prefix) {
  return StartsT(text, prefix, false, false) ? text + LengthT(prefix) : text;
}

Bool TextStartsWith(CChar *text, CChar *start, Bool caseSensitive, Bool wholeWord) {
  return StartsT(text, start, caseSensitive, wholeWord);
}
Bool TextStartsWith(CChar *text, CChar8 *start, Bool caseSensitive, Bool wholeWord) {
  return StartsT(text, start, caseSensitive, wholeWord);
}
Bool TextStartsWith(CChar8 *text, CChar8 *start, Bool caseSensitive, Bool wholeWord) {
  return StartsT(text, start, caseSensitive, wholeWord);
}

template <typename A, typename B> static Bool EndsT(const A *text, const B *end, Bool caseSensitive) {
  Int lt = LengthT(text), le = LengthT(end);
  if (le > lt) return false;
  return CompareT(text ? text + (lt - le) : text, end, caseSensitive) == 0;
}
Bool TextEndsWith(CChar *text, CChar *end, Bool caseSensitive) { return EndsT(text, end, caseSensitive); }
Bool TextEndsWith(CChar *text, CChar8 *end, Bool caseSensitive) { return EndsT(text, end, caseSensitive); }
Bool TextEndsWith(CChar8 *text, CChar8 *end, Bool caseSensitive) { return EndsT(text, end, caseSensitive); }

// The nth accepted match of the n characters of find (n > 0), or null.
template <typename A, typename B>
static const A *FindT(const A *text, const B *find, Int n, Int nth, Bool caseSensitive, Bool wholeWords) {
  NeedCharTables();
  Bool wordStart = wholeWords && IsWordChar(find[0]), wordEnd = wholeWords && IsWordChar(find[n - 1]);
  const B *rest = find + 1;
  Int restN = n - 1;
  auto accept = [&](const A *p) {
    if (!MatchAt(p + 1, rest, restN, caseSensitive)) return false;
    if (wordStart && p > text && IsWordChar(p[-1])) return false;
    if (wordEnd && IsWordChar(p[n])) return false;
    return nth-- == 0;
  };
  if (caseSensitive) {
    UInt first = Code<A>(find[0]);
    for (const A *p = text; *p; p++)
      if (Code<B>(*p) == first && accept(p)) return p;
  } else {
    UInt first = Key(find[0]);
    for (const A *p = text; *p; p++)
      if (Key(*p) == first && accept(p)) return p;
  }
  return nullptr;
}

template <typename A, typename B> static Bool ContainsT(const A *text, const B *find, Bool caseSensitive, Bool wholeWords) {
  if (!text || !find) return false;
  Int n = LengthT(find);
  return !n || FindT(text, find, n, 0, caseSensitive, wholeWords);
}
Bool TextContains(CChar *text, CChar *find, Bool caseSensitive, Bool wholeWords) {
  return ContainsT(text, find, caseSensitive, wholeWords);
}
Bool TextContains(CChar *text, CChar8 *find, Bool caseSensitive, Bool wholeWords) {
  return ContainsT(text, find, caseSensitive, wholeWords);
}
Bool TextContains(CChar8 *text, CChar8 *find, Bool caseSensitive, Bool wholeWords) {
  return ContainsT(text, find, caseSensitive, wholeWords);
}

CChar *TextFind(CChar *text, CChar *find, Int nth, Bool caseSensitive, Bool wholeWords) {
  if (!text || nth < 0) return nullptr;
  Int n = LengthT(find);
  return n ? FindT(text, find, n, nth, caseSensitive, wholeWords) : nullptr;
}

Int TextFindIndex(CChar *text, CChar *find, Int nth, Bool caseSensitive, Bool wholeWords) {
  CChar *p = TextFind(text, find, nth, caseSensitive, wholeWords);
  return p ? Int(p - text) : -1;
}

Bool TextHasChar(CChar *text, Char c) { return NthChar(text, c, 0) != nullptr; }

CChar *NthChar(CChar *text, Char c, Int n) {
  if (!text || !c || n < 0) return nullptr;
  for (; *text; text++)
    if (*text == c && n-- == 0) return text;
  return nullptr;
}

Int NthCharIndex(CChar *text, Char c, Int n) {
  CChar *p = NthChar(text, c, n);
  return p ? Int(p - text) : -1;
}

template <typename C> static const C *SkipBlanksT(const C *text) {
  if (text)
    while (*text == ' ' || *text == '\t') text++;
  return text;
}
CChar8 *SkipBlanks(CChar8 *text) { return SkipBlanksT(text); }
CChar *SkipBlanks(CChar *text) { return SkipBlanksT(text); }

// --- new strings ---

Str TrimLeadingBlanks(const Str &s) {
  CChar *t = SkipBlanks(s.text());
  return t == s.text() ? s : Str(t);
}

Str RemovePrefix(const Str &s, CChar *prefix) {
  CChar *t = AfterPrefix(s.text(), prefix);
  return t == s.text() ? s : Str(t);
}

Str RemoveSuffix(const Str &s, CChar *suffix) {
  Int n = LengthT(suffix);
  if (!n || !TextEndsWith(s.text(), suffix, false)) return s;
  Str r;
  return r.assign(s.text(), s.length() - n);
}

Str RemovePathPrefix(const Str &path, CChar *start) {
  CChar *rest = SkipPathPrefix(path.text(), start);
  return rest == path.text() ? path : Str(rest);
}

// These two edit a fresh copy in place: r owns its buffer, and no 0 is written into the text.
Str ReplaceChar(const Str &s, Char from, Char to) {
  Str r(s);
  if (!from) return r;
  Int n = 0;
  for (Int i = 0; i < r.length(); i++) {
    Char c = s.charAt(i);
    if (c == from) c = to;
    if (c) const_cast<Char *>(r.data())[n++] = c;
  }
  return r.truncate(n);
}

// Scans s for from under the whole-word rules of ReplaceText, calling copy(i) for each character
// that stays and replace() for each match.
template <typename Copy, typename Replace>
static void ScanReplace(const Str &s, CChar *from, Int n, Bool caseSensitive, Bool wholeWords, Copy copy,
                        Replace replace) {
  NeedCharTables();
  Bool wordStart = wholeWords && IsWordChar(from[0]), wordEnd = wholeWords && IsWordChar(from[n - 1]);
  CChar *t = s.text();
  Char before = 0; // the last character copied; none right after a replacement
  for (Int i = 0; i < s.length();) {
    if (MatchAt(t + i, from, n, caseSensitive) && !(wordStart && before && IsWordChar(before)) &&
        !(wordEnd && IsWordChar(t[i + n]))) {
      replace();
      before = 0;
      i += n;
    } else {
      copy(i);
      before = t[i];
      i++;
    }
  }
}

Str ReplaceText(const Str &s, CChar *from, CChar *to, Bool caseSensitive, Bool wholeWords) {
  Int n = LengthT(from), toN = LengthT(to);
  if (!s.length() || !n) return s;
  Long length = 0;
  ScanReplace(s, from, n, caseSensitive, wholeWords, [&](Int) { length++; }, [&]() { length += toN; });
  Str r;
  if (!length) return r;
  r.reserveWide(CheckedCount(length + 1, sizeof(Char)));
  // Unchanged characters go in runs, one append each.
  CChar *t = s.text();
  Int runStart = 0, runEnd = 0;
  auto flush = [&]() {
    r.append(t + runStart, runEnd - runStart);
    runStart = runEnd;
  };
  auto copy = [&](Int i) {
    if (i != runEnd) {
      flush();
      runStart = runEnd = i;
    }
    runEnd = i + 1;
  };
  auto replace = [&]() {
    flush();
    r.append(to, toN);
  };
  ScanReplace(s, from, n, caseSensitive, wholeWords, copy, replace);
  flush();
  return r;
}

Str ToLowerText(const Str &s) {
  Str r(s);
  NeedCharTables();
  Char *d = const_cast<Char *>(r.data());
  for (Int i = 0; i < r.length(); i++) d[i] = LowerCaseTable[d[i]];
  return r;
}

static Str NumberStr(const NumberText &text, CChar *p) {
  Str r;
  return r.assign(p, NumberTextLength(text, p));
}

Str IntToText(Int value, Int digits, Int groupSize) {
  NumberText t;
  return NumberStr(t, FormatInt(t, value, digits, groupSize));
}
Str LongToText(Long value, Int digits, Int groupSize) {
  NumberText t;
  return NumberStr(t, FormatLong(t, value, digits, groupSize));
}
Str HexToText(UInt value, Int digits, Int groupSize, Bool prefix) {
  NumberText t;
  return NumberStr(t, FormatHex(t, value, digits, groupSize, prefix));
}
Str RealToText(Dbl value, Int precision, Int groupSize) {
  NumberText t;
  return NumberStr(t, FormatReal(t, value, precision, groupSize));
}

Str RealToText3(Dbl value, Int groupSize) { return RealToText(value, 3, groupSize); }

Memc<Str> SplitText(const Str &s, Char separator) {
  Memc<Str> parts;
  CChar *t = s.text();
  Int start = 0;
  for (Int i = 0;; i++) {
    if (i == s.length() || (separator && t[i] == separator)) {
      parts.New().assign(t + start, i - start);
      start = i + 1;
      if (i == s.length()) break;
    }
  }
  return parts;
}

Bool ContainsAllWords(CChar *text, CChar *words, Bool caseSensitive, Bool wholeWords) {
  if (!text || !words) return false;
  for (CChar *w = words;;) {
    while (*w == ' ') w++;
    if (!*w) return true;
    Int n = 0;
    while (w[n] && w[n] != ' ') n++;
    if (!FindT(text, w, n, 0, caseSensitive, wholeWords)) return false;
    w += n;
  }
}

CChar *LanguageText(CChar *english, Int language, CChar *native) {
  return App.language == language ? native : english;
}

} // namespace KV
