// Code symbols: type texts, sizes, cyclic bases, anonymous names, help texts; stored token records.
#include "edit/code/Parser.h"
#include "edit/code/TokenRecord.h"

#include "CodeTestUtil.h"

#include "misc/File.h"
#include "misc/StringTable.h"

#include <gtest/gtest.h>

namespace KV {
namespace Edit {
namespace {

// Sets up the keyword symbols that type texts and parsing look up by name. "Int" is added to the
// standard list because the help text test asks for it.
struct Keywords {
  Memc<SymbolPtr> list;
  Keywords() {
    MakeKeywordSymbols(list);
    list.add(SetUpKeywordSymbol(Str("Int")));
  }
};

// A parsed source from inline text.
struct Parsed {
  // Declared before the source, so the keywords exist before any text is parsed and are destroyed
  // after it.
  Keywords keywords;
  Source src;
  // With cpp false the text is read in the script dialect, which has words such as "byte".
  explicit Parsed(const char *text, Bool cpp = true) {
    src.parse = true;
    src.cppMode = cpp;
    src.setText(Str(text));
    src.relink();
  }
  // A symbol record can exist for a name that was merely mentioned, so one without a definition
  // counts as not found. The result is a plain pointer, used only while the Parsed it came from is
  // alive.
  Symbol *find(const char *full) {
    SymbolPtr p = FindSymbol(Str(full));
    return p && p->definitions > 0 ? p.resource() : nullptr;
  }
};

TEST(Symbol, TypeTexts) {
  Keywords k;
  struct Case {
    Int ptr;
    Byte constBits;
    std::vector<Int> dims;
    const char *text;
  } cases[] = {
      {1, 2, {}, "int *const"},
      {0, 1, {}, "const int"},
      {2, 0, {}, "int * *"},
      {0, 0, {4, -1}, "int[][4]"},
  };
  // Bit 0 of constBits makes the base type const and bit 1 the first pointer, so 2 with one
  // pointer gives "int *const". The dimensions are stored last one first, with -1 for an unsized
  // one: {4, -1} reads "[][4]".
  for (const Case &c : cases) {
    TypeDesc d;
    d.type = KeywordSymbol(Str("int"));
    d.ptrCount = SByte(c.ptr);
    d.constBits = c.constBits;
    d.dims.setNum(Int(c.dims.size()));
    for (size_t i = 0; i < c.dims.size(); i++) d.dims[Int(i)] = c.dims[i];
    EXPECT_EQ(Txt(d.text()), Txt(c.text));
  }
  TypeDesc none;
  // With no type set, the text falls back to the basic type passed in.
  EXPECT_EQ(Txt(none.text(BASIC_DBL)), Txt("dbl"));
}

TEST(Symbol, SizesOfUnionAndClassWithoutPadding) {
  // The script dialect's byte, and the same in C++ words.
  for (Bool cpp : {false, true}) {
    Parsed p(cpp ? "union U { unsigned char b; int i; };\nclass C { unsigned char b; int i; };"
                 : "union U { byte b; int i; };\nclass C { byte b; int i; };",
             cpp);
    Symbol *u = p.find("U"), *c = p.find("C");
    ASSERT_TRUE(u && c) << cpp;
    // A union is as large as its largest member, max(1, 4) = 4. The class is the plain sum 1 + 4 =
    // 5, where a compiler's usual alignment would make it 8.
    EXPECT_EQ(u->size(), 4) << cpp;
    EXPECT_EQ(c->size(), 5) << cpp;
  }
  Parsed p("class P { int *a; int &r; int d[3]; static int s; double e; };");
  Symbol *ptr = p.find("P");
  ASSERT_TRUE(ptr);
  EXPECT_EQ(ptr->size(), 8 + 8 + 12 + 8); // pointer and reference 8 each, the static not counted
}

TEST(Symbol, CyclicBasesEndLookupsAndSizes) {
  Parsed p("class B;\nclass A : public B { int a; };\nclass B : public A { int b; };");
  Symbol *a = p.find("A"), *b = p.find("B");
  ASSERT_TRUE(a && b);
  // Both base links must be there, or there would be no cycle and the checks below would prove
  // nothing. B is only declared when A names it as its base.
  ASSERT_EQ(a->bases.count, 1);
  ASSERT_EQ(b->bases.count, 1);
  // The base of A is B and the base of B is A, so a search for a missing name ends only if visited
  // classes are skipped. Each search gets a new stamp of its own.
  EXPECT_FALSE(FindInScope(Str("missing"), a, nullptr, true, NewStamp()));
  EXPECT_TRUE(FindInScope(Str("b"), a, nullptr, true, NewStamp())); // found through the base
  EXPECT_TRUE(a->derivesFrom(b));
  // Only a lower bound: the 4 bytes of A's own int must count, while what the cycle adds is left
  // open.
  EXPECT_GE(a->size(), 4);
}

TEST(Symbol, AnonymousChildrenAreNumberedInOrder) {
  Parsed p("namespace N { struct { int a; } x; struct { int b; } y; enum { E0 }; }");
  // The two structs and the enum share one counter within N, so the enum gets 2 and not 0. The
  // backslash separates scopes in full names.
  for (const char *name : {"N\\0", "N\\1", "N\\2"}) {
    Symbol *s = p.find(name);
    ASSERT_TRUE(s) << name;
    EXPECT_TRUE(s->flags & SF_ANONYMOUS) << name;
    EXPECT_TRUE(s->flags & SF_GENERATED) << name;
  }
}

TEST(Symbol, HelpTexts) {
  Parsed p("int x; // counter\nint y;");
  SymbolPtr k = KeywordSymbol(Str("Int"));
  ASSERT_TRUE(k);
  EXPECT_EQ(Txt(k->help()), Txt("Signed Integer -2 147 483 648 .. 2 147 483 647 (32-bit size)."));
  Symbol *x = p.find("x");
  ASSERT_TRUE(x);
  EXPECT_EQ(Txt(x->help()), Txt("counter"));
  // help() strips the comment signs, while helpComment() keeps them and adds a leading blank and
  // the colour, ready to be put after other text.
  EXPECT_EQ(Txt(x->helpComment()), Txt(" [color=080]// counter[/color]"));
  EXPECT_EQ(Txt(p.find("y")->help()), Txt(""));
  EXPECT_EQ(Txt(x->kindName()), Txt("Variable"));
  EXPECT_EQ(Txt(x->definition()), Txt("int x"));
}

TEST(Symbol, NamesAndDisplayForms) {
  // Stored names separate scopes with a backslash, and a backquote takes the place of the slash in
  // operator names. The two functions undo each other, as the next line shows.
  EXPECT_EQ(Txt(SymbolDisplayName(Str("A\\B\\operator`="))), Txt("A.B.operator/="));
  EXPECT_EQ(Txt(SymbolStoredName(Str("A.B.operator/="))), Txt("A\\B\\operator`="));
  EXPECT_EQ(Txt(SymbolParentDisplay(Str("A.B.c"))), Txt("A.B"));
  SymbolPtr s = SymbolByName(Str("Outer\\ALLCAPS"));
  EXPECT_EQ(Txt(s->name), Txt("ALLCAPS"));
  EXPECT_TRUE(s->bits & SB_CAPS);
  EXPECT_EQ(SymbolByName(Str("Outer\\ALLCAPS")).resource(), s.resource()); // one record per name
}

// --- stored tokens ---
struct Record {
  // A memory file that a test writes records to and, after rewind(), reads back from the start.
  // The string table is handed to the reader along with it.
  File f;
  StringTable strings;
  Record() { f.writeMemory(); }
  void rewind() { f.pos(0); }
};

TEST(StoredToken, TextInsideTheLineIsNotCopied) {
  Str line("0123456789");
  Record r;
  // The first number is the text length plus 3, so 5 means two characters; then come the offset 3,
  // the flags (1 declared name, 4 macro), the column 7 and the type. The symbol and the scope
  // follow, each as a zero byte and a name.
  r.f.putVarUInt(5).putVarUInt(3).putByte(1 | 4).putVarUInt(7).putByte(TOKEN_CODE);
  r.f.putByte(0).putStr(Str("A\\b"));
  r.f.putByte(0).putStr(Str("A"));
  r.rewind();
  Token t;
  ASSERT_TRUE(ReadStoredToken(t, r.f, r.strings, nullptr, line));
  // The token points into the line's own buffer, so the line has to outlive it.
  EXPECT_EQ(t.text.data, line.text() + 3);
  EXPECT_EQ(t.text.length, 2);
  EXPECT_FALSE(t.text.owned);
  EXPECT_TRUE(t.declaredName);
  EXPECT_FALSE(t.memberInit);
  EXPECT_TRUE(t.macro);
  EXPECT_EQ(t.col, 7);
  EXPECT_EQ(t.type, TOKEN_CODE);
  ASSERT_TRUE(t.symbol);
  EXPECT_EQ(Txt(t.symbol->fullName), Txt("A\\b"));
  EXPECT_EQ(t.symbol.resource(), SymbolByName(Str("A\\b")).resource()); // the same record as by name
  ASSERT_TRUE(t.scope);
  EXPECT_EQ(Txt(t.scope->fullName), Txt("A"));
}

TEST(StoredToken, TextsThatDoNotFitTheLineStayEmpty) {
  Str line("0123456789");
  struct Case {
    // On a line of 10 characters: length 4 at offset 8 would end at 12, length 11 is longer than
    // the whole line, and length 1 at offset 10 starts at its end.
    UInt code, offset;
  } cases[] = {{3 + 4, 8}, {3 + 11, 0}, {3 + 1, 10}};
  for (const Case &c : cases) {
    Record r;
    r.f.putVarUInt(c.code);
    if (c.code - 3 <= 10) r.f.putVarUInt(c.offset); // a length past the line reads no offset
    r.f.putByte(0).putVarUInt(0).putByte(TOKEN_CODE).putByte(0).putStr(Str()).putByte(0).putStr(Str());
    r.rewind();
    Token t;
    ReadStoredToken(t, r.f, r.strings, nullptr, line);
    EXPECT_EQ(t.text.length, 0) << c.code << " " << c.offset;
    EXPECT_EQ(t.type, TOKEN_CODE) << c.code; // the rest of the record still in step
    EXPECT_FALSE(t.symbol);
    EXPECT_FALSE(t.scope);
  }
}

TEST(StoredToken, WriterAndReaderAgree) {
  Str line("a<b>c");
  Token in[3];
  // The three tokens cover three origins of a text: characters outside the line, a piece of the
  // line itself, and a copy the token owns.
  in[0].text.set(u"<T", 2);
  in[1].text.set(line.text() + 4, 1);
  in[1].col = 4;
  in[1].symbol = SymbolByName(Str("X\\c"));
  in[2].text.copy(Str("owned"));
  Record r;
  // The records follow each other with nothing between them, so the reader must consume exactly
  // what the writer wrote or the next token comes out wrong.
  for (const Token &t : in) WriteStoredToken(t, r.f, line);
  r.rewind();
  for (const Token &t : in) {
    Token out;
    ReadStoredToken(out, r.f, r.strings, nullptr, line);
    EXPECT_TRUE(out.text == t.text);
    EXPECT_EQ(out.col, t.col);
    EXPECT_EQ(out.symbol.resource(), t.symbol.resource());
  }
}

TEST(CompileMessage, TakesTheTokensLine) {
  Memc<CompileMessage> m;
  Line l;
  Token t;
  t.line = &l;
  AddCompileMessage(m, Str("bad"), &t);
  AddCompileMessage(m, Str("none"), nullptr);
  ASSERT_EQ(m.count, 2);
  EXPECT_EQ(m[0].kind, 2);
  // The message keeps a pointer to the line, not a copy; without a token the pointer is null.
  EXPECT_EQ(m[0].line, &l);
  EXPECT_EQ(m[1].line, nullptr);
}

} // namespace
} // namespace Edit
} // namespace KV
