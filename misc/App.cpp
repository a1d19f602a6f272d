// Application object: texts and language, the exit message and the leak report, the fatal exit,
// close requests, the executable's path and its removal at exit.
#include "misc/App.h"
#include "misc/Char.h"
#include "misc/Memory.h"
#include "misc/Str.h"
#include "port/os/Process.h"
#include "port/os/Utf8.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace KV {

AppClass App;
AppExitHooks ExitHooks;

// --- texts ---

static Str AppExePath, AppName;

const Str &AppClass::exePath() const { return AppExePath; }
const Str &AppClass::name() const { return AppName; }

void AppClass::setName(const Str &newName) {
  if (!AppName.length() && newName.length()) AppName = newName;
}

void SetAppErrorText(Char *dst, CChar *src) {
  Int n = 0;
  if (src)
    for (; src[n] && n < APP_ERROR_TEXT_ELMS - 1; n++) dst[n] = src[n];
  dst[n] = 0;
}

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

Int LanguageOfLocale(CChar8 *locale) {
  if (!locale || !locale[0] || !locale[1]) return 0;
  struct Code { char text[3]; Int language; };
  static const Code codes[] = {{"zh", LANG_CHINESE}, {"de", LANG_GERMAN},     {"en", LANG_ENGLISH},
                               {"es", LANG_SPANISH}, {"fr", LANG_FRENCH},     {"it", LANG_ITALIAN},
                               {"ja", LANG_JAPANESE}, {"ko", LANG_KOREAN},    {"pl", LANG_POLISH},
                               {"pt", LANG_PORTUGUESE}, {"ru", LANG_RUSSIAN}};
  if (locale[2] && locale[2] != '_' && locale[2] != '.' && locale[2] != '@') return 0;
  for (const Code &c : codes)
    if (locale[0] == c.text[0] && locale[1] == c.text[1]) return c.language;
  return 0;
}

// --- exit message ---

// UTF-16 to UTF-8 into a fixed buffer: the exit path must not need the heap.
static Int EncodeUtf8(char *out, Int outSize, CChar *text) {
  Int n = 0;
  for (Int i = 0; text[i]; i++) {
    UInt c = text[i];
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
    if (n + len >= outSize) break;
    std::memcpy(out + n, b, size_t(len));
    n += len;
  }
  out[n] = 0;
  return n;
}

static Bool BoxesAllowed() {
  const char *test = std::getenv("KV_UNDER_TEST"), *ci = std::getenv("CI");
  if ((test && *test) || (ci && *ci)) return false;
  return ExitHooks.messageBox != nullptr;
}

void ShowErrorBox(CChar *caption, CChar *text) {
  if (BoxesAllowed() && ExitHooks.messageBox(caption, text)) return;
  // Fixed buffers: this also runs when the heap has failed.
  static char captionUtf8[64], textUtf8[APP_ERROR_TEXT_ELMS * 3 + 1];
  EncodeUtf8(captionUtf8, sizeof(captionUtf8), caption);
  EncodeUtf8(textUtf8, sizeof(textUtf8), text);
  std::fprintf(stderr, "%s: %s\n", captionUtf8, textUtf8);
  std::fflush(stderr);
}

// The leak report waits for every global destructor: blocks they free are no leaks. The guard is
// constructed before any ordinary global and so destroyed after all of them.
static Bool LeakReportPending = false;

static void ReportLeaks() {
  Int leaks = LiveAllocCount();
  if (!leaks) return;
  // Built without the heap: the heap's own count is what is reported.
  Char text[APP_ERROR_TEXT_ELMS];
  Int n = 0;
  UInt value = leaks < 0 ? 0u - UInt(leaks) : UInt(leaks);
  Char digits[12];
  Int d = 0;
  do { digits[d++] = Char(u'0' + value % 10); value /= 10; } while (value);
  while (d) text[n++] = digits[--d];
  for (CChar *tail = u" Memory Leak(s)"; *tail; tail++) text[n++] = *tail;
  text[n] = 0;
  SetAppErrorText(App.errorText, text);
  ShowErrorBox(ErrorCaption(), App.errorText);
  std::fflush(nullptr);
  std::_Exit(-1);
}

namespace {
struct LeakReportGuard {
  ~LeakReportGuard() {
    if (LeakReportPending) ReportLeaks();
  }
};
__attribute__((init_priority(101))) LeakReportGuard LeakGuard;
} // namespace

void AppClass::showExitMessage(Bool leakCheck) {
  if ((flags & APP_LEAK_CHECK) && LiveAllocCount() != 0 && !errorText[0] && leakCheck) {
    // Reported once the exit-time clean-up has run; the process then ends with -1.
    LeakReportPending = true;
    return;
  }
  if (!errorText[0]) return;
  if (ExitHooks.restoreDesktop) ExitHooks.restoreDesktop();
  ShowErrorBox(ErrorCaption(), errorText);
}

// --- fatal exit ---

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
  App.showExitMessage(false);
  if ((App.flags & APP_BREAK_ON_ERROR) && DebuggerAttached()) std::raise(SIGTRAP);
  std::fflush(nullptr);
  std::_Exit(-1);
}

void ExitWithError(CChar *message) {
  SetAppErrorText(App.errorText, message);
  ExitNow();
}

void ExitWithError(CChar8 *message) {
  Int n = 0;
  if (message)
    for (; message[n] && n < APP_ERROR_TEXT_ELMS - 1; n++) App.errorText[n] = WidenChar(message[n]);
  App.errorText[n] = 0;
  ExitNow();
}

// --- close ---

void AppClass::close() {
  if (flags & APP_NO_CLOSE) return;
  if (closeRequest) closeRequest();
  else quitRequested = true;
}

// --- the executable ---

Str ExePath() {
  std::u16string path = OS::ProcessExePath(OS::CurrentProcessId());
  if (path.size() > 260) path.resize(260);
  return Str(path.c_str());
}

void AppClass::findExePath() { AppExePath = ExePath(); }

Bool AppClass::renameExe(const Str &newPath) {
  if (!newPath.length() || !AppExePath.length()) return false;
  std::string from = OS::Utf8FromText(AppExePath.text()), to = OS::Utf8FromText(newPath.text());
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  AppExePath = newPath;
  return true;
}

// A running executable's file may be removed here while it runs: no helper script is needed to
// wait for the process to end.
void AppClass::selfDelete() {
  if (!deleteExeAtExit || !AppExePath.length()) return;
  std::remove(OS::Utf8FromText(AppExePath.text()).c_str());
}

} // namespace KV
