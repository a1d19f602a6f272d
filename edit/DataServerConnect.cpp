// The data server connect window: building it, connecting, its update.
#include "edit/DataServerConnect.h"

#include "edit/EditServices.h"
#include "edit/EditorFrame.h"
#include "gui/Desktop.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "misc/App.h"
#include "misc/MsgBoxHook.h"

namespace KV {
namespace Edit {

// Runs the one window that gathers an address and login and passes them to whichever editor is
// active. Button presses and the Enter key both end in connect, which parses the address, calls
// that editor's hook from the table here and then wipes the password. The frame's hide hook
// carries no argument, so the window it acts on is kept in a file-level pointer: create sets
// pointer and hook together, and del or the destructor takes them back.
DataServerConnectHooks DataServerConnectCalls;
DataServerConnect DataServerConnectWin;

static DataServerConnect *Installed = nullptr; // the window the frame's hook hides

static void HideConnectWindow() {
  if (Installed) Installed->hide();
}

static void OnConnect(Ptr user) { static_cast<DataServerConnect *>(user)->connect(); }

// The mask flag is the inverse of the check box: ticked shows the characters, unticked masks them.
static void OnShowPassword(Ptr user) {
  auto *w = static_cast<DataServerConnect *>(user);
  w->password.edit.password = !w->showPassword.on;
}

// Runs from both del and the destructor; the second call finds the pointer cleared and returns.
// The frame's hook is cleared only while it still holds this file's function, so one installed by
// other code survives.
static void Uninstall(DataServerConnect *w) {
  if (Installed != w) return;
  Installed = nullptr;
  if (FrameCalls.hideConnectWindow == HideConnectWindow) FrameCalls.hideConnectWindow = nullptr;
}

DataServerConnect::~DataServerConnect() { Uninstall(this); }

void DataServerConnect::create(Desktop &desk) {
  ClosableWindow::create(Rectangle(-0.5f, -0.25f, 0.5f, 0.25f), u"Data Server");
  closeButton().show();
  hide();
  desk.add(*this);
  static CChar *const names[4] = {u"Address", u"User", u"Password", u"Show password"};
  for (Int i = 0; i < 4; i++) {
    // Rows step down by 0.07 and are 0.05 high: row 0 spans -0.03 to -0.08, row 3 -0.24 to -0.29,
    // which is where the check box is placed by hand below.
    Flt y = -0.03f - i * 0.07f;
    labels[i].create(Rectangle(0.03f, y - 0.05f, 0.3f, y), names[i]);
    add(labels[i]);
  }
  TextLine *lines[3] = {&address, &user, &password};
  for (Int i = 0; i < 3; i++) {
    Flt y = -0.03f - i * 0.07f;
    lines[i]->create(Rectangle(0.32f, y - 0.05f, 0.95f, y), Str());
    add(*lines[i]);
  }
  address.setText(u"127.0.0.1:6800", true);
  password.edit.password = true;
  showPassword.create(false).setRect(Rectangle(0.32f, -0.29f, 0.37f, -0.24f));
  showPassword.setCallback(OnShowPassword, this);
  add(showPassword);
  connectButton.create(Rectangle(0.35f, -0.4f, 0.65f, -0.33f), u"Connect").setCallback(OnConnect, this);
  add(connectButton);
  Installed = this;
  FrameCalls.hideConnectWindow = HideConnectWindow;
}

void DataServerConnect::del() {
  Uninstall(this);
  password.text.del(); // the secret's characters go with their buffer
  ClosableWindow::del();
}

void DataServerConnect::connect() {
  SocketAddress where;
  if (!where.fromText(address.text)) {
    AddMsgBox(LanguageText4(u"Error", LANG_POLISH, u"B\u0142\u0105d", LANG_RUSSIAN, u"\u041E\u0448\u0438\u0431\u043A\u0430",
                            LANG_PORTUGUESE, u"Erro", LANG_CHINESE, u"\u9519\u8BEF"),
              LanguageText4(u"Invalid Server Address", LANG_POLISH, u"Niew\u0142a\u015Bciwy adres serwera", LANG_GERMAN,
                            u"Ung\u00FCltige Server Adresse", LANG_RUSSIAN,
                            u"\u041D\u0435\u0434\u043E\u043F\u0443\u0441\u0442\u0438\u043C\u044B\u0439 "
                            u"\u0430\u0434\u0440\u0435\u0441\u0441 \u0441\u0435\u0440\u0432\u0435\u0440\u0430",
                            LANG_PORTUGUESE, u"Endere\u00E7o do Servidor inv\u00E1lido"));
    return;
  }
  switch (GetActiveEditor()) {
    case EDITOR_DATA_BROWSER:
      if (DataServerConnectCalls.dataBrowser) DataServerConnectCalls.dataBrowser(where, user.text, password.text, true);
      break;
    case EDITOR_WORLD:
      if (DataServerConnectCalls.worldSync) DataServerConnectCalls.worldSync(where, user.text, password.text);
      break;
    default: return; // nothing connects: the password stays for the editor that will
  }
  // Handed over: the secret leaves the line, its characters with their buffer.
  password.text.del();
  password.clear(true);
  showPassword.setState(false, true);
  // Set directly, so the next password is masked whether or not setState runs the check box's
  // callback.
  password.edit.password = true;
}

void DataServerConnect::update(const GuiContext &c) {
  ClosableWindow::update(c);
  // Tested after the base update, which may itself have hidden the window.
  if (hidden || Gui.activeWindow != this || !(Keyboard.keyState[KEY_ENTER] & KEY_PUSHED)) return;
  // Consumed before connecting, so the same press does not also act on a message box that connect
  // opens.
  Keyboard.consume(KEY_ENTER);
  connect();
}

} // namespace Edit
} // namespace KV
