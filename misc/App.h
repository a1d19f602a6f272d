// Application object: the process-wide facts (flags, text language, window state, desktop and
// executable), and the one fatal exit of the program. Start-up, the message loop, shutdown, the
// window and activation belong to the application frame (platform/), which defines those members
// and supplies the game's three hooks GamePreInit, GameInit and GameShut; programs without the
// frame use the rest alone.
#pragma once
#include "misc/Types.h"
#include "math/Rectangle.h"

namespace KV {

// misc/Str.h includes this header, so Str is incomplete here: texts are reached through functions.
class Str;
class Secure;

// Windows primary language identifiers that select texts.
enum LanguageId : Int {
  LANG_CHINESE = 4,
  LANG_GERMAN = 7,
  LANG_ENGLISH = 9,
  LANG_SPANISH = 10,
  LANG_FRENCH = 12,
  LANG_ITALIAN = 16,
  LANG_JAPANESE = 17,
  LANG_KOREAN = 18,
  LANG_POLISH = 21,
  LANG_PORTUGUESE = 22,
  LANG_RUSSIAN = 25,
};

// Application flags (App.flags), set by the game's pre-initialisation.
enum AppFlag : UInt {
  APP_NO_CAPTION = 0x1,              // windowed without a caption
  APP_NO_CLOSE = 0x2,                // close requests are ignored
  APP_MINIMIZABLE = 0x4,
  APP_MAXIMIZABLE = 0x8,
  APP_RESIZABLE = 0x10,
  APP_ALT_ENTER_TOGGLES_FULL = 0x20,
  APP_WORK_IN_BACKGROUND = 0x40,     // frames run while inactive
  APP_ONLY_ONE_INSTANCE = 0x80,      // another running copy is brought forward, this one ends
  APP_WAIT_FOR_OTHER_INSTANCES = 0x100,
  APP_EXCLUSIVE_KEYBOARD = 0x200,
  APP_EXCLUSIVE_MOUSE = 0x400,
  APP_LEAK_CHECK = 0x800,            // report leaked allocations at exit
  APP_BREAK_ON_ERROR = 0x1000,       // break into an attached debugger before an error exit
  APP_RENDER_TARGETS_FLAG = 0x2000,  // read by the renderer when it creates its render targets
  APP_MODAL_FRAMES = 0x4000,
  APP_FULL_BY_DESKTOP_MODE = 0x8000,
  APP_NO_DRIVER_MANAGEMENT = 0x10000, // no driver resource management for the device
  APP_MULTITHREADED_DEVICE = 0x20000,
  APP_UNUSED_40000 = 0x40000,        // set by the game; has no effect
  APP_RELEASE_PHYS_SOURCE = 0x80000,
  APP_PARTICLES_FLAG = 0x100000,     // read by the particles file loader
  APP_ACCEPT_WEAK_GPU = 0x200000,
  APP_STOP_AFTER_PREINIT = 0x400000, // creation ends right after the game's pre-initialisation
};

constexpr Int APP_ERROR_TEXT_ELMS = 1024;

struct AppClass {
  Int xAlign = 0, yAlign = 0; // window placement in the work area: -1 left/bottom, 0 centred, 1 right/top
  UInt flags = 0;
  Int language = LANG_ENGLISH;
  Secure *paksCipher = nullptr; // cipher of the paks linked into the executable
  void (*dropFiles)() = nullptr; // files were dropped; the window accepts drops only while it is set
  void (*closeRequest)() = nullptr; // replaces the default reaction to a close request
  void (*exitCallback)(CChar *message) = nullptr; // called first by the exit routine
  CChar8 *commandLine = nullptr;
  Char errorText[APP_ERROR_TEXT_ELMS] = {}; // the exit message; empty = none
  Bool active = false, minimized = false, maximized = false;
  Bool quitRequested = false, closed = false, deleteExeAtExit = false, resizePending = false;
  Int screenWidth = 0, screenHeight = 0;     // desktop size at start
  Int windowedWidth = 0, windowedHeight = 0; // client size in windowed mode
  Int windowX = -1, windowY = -1;            // outer position; -1 = not placed yet
  Int frameWidth = 0, frameHeight = 0;       // extra outer size of the windowed frame
  Int pendingWidth = 0, pendingHeight = 0;   // client size of the last resize, applied by the loop
  UInt processId = 0, threadId = 0; // the process and its main thread
  RectangleI workArea;
  Int systemLanguage = 0; // recorded; selects no text
  // Frames a second the loop keeps to without vertical sync (0: 60); with sync, the display's
  // refresh. A frame that ends early sleeps the rest, so the loop never spins a core.
  Int frameRateLimit = 0;

  Bool create(CChar8 *commandLine);
  void loop();
  void del();

  // Full path of the executable, found at start-up.
  const Str &exePath() const;
  // The application's name: the window's title.
  const Str &name() const;
  // Sets the name only while it is empty, and only to a non-empty one.
  void setName(const Str &name);
  // A close request: ignored with APP_NO_CLOSE, else closeRequest when set, else the loop ends.
  void close();
  // --- activation (the application frame) ---
  void setActive(Bool on);
  // Moves the executable file; on success exePath follows it.
  Bool renameExe(const Str &newPath);
  // The leak report when asked for (leakCheck) and the exit message in an error box.
  void showExitMessage(Bool leakCheck);

  // --- window (the application frame) ---
  void createWindow();
  void destroyWindow();

 private:
  void findExePath();
  Bool onlyInstance();
  void selfDelete();
};
extern AppClass App;

// What the fatal exit needs of the window system, installed by the application frame. Unset (a
// program without the frame), error boxes are lines on standard error.
struct AppExitHooks {
  // Shows an error box and returns once it is closed; false when none could be shown.
  Bool (*messageBox)(CChar *caption, CChar *text) = nullptr;
  // Before an exit message: a full-screen window steps aside so the box is seen over the desktop.
  void (*restoreDesktop)() = nullptr;
};
extern AppExitHooks ExitHooks;

// The game's hooks, supplied by the program that runs the frame.
void GamePreInit();
Bool GameInit();
void GameShut();

// The full path of the executable.
Str ExePath();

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

// Shows an error box, or writes "caption: text" to standard error where no box may be shown:
// under test (KV_UNDER_TEST), in CI (CI), without the frame's box, or when the box cannot be shown
// (no screen).
void ShowErrorBox(CChar *caption, CChar *text);

// The primary language identifier of a locale name such as "pl_PL.UTF-8"; 0 when unknown.
Int LanguageOfLocale(CChar8 *locale);

// Shutdown's steps, in their order, for whoever wants to watch them (tests).
extern void (*ShutdownStepObserver)(CChar8 *step);

} // namespace KV
