/*
 * Checks the XML code from both ends: text that is loaded or scanned, and trees that are saved.
 * Documents pass through real files in a temporary folder, so byte order marks, encodings and line
 * ends are covered along with the parsing. Loaded trees are mostly compared as the text that Dump
 * gives, which ignores the layout of the file, while the exact layout is pinned down separately on
 * the saved bytes. The later tests feed in broken, cut, very deep and randomly damaged documents,
 * then whatever XML files the machine has installed.
 */
#include "misc/Xml.h"
#include "misc/Text.h"

#include "TestUtil.h"
#include "tests/misc/XmlTreeText.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace KV;
using namespace KV::Test;

namespace {

// Binary mode keeps "\r\n" and the byte order marks as given. The stream is a temporary, so the
// file is flushed and closed when the statement ends and can be read at once. An existing file is
// replaced.
void WriteText(const std::string &name, const std::string &text) {
  std::ofstream(name, std::ios::binary) << text;
}

// Binary again, so that line ends can be compared byte for byte. A file that cannot be opened
// reads as an empty string.
std::string ReadText(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Saving as TEXT_UTF8 puts these three bytes first; the TEXT_ANSI output below starts directly
// with the root.
const std::string UTF8_MARK = "\xEF\xBB\xBF";

// Each call overwrites the same doc.xml in the folder, so only the last text given is on disk
// afterwards.
Bool LoadText(XmlTree &tree, const TempDir &dir, const std::string &text) {
  WriteText(dir / "doc.xml", text);
  return tree.load(S(dir / "doc.xml"));
}

} // namespace

// --- entities ---
TEST(Xml, Entities) {
  // These pairs must hold in both directions: plain encodes to encoded, and encoded decodes back
  // to plain.
  struct Case { std::u16string plain, encoded; };
  const Case cases[] = {
      {u"a<b>c", u"a&lt;b&gt;c"},
      {u"Tom & \"Jerry\" 'x'", u"Tom &amp; &quot;Jerry&quot; &apos;x&apos;"},
      {u"&lt;", u"&amp;lt;"}, // '&' goes first, so entity text survives
      {u"plain", u"plain"},
      {u"", u""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(U(XmlEncode(Str(c.plain.c_str()))), c.encoded);
    EXPECT_EQ(U(XmlDecode(Str(c.encoded.c_str()))), c.plain);
  }
  // One way only, since encoding would not give these inputs back: "&LT;" decodes to "<", which
  // encodes as "&lt;". Decoding is a single pass, so "&amp;amp;" becomes "&amp;" and is not
  // decoded again to "&".
  struct DecodeCase { std::u16string in, out; };
  const DecodeCase decodes[] = {
      {u"&LT;&Gt;&QUOT;&Apos;&AMP;", u"<>\"'&"}, // letter case ignored
      {u"&amp;amp;", u"&amp;"},
      {u"&foo; &amp &#65; & &", u"&foo; &amp &#65; & &"}, // unknown and unfinished stay
      {u"end&", u"end&"},
      {u"&l", u"&l"},
  };
  for (const DecodeCase &d : decodes) EXPECT_EQ(U(XmlDecode(Str(d.in.c_str()))), d.out) << std::string(d.in.begin(), d.in.end());
}

// --- loading ---
TEST(Xml, LoadsAHandMadeDocument) {
  // The prolog, the DOCTYPE and the comment must leave nothing in the tree, and a second root is
  // accepted. In the CDATA line the last two of the three brackets belong to the "]]>" terminator,
  // so one "]" remains as text.
  const std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE project SYSTEM \"p.dtd\">\n"
      "<!-- a comment -> with > inside - still -- going -->\n"
      "<project name=\"demo &amp; co\" ver='2'>\n"
      "  <file path=\"a&lt;b&GT;.cpp\"/>\n"
      "  <file path=\"c.cpp\" />\n"
      "  <text>hello   world\n  again &quot;q&quot;</text>\n"
      "  <empty></empty>\n"
      "  <code><![CDATA[if (a<b && c) ]]]></code>\n"
      "  <outer><inner level=\"2\"><leaf/></inner>tail</outer>\n"
      "</project>\n"
      "<second/>\n";
  TempDir dir("kv_xml");
  XmlTree tree;
  ASSERT_TRUE(LoadText(tree, dir, doc));
  // Text is split into words at blanks and line breaks, in CDATA as well. Words and child elements
  // sit in separate arrays, so their relative order is lost: "tail" follows </inner> in the file
  // but is printed on the line of <outer>, before its children.
  EXPECT_EQ(Dump(tree), u"<project [name]=[demo & co] [ver]=[2]>\n"
                        u"  <file [path]=[a<b>.cpp]>\n"
                        u"  <file [path]=[c.cpp]>\n"
                        u"  <text> {hello} {world} {again} {\"q\"}\n"
                        u"  <empty>\n"
                        u"  <code> {if} {(a<b} {&&} {c)} {]}\n"
                        u"  <outer> {tail}\n"
                        u"    <inner [level]=[2]>\n"
                        u"      <leaf>\n"
                        u"<second>\n");
  // The same document with a UTF-16 mark reads the same.
  std::u16string wide(doc.begin(), doc.end());
  // The little-endian mark, so each unit is written low byte first: '<' becomes 3C 00. Widening
  // the document char by char is correct only because it is pure ASCII.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : wide) bytes += char(c & 0xFF), bytes += char(c >> 8);
  XmlTree tree16;
  ASSERT_TRUE(LoadText(tree16, dir, bytes));
  EXPECT_EQ(Dump(tree16), Dump(tree));
}

// A loaded element's arrays hold exactly what was read; adding to them and copying the tree work
// as on arrays built by hand.
TEST(Xml, LoadedElementsGrowAndCopy) {
  TempDir dir("kv_xml");
  XmlTree tree;
  ASSERT_TRUE(LoadText(tree, dir, "<a x='1' y='2' z='3'><b/><c/><d/>w1 w2 w3</a>"));
  XmlElem &a = tree.roots[0];
  AddAttr(a, u"v", u"4");
  AddElem(a, u"e");
  a.data.New() = u"w4";
  AddElem(a.children[0], u"f");
  // Comes after the last use of `a`: growing the roots array may move the element that the
  // reference points to.
  tree.roots.New().name = u"g";
  XmlTree copy = tree;
  const std::u16string expected = u"<a [x]=[1] [y]=[2] [z]=[3] [v]=[4]> {w1} {w2} {w3} {w4}\n"
                                  u"  <b>\n    <f>\n  <c>\n  <d>\n  <e>\n<g>\n";
  EXPECT_EQ(Dump(tree), expected);
  EXPECT_EQ(Dump(copy), expected);
}

TEST(Xml, FindAttrAndElemIgnoreCase) {
  TempDir dir("kv_xml");
  XmlTree tree;
  ASSERT_TRUE(LoadText(tree, dir, "<r A=\"1\" b=\"2\" a=\"3\"><Item n=\"x\"/><other/><item n=\"y\"/></r>"));
  ASSERT_EQ(tree.roots.count, 1);
  const XmlElem &r = tree.roots[0];
  // The second argument counts matching names only, from 0. For "a" the matches are A="1" and
  // a="3"; b="2" between them is not counted, so index 1 gives "3" and index 2 gives null.
  ASSERT_NE(r.findAttr(u"a"), nullptr);
  EXPECT_EQ(U(r.findAttr(u"a")->value), u"1");
  ASSERT_NE(r.findAttr(u"A", 1), nullptr);
  EXPECT_EQ(U(r.findAttr(u"A", 1)->value), u"3");
  EXPECT_EQ(r.findAttr(u"a", 2), nullptr);
  EXPECT_EQ(r.findAttr(u"c"), nullptr);
  ASSERT_NE(r.findElem(u"ITEM", 1), nullptr);
  EXPECT_EQ(U(r.findElem(u"ITEM", 1)->findAttr(u"n")->value), u"y");
  EXPECT_EQ(r.findElem(u"item", 2), nullptr);
}

// --- scanner ---
TEST(Xml, ScannerSkipsWhatTheCallerIgnores) {
  TempDir dir("kv_xml");
  WriteText(dir / "s.xml", "<a><b x=\"1\"><c>deep</c>text</b><d/><e>word</e></a>");
  XmlScanner s;
  ASSERT_TRUE(s.open(S(dir / "s.xml")));
  ASSERT_TRUE(s.next());
  EXPECT_EQ(s.kind, XML_ELEM_START);
  EXPECT_EQ(U(s.text.token), u"a");
  // Tells the scanner that the caller wants the contents of this element. Without this call, the
  // following next() passes over the element as a whole, as happens with <b> below.
  s.clearPending();
  ASSERT_TRUE(s.next());
  EXPECT_EQ(s.kind, XML_START_END);
  ASSERT_TRUE(s.next());
  EXPECT_EQ(U(s.text.token), u"b"); // not descended into: skipped whole by the next call
  // This one call passes over the attribute, the nested <c>, both texts and </b>.
  ASSERT_TRUE(s.next());
  EXPECT_EQ(s.kind, XML_ELEM_START);
  EXPECT_EQ(U(s.text.token), u"d");
  s.clearPending();
  ASSERT_TRUE(s.next());
  EXPECT_EQ(s.kind, XML_START_END);
  // False means that the current element has no more content, not that the document is finished;
  // ended() tells the two apart.
  EXPECT_FALSE(s.next()); // a self-closed element has no content
  ASSERT_TRUE(s.next());
  EXPECT_EQ(U(s.text.token), u"e"); // its sibling follows
  s.clearPending();
  // The first call gives the end of the start tag, the second the word.
  ASSERT_TRUE(s.next());
  ASSERT_TRUE(s.next());
  EXPECT_EQ(s.kind, XML_TEXT);
  EXPECT_EQ(U(s.text.token), u"word");
  EXPECT_FALSE(s.next()); // </e>
  EXPECT_FALSE(s.ended());
  EXPECT_FALSE(s.next()); // </a>
  EXPECT_FALSE(s.next()); // the end of the file
  EXPECT_TRUE(s.ended());
  EXPECT_FALSE(s.truncated());
}

// --- writing ---
TEST(Xml, SavedBytes) {
  XmlTree tree;
  XmlElem &root = tree.roots.New();
  root.name = u"root";
  AddAttr(root, u"title", u"a<b & \"c\"");
  // Each child is filled in before its next sibling is added, because adding one may move the
  // children and leave the earlier reference dangling.
  XmlElem &a = AddElem(root, u"a");
  a.data.New() = u"hello";
  a.data.New() = u"world";
  XmlElem &b = AddElem(root, u"b");
  AddAttr(b, u"x", u"1");
  AddAttr(b, u"y", u"2");
  AddElem(b, u"c").data.New() = u"'q'";
  AddElem(root, u"empty");

  TempDir dir("kv_xml");
  // With false the attributes stay on the line of the tag. Each level indents by three spaces,
  // lines end in "\r\n", and an element without content closes itself.
  ASSERT_TRUE(tree.save(S(dir / "flat.xml"), false, TEXT_UTF8));
  EXPECT_EQ(ReadText(dir / "flat.xml"), UTF8_MARK +
                                            "<root title=\"a&lt;b &amp; &quot;c&quot;\">\r\n"
                                            "   <a>hello world</a>\r\n"
                                            "   <b x=\"1\" y=\"2\">\r\n"
                                            "      <c>&apos;q&apos;</c>\r\n"
                                            "   </b>\r\n"
                                            "   <empty/>\r\n"
                                            "</root>\r\n");
  // With true each attribute gets its own line, one level deeper than its tag, and the closing ">"
  // gets one too. Elements without attributes look the same in both layouts.
  ASSERT_TRUE(tree.save(S(dir / "lines.xml"), true, TEXT_ANSI));
  EXPECT_EQ(ReadText(dir / "lines.xml"), "<root\r\n"
                                         "   title=\"a&lt;b &amp; &quot;c&quot;\"\r\n"
                                         ">\r\n"
                                         "   <a>hello world</a>\r\n"
                                         "   <b\r\n"
                                         "      x=\"1\"\r\n"
                                         "      y=\"2\"\r\n"
                                         "   >\r\n"
                                         "      <c>&apos;q&apos;</c>\r\n"
                                         "   </b>\r\n"
                                         "   <empty/>\r\n"
                                         "</root>\r\n");
  EXPECT_FALSE(tree.save(S(dir / "no/folder.xml")));
}

// A save whose write fails midway (as on a full disk) is false and keeps the old document whole.
TEST(Xml, AFailedSaveKeepsTheOldDocument) {
  XmlTree tree;
  XmlElem &root = tree.roots.New();
  root.name = u"root";
  // The texts alone come to 20 * 27 = 540 characters, far more than the limit of 100 set below, so
  // the write must break off partway.
  for (Int i = 0; i < 20; i++) AddElem(root, u"item").data.New() = u"a text that takes some room";
  TempDir dir("kv_xml");
  const std::string name = dir / "doc.xml", old = "<old/>\r\n";
  WriteText(name, old);
  {
    // The limit lasts for this block only; the same save has to succeed once it is lifted.
    FileSizeLimit full(100);
    EXPECT_FALSE(tree.save(S(name)));
  }
  EXPECT_EQ(ReadText(name), old);
  // The failed save must not leave a partial or temporary file beside the document either.
  EXPECT_EQ(FolderNames(dir.path), std::vector<std::string>{"doc.xml"});
  ASSERT_TRUE(tree.save(S(name)));
  XmlTree back;
  ASSERT_TRUE(back.load(S(name)));
  ASSERT_EQ(back.roots.count, 1);
  EXPECT_EQ(back.roots[0].children.count, 20);
}

TEST(Xml, WrittenAndReadBackEqual) {
  XmlTree tree;
  XmlElem &root = tree.roots.New();
  root.name = u"scene";
  AddAttr(root, u"name", u"caf\u00E9 <&> \"\U0001F600\" 'x'");
  // Walks down as the tree grows, giving a chain of six nested "node" elements, each preceded by
  // an empty "sibling".
  XmlElem *e = &root;
  for (Int depth = 0; depth < 6; depth++) {
    AddElem(*e, u"sibling");
    XmlElem &c = AddElem(*e, u"node"); // added last: a later sibling would move it
    AddAttr(c, u"depth", IntToText(depth).text());
    // Words here must not contain blanks: they are saved joined by a space and split again on
    // loading, so "w rd" would come back as two words.
    c.data.New() = u"w&rd";
    c.data.New() = u"\u0416\u00E9";
    e = &c;
  }
  // From here on `root` and `e` may dangle, as the roots array has grown.
  tree.roots.New().name = u"second";
  TempDir dir("kv_xml");
  for (Int encoding : {TEXT_UTF8, TEXT_UTF16, TEXT_ANSI}) {
    for (Bool lines : {false, true}) {
      // A fresh copy each round keeps the change made for TEXT_ANSI out of the other rounds.
      XmlTree copy = tree;
      if (encoding == TEXT_ANSI) { // the code page lacks these
        copy.roots[0].attributes[0].value = u"caf\u00E9 <&> \"?\" 'x'";
      }
      ASSERT_TRUE(copy.save(S(dir / "rt.xml"), lines, encoding));
      XmlTree back;
      ASSERT_TRUE(back.load(S(dir / "rt.xml")));
      if (encoding == TEXT_ANSI) {
        // Only the characters outside the code page changed.
        std::u16string d = Dump(back), expected = Dump(copy);
        // Unlike the attribute, this letter stays in the copy that is saved. It is written as '?',
        // so only the expected text is adjusted.
        std::replace(expected.begin(), expected.end(), u'\u0416', u'?');
        EXPECT_EQ(d, expected) << lines;
      } else {
        EXPECT_EQ(Dump(back), Dump(copy)) << encoding << lines;
      }
    }
  }
}

// --- malformed documents ---
TEST(Xml, MalformedDocumentsFailCleanly) {
  struct Case { const char *text; Bool ok; };
  const Case cases[] = {
      {"<a><b>text</b>", false},            // unclosed root
      {"<a><b>", false},
      {"<a", false},                        // ends in the tag name
      {"<a x=\"1", false},                  // ends in a value
      {"<a x=", false},
      {"<a x=\"1\"", false},                // ends in the attribute list
      {"<a/", false},
      {"<a></", false},                     // ends in a closing tag
      {"<!-- never closed", false},
      {"<?xml version", false},
      {"<!DOCTYPE x [ <!ELEMENT a ANY>", false},
      {"<a><![CDATA[ open", false},
      {"<a>&bogus; &amp &#1;</a>", true},   // unknown entities stay as they are
      {"</a><a/>", true},                   // a stray closing tag at the top is ignored
      {"<a></b></a>", true},                // closing names are not matched
      {"text only", true},
      {"", true},
      {"<a>\x01\x02<\x05/></a>", true},
  };
  TempDir dir("kv_xml");
  for (const Case &c : cases) {
    XmlTree tree;
    EXPECT_EQ(LoadText(tree, dir, c.text), c.ok) << c.text;
    // A failed load leaves no partial tree: in "<a><b>text</b>" the complete <b> is dropped along
    // with its unclosed parent.
    if (!c.ok) {
      EXPECT_EQ(tree.roots.count, 0) << c.text;
    }
  }
  XmlTree tree;
  ASSERT_TRUE(LoadText(tree, dir, "<a>&bogus; &amp &#1;</a>"));
  EXPECT_EQ(Dump(tree), u"<a> {&bogus;} {&amp} {&#1;}\n");
}

TEST(Xml, NestingDepthIsBounded) {
  TempDir dir("kv_xml");
  // These documents are well formed, so depth is the only ground for refusal. The limit itself
  // still loads, one more does not, and 200000 levels must be refused without exhausting the
  // stack.
  for (Int depth : {XML_MAX_DEPTH, XML_MAX_DEPTH + 1, 200000}) {
    std::string doc;
    for (Int i = 0; i < depth; i++) doc += "<a>";
    for (Int i = 0; i < depth; i++) doc += "</a>";
    XmlTree tree;
    EXPECT_EQ(LoadText(tree, dir, doc), depth <= XML_MAX_DEPTH) << depth;
  }
  // Skipping an ignored element nests without recursion too.
  std::string doc = "<a>";
  for (Int i = 0; i < 200000; i++) doc += "<b>";
  WriteText(dir / "deep.xml", doc);
  XmlScanner s;
  ASSERT_TRUE(s.open(S(dir / "deep.xml")));
  ASSERT_TRUE(s.next());
  s.clearPending();
  EXPECT_TRUE(s.next()); // the end of the start tag
  EXPECT_TRUE(s.next()); // <b>, not descended into
  // None of the <b> elements is closed, so skipping the first one runs to the end of the file.
  EXPECT_FALSE(s.next());
  EXPECT_TRUE(s.ended());
}

// Cut and damaged copies of a document: every load ends, and never reads outside its buffers
// (run under the address sanitizer).
TEST(Xml, DamagedDocumentsNeverCrash) {
  const std::string doc = UTF8_MARK +
                          "<?xml version=\"1.0\"?><!-- c --><r a=\"&lt;1&gt;\" b='2'><x>one two</x>"
                          "<y/><![CDATA[ z ]]><z q=\"\xC3\xA9\xF0\x9F\x98\x80\">t&amp;</z></r>";
  TempDir dir("kv_xml");
  // Tries each prefix, from the empty text to the whole document. Even the last cut but one must
  // fail, since it loses the '>' of </r>.
  for (size_t cut = 0; cut <= doc.size(); cut++) {
    XmlTree tree;
    Bool ok = LoadText(tree, dir, doc.substr(0, cut));
    if (cut == doc.size()) {
      EXPECT_TRUE(ok);
    } else {
      // Success is allowed only while no root has begun, as with cut 0, where the empty text loads
      // as an empty tree.
      EXPECT_TRUE(!ok || tree.roots.count == 0) << cut; // cut inside the root: false
    }
  }
  // A fixed seed, so that a failing round can be repeated.
  std::mt19937 gen(7);
  const char noise[] = "<>/=\"'&;!?-[]\x80\xC3\xF0\xFF \n";
  for (Int round = 0; round < 400; round++) {
    std::string damaged = doc;
    // The "- 1" leaves out the string's terminating zero. Bytes are overwritten, not inserted, so
    // the length stays the same.
    for (Int k = 0; k < 4; k++) damaged[gen() % damaged.size()] = noise[gen() % (sizeof(noise) - 1)];
    XmlTree tree;
    // The result is ignored on purpose: some damage, such as a changed letter in a word, still
    // leaves a document that loads.
    LoadText(tree, dir, damaged);
  }
}

// --- documents of other projects ---
TEST(Xml, RealDocumentsRoundTrip) {
  // XML files that Debian packages install; those with a DTD internal subset are left out.
  std::vector<std::string> roots = {"/usr/share/mime/packages", "/usr/share/xml", "/etc/fonts",
                                    "/usr/share/fontconfig", "/usr/share/glib-2.0/schemas", "/usr/share/gdb/syscalls"};
  // Holds resolved paths, so a file reached through links from several folders is tested once.
  std::set<std::string> seen;
  std::vector<std::string> files;
  for (const auto &root : roots) {
    std::error_code ec;
    std::vector<std::string> found;
    // The error_code overloads do not throw; a folder that does not exist simply contributes no
    // files.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::string ext = it->path().extension().string();
      if (ext != ".xml" && ext != ".conf") continue;
      std::string real = std::filesystem::weakly_canonical(it->path(), ec).string();
      if (ec || !std::filesystem::is_regular_file(real) || std::filesystem::file_size(real) > (4 << 20)) continue;
      found.push_back(real);
    }
    // Directory order is unspecified; sorting makes the choice of files below repeatable on the
    // same machine.
    std::sort(found.begin(), found.end());
    for (const auto &f : found) {
      std::string text = ReadText(f);
      size_t doctype = text.find("<!DOCTYPE");
      // A '[' before the first '>' after the DOCTYPE marks an internal subset. Without any '['
      // find returns npos, the largest size_t, so the comparison is false and the file is kept.
      if (doctype != std::string::npos && text.find('[', doctype) < text.find('>', doctype)) continue;
      // Drops files that do not look like XML, which the .conf extension alone does not rule out.
      if (text.find("<?xml") == std::string::npos && text.find('<') != 0) continue;
      if (seen.insert(f).second) files.push_back(f);
    }
  }
  if (files.size() < 20) GTEST_SKIP() << "only " << files.size() << " XML files found";
  // Keeps the first 60 in the order of the folder list, so later folders may not be reached.
  files.resize(std::min<size_t>(files.size(), 60));
  TempDir dir("kv_xml");
  for (const auto &f : files) {
    XmlTree tree;
    ASSERT_TRUE(tree.load(S(f))) << f;
    // Without this, a loader that returned empty trees would pass the comparison below.
    EXPECT_GT(tree.roots.count, 0) << f;
    for (Bool lines : {false, true}) {
      ASSERT_TRUE(tree.save(S(dir / "copy.xml"), lines, TEXT_UTF8)) << f;
      XmlTree again;
      ASSERT_TRUE(again.load(S(dir / "copy.xml"))) << f;
      // Compares trees rather than bytes, since comments and the original layout are not kept.
      EXPECT_EQ(Dump(again), Dump(tree)) << f;
    }
  }
}
