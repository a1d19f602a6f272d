// Application object: process-wide facts (flags, text language, exit message) and the one fatal
// exit of the program. The window, the loop and start-up come with the application frame.
#pragma once
#include "misc/Types.h"

namespace KV {

// Windows primary language identifiers that select texts.
enum LanguageId : Int {
  LANG_CHINESE = 4,
  LANG_ENGLISH = 9,
  LANG_POLISH = 21,
  LANG_PORTUGUESE = 22,
  LANG_RUSSIAN = 25,
};

// Application flags (App.flags) read by the subsystems.
enum AppFlag : UInt {
  APP_LEAK_CHECK = 0x800,      // report leaked allocations at exit
  APP_BREAK_ON_ERROR = 0x1000, // break into an attached debugger before an error exit
};

constexpr Int APP_ERROR_TEXT_ELMS = 1024;

struct AppClass {
  UInt flags = 0;
  Int language = LANG_ENGLISH;
  void (*exitCallback)(CChar *message) = nullptr;
  Char errorText[APP_ERROR_TEXT_ELMS] = {}; // the exit message; empty = none
};
extern AppClass App;

// Stores the message (cut to 1023 characters), then ExitNow.
[[noreturn]] void ExitWithError(CChar *message);
[[noreturn]] void ExitWithError(CChar8 *message);
// Calls the exit callback, shows the exit message and ends the process with exit code -1,
// skipping every shutdown step.
[[noreturn]] void ExitNow();

// Copies at most 1023 characters and a terminator into a 1024-character buffer.
void SetAppErrorText(Char *dst, CChar *src);

// The text of the first language equal to App.language, else the default text.
CChar *LangText(CChar *defaultText, Int lang1, CChar *text1, Int lang2 = -1, CChar *text2 = nullptr,
                Int lang3 = -1, CChar *text3 = nullptr, Int lang4 = -1, CChar *text4 = nullptr);

// Caption of the error box in the application's language.
CChar *ErrorCaption();

} // namespace KV
