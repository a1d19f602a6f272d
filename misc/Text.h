// Text functions: terminated C text of either width (length, copy, comparison, paths, search) and
// the functions that build new strings (trim, replace, lower case, split, numbers, language).
// Null pointers count as empty text everywhere. Where widths mix, the 8-bit side is widened
// through the code page; without case, characters compare by their sort keys (misc/Char.h).
#pragma once
#include "misc/Types.h"
#include "misc/Str.h"
#include "misc/Memc.h"

namespace KV {

// --- length and copies ---
Int TextLength(CChar8 *text);
Int TextLength(CChar *text);
Bool HasNonAscii(CChar8 *text);
Bool HasNonAscii(CChar *text);

// At most destElms - 1 characters, always terminated; returns dest.
Char8 *CopyText(Char8 *dest, CChar8 *src, Int destElms);
Char *CopyText(Char *dest, CChar8 *src, Int destElms);
Char *CopyText(Char *dest, CChar *src, Int destElms);
Char8 *CopyText(Char8 *dest, CChar *src, Int destElms);
Int CopyTextCount(Char *dest, CChar *src, Int destElms); // characters copied
// Behind the text already in dest, the whole kept within destElms.
Char *AppendText(Char *dest, CChar8 *src, Int destElms);
Char *AppendText(Char *dest, CChar *src, Int destElms);

// --- comparison ---
// -1, 0 or 1; a prefix is smaller than the longer text.
Int CompareText(CChar *a, CChar *b, Bool caseSensitive = false);
Int CompareText(CChar8 *a, CChar8 *b, Bool caseSensitive = false);
Int CompareText(CChar8 *a, CChar *b, Bool caseSensitive = false);
Int CompareText(CChar *a, CChar8 *b, Bool caseSensitive = false);
Bool EqualText(CChar *a, CChar *b, Bool caseSensitive = false);
Bool EqualText(CChar8 *a, CChar8 *b, Bool caseSensitive = false);
Bool EqualText(CChar8 *a, CChar *b, Bool caseSensitive = false);
Bool EqualText(CChar *a, CChar8 *b, Bool caseSensitive = false);
Bool EqualText(const Str &a, CChar8 *b); // without case
Bool EqualNames(CChar *name, const Str &s);
Bool EqualNames(CChar8 *name, const Str &s);
// Raw codes over the span's length; a Str longer than the span is greater.
Int CompareStrSpan(const Str &s, const TextSpan &span);

// --- paths ("/" equals "\", one trailing separator on either side is ignored) ---
Int ComparePath(CChar *a, CChar *b, Bool caseSensitive = false);
Int ComparePath(const Str &a, const Str &b, Bool caseSensitive = false);
Bool EqualPath(CChar *a, CChar *b, Bool caseSensitive = false);
Bool EqualPath(const Str &a, const Str &b, Bool caseSensitive = false);
// path lies in the folder start (without case); a match ending inside a name does not count.
Bool PathStartsWith(CChar *path, CChar *start);
// The rest of path behind start and its separator; null when nothing remains; path itself when it
// does not lie in start.
CChar *SkipPathPrefix(CChar *path, CChar *start);

// --- prefixes, suffixes and search ---
CChar *AfterPrefix(CChar *text, CChar *prefix); // without case; text when it does not start so
// With wholeWord, a start ending in a word character must not be followed by one in text.
Bool TextStartsWith(CChar *text, CChar *start, Bool caseSensitive = false, Bool wholeWord = false);
Bool TextStartsWith(CChar *text, CChar8 *start, Bool caseSensitive = false, Bool wholeWord = false);
Bool TextStartsWith(CChar8 *text, CChar8 *start, Bool caseSensitive = false, Bool wholeWord = false);
Bool TextEndsWith(CChar *text, CChar *end, Bool caseSensitive = false);
Bool TextEndsWith(CChar *text, CChar8 *end, Bool caseSensitive = false);
Bool TextEndsWith(CChar8 *text, CChar8 *end, Bool caseSensitive = false);
// With wholeWords, an end of find that is a word character must meet no word character in text.
Bool TextContains(CChar *text, CChar *find, Bool caseSensitive = false, Bool wholeWords = false);
Bool TextContains(CChar *text, CChar8 *find, Bool caseSensitive = false, Bool wholeWords = false);
Bool TextContains(CChar8 *text, CChar8 *find, Bool caseSensitive = false, Bool wholeWords = false);
// The nth match (from 0; matches may overlap); -1 or null when there is none or find is empty.
Int TextFindIndex(CChar *text, CChar *find, Int nth = 0, Bool caseSensitive = false, Bool wholeWords = false);
CChar *TextFind(CChar *text, CChar *find, Int nth = 0, Bool caseSensitive = false, Bool wholeWords = false);
Bool TextHasChar(CChar *text, Char c);
// The nth occurrence (from 0) of c; -1 or null when there is none.
Int NthCharIndex(CChar *text, Char c, Int n);
CChar *NthChar(CChar *text, Char c, Int n);
// Behind leading spaces and tabs.
CChar8 *SkipBlanks(CChar8 *text);
CChar *SkipBlanks(CChar *text);

// --- new strings ---
Str TrimLeadingBlanks(const Str &s);
Str RemovePrefix(const Str &s, CChar *prefix); // without case
Str RemoveSuffix(const Str &s, CChar *suffix); // without case
Str RemovePathPrefix(const Str &path, CChar *start);
Str ReplaceChar(const Str &s, Char from, Char to); // to = 0 removes the character
Str ReplaceText(const Str &s, CChar *from, CChar *to, Bool caseSensitive = false, Bool wholeWords = false);
Str ToLowerText(const Str &s);
Str IntToText(Int value, Int digits = -1, Int groupSize = 0);
Str LongToText(Long value, Int digits = -1, Int groupSize = 0);
Str HexToText(UInt value, Int digits = -1, Int groupSize = 0, Bool prefix = false);
Str RealToText(Dbl value, Int precision, Int groupSize = 0);
// Three fraction digits: the editors' real fields (a colour's components in real mode).
Str RealToText3(Dbl value, Int groupSize = 0);
// The parts between separators, empty ones included: separators + 1 parts, at least one.
Memc<Str> SplitText(const Str &s, Char separator);
// Every space-separated word of words occurs in text; false for null, true for only spaces.
Bool ContainsAllWords(CChar *text, CChar *words, Bool caseSensitive = false, Bool wholeWords = false);
// native when the application's language is language, else english.
CChar *LanguageText(CChar *english, Int language, CChar *native);

} // namespace KV
