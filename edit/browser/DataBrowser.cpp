// The Data Browser's panel (edit/browser/DataBrowser.h).
// Sections: parts, building, moving and listing, filters and comparison, all files and
// thumbnails, preview materials, drops, the index, the index file and path verification, the
// client's side, the frame and the preview, shutdown, global object.
#include "edit/browser/DataBrowser.h"

#include "edit/EditorFrame.h"
#include "edit/browser/OpenInEditor.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "gui/Desktop.h"
#include "gui/Gui.h"
#include "input/Mouse.h"
#include "misc/Clock.h"
#include "misc/PakCreate.h"
#include "misc/compress/Compress.h"
#include "misc/PakSet.h"
#include "misc/System.h"
#include "misc/Text.h"
#include "platform/Window.h"

#include <algorithm>
#include <cmath>

namespace KV {
namespace Edit {

namespace {

// Turns a pointer to a member into its byte offset by measuring on a real, default-built entry.
// The list columns and the per-row colour fields in build() find their data in each row by these
// offsets.
template <class M> Int FileOffset(M DataBrowserFile::*member) {
  static const DataBrowserFile probe;
  return Int(reinterpret_cast<const Byte *>(&(probe.*member)) - reinterpret_cast<const Byte *>(&probe));
}

Bool Pushed(Int button) { return (Mouse.buttons[button] & BUTTON_PUSHED) != 0; }
Bool DoubleClicked() { return (Mouse.buttons[0] & BUTTON_DOUBLE) != 0; }

// value = target + (value - target) * base ^ time
Flt ApproachExp(Flt value, Flt target, Flt base, Flt time) { return target + (value - target) * std::pow(base, time); }

// A pak the engine holds already is read through its own cipher (the data pak is enciphered).
Secure *CipherOfLoadedPak(const Str &path) {
  // The lock covers the whole walk, as the index is shared. Index elements may have no pak, so
  // that is tested before its path is read. The caller passes a full path, because the pak's own
  // path is made full before comparing.
  ThreadLockGuard guard(Paks.lock());
  const Memc<PakSetElm> &index = Paks.index();
  for (Int i = 0; i < index.count; i++)
    if (index[i].pak && EqualPath(FullPath(index[i].pak->path()), path)) return index[i].pak->cipher();
  return nullptr;
}

} // namespace

// --- parts ---

void DataBrowser::FilterTabs::update(const GuiContext &c) {
  // The base class handles its own clicks first; what follows adds the right button, which works
  // as an on/off switch for the tab under the mouse.
  Tabs::update(c);
  if (!browser || hidden || disabled || c.hidden || c.disabled || !Pushed(1)) return;
  for (Int i = 0; i < tabCount(); i++) {
    if (Gui.mouseOver != &tab(i)) continue;
    Button &toggle = browser->commands[CMD_FILTER];
    // A right click on the tab already filtering turns the filter off. On another tab, or on the
    // same tab while the Filter button is up, it selects that tab and presses the button.
    if (selected == i && toggle.on) {
      toggle.setState(false);
      select(-1);
    } else {
      select(i);
      toggle.setState(true);
    }
    // The press is used up here, so that code testing the right button later in the frame does not
    // act on it again.
    Mouse.consume(1);
    break;
  }
}

// Dragging changes only the speeds; DrawPreview turns them into angles. While the button is held
// the function returns before the decay, so the mesh keeps the speed it has reached. After release
// the speeds fall to 0 and the zoom returns to 1.
void DataBrowser::Viewport::update(const GuiContext &c) {
  if (!browser) return;
  DataBrowser &b = *browser;
  if (Gui.mouseFocus == this) {
    if (DoubleClicked()) OpenInEditor(b.previewPath, true);
    if (Mouse.buttons[0] & BUTTON_ON) {
      b.yawSpeed -= Mouse.delta.x;
      b.pitchSpeed += Mouse.delta.y;
      Flt w = Mouse.wheel * -0.2f;
      // Wheel steps up and down cancel exactly, and the factor stays positive for any wheel value:
      // +1 gives w = -0.2 and a factor of 1 / 1.2, -1 gives w = 0.2 and a factor of 1.2.
      b.zoom *= w >= 0 ? 1 + w : 1 / (1 - w);
      Mouse.keepInPlace();
      return;
    }
  }
  // Decay by a power of the elapsed time does not depend on the frame rate: one step of time 1
  // leaves 0.001 of the value, and two steps of 0.5 leave 0.0316 * 0.0316, the same.
  b.yawSpeed = ApproachExp(b.yawSpeed, 0, 0.001f, Clock.delta);
  b.pitchSpeed = ApproachExp(b.pitchSpeed, 0, 0.001f, Clock.delta);
  b.zoom = ApproachExp(b.zoom, 1, 0.001f, Clock.delta);
}

void DataBrowser::MaterialImage::update(const GuiContext &c) {
  Button::update(c);
  if (!browser || Gui.mouseFocus != this || !DoubleClicked() || !texturePath.length()) return;
  // Another type filter would keep the texture out of the local list, and setPath could not find
  // its row to select. A negative filter means none is in force and is left alone.
  if (browser->typeFilter() != FILTER_IMAGES && browser->typeFilter() >= 0) browser->filterTabs.select(FILTER_IMAGES);
  // setPath can reach preview(), which hides this image and clears its texturePath. Queued, that
  // happens outside the image's own update.
  Gui.queueCall(
      [](Ptr user) {
        auto *m = static_cast<MaterialImage *>(user);
        m->browser->setPath(PathFolder(m->texturePath), PathFileName(m->texturePath));
      },
      this);
}

void DataBrowser::MaterialImage::draw(const GuiContext &c) {
  Button::draw(c);
  if (hidden || c.hidden || !caption.length()) return;
  // The style is copied, so the changed size and alignment stay out of the shared Gui style.
  TextStyle ts = Gui.styles[0];
  ts.size = Vec2(0.04f, 0.04f);
  ts.align = Vec2(0, 0);
  Vec2 p = screenPos();
  // The point is half the width to the right of the image's screen position and half the height
  // below it; y grows upwards, hence the minus.
  DrawTextAt(ts, Vec2(p.x + rect.width() / 2, p.y - rect.height() / 2), caption.text());
}

void DataBrowser::SyncProgress::update(const GuiContext &c) {
  Progress::update(c);
  if (!browser) return;
  Client &cl = browser->client;
  Int done, total;
  {
    // Both counters are read under one lock, so done and total belong to the same moment.
    ThreadLockGuard guard(cl.lock);
    done = pair == 2 ? cl.done2 : cl.done1;
    total = pair == 2 ? cl.total2 : cl.total1;
  }
  // One is added to both numbers so that a job just begun already shows some progress: 0 of 4
  // gives 1 / 5 = 0.2, and 4 of 4 gives 5 / 5 = 1. With a total of 0 nothing is divided and the
  // bar stays empty.
  Int k = total > 0 ? 1 : 0;
  Flt v = total > 0 ? Flt(done + k) / Flt(total + k) : 0.0f;
  setValue(v < 0 ? 0 : v > 1 ? 1 : v);
}

void DataBrowser::Panel::update(const GuiContext &c) {
  // The child controls go first, so the browser's update sees this frame's cursor and focus. While
  // the panel is hidden that update does not run, and lists received meanwhile wait in
  // pendingRemote and pendingVersions.
  Region::update(c);
  if (browser && !hidden) browser->update();
}

// --- building ---

DataBrowser::DataBrowser() {
  // The parts reach the browser through these back pointers. They are set here, before build(),
  // and the controls' update methods do no browser work while theirs is null.
  panel.browser = this;
  filterTabs.browser = this;
  viewport.browser = this;
  client.owner = this;
  server.browser = this;
  for (MaterialImage &m : materialImages) m.browser = this;
  progress[0].browser = progress[1].browser = this;
  // The second bar shows done1 and total1; the first keeps the pair number it was constructed
  // with.
  progress[1].pair = 1;
}

// del() runs shutdown() as well, so every call in there has to bear being repeated.
DataBrowser::~DataBrowser() { shutdown(); }

// The viewport's draw callback. It gets no user pointer and so works on the global DataBrowserObj.
static void DrawPreview(KV::Viewport &v) {
  DataBrowser &b = DataBrowserObj;
  ClearColorDepth(Color(60, 64, 72, 255));
  if (!b.previewMesh.parts.count) return;
  // Here the speeds set by Viewport::update become angles, scaled by the frame's time.
  b.yaw += b.yawSpeed * Clock.delta;
  b.pitch += b.pitchSpeed * Clock.delta;
  Camera cam;
  // The camera distance follows the box's diagonal: a box of 2 x 2 x 1 has a diagonal of 3 and
  // gives 2.71 at zoom 1. The added 0.01 keeps the distance above zero for a box without extent.
  Flt radius = b.previewMesh.box.size().length() * 0.9f + 0.01f;
  cam.setOrbit(b.previewMesh.box.center(), b.yaw, b.pitch, 0, radius * b.zoom);
  cam.makeActive();
  SetDepthTest(true);
  SetDepthWrite(true);
  Matrix m;
  m.identity();
  Int savedBlend = Renderer.blendMode; // opaque: the renderer's blend mode adds
  Renderer.blendMode = 0;
  b.previewMesh.drawTinted(m, nullptr);
  Renderer.blendMode = savedBlend;
  SetDepthTest(false);
}

// Creates the controls once; later calls return until del() clears the flag. The panel ends up
// hidden, and setActive() shows it.
void DataBrowser::build(Desktop &desk) {
  if (built) return;
  built = true;
  // The index comes before the first folder is listed, since listLocal() hands it to the lister.
  loadIndex();
  panel.create();
  desk.add(panel);
  pathLine.create(Str());
  panel.add(pathLine);
  filterLine.create(Str());
  // Each change of the text filters all the lists anew. For the all-files list the thumbnail
  // requests start over too, as other files may have become visible.
  filterLine.setCallback(
      [](Ptr user) {
        auto *b = static_cast<DataBrowser *>(user);
        for (Int i = 0; i < LISTS; i++) b->showList(i, i == ALL_FILES);
      },
      this);
  panel.add(filterLine);
  filterTabs.create(BrowserFilterNames, FILTER_TABS, true); // widths by caption: none is cut
  filterTabs.setCallback(
      [](Ptr user) {
        auto *b = static_cast<DataBrowser *>(user);
        if (b->filterTabs.selected >= 0) b->commands[CMD_FILTER].setState(true, true);
        for (Int i = 0; i < LISTS; i++) b->showList(i, i == ALL_FILES);
      },
      this);
  panel.add(filterTabs);
  commands[CMD_UP].create(u"Up").setCallback([](Ptr u) { static_cast<DataBrowser *>(u)->goUp(); }, this);
  commands[CMD_FILTER].create(u"Filter");
  commands[CMD_FILTER].mode = BUTTON_MODE_TOGGLE;
  // Releasing the Filter button also clears the tab selection, so that no tab looks chosen while
  // nothing is filtered by type.
  commands[CMD_FILTER].setCallback(
      [](Ptr u) {
        auto *b = static_cast<DataBrowser *>(u);
        if (!b->commands[CMD_FILTER].on) b->filterTabs.select(-1);
      },
      this);
  commands[CMD_VERIFY].create(u"Verify Paths").setCallback([](Ptr u) { static_cast<DataBrowser *>(u)->verifyShownFolder(); },
                                                           this);
  // The server is asked for the shown folder relative to the data folder. setPath() hides this
  // button unless the folder lies inside the data folder, all connections are up and autoIndex is
  // on.
  commands[CMD_SYNC].create(u"Synchronise").setCallback(
      [](Ptr u) {
        auto *b = static_cast<DataBrowser *>(u);
        b->client.requestTree(RemovePathPrefix(b->localFolder, DataFolder().text()));
      },
      this);
  for (Int i : {CMD_UP, CMD_FILTER, CMD_VERIFY, CMD_SYNC}) panel.add(commands[i]);
  // The list reads cells straight from the row's memory, so the kind, offset and size given here
  // must agree with the member's real type. The size column has a function instead, because its
  // text is computed.
  static ListColumn columns[4] = {
      {MEMBER_IMAGE_REF, FileOffset(&DataBrowserFile::icon), Int(sizeof(ImageRef)), 0.05f, Str()},
      {MEMBER_STR, FileOffset(&DataBrowserFile::name), Int(sizeof(Str)), -1, Str(u"Name")},
      {[](CPtr r) {
         const auto *f = static_cast<const DataBrowserFile *>(r);
         // Folders, drives and files with a negative size show an empty cell. preview() gives -1
         // to the folders of a pak.
         return f->type == BROWSER_FILE && f->size >= 0 ? LongToText(f->size, -1, 3) : Str();
       },
       0.2f, Str(u"Size")},
      {MEMBER_DATE_TIME, FileOffset(&DataBrowserFile::modified), Int(sizeof(DateTime)), 0.3f, Str(u"Modified")}};
  for (Int i = 0; i < LISTS; i++) {
    regions[i].create();
    panel.add(regions[i]);
    List<File> &v = views[i];
    v.create().setColumns(columns, 4, i == ALL_FILES);
    v.imageColumn = 0;
    if (i == ALL_FILES) {
      // Every file as its picture in a flow; Ctrl+wheel zooms.
      v.viewMode = 1;
      v.iconBase = 0.14f;
      v.flags |= LIST_ZOOMABLE;
    }
    // Description, text colour and icon tint are also fetched per row by offset; applyThumbnails()
    // changes the tint later.
    v.descOffset = FileOffset(&DataBrowserFile::desc);
    v.textColorOffset = FileOffset(&DataBrowserFile::color);
    v.imageColorOffset = FileOffset(&DataBrowserFile::tint);
    regions[i].add(v);
  }
  // At the start only the local and remote lists show. The others take over their place when
  // needed: versions and FOURTH that of the remote list, all files that of both.
  regions[FOURTH].hide();
  regions[VERSIONS].hide();
  regions[ALL_FILES].hide();
  viewport.create(DrawPreview);
  panel.add(viewport);
  // The order must match the images array in preview(), which fills materialImages by the same
  // number.
  static CChar *const captions[6] = {u"Base 0", u"Base 1", u"Detail", u"Macro", u"Reflection", u"Light"};
  for (Int i = 0; i < 6; i++) {
    materialImages[i].create(Str());
    materialImages[i].imageMode = 1;
    materialImages[i].caption = captions[i];
    materialImages[i].hide();
    panel.add(materialImages[i]);
  }
  for (SyncProgress &p : progress) {
    p.create();
    panel.add(p);
  }
  MenuNode node;
  node.create(u"");
  node.add(u"Copy here", [](Ptr u) { static_cast<DataBrowser *>(u)->copyDroppedHere(); }, this);
  dropMenu.create();
  dropMenu.create(node);
  // The menu and the verify window hang on the desktop and not on the panel, so hiding the panel
  // does not cover them; setActive(false) hides each itself.
  desk.add(dropMenu);
  dropMenu.hide();
  verifyWindow.build(this);
  desk.add(verifyWindow);
  // Comes after all controls are created, because it sets the rectangles of every one of them.
  layout();
  panel.hide();
}

// Places everything from the display's size. With an extent of 1.5 by 1 the top is 0.9, so the
// panel is 3 wide and 1.9 high; the lists take the left 1.8 and end at y = -1.84, above the
// progress bars.
void DataBrowser::layout() {
  Flt w = Display.extent.x, h = Display.extent.y;
  Flt top = h - 0.1f; // below the editors' top rows
  panel.setRect(Rectangle(-w, -h, w, top));
  Flt pw = 2 * w, ph = top + h; // the panel's client size, y from its top downwards negative
  pathLine.setRect(Rectangle(0.01f, -0.06f, pw * 0.6f, -0.01f));
  commands[CMD_UP].setRect(Rectangle(pw * 0.6f + 0.01f, -0.06f, pw * 0.6f + 0.11f, -0.01f));
  commands[CMD_FILTER].setRect(Rectangle(pw * 0.6f + 0.12f, -0.06f, pw * 0.6f + 0.25f, -0.01f));
  commands[CMD_VERIFY].setRect(Rectangle(pw * 0.6f + 0.26f, -0.06f, pw * 0.6f + 0.5f, -0.01f));
  commands[CMD_SYNC].setRect(Rectangle(pw * 0.6f + 0.51f, -0.06f, pw * 0.6f + 0.75f, -0.01f));
  filterTabs.setRect(Rectangle(0.01f, -0.12f, pw * 0.6f, -0.07f));
  filterLine.setRect(Rectangle(pw * 0.6f + 0.01f, -0.12f, pw - 0.01f, -0.07f));
  Flt listBottom = 0.06f - ph;
  Flt half = pw * 0.33f;
  regions[LOCAL].setRect(Rectangle(0.01f, listBottom, half - 0.005f, -0.13f));
  regions[REMOTE].setRect(Rectangle(half + 0.005f, listBottom, pw * 0.6f, -0.13f));
  // Versions and FOURTH lie exactly over the remote list, so showing either goes with hiding that
  // list; showVersions() and preview() do the switching.
  regions[VERSIONS].setRect(regions[REMOTE].rect);
  regions[FOURTH].setRect(regions[REMOTE].rect);
  regions[ALL_FILES].setRect(Rectangle(0.01f, listBottom, pw * 0.6f, -0.13f));
  Flt vx = pw * 0.6f + 0.01f, vw = pw - 0.01f - vx;
  viewport.setRect(Rectangle(vx, -0.13f - vw * 0.75f, pw - 0.01f, -0.13f));
  // Six images and five gaps of 0.01 fill the preview's width: for 1.18 each image is (1.18 -
  // 0.05) / 6 = 0.188 wide.
  Flt iy = viewport.rect.min.y - 0.01f, is = (vw - 0.05f) / 6;
  for (Int i = 0; i < 6; i++) {
    Flt x = vx + i * (is + 0.01f);
    materialImages[i].setRect(Rectangle(x, iy - is, x + is, iy));
  }
  progress[0].setRect(Rectangle(0.01f, 0.01f - ph, pw * 0.3f, 0.05f - ph));
  progress[1].setRect(Rectangle(pw * 0.3f + 0.01f, 0.01f - ph, pw * 0.6f, 0.05f - ph));
}

void DataBrowser::setActive(Bool on) {
  if (!built) return;
  if (on) {
    panel.show();
    Display.ambientColor(0.3f).bloomOriginal(1.0f).bloomScale(0.3f).bloomContrast(1.0f).bloomCut(0.3f);
    // The keyboard focus is taken only when nothing but the desktop holds it, so a control in use
    // keeps it.
    if (!Gui.keyboardFocus || Gui.keyboardFocus == Gui.activeDesktop) panel.setFocus();
    // An empty localFolder means that no folder was opened yet or that the drives are listed;
    // either way the browser goes to the data folder. Otherwise the last folder stays.
    if (!localFolder.length() && DataFolder().length()) setPath(DataFolder(), Str());
  } else {
    panel.hide();
    dropMenu.hide();
    verifyWindow.hide();
  }
}

// --- moving and listing ---

Bool DataBrowser::insideDataFolder(const Str &folder) const {
  // An empty folder or an unset data folder counts as outside. The remote requests, the
  // comparison, two of the buttons and restoreVersion() depend on this test.
  Str data = DataFolder();
  return data.length() && folder.length() && PathStartsWith(folder.text(), data.text());
}

Bool DataBrowser::allConnected() const {
  return client.listing.connection.state() == CONNECTION_SECURE && client.sending.connection.state() == CONNECTION_SECURE &&
         client.fetching.connection.state() == CONNECTION_SECURE;
}

void DataBrowser::setPath(const Str &folder, const Str &selectName) {
  pathLine.setText(folder, true);
  localFolder = folder;
  if (localFolder.length() > 1) localFolder.setTrailingSlash(false); // the root "/" stays itself
  Bool inside = insideDataFolder(localFolder);
  Bool autoIndex;
  {
    // The lock is held only for the copy; the calls below take it themselves.
    ThreadLockGuard guard(client.lock);
    autoIndex = client.autoIndex;
  }
  if (built) {
    commands[CMD_SYNC].setHidden(!(inside && allConnected() && autoIndex));
    commands[CMD_VERIFY].setHidden(!inside);
  }
  // With all connections up and autoIndex off, the remote list keeps its own folder; in any other
  // case it follows the local one. Without a listing connection the folder is merely recorded, and
  // loggedIn() sends the request later.
  if (!allConnected() || autoIndex) requestRemoteList(RemovePathPrefix(localFolder, DataFolder().text()));
  // Must follow requestRemoteList(), which clears remoteListCurrent. Otherwise listLocal() would
  // compare the new folder with the server's list of the old one.
  listLocal(selectName);
  // The all-files view covers the shown folder, whatever row is selected in it.
  if (built && allFilesShown()) requestAllFiles(localFolder);
}

void DataBrowser::goUp() {
  Str p = localFolder;
  if (!p.length()) return;
  if (p.length() > 1) p.setTrailingSlash(false);
  Str up = PathFolder(p);
  if (!up.length() || EqualPath(up, p)) up.clear(); // the root: the drives
  // The folder just left is selected in its parent: from "/data/meshes" the browser goes to
  // "/data" with the cursor on "meshes". From a root, the root's own name is sought among the
  // drives.
  setPath(up, up.length() ? PathFileName(p) : p);
}

void DataBrowser::listLocal(const Str &selectName) {
  {
    // The index is shared with the client, so the lock is held while the lister reads it. An index
    // without entries is passed as null.
    ThreadLockGuard guard(client.lock);
    ListLocalFolder(localFolder, DataFolder(), index.entryCount() ? &index : nullptr, lists[LOCAL]);
  }
  showList(LOCAL, true);
  compareLists();
  // setPath() may be called before build(); then the lists are filled, but there is no view to
  // scroll.
  if (!built) return;
  List<File> &v = views[LOCAL];
  v.scrollTo(0, true);
  if (!selectName.length()) return;
  // Only visible rows are searched, so a name hidden by the filter selects nothing and is not
  // previewed.
  for (Int row = 0; row < v.visibleCount; row++) {
    File *f = v(row);
    if (!f || !EqualText(f->name.text(), selectName.text())) continue;
    v.cursor = row; // the cursor is a visible row
    // Two scrolls leave up to 16 rows of context on both sides. For row 40 of 100 they go to rows
    // 56 and 24, for row 95 to 99 and 79, for row 5 to 21 and 0.
    v.scrollTo(row + 16 < v.visibleCount - 1 ? row + 16 : v.visibleCount - 1, true);
    v.scrollTo(row >= 17 ? row - 16 : 0, true);
    // Folders, and entries that do not exist here, get the cursor but no preview.
    if (f->type == BROWSER_FILE && f->exists) preview(JoinPath(f->folder, f->name));
    break;
  }
}

void DataBrowser::requestRemoteList(const Str &relativeFolder) {
  remoteFolder = relativeFolder;
  lists[REMOTE].clear();
  lists[VERSIONS].clear();
  if (built) {
    views[REMOTE].clearData();
    views[VERSIONS].clearData();
    if (!regions[VERSIONS].hidden) showVersions(false);
  }
  // Stays false until update() takes in the new list, and keeps compareLists() from comparing
  // until then.
  remoteListCurrent = false;
  {
    ThreadLockGuard guard(client.lock);
    // These copies are what the client's side reads under the lock; remoteListReceived() checks an
    // arriving list against listFolder.
    listFolder = remoteFolder;
    listInsideData = insideDataFolder(localFolder);
    // A list of the folder left that is still waiting is not shown.
    pendingRemote.clear();
    pendingVersions.clear();
    remoteReady = versionsReady = false;
  }
  resendRemoteList(nullptr);
}

void DataBrowser::resendRemoteList(DataServerClient *connection) {
  DataServerClient &c = connection ? *connection : client.listing;
  Bool autoIndex, inside;
  Str folder;
  {
    ThreadLockGuard guard(client.lock);
    autoIndex = client.autoIndex;
    inside = listInsideData;
    folder = listFolder;
  }
  // Nothing is queued while the connection is not secure; the folder stays in listFolder, and
  // loggedIn() calls here again with the new connection.
  if (c.connection.state() != CONNECTION_SECURE) return;
  // A list is requested for a folder inside the data folder, or for any remote folder when the
  // remote side is browsed on its own, that is with autoIndex off and all connections up.
  if ((allConnected() && !autoIndex) || inside) client.requestList(folder, c.role);
}

void DataBrowser::Client::loggedIn(DataServerClient &connection) {
  if (connection.role == DataServerClient::LISTING) owner->resendRemoteList(&connection);
}

void DataBrowser::Client::progressDone(Int pair) {
  // After the first pair's work is done the shown remote folder is fetched again, so that the list
  // shows the server's new state.
  if (pair == 1) owner->resendRemoteList(nullptr);
}

// --- filters and comparison ---

void DataBrowser::showList(Int list, Bool resetAllFiles) {
  // On a reset the requests still waiting are dropped and every entry may ask again, since
  // requestThumbnails() passes over entries the filter hides.
  if (list == ALL_FILES && resetAllFiles) {
    thumbnails.clearRequests();
    for (Int i = 0; i < lists[ALL_FILES].count; i++) lists[ALL_FILES][i].thumbRequested = false;
  }
  FilterFileList(lists[list], typeFilter(), filterLine.text, list == ALL_FILES, DataFolder(), visible[list]);
  // The view gets all entries with the visibility mask. Its row numbers count only visible entries
  // and so differ from the entry numbers in lists once something is filtered out.
  if (built) views[list].setData(lists[list], visible[list].data());
}

void DataBrowser::compareLists() {
  Bool autoIndex;
  {
    ThreadLockGuard guard(client.lock);
    autoIndex = client.autoIndex;
  }
  // The comparison makes sense only if both lists are of the same folder and the remote one is up
  // to date. If any condition fails, CompareFileLists still runs, with false.
  Bool compare = insideDataFolder(localFolder) && remoteListCurrent && allConnected() && autoIndex;
  CompareFileLists(lists[LOCAL], lists[REMOTE], localFolder, compare);
}

// --- all files and thumbnails ---

void DataBrowser::showAllFiles(Bool on) {
  regions[ALL_FILES].setHidden(!on);
  regions[LOCAL].setHidden(on);
  regions[REMOTE].setHidden(on);
  // Comes after the regions are switched, because requestAllFiles() asks allFilesShown() whether
  // to scan or to clear.
  requestAllFiles(localFolder);
}

void DataBrowser::requestAllFiles(const Str &folder) {
  // Requests name entries by their number in the list that is emptied below, so they are dropped
  // with it.
  thumbnails.clearRequests();
  if (!allFilesShown()) {
    if (scanner) scanner->clear();
  } else {
    if (!scanner) scanner = std::make_unique<FolderScanner>();
    scanner->scan(folder);
  }
  lists[ALL_FILES].clear();
  views[ALL_FILES].clearData();
}

void DataBrowser::takeScannerResults() {
  Memc<FolderScanner::Item> items;
  // Returning when there is nothing new saves filtering the whole list again in every frame.
  if (!scanner || !scanner->takeResults(items)) return;
  for (Int i = 0; i < items.count; i++) {
    const FolderScanner::Item &it = items[i];
    if (it.info.type != FINFO_FILE) continue;
    File &f = lists[ALL_FILES].New();
    f.type = BROWSER_FILE;
    f.exists = true;
    f.name = PathFileName(it.path);
    f.folder = PathFolder(it.path);
    f.size = it.info.size;
    // Read-only files are marked hidden as well as truly hidden ones.
    f.hidden = (it.info.attributes & (FATTRIB_READ_ONLY | FATTRIB_HIDDEN)) != 0;
    f.setModifiedUtc(it.info.modifyTime);
    f.describe();
  }
  // No reset: entries are only appended here, so the numbers in thumbnail requests already made
  // stay right.
  showList(ALL_FILES, false);
}

void DataBrowser::requestThumbnails() {
  Memb<File> &all = lists[ALL_FILES];
  Int asked = 0;
  // At most 32 thumbnails are requested per call, which spreads a large folder over several
  // frames.
  for (Int i = 0; i < all.count && asked < 32; i++) {
    File &f = all[i];
    // An entry beyond the end of the mask counts as visible; the size is tested first so the mask
    // is not read out of range.
    if (f.thumbRequested || (size_t(i) < visible[ALL_FILES].size() && !visible[ALL_FILES][size_t(i)])) continue;
    // Set before the type test, so a file that gets no picture is looked at once and does not use
    // up one of the 32.
    f.thumbRequested = true;
    if (!ThumbnailQueue::WantsPicture(f.ext)) continue;
    thumbnails.request(i, JoinPath(f.folder, f.name));
    asked++;
  }
}

void DataBrowser::applyThumbnails() {
  Memc<ThumbnailRecord *> done;
  thumbnails.takeFinished(done);
  Memb<File> &all = lists[ALL_FILES];
  for (Int i = 0; i < done.count; i++) {
    ThumbnailRecord &r = *done[i];
    // Thumbnails finish later than they were asked for, and the list may have changed since. Entry
    // 5 can be another file by now, so both the number and the path must match before anything is
    // applied.
    if (r.element < 0 || r.element >= all.count) continue;
    File &f = all[r.element];
    if (!EqualPath(JoinPath(f.folder, f.name), r.path)) continue;
    f.tint = r.tint;
    if (r.image) {
      // The swap hands the picture over without copying it, and the record takes the entry's old
      // one. The icon then points into the entry itself, so the entry must stay in place as long
      // as the icon is used.
      Image::swap(f.preview, *r.image);
      f.icon = ImageRef::Of(&f.preview);
    } else if (r.imageRef) {
      f.icon = r.imageRef;
    }
  }
  // Frees all the records, also those skipped above.
  FreeThumbnails(done);
}

// --- preview materials ---

void DataBrowser::previewMaterials(Memc<MaterialRef> &out) {
  out.clear();
  // Leaves out empty references and repeated materials, so a mesh whose parts share one material
  // yields it once.
  auto add = [&](const MaterialRef &m) {
    if (!m) return;
    for (Int i = 0; i < out.count; i++)
      if (out[i].resource() == m.resource()) return;
    out.add(m);
  };
  if (EqualText(PathExtension(previewPath).text(), u"mtrl")) {
    MaterialRef m;
    m.load(previewPath);
    add(m);
  } else if (previewMesh.parts.count) {
    // Only the first material of each part is taken.
    for (Int i = 0; i < previewMesh.parts.count; i++) add(previewMesh.parts[i].materials[0]);
  } else if (previewMaterial) {
    add(previewMaterial);
  }
}

// --- drops ---

Bool DataBrowser::dropFiles(const Str &first) {
  GuiObj *over = Gui.mouseOver;
  if (!over || panel.hidden) return false;
  // A drop on the path line or the preview copies nothing: it opens the file's folder and selects
  // the file.
  if (over == &pathLine || over == &viewport) {
    setPath(PathFolder(first), PathFileName(first));
    return true;
  }
  // FOURTH is not among the targets, so a drop on the contents of a pak is refused and returns
  // false.
  for (Int i : {LOCAL, REMOTE, VERSIONS, ALL_FILES}) {
    if (over == &views[i] || over == &regions[i] || regions[i].contains(over)) {
      dropped.clear();
      dropped.add(first);
      // The window's other dropped files come with the first: one menu for them all.
      while (CChar *more = NextDroppedFile()) dropped.add(Str(more));
      dropMenu.setPos(Mouse.pos);
      dropMenu.activate();
      return true;
    }
  }
  return false;
}

Bool DataBrowser::copyDroppedHere() {
  // The copy goes to the local folder whichever list the files were dropped on. At the list of
  // drives there is no folder to copy to, and false is returned.
  dropMenu.hide();
  if (!localFolder.length()) return false;
  Bool ok = true;
  for (Int i = 0; i < dropped.count; i++) {
    const Str &src = dropped[i];
    Str dest = JoinPath(localFolder, PathFileName(src));
    // A file dropped on its own folder would be copied onto itself, so it is passed over without
    // an error.
    if (EqualPath(src, dest)) continue;
    FileInfo info;
    if (!info.get(src)) {
      ok = false;
      continue;
    }
    // The &= does not short-circuit: after one failure the remaining items are still copied, and
    // the result tells that something failed.
    ok &= info.type == FINFO_FILE ? FileCopy(src, dest) : FolderCopy(src, dest);
  }
  dropped.clear();
  // The folder is listed again even after a failure, as part of the items may have arrived.
  listLocal(Str());
  if (!ok) Gui.addMsgBox(u"Error", u"Can't copy the dropped files");
  return ok;
}

// --- the index ---

// The client's completion step writes the index; the browser keeps its own copy for the lists.
Bool DataBrowser::writeIndex(const Str &root, const std::vector<Str> &createdFolders) {
  ThreadLockGuard guard(client.lock);
  // The data folder is set anew under the same lock as the rewriting, in the form loadIndex()
  // uses: with a trailing slash, or empty when there is none.
  client.dataFolder = DataFolder();
  if (client.dataFolder.length()) client.dataFolder.setTrailingSlash(true);
  return client.rewriteIndex(root, createdFolders);
}


// --- the index file and path verification ---

Str DataBrowser::IndexPath() {
  Str data = DataFolder();
  if (!data.length()) return Str();
  // The slash must go before the suffix is added, so that the index lies beside the data folder:
  // "/game/data/" gives "/game/data.index.pak" and not a file inside it.
  data.setTrailingSlash(false);
  return data + u".index.pak";
}

void DataBrowser::loadIndex() {
  ThreadLockGuard guard(client.lock);
  client.dataFolder = DataFolder();
  if (client.dataFolder.length()) client.dataFolder.setTrailingSlash(true);
  client.loadIndex();
}

void DataBrowser::verifyShownFolder() {
  Memc<Str> files;
  Memc<Str> folders;
  // A stack of folders replaces recursion. The last one is copied out before it is popped, as its
  // subfolders are pushed while it is being searched.
  folders.add(localFolder);
  while (folders.count) {
    Str folder = folders[folders.count - 1];
    folders.popLast();
    for (FileSearch s(folder); s.next();) {
      // Links to folders are not followed, so a link back to a parent cannot make the walk
      // endless.
      if (s.type() == FINFO_FILE) files.add(s.pathName());
      else if (!s.link()) folders.add(s.pathName());
    }
  }
  verifyWindow.start(files);
}

// --- the client's side ---

// Entries move between the lists field by field (an entry's thumbnail and texts are its list's own);
// version entries are files with their other time.
static void CopyEntries(Memb<DataBrowserFile> &to, const Memb<DataBrowserFile> &from, Bool versions, Bool describe) {
  // Entries are appended, so each caller clears the target first. Only the copy into a shown list
  // asks for describe(); the pending lists are just a stop on the way.
  for (Int i = 0; i < from.count; i++) {
    const DataBrowserFile &s = from[i];
    DataBrowserFile &f = to.New();
    f.name = s.name;
    f.folder = s.folder;
    f.note = s.note;
    f.exists = s.exists;
    f.secondMark = s.secondMark;
    // A version is always a file and carries a second time, but its size is not copied.
    if (versions) {
      f.isVersion = true;
      f.type = BROWSER_FILE;
      f.otherTimeUtc = s.otherTimeUtc;
      f.otherTime = s.otherTime;
    } else {
      f.type = s.type;
      f.size = s.size;
    }
    f.setModifiedUtc(s.modifiedUtc);
    if (describe) f.describe();
  }
}

void DataBrowser::Client::remoteListReceived(const Str &folder, std::vector<FileServerEntry> &entries) {
  // The entries are converted before the lock is taken, so the lock is held only for the check and
  // the copy.
  Memb<File> built(32);
  ListRemoteEntries(folder, entries, built);
  ThreadLockGuard guard(lock);
  if (!EqualPath(folder, owner->listFolder)) return; // a listing for a folder left since
  // A list that update() has not yet taken is replaced, so only the newest is shown.
  owner->pendingRemote.clear();
  CopyEntries(owner->pendingRemote, built, false, false);
  owner->remoteReady = true;
}

void DataBrowser::Client::versionListReceived(std::vector<FileServerVersions> &files) {
  Memb<File> built(32);
  ListVersions(files, built);
  ThreadLockGuard guard(lock);
  owner->pendingVersions.clear();
  CopyEntries(owner->pendingVersions, built, true, false);
  owner->versionsReady = true;
}

void DataBrowser::Client::planFolderSync(SyncPlan &plan, const std::vector<FileServerEntry> &tree) {
  // The plan rests on three sources merged into one tree of nodes: the local files, the server's
  // tree and the index. The lock is needed only for the index and is released before the planning.
  Memc<SyncNode> nodes;
  BuildLocalSyncTree(plan.localRoot, nodes);
  MarkRemoteSyncTree(nodes, tree);
  {
    ThreadLockGuard guard(lock);
    if (index.entryCount()) {
      // An empty remote root means the whole data folder, so all top entries of the index are
      // used. Otherwise the children of the root's own entry are; a root the index does not hold
      // marks nothing.
      if (!plan.remoteRoot.length()) {
        MarkIndexSyncTree(nodes, index, 0, index.topCount());
      } else if (const PakEntry *e = index.find(plan.remoteRoot)) {
        MarkIndexSyncTree(nodes, index, e->firstChild, e->children);
      }
    }
  }
  PlanFolderSyncAll(nodes, plan);
}

void DataBrowser::Client::planItemSync(SyncPlan &plan, const Str &localPath, const Str &remotePath,
                                       const std::vector<FileServerEntry> &item) {
  Memc<SyncNode> nodes;
  BuildLocalSyncItem(localPath, nodes);
  MarkRemoteSyncTree(nodes, item);
  Bool toServer;
  {
    ThreadLockGuard guard(lock);
    // For a single item the direction is chosen by the user's side of the browser and only copied
    // here; the index is not consulted.
    toServer = owner->itemToServer;
  }
  PlanItemSyncAll(nodes, plan, toServer);
}

// --- the frame and the preview ---

void DataBrowser::update() {
  // The flags carry the news out of the locked block: the entries are moved under the lock, and
  // the showing is done after its release, since compareLists() locks too.
  Bool remote = false, versions = false;
  {
    ThreadLockGuard guard(client.lock);
    if (remoteReady) {
      remoteReady = false;
      remote = true;
      lists[REMOTE].clear();
      CopyEntries(lists[REMOTE], pendingRemote, false, true);
      pendingRemote.clear();
    }
    if (versionsReady) {
      versionsReady = false;
      versions = true;
      lists[VERSIONS].clear();
      CopyEntries(lists[VERSIONS], pendingVersions, true, true);
      pendingVersions.clear();
    }
  }
  if (remote) {
    // Must be set before compareLists(), which reads it.
    remoteListCurrent = true;
    showList(REMOTE, false);
    compareLists();
  }
  if (versions) {
    showList(VERSIONS, false);
    // An empty answer closes the versions list and brings the remote list back where nothing else
    // takes its place.
    showVersions(lists[VERSIONS].count > 0);
  }
  if (allFilesShown()) {
    takeScannerResults();
    requestThumbnails();
    applyThumbnails();
  }
  // Rows: a right click goes up, a middle click lists all files below, a double click opens (a
  // version: restores it).
  for (Int i : {LOCAL, REMOTE, VERSIONS, ALL_FILES}) {
    List<File> &v = views[i];
    // Only the list under the mouse is handled. FOURTH is not in the loop, so clicks on a pak's
    // contents do nothing here.
    if (regions[i].hidden || !regions[i].contains(Gui.mouseOver)) continue;
    if (Pushed(1)) {
      Mouse.consume(1);
      if (i == VERSIONS) showVersions(false);
      else if (allFilesShown()) showAllFiles(false);
      else goUp();
      return;
    }
    if (i == VERSIONS) {
      File *row = v.cursor >= 0 && v.cursor < v.visibleCount ? v(v.cursor) : nullptr;
      if (Gui.mouseFocus == &v && (Mouse.buttons[0] & BUTTON_PUSHED) && DoubleClicked() && row) restoreVersion(*row);
      continue;
    }
    if (Pushed(2) && i == LOCAL) {
      Mouse.consume(2);
      showAllFiles(true);
      return;
    }
    // The cursor may be unset or lie past the end after filtering, so it is checked against the
    // visible rows before a row is fetched.
    File *row = v.cursor >= 0 && v.cursor < v.visibleCount ? v(v.cursor) : nullptr; // a visible row
    if (i != REMOTE && Gui.mouseFocus == &v && (Mouse.buttons[0] & BUTTON_PUSHED) && row) {
      File &f = *row;
      // A drive's name is its whole path; other entries need their folder in front.
      Str path = f.type == BROWSER_DRIVE ? f.name : JoinPath(f.folder, f.name);
      if (DoubleClicked()) {
        if (f.type == BROWSER_FILE) OpenInEditor(path, true);
        else setPath(path, Str());
        // setPath() has refilled the lists, so row and f must not be used any more.
        return;
      }
      if (f.type == BROWSER_FILE && f.exists) preview(path);
    }
  }
}

void DataBrowser::showVersions(Bool on) {
  regions[VERSIONS].setHidden(!on);
  if (on) regions[REMOTE].hide();
  else if (!allFilesShown() && regions[FOURTH].hidden) regions[REMOTE].show();
}

Bool DataBrowser::restoreVersion(const File &version) {
  if (!version.isVersion || !version.name.length() || !allConnected()) return false;
  // The version's file lies in the server folder; its local copy is the same path in the data folder.
  Str remote = JoinPath(version.folder, version.name);
  // The dots are resolved before the test below. A version whose folder or name climbs out with
  // ".." then shows its real target and is refused if that lies outside the data folder.
  Str local = PathResolveDots(JoinPath(JoinPath(DataFolder(), version.folder), version.name));
  if (!insideDataFolder(local)) return false;
  SyncPlan plan;
  // The plan holds a single version fetch. Its roots end in a slash, except that the server's top
  // folder is an empty string.
  plan.localRoot = PathFolder(local) + u"/";
  plan.remoteRoot = version.folder.length() ? version.folder + u"/" : Str();
  SyncPlan::VersionFetch fetch;
  fetch.local = local;
  fetch.remote = remote;
  fetch.time = version.modifiedUtc;
  plan.versionFetches.push_back(fetch);
  client.applyPlan(plan);
  // True means that the plan was handed to the client, not that the file has arrived.
  return true;
}

void DataBrowser::preview(const Str &path) {
  {
    ThreadLockGuard guard(client.lock);
    previewPath = path;
  }
  // Everything of the last preview is dropped first, so a file of another type, or one that fails
  // to load, leaves the preview empty.
  previewMesh.del();
  previewMaterial.clear();
  previewPak.del();
  lists[FOURTH].clear();
  views[FOURTH].clearData();
  regions[FOURTH].hide();
  if (!allFilesShown()) regions[REMOTE].show();
  for (MaterialImage &m : materialImages) {
    m.hide();
    m.image.clear();
    m.texturePath.clear();
  }
  Str ext = ToLowerText(PathExtension(path));
  if (EqualText(ext.text(), u"mesh")) {
    if (!previewMesh.load(path)) previewMesh.del();
  } else if (EqualText(ext.text(), u"pak")) {
    // A pak the engine already holds is opened with its cipher; if that fails, it is tried without
    // one.
    if (previewPak.load(path, CipherOfLoadedPak(FullPath(path))) || previewPak.load(path)) {
      // Only the top level of the pak is listed. Removed entries appear too, marked as not
      // existing.
      for (Int i = 0; i < previewPak.topCount(); i++) {
        const PakEntry &e = previewPak.entry(i);
        File &f = lists[FOURTH].New();
        f.name = e.name;
        f.folder = path;
        f.type = e.folder() || e.children ? BROWSER_FOLDER : BROWSER_FILE;
        f.exists = !e.removed();
        f.size = f.type == BROWSER_FILE ? e.size : -1;
        f.setModifiedUtc(e.modifyTime);
        f.describe();
      }
      showList(FOURTH, false);
      if (!allFilesShown()) {
        regions[REMOTE].hide();
        regions[FOURTH].show();
      }
    }
  } else if (EqualText(ext.text(), u"mtrl")) {
    previewMaterial.get(path);
    if (Material *m = previewMaterial.resource()) {
      ImageRef *images[6] = {&m->base0, &m->base1, &m->detailMap, &m->macroMap, &m->reflectionMap, &m->lightMap};
      for (Int i = 0; i < 6; i++) {
        // An empty slot stays hidden and the others keep their places, so each picture stays under
        // its own caption.
        if (!*images[i]) continue;
        materialImages[i].image = *images[i];
        CChar *name = ImageStore.fileName(images[i]->resource());
        // An image without a file name gets an empty path, and a double click on it then does
        // nothing.
        materialImages[i].texturePath = name ? DataFullPath(Str(name)) : Str();
        materialImages[i].show();
      }
    }
  }
}

// --- shutdown ---

void DataBrowser::stopSyncWorkers() { client.stopWorkers(); }

void DataBrowser::disconnect() {
  client.disconnect();
  ThreadLockGuard guard(client.lock);
  client.pendingInfoLocal.clear();
  client.pendingInfoRemote.clear();
}

void DataBrowser::clearStatus() {
  ThreadLockGuard guard(client.lock);
  status.clear();
}

void DataBrowser::clearPreviewPath() {
  ThreadLockGuard guard(client.lock);
  previewPath.clear();
  // -1 stands for no index.
  previewIndex[0] = previewIndex[1] = -1;
}

void DataBrowser::FileServer::log(const Str &message) {
  ThreadLockGuard guard(browser->client.lock);
  browser->changedFiles.add(message);
}

void DataBrowser::shutdown() {
  // The server, the connections, the scanner and the thumbnail queue are stopped here; del()
  // relies on this before it frees the lists they feed.
  server.del();
  disconnect();
  scanner.reset();
  thumbnails.stop();
}

void DataBrowser::del() {
  shutdown();
  for (Memb<File> &l : lists) l.del();
  {
    ThreadLockGuard guard(client.lock);
    pendingRemote.del();
    pendingVersions.del();
    index.del();
  }
  previewMesh.del();
  previewMaterial.clear();
  previewPak.del();
  // The data above is freed even if the controls were never built; the rest applies only to a
  // built panel.
  if (!built) return;
  built = false;
  verifyWindow.del();
  dropMenu.del();
  for (MaterialImage &m : materialImages) m.del();
  for (SyncProgress &p : progress) p.del();
  viewport.del();
  for (Int i = 0; i < LISTS; i++) {
    views[i].del();
    regions[i].del();
  }
  for (Button &b : commands) b.del();
  filterTabs.del();
  filterLine.del();
  pathLine.del();
  panel.del();
  // With localFolder empty, setActive() opens the data folder again after the next build().
  localFolder.clear();
  remoteFolder.clear();
}

// --- global object ---

DataBrowser DataBrowserObj;

void DataBrowserSetActive(Bool on) { DataBrowserObj.setActive(on); }

// Connects the browser to the editor's tables. The drop handler's result tells whether the files
// were taken, and browse may come before build(), since setPath() tests for that.
void InstallDataBrowser() {
  Editors[EDITOR_DATA_BROWSER].setActive = DataBrowserSetActive;
  Editors[EDITOR_DATA_BROWSER].drop = [](const Str &path) { return DataBrowserObj.dropFiles(path); };
  Openers.browse = [](const Str &folder, const Str &name) { DataBrowserObj.setPath(folder, name); };
}

} // namespace Edit
} // namespace KV
