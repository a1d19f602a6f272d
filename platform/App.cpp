// Application object: the exit message and the fatal exit.
#include "platform/App.h"
#include "misc/Char.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace KV {

// Holds the process-wide application state and ends the program on a fatal error. Both
// ExitWithError forms store their message in App.errorText and go on to ExitNow, which passes it
// to the callback, prints it as UTF-8 and ends the process. LangText picks the caption's language
// from App.language.
AppClass App;

void SetAppErrorText(Char *dst, CChar *src) {
  Int n = 0;
  if (src)
    for (; src[n] && n < APP_ERROR_TEXT_ELMS - 1; n++) dst[n] = src[n];
  dst[n] = 0;
}

// Unused pairs default to -1, which matches no LanguageId.
CChar *LangText(CChar *defaultText, Int lang1, CChar *text1, Int lang2, CChar *text2, Int lang3, CChar *text3,
                Int lang4, CChar *text4) {
  if (App.language == lang1) return text1;
  if (App.language == lang2) return text2;
  if (App.language == lang3) return text3;
  if (App.language == lang4) return text4;
  return defaultText;
}

CChar *ErrorCaption() {
  return LangText(u"Error", LANG_POLISH, u"B\u0142\u0105d", LANG_RUSSIAN, u"\u041E\u0448\u0438\u0431\u043A\u0430",
                  LANG_PORTUGUESE, u"Erro", LANG_CHINESE, u"\u9519\u8BEF");
}

// UTF-16 to UTF-8 into a fixed buffer: the exit path must not need the heap.
static Int EncodeUtf8(char *out, Int outSize, CChar *text) {
  Int n = 0;
  for (Int i = 0; text[i]; i++) {
    UInt c = text[i];
    // Joins a surrogate pair: D83D DE00 becomes 1F600, four bytes in UTF-8. Looking one unit ahead
    // stays within the text, as the terminator fails the test.
    if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (UInt(text[i + 1]) - 0xDC00);
      i++;
    }
    char b[4];
    Int len;
    if (c < 0x80) { b[0] = char(c); len = 1; }
    else if (c < 0x800) { b[0] = char(0xC0 | (c >> 6)); b[1] = char(0x80 | (c & 0x3F)); len = 2; }
    else if (c < 0x10000) { b[0] = char(0xE0 | (c >> 12)); b[1] = char(0x80 | ((c >> 6) & 0x3F)); b[2] = char(0x80 | (c & 0x3F)); len = 3; }
    else { b[0] = char(0xF0 | (c >> 18)); b[1] = char(0x80 | ((c >> 12) & 0x3F)); b[2] = char(0x80 | ((c >> 6) & 0x3F)); b[3] = char(0x80 | (c & 0x3F)); len = 4; }
    // Stops before a character that would not fit whole, always leaving room for the terminator.
    if (n + len >= outSize) break;
    std::memcpy(out + n, b, size_t(len));
    n += len;
  }
  out[n] = 0;
  return n;
}

// Until the window exists the exit message goes to standard error.
static void ShowExitMessage() {
  if (!App.errorText[0]) return;
  // A UTF-16 unit needs at most three bytes, so a full message fits.
  static char caption[64], message[APP_ERROR_TEXT_ELMS * 3 + 1];
  EncodeUtf8(caption, sizeof(caption), ErrorCaption());
  EncodeUtf8(message, sizeof(message), App.errorText);
  std::fprintf(stderr, "%s: %s\n", caption, message);
  std::fflush(stderr);
}

// Linux reports the tracing process here, 0 for none. An unreadable file counts as no debugger.
static bool DebuggerAttached() {
  FILE *f = std::fopen("/proc/self/status", "r");
  if (!f) return false;
  char line[256];
  bool attached = false;
  while (std::fgets(line, sizeof(line), f))
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      attached = std::atoi(line + 10) != 0;
      break;
    }
  std::fclose(f);
  return attached;
}

void ExitNow() {
  if (App.exitCallback) App.exitCallback(App.errorText);
  ShowExitMessage();
  if ((App.flags & APP_BREAK_ON_ERROR) && DebuggerAttached()) std::raise(SIGTRAP);
  // _Exit does not flush open streams and runs no destructors or atexit handlers, so buffered
  // output is written first.
  std::fflush(nullptr);
  std::_Exit(-1);
}

void ExitWithError(CChar *message) {
  SetAppErrorText(App.errorText, message);
  ExitNow();
}

// Widens straight into App.errorText; a null message leaves it empty, and nothing is printed.
void ExitWithError(CChar8 *message) {
  Int n = 0;
  if (message)
    for (; message[n] && n < APP_ERROR_TEXT_ELMS - 1; n++) App.errorText[n] = WidenChar(message[n]);
  App.errorText[n] = 0;
  ExitNow();
}

} // namespace KV
