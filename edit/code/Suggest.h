// The suggestion list of a source: the shared history of accepted names, the scoring of a name
// against the typed word, filling, de-duplicating and sorting the rows, accepting one, and the
// texts of the suggestion tooltip.
// Sections: history, scoring, the list, texts.
//
// The code editor runs on the main thread only; nothing here takes a lock.
#pragma once
#include "edit/code/Expression.h"
#include "edit/code/Source.h"

namespace KV {
namespace Edit {

// --- history ---
constexpr Int SUGGESTION_HISTORY_MAX = 16;
extern Memc<Str> SuggestionHistory; // newest last
Int HistoryIndex(const Str &name);
void AddToHistory(const Str &name);

// --- scoring ---
// The value of the run of word from t matched against name from i; its length in length.
Int MatchRun(const Str &name, Int i, const Str &word, Int t, Bool hump, Int &length);
Int MatchScore(const Str &name, const Str &word, Bool allCaps);

// --- the list ---
// force > 0 offers candidates for an empty word (Ctrl+Space), < 0 right after a separator.
void RefreshSuggestions(Source &s, Int force);
void AcceptSuggestion(Source &s, Bool addSpace, Bool recordUndo, Bool addParentheses, Bool relink);
void CloseSuggestions(Source &s);
void SelectSuggestion(Source &s, Int index);
void PlaceSuggestions(Source &s);
Bool SuggestionsShown(const Source &s);
// The selected row, null when none.
Suggestion *SelectedSuggestion(Source &s);

// --- texts ---
// The tooltip of a row: type, definition, full name, comments and functions of a symbol, or the
// macro's definition; lines joined by '\n'.
Str SuggestionTipText(const Suggestion &row);
// The call tip at the cursor: one row per distinct candidate of the call whose parentheses hold
// the cursor, the best first in white and the others grey, the argument under the cursor in red;
// empty when the cursor is in no call. Candidates are ranked by CallScore.
Str CallTipText(Source &s);
// How well a candidate takes the arguments typed so far (compiled items, failed ones neutral) with
// the cursor on argument index: the overload resolution's argument scores, less 5 per typed
// argument past its parameters and when it has no parameter for the cursor's argument.
Int CallScore(Symbol *candidate, const Memc<ExprItem> &typed, Int argument);
// The symbol a token names: its parse link once the function around it is analysed, else the
// target of its term compiled (up to the token alone when tokenOnly).
Symbol *SymbolAtToken(Source &s, Int token, Bool tokenOnly);
// The declarations view's tip of a long view line: runs of spaces made one, a line break after
// each ';' and before each "//".
Str ViewLineTipText(const Str &line);

} // namespace Edit
} // namespace KV
