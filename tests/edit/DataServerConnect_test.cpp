// The data server connect window driven as a user drives it: the address parsed, the message in
// the application language, the active editor's connect, Enter only while the window is active,
// the password masked and emptied once handed over; and a real connection to our server through
// the Data Browser's transfers.
#include "edit/DataServerConnect.h"
#include "edit/EditorFrame.h"
#include "edit/server/FileClient.h"
#include "edit/server/FileServer.h"
#include "misc/App.h"
#include "misc/MsgBoxHook.h"

#include "gui/GuiFixture.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace KV {
namespace {

using namespace Edit;
using KV::Test::U;

struct Connected {
  Int calls = 0, worldCalls = 0;
  SocketAddress address;
  std::u16string user, password;
  Bool autoIndex = false;
};
// These live at namespace scope because the message box hook is a plain function pointer: the
// lambda stored in it can't capture the fixture.
Connected Seen;
std::u16string BoxTitle, BoxText;
Int Boxes = 0;

struct ConnectTest : GuiInput {
  DataServerConnect win;
  Int savedEditor = EDITOR_NONE, savedLanguage = LANG_ENGLISH;
  void (*savedBox)(const Str &, const Str &) = nullptr;

  // The base SetUp comes first, since the window is created on the desktop it provides. The
  // globals the tests change are saved before the first change, so TearDown can put them back.
  void SetUp() override {
    GuiInput::SetUp();
    Seen = Connected();
    Boxes = 0;
    BoxTitle.clear();
    BoxText.clear();
    savedEditor = ActiveEditor;
    savedLanguage = App.language;
    savedBox = MsgBoxHook;
    MsgBoxHook = [](const Str &title, const Str &text) {
      Boxes++;
      BoxTitle = title.text();
      BoxText = text.text();
    };
    DataServerConnectCalls.dataBrowser = [](const SocketAddress &a, const Str &u, const Str &p, Bool index) {
      Seen.calls++;
      Seen.address = a;
      Seen.user = u.text();
      Seen.password = p.text();
      Seen.autoIndex = index;
    };
    DataServerConnectCalls.worldSync = [](const SocketAddress &a, const Str &u, const Str &p) {
      Seen.worldCalls++;
      Seen.address = a;
      Seen.user = u.text();
      Seen.password = p.text();
    };
    // The window connects for whichever editor is active, so a test that sets nothing else reaches
    // the dataBrowser hook.
    ActiveEditor = EDITOR_DATA_BROWSER;
    win.create(*Gui.activeDesktop);
    win.show();
    win.activate();
    frame();
  }
  // The window goes while the GUI still stands, and the base TearDown runs last. The connect hooks
  // return to a default-constructed set, so no later test reaches these lambdas.
  void TearDown() override {
    win.del();
    DataServerConnectCalls = DataServerConnectHooks();
    MsgBoxHook = savedBox;
    ActiveEditor = savedEditor;
    App.language = savedLanguage;
    GuiInput::TearDown();
  }
  // A connection empties the password field, so a test that connects again has to call this first.
  void fill(const char16_t *address, const char16_t *user, const char16_t *password) {
    win.address.setText(address, true);
    win.user.setText(user, true);
    win.password.setText(password, true);
  }
  // Press and release each get a frame of their own. The key is up again at the end, so a second
  // call in the same test is a new press.
  void pressEnter() {
    key(SDL_SCANCODE_RETURN, true);
    frame();
    key(SDL_SCANCODE_RETURN, false);
    frame();
  }
};

TEST_F(ConnectTest, AnAddressWithAPortConnectsAndAnyOtherShowsTheMessage) {
  struct Case {
    const char16_t *text;
    Bool connects;
  } cases[] = {
      {u"127.0.0.1:5000", true}, {u"10.1.2.3:6800", true}, {u"127.0.0.1", false}, {u"127.0.0.1:", false},
      {u"127.0.0.1:65536", false}, {u"server:5000", false}, {u"", false}, {u"1.2.3.4:5x", false},
  };
  // The counters are reset on each pass, so a row expects exactly one connection or exactly one
  // box, never both. The index labels a failure, as the texts are UTF-16.
  for (Int i = 0; i < Int(sizeof(cases) / sizeof(cases[0])); i++) {
    const Case &c = cases[i];
    Seen = Connected();
    Boxes = 0;
    fill(c.text, u"me", u"pw");
    win.connect();
    EXPECT_EQ(Seen.calls, c.connects ? 1 : 0) << i;
    EXPECT_EQ(Boxes, c.connects ? 0 : 1) << i;
    if (!c.connects) {
      EXPECT_EQ(BoxText, u"Invalid Server Address");
      EXPECT_EQ(BoxTitle, u"Error");
    }
  }
  fill(u"127.0.0.1:5000", u"me", u"pw");
  win.connect();
  EXPECT_EQ(Seen.address.port(), 5000);
  // The first number of the address is the highest byte: 127 gives 0x7F at the top and the final 1
  // gives 0x01 at the bottom.
  EXPECT_EQ(Seen.address.address(), 0x7F000001u);
  EXPECT_EQ(Seen.user, u"me");
  EXPECT_EQ(Seen.password, u"pw");
  EXPECT_TRUE(Seen.autoIndex) << "the window always indexes";
  EXPECT_FALSE(win.hidden) << "connecting leaves the window shown";
}

TEST_F(ConnectTest, TheMessageFollowsTheApplicationLanguage) {
  struct Case {
    Int language;
    const char16_t *text, *title;
  } cases[] = {
      {LANG_ENGLISH, u"Invalid Server Address", u"Error"},
      {LANG_CHINESE, u"Invalid Server Address", u"\u9519\u8BEF"},
      {LANG_GERMAN, u"Ung\u00FCltige Server Adresse", u"Error"},
      {LANG_POLISH, u"Niew\u0142a\u015Bciwy adres serwera", u"B\u0142\u0105d"},
      {LANG_RUSSIAN,
       u"\u041D\u0435\u0434\u043E\u043F\u0443\u0441\u0442\u0438\u043C\u044B\u0439 \u0430\u0434\u0440\u0435\u0441\u0441 "
       u"\u0441\u0435\u0440\u0432\u0435\u0440\u0430",
       u"\u041E\u0448\u0438\u0431\u043A\u0430"},
      {LANG_PORTUGUESE, u"Endere\u00E7o do Servidor inv\u00E1lido", u"Erro"},
      {LANG_FRENCH, u"Invalid Server Address", u"Error"},
  };
  for (const Case &c : cases) {
    App.language = c.language;
    // Text without a port is refused in each language, so every pass reaches the message box and
    // the connect count stays 0.
    fill(u"no port", u"me", u"pw");
    win.connect();
    EXPECT_EQ(BoxText, c.text) << c.language;
    EXPECT_EQ(BoxTitle, c.title) << c.language;
  }
  EXPECT_EQ(Seen.calls, 0);
}

TEST_F(ConnectTest, WhatConnectsIsTheActiveEditors) {
  fill(u"127.0.0.1:7000", u"me", u"pw");
  ActiveEditor = EDITOR_WORLD;
  win.connect();
  EXPECT_EQ(Seen.worldCalls, 1);
  EXPECT_EQ(Seen.calls, 0);
  EXPECT_EQ(Seen.address.port(), 7000);
  EXPECT_EQ(Seen.user, u"me");
  EXPECT_EQ(Seen.password, u"pw") << "the World Editor logs in with the server's secret";
  // Editors that have no connection of their own ignore a valid address: no hook runs and, as the
  // box count below shows, no message appears either.
  for (Int other : {Int(EDITOR_MODEL), Int(EDITOR_GUI), Int(EDITOR_CODE), Int(EDITOR_NONE)}) {
    ActiveEditor = other;
    fill(u"127.0.0.1:7000", u"me", u"pw");
    win.connect();
    EXPECT_EQ(U(win.password.text), u"pw") << "nothing connected, nothing handed over: " << other;
  }
  EXPECT_EQ(Seen.worldCalls, 1);
  EXPECT_EQ(Seen.calls, 0);
  EXPECT_EQ(Boxes, 0);
}

TEST_F(ConnectTest, ThePasswordIsMaskedAndEmptiedOnceHandedOver) {
  fill(u"127.0.0.1:5000", u"me", u"secret");
  EXPECT_TRUE(win.password.edit.password);
  EXPECT_NE(U(win.password.shownText()), u"secret");
  // The mask keeps the length, one shown character for each typed one: "secret" gives 6.
  EXPECT_EQ(win.password.shownText().length(), 6);
  EXPECT_EQ(U(win.user.shownText()), u"me") << "only the password is masked";
  // The check box shows it on request, and the mask comes back with the next connection.
  win.showPassword.setState(true);
  // The check box's new state reaches the password field during a frame, so one has to run before
  // the field is checked.
  frame();
  EXPECT_FALSE(win.password.edit.password);
  win.connect();
  EXPECT_EQ(Seen.password, u"secret");
  EXPECT_EQ(win.password.text.length(), 0);
  EXPECT_TRUE(win.password.edit.password);
  EXPECT_FALSE(win.showPassword.on);
  EXPECT_EQ(U(win.address.text), u"127.0.0.1:5000") << "the address and user stay for the next time";
  EXPECT_EQ(U(win.user.text), u"me");
  // A malformed address hands nothing over: the password stays for the corrected address.
  fill(u"127.0.0.1", u"me", u"again");
  win.connect();
  EXPECT_EQ(U(win.password.text), u"again");
}

TEST_F(ConnectTest, EnterConnectsOnlyWhileTheWindowIsActive) {
  fill(u"127.0.0.1:5000", u"me", u"pw");
  ASSERT_EQ(Gui.activeWindow, &win);
  pressEnter();
  EXPECT_EQ(Seen.calls, 1);
  ClosableWindow other;
  other.create(Rectangle(0.6f, -0.3f, 1.2f, 0.3f), u"other");
  Gui.activeDesktop->add(other);
  other.activate();
  frame();
  ASSERT_EQ(Gui.activeWindow, &other);
  // The address is valid and the password is filled in again, so only the window being inactive
  // can stop this second Enter. The count stays at 1.
  fill(u"127.0.0.1:5000", u"me", u"pw");
  pressEnter();
  EXPECT_EQ(Seen.calls, 1);
  // This window is a local of the test, so it is deleted before it goes out of scope and before
  // TearDown takes the GUI down.
  other.del();
}

TEST_F(ConnectTest, TheWindowHidesWhenTheActiveEditorChanges) {
  ASSERT_FALSE(win.hidden);
  // The change goes through ApplyActiveEditor, not by writing ActiveEditor as the other tests do,
  // because hiding the window is part of applying the change.
  ApplyActiveEditor(EDITOR_MODEL);
  EXPECT_TRUE(win.hidden);
  // TearDown calls del() on the same window again, so deleting it twice has to be harmless.
  win.del();
  EXPECT_EQ(FrameCalls.hideConnectWindow, nullptr) << "a deleted window leaves no hook behind";
}

// Through the Data Browser's transfers to our server on loopback: the password typed into the
// window is the secret that seals all three connections and logs them in.
struct LoginCounter : DataBrowserTransfers {
  // Atomic, so the test thread can poll the count while logins are reported from another thread.
  std::atomic<int> logins{0};
  // Disconnecting here, not in the base destructor, ends the transfers while the counter and the
  // loggedIn override still exist.
  ~LoginCounter() override { disconnect(); }
  void loggedIn(DataServerClient &) override { logins++; }
};
// Lets the captureless connect hook reach the browser object that is local to the test.
LoginCounter *Browser = nullptr;

TEST_F(ConnectTest, ConnectsTheDataBrowserToOurServer) {
  namespace fs = std::filesystem;
  std::string root = std::string(KV_TEST_OUTPUT) + "/connect_served";
  fs::create_directories(root);
  FileServer server;
  ASSERT_TRUE(server.root(root.c_str()));
  server.secret(u"Typed Secret");
  ASSERT_TRUE(server.listen());
  std::atomic<bool> stop{false};
  // The server only moves on when update() is called, so a thread does that every 2 ms while the
  // test waits. From here to the join the checks are EXPECTs: an ASSERT would return early and
  // destroy a joinable thread, which terminates the program.
  std::thread accepting([&] {
    while (!stop) {
      server.update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  LoginCounter browser;
  Browser = &browser;
  DataServerConnectCalls.dataBrowser = [](const SocketAddress &a, const Str &u, const Str &p, Bool index) {
    Browser->connect(a, u, p, index);
  };
  // The port is read back from the listening server, so the test relies on no fixed number.
  Str where = Str(u"127.0.0.1:") + server.address().port();
  fill(where.text(), u"me", u"Typed Secret");
  pressEnter();
  EXPECT_EQ(win.password.text.length(), 0);
  // Waits at most 1000 x 10 ms, about 10 seconds, and stops as soon as the third connection has
  // logged in.
  for (Int i = 0; i < 1000 && browser.logins < 3; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(browser.logins.load(), 3);
  // The order matters: the client side closes first, then the thread is stopped and joined, and
  // only then is the server deleted, because the thread calls server.update() until it ends.
  browser.disconnect();
  stop = true;
  accepting.join();
  server.del();
  Browser = nullptr;
  fs::remove_all(root);
}

} // namespace
} // namespace KV
