// The statement checker of function bodies: the statement tree (`Statement`), the local spaces of
// blocks and control statements, and the messages for malformed statements. It reads the
// statements by their keywords and leaves expressions to the expression compiler.
//
// The code editor runs on the main thread only; nothing here takes a lock.
#pragma once
#include "edit/code/Source.h"
#include "edit/code/TokenRecord.h"

namespace KV {

// Kinds of statements; 0 before one is set.
enum StatementKind : Int {
  STATEMENT_SIMPLE = 1,
  STATEMENT_BLOCK = 2,
  STATEMENT_IF = 3,
  STATEMENT_FOR = 4,
  STATEMENT_WHILE = 5,
  STATEMENT_DO = 6,
  STATEMENT_SWITCH = 7,
  STATEMENT_RETURN = 8,
  STATEMENT_BREAK = 9,
  STATEMENT_CONTINUE = 10,
  STATEMENT_GOTO = 11,
};

// Ranges are token indexes; an empty range has last below first.
struct Statement {
  Int kind = 0;
  Memc<Statement> body;         // a block's, a loop's or a switch's statements, an if's first branch
  Memc<Statement> secondBranch; // the else branch
  Int aFirst = 0, aLast = -1;   // the condition, the switch value, or a simple statement's tokens
  Int bFirst = 0, bLast = -1;   // a for's initialisation
  Int cFirst = 0, cLast = -1;   // a for's step
};

// Checks statements from index until CheckStatement returns false; returns false.
Bool CheckStatements(Edit::Source &src, Int &index, Symbol *scope, Memc<Statement> &list, Memc<CompileMessage> &messages);
// One statement; false when the token taken is the '}' of the enclosing block or the tokens ran out.
Bool CheckStatement(Edit::Source &src, Int &index, Symbol *scope, Memc<Statement> &list, Memc<CompileMessage> &messages);
// The statements of kinds 1 and 8 to 11, up to their ';'.
void CheckSimpleStatement(Int &index, Edit::Source &src, Symbol *scope, Memc<Statement> &list,
                          Memc<CompileMessage> &messages, Int kind);
// A Local Space under parent, named by the parent's running child number, held by the source's
// defined list.
Symbol *NewLocalSpace(Edit::Source &src, Symbol *parent, Int token);

} // namespace KV
