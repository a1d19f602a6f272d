// The window in which the user gives a data server's address, a user name and a password and
// connects: the Data Browser connects its three client connections, the World Editor starts its
// synchronisation. The editors stand beside or above this layer, so what connecting does comes
// from hooks they install.
//
// The password line is masked, and emptied once the password was handed over: the secret stays
// on the screen and in this window no longer than it is needed.
//
// Threads: the Gui thread, like every control.
#pragma once
#include "edit/EditWidgets.h"
#include "gui/TextLine.h"
#include "misc/Socket.h"

namespace KV {
struct Desktop;
namespace Edit {

// What connecting does for each editor; unset hooks do nothing.
struct DataServerConnectHooks {
  // The Data Browser (Edit::DataBrowser::connect): its three connections to address.
  void (*dataBrowser)(const SocketAddress &address, const Str &user, const Str &password, Bool autoIndex) = nullptr;
  // The World Editor's synchronisation: it logs in with the user and the server's secret.
  void (*worldSync)(const SocketAddress &address, const Str &user, const Str &password) = nullptr;
};
extern DataServerConnectHooks DataServerConnectCalls;

struct DataServerConnect : ClosableWindow {
  Text labels[4]; // address, user, password, the check box's
  TextLine address, user, password;
  CheckBox showPassword; // off: the password line shows mask characters
  Button connectButton;

  ~DataServerConnect() override;
  // Builds the hidden window on desk, with its default address, and installs the frame's hook
  // that hides it when the active editor changes.
  void create(Desktop &desk);
  void del() override;
  // Parses the address ("a.b.c.d:port"); a malformed one shows "Invalid Server Address" in the
  // application language. Otherwise the active editor's hook connects, and the password line is
  // emptied. The window stays shown.
  void connect();
  // The closable window's update; then Enter pressed this frame while this window is the active
  // window connects.
  void update(const GuiContext &c) override;
};
extern DataServerConnect DataServerConnectWin; // one for the whole program

} // namespace Edit
} // namespace KV
