// Source text model of the code editor: a source line (`Line`) with its two classifications, and
// a source file (`Source`), a scrollable region whose children show its lines; loading, saving,
// relink, mark-up, token lookups, editing with undo, key handling and drawing, and the
// declarations view's lines.
// Sections: hooks, Line, Source.
//
// The code editor runs on the main thread only; nothing here takes a lock.
#pragma once
#include "edit/code/CodeLine.h"
#include "gui/List.h"
#include "gui/Region.h"
#include "gui/Text.h"
#include "math/Color.h"
#include "misc/DateTime.h"
#include "misc/File.h"
#include "misc/Memv.h"
#include "misc/Uid.h"

namespace KV {
struct CodeMacro;
struct CondState;
struct CompileMessage;

namespace Edit {

struct Source;

// --- hooks ---
// What the code editor object and the editor frame provide; each is optional.
struct CodeEditorHooks {
  void (*updateTitle)() = nullptr;            // after every recorded step and every save
  void (*headerSaved)(Source &) = nullptr;    // a header source was saved
  void (*closeSuggestions)(Source &) = nullptr;
  void (*refreshSuggestions)(Source &, Bool spaceTyped) = nullptr;
  void (*recordNavigation)(Source &) = nullptr;
  void (*goToDefinition)(Source &, Bool twin) = nullptr;
  // The clipboard; by default the window system's.
  Bool (*clipboardSet)(const Str &text) = nullptr;
  Str (*clipboardGet)() = nullptr;
  // Messages for the user ("Error" on a failed save, the read-only warning); by default queued
  // message boxes.
  void (*message)(const Str &title, const Str &text) = nullptr;
};
extern CodeEditorHooks CodeHooks;

// Theme colours: the classes 0..11, 12 selection, 13 bracket match, 14 disabled lines.
constexpr Int THEME_SELECTION = 12, THEME_BRACKET = 13, THEME_DISABLED = 14, THEME_COLORS = 15;
extern Color CodeTheme[THEME_COLORS];
// "RRGGBBAA", upper case.
Str ColorCode(const Color &c);

// Editing state shared by every source: the whole-line clipboard and the overwrite mode.
struct CodeEditState {
  Str wholeLineText;
  Bool wholeLineCopied = false;
  Bool overwrite = false;
  // Options of the code editor (its options window sets them).
  Bool autocompleteOnEnterOnly = false, simpleMode = false, immediateScroll = false, endOfLineClip = false;
  // View options.
  Bool declarationsView = false, showBodies = false, showPrivate = false;
  // The find highlight.
  Str findText;
  Bool findCase = false, findWholeWords = false, findOff = true;
};
extern CodeEditState CodeState;

Bool LineCppMode(const struct Line *line);
// A new line id: one random UID per run with a running count in its first word, so that loading a
// big file asks the system for random bytes once, not once a line.
UID NewLineId();

// --- Line ---
// The members the passes over all lines read (relink, the preprocessor, the token list, layout)
// come first, next to the active record, so that a pass touches few cache lines of each line.
struct Line : LineMode {
  Bool dirty = true;
  Bool markupValid = false;
  Bool usesPreprocessed = false;
  Bool disabled = false;
  Int index = -1;
  Source *source = nullptr;
  Str text;               // the characters, no line end
  Memc<Token> preprocessedTokens;
  Text label;             // the control that shows the mark-up
  UID id;
  LineMode other;         // the classification for the other comment state

  Line() { id = NewLineId(); }

  Int length() const { return text.length(); }
  Char charAt(Int i) const { return text.charAt(i); }
  LineMode &active() { return *this; }
  const Memc<Token> &tokenList() const { return usesPreprocessed ? preprocessedTokens : tokens; }
  Memc<Token> &tokenList() { return usesPreprocessed ? preprocessedTokens : tokens; }

  // The pair update: reclassify both modes when dirty, else swap them when the comment state
  // carried in changed.
  void update(Bool startsInComment, Bool continuesPreprocessor);

  void insert(Int pos, const Str &s, Int cls = TOKEN_NONE);
  void append(Char c);
  void remove(Int pos, Int count);
  void truncate(Int pos);
  void setText(const Str &s);
  void trimRight();
  Char lastChar() const { return text.lastChar(); }
  // The character and its index; 0 and -1 when none.
  Char lastNonSpaceBefore(Int pos, Int &at) const;
  Char firstNonSpaceFrom(Int pos, Int &at) const;
  Int contentEnd() const;
  Int indentation() const;
  Bool isBlank() const { return contentEnd() == 0; }
  void markDirty() {
    dirty = true;
    markupValid = false;
  }
};

struct Undo; // one undo step, SourceEdit.cpp

// One row of a source's suggestion list.
struct Suggestion {
  Int isMacro = 0;
  Int score = 1;
  Str name, display, macroText;
  SymbolPtr symbol;
  Int historyRank = -2;
  const CodeMacro *macro = nullptr; // the row's macro, for its tooltip
};

// --- Source ---
struct Source : Region {
  // A view line of the declarations view.
  struct ViewLine : CodeLine {
    Text label;
    Int markupValid = 0;
    Source *source = nullptr;
  };

  struct Pos {
    Int x = 0, y = 0;
    Pos() = default;
    Pos(Int x, Int y) : x(x), y(y) {}
    Bool operator==(const Pos &o) const { return x == o.x && y == o.y; }
    Bool operator!=(const Pos &o) const { return !(*this == o); }
    Bool operator<(const Pos &o) const { return y < o.y || (y == o.y && x < o.x); }
  };

  Bool parse = false, header = false, cppMode = true, opened = false, readOnly = false;
  Bool flag2 = false;     // the previous refresh's parse flag, stored with the source
  Bool keptHeader = false; // a header of the engine's cache: kept through the project's header parses
  Str name, path, word;
  Str message;            // the last warning given to the user about this source
  Pos cursor;
  Pos anchor = Pos(-1, -1);
  Int requestedLine = -1;
  Vec2 viewPos = Vec2(0, 0); // remembered scroll, in columns and lines
  Memc<Undo *> undoSteps;
  Int undoPos = 0, savedPos = 0, lastStepKind = 0;
  DateTime fileTime;
  Memc<ViewLine *> viewLines;
  MemvOf<Line> lines{32};
  Memc<Token *> tokens;
  Memc<SymbolDef> defined;   // the symbols this source defines (each raises `definitions`)
  Memc<SymbolDecl> declared; // the classes it declares ahead (each raises `declarations`)
  Memc<SymbolPtr> usings;    // namespaces its "using namespace" lines name, searched by lookups
  Int includeDepth = 0;      // reads of this source in progress during a header parse
  Int timesRead = 0;         // reads in the current header parse
  Bool pragmaOnce = false;   // "#pragma once" met: read once per header parse
  UID id;
  Pos dragStart = Pos(-1, -1);
  Flt flashTime = 0;
  // Code font metrics, in screen units; the code editor sets them from its text style.
  Flt charWidth = 0.02f, lineHeight = 0.04f;
  const TextStyle *codeStyle = nullptr;
  // The suggestion list: the word's start, the rows and the list in its own region.
  Pos wordStart = Pos(-1, -1);
  Memc<Suggestion> suggestions;
  List<Suggestion> suggestionList;
  Region suggestionRegion; // drawn over the lines by the source itself, not a child
  Text tipLabel;           // the call tip and the suggestion tooltip

  Source();
  ~Source() override;

  Int lineCount() const { return lines.count(); }
  Line &line(Int i) const { return lines.elm(i); }
  Line *findLine(Int i) const { return UInt(i) < UInt(lines.count()) ? &lines.elm(i) : nullptr; }
  Line &insertLine(Int at);      // a new line at index at (clamped)
  void removeLine(Int at);
  void clearLines();
  void dropSymbols();            // empties defined, declared and usings
  Bool hasSelection() const { return anchor.x >= 0 && anchor != cursor; }
  Bool modified() const { return undoPos != savedPos; }

  // --- file ---
  using Region::load; // the Gui's own stream forms stay callable beside the file forms
  using Region::save;
  Bool load(const Str &path);
  Bool save(const Str &path);
  void setText(const Str &text); // the text as if loaded (tabs, CR, LF), for a new source
  Str allText() const;           // the lines joined by LF

  // --- relink and look-ups ---
  void relink(Int first = 0, Int count = -1);
  // resetLinks false keeps the tokens' symbol links (a source read from the data file).
  void rebuildTokens(Bool resetLinks = true);
  void layout();
  void padLine(Int y, Int x);
  Line &needLine(Int y);         // creates lines up to y
  Char charAt(const Pos &p) const;
  Int classAt(const Pos &p) const;
  Bool stepBack(Pos &p) const;
  Bool stepForward(Pos &p) const;
  Token *tokenBefore(const Pos &p, Int *index = nullptr) const;
  Token *tokenAt(const Pos &p, Int *index = nullptr) const;
  Bool insideBrackets(const Pos &p) const;
  // The macro named at the first character of a macro word, or else the symbol of the token at p
  // (a function: the next function of its list with the same signature that has a body); the
  // token's columns as the range. False when there is neither.
  Bool symbolAtPosition(const Pos &p, SymbolPtr &symbol, const CodeMacro *&macro, Int &fromCol, Int &toCol) const;
  Str lineMarkup(const Line &l) const;
  Str viewLineMarkup(const ViewLine &l) const;

  // --- editing and undo ---
  void recordStep(Int kind);
  void redo();
  void undo();                   // the backward step
  void restore(const Undo &step);
  Bool canUndo() const;
  Bool canRedo() const;
  void clearSelection() { anchor = Pos(-1, -1); }
  void moveCursor(const Pos &to, Bool shift);
  void left(Bool shift);
  void right(Bool shift);
  void up(Bool shift);
  void down(Bool shift);
  void wordLeft(Bool shift);
  void wordRight(Bool shift);
  void home(Bool shift);
  void end(Bool shift);
  void fileStart(Bool shift);
  void fileEnd(Bool shift);
  void pageUp(Bool shift);
  void pageDown(Bool shift);
  void goToLine(Int line, Bool immediate = false);
  void prevBrace(Bool shift);
  void nextBrace(Bool shift);
  void blockStart(Bool shift);
  void blockEnd(Bool shift);
  void selectWord();
  void scrollToCursor(Bool centre = false, Bool immediate = false);
  void deleteSelection(Bool record, Bool closeSuggestions = true);
  void deleteForward();
  void deleteBackward();
  void deleteWordForward();
  void deleteWordBackward();
  void copy();
  void cut();
  void paste();
  void insertAtCursor(const Str &text); // pads, inserts, moves the cursor; no step

  // --- typing (the update rules) ---
  void typeChar(Char c);
  void typeText(const Str &text); // each character as typed, then the relink of step 10
  void enter(Bool ctrl = false, Bool shift = false, Bool alt = false);
  void tab(Bool shift);
  // Keys as the update reads them; false when the key is not the source's.
  Bool key(Int vk, Bool ctrl, Bool shift, Bool alt);

  // --- preprocessor ---
  // Processes the line at index, which may advance over continuation lines and macro arguments.
  void preprocessLine(Memc<CodeMacro> &macros, Int &index, Memc<TextSpan> &params, Bool applyDefines,
                      Memc<CondState> &stack);
  void preprocessLines(Int first, Int count = -1);
  Bool evalCondition(Memc<Token> &tokens, const Memc<CodeMacro> &macros, Line *line);
  Bool firstReading() const { return includeDepth <= 1 && timesRead == 0; }

  // --- front end (Checker.cpp, Expression.cpp) ---
  // The first '{' or ';' at or after index (the token count when none; -1 past the tokens).
  Int bodyStart(Int index) const;
  Int statementStart(Int index) const;
  // The source text from the first token's start to the last one's end on one line: comments left
  // out, runs of blanks as one space.
  Str tokenRangeText(Int first, Int last) const;
  // The statement checker and the local declarations of a function with a body, once until the
  // next relink; the checker's messages go to messages when given.
  void analyseFunction(Symbol *fn, Memc<CompileMessage> *messages = nullptr);
  void analyseAt(Int token); // the function around the token
  void analyseAtCursor();
  // The type of the expression that ends at token last (its first token found backwards), with
  // the result code of the compilation; none on failure.
  Symbol *expressionType(Int last, Bool &value, Int &ptrCount, Memc<TypeDesc> *templateArgs, Int &code, Int target,
                         Bool acceptList);
  // The symbol named at a token; unless tokenOnly, the rest of the term after it is compiled too.
  Symbol *symbolAt(Int token, Bool tokenOnly);

  // --- declarations view ---
  void buildViewLines();
  void clearViewLines();
  // The name under the mouse at a view row's cell: its cells [hoverFrom, hoverTo) on hoverRow, and
  // the view row of its declaration when that lies in this source (else -1); nothing (hoverRow
  // -1) off a name. The same cell again keeps what was found.
  void hoverViewCell(Int row, Int cell);
  Int hoverRow = -1, hoverFrom = 0, hoverTo = 0, hoverDeclRow = -1;
  Int hoverAtRow = -1, hoverAtCell = -1; // the cell of the last look-up

  // --- Gui ---
  void hide() override;
  void update(const GuiContext &c) override;
  void draw(const GuiContext &c) override;

  Pos selStart() const { return anchor < cursor ? anchor : cursor; }
  Pos selEnd() const { return anchor < cursor ? cursor : anchor; }

 private:
  // setText's work: the first line that held a character below 32 other than tab and CR (dropped
  // from the text), -1 for none.
  Int splitText(const Str &text);
  void closeSuggestions();
  void afterEdit(Int firstLine, Int count);
  Bool typeSpecialBefore(Char c);
  void typeSpecialAfter(Char c, Int col);
};

// The text side of a function body's analysis, over a source's token list: the index of the
// first '{' or ';' from the name token on (-1 past the tokens), and whether the token at i starts
// an expression ('.', "->" and "::" do only after a token that is none of ')', ']', a keyword, a
// name or a template close).
Int FunctionBodyStart(const Memc<Token *> &tokens, Int nameToken);
Bool StartsExpression(const Memc<Token *> &tokens, Int i);

// The view line whose `line` is the source line; null when none.
Source::ViewLine *ViewLineOf(Memc<Source::ViewLine *> &lines, Int sourceLine);
// Removes the hidden placeholders of the declarations view so that declarations close up.
void CompactViewLines(Memc<Source::ViewLine *> &lines);

} // namespace Edit
} // namespace KV
