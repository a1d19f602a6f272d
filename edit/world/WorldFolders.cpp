// World folders, sessions and the world settings file. Reading looks into the session folder
// first and the world's Edit folder second; writing goes into the session folder; saving the
// world moves the session's files into the Edit folder.
#include "edit/world/WorldEditor.h"
#include "edit/world/WorldEditorScreen.h"
#include "misc/App.h"
#include "misc/FileSystem.h"
#include "misc/Text.h"

#include <cstdlib>

namespace KV {
namespace Edit {

// --- settings ---

void EditWorldSettings::reset() {
  world.reset();
  path.reset();
  for (DateTime &t : times) t = DateTime();
}

// The order written here, version 1, world, path, then the six change times, is the order load
// reads back; a field added to one needs the same place in the other.
void EditWorldSettings::save(File &f) const {
  f.putVarUInt(1);
  world.save(f);
  path.save(f);
  for (const DateTime &t : times) t.save(f);
}

Bool EditWorldSettings::load(File &f) {
  // The start is kept because a version 0 is not a header of its own but the first bytes of the
  // bare record, which must then be read again from here.
  Long start = f.pos();
  UInt version;
  if (!f.getVarUInt(version)) {
    reset();
    return false;
  }
  if (version == 0) {
    // An older file: the whole file is a bare WorldSettings record, whose own version is that 0.
    reset();
    if (!f.pos(start) || !world.load(f)) {
      reset();
      return false;
    }
    // The older record carries no path settings, so these keep their reset values apart from the
    // area size, which has to agree with the world's.
    path.setAreaSize(world.areaSize);
    return true;
  }
  // The check on the bytes left comes before the loop, so a file cut short within the six times is
  // refused as a whole instead of loaded halfway.
  if (version == 1 && world.load(f) && path.load(f) && f.left() >= 6 * DateTime::SAVE_FORM_SIZE) {
    for (DateTime &t : times) {
      t.load(f);
      if (!t.isValid()) t = DateTime();
    }
    return true;
  }
  reset();
  return false;
}

// Each setter here stamps its own slot in times: 0 radius, 1 height, 2 climb, 3 slope, 4 cell
// size. The numbers must stay those of the switch in merge, and the slots are saved by position.
void EditWorldSettings::setControllerRadius(Flt v) {
  path.setControllerRadius(v);
  times[0].setUtcNow();
}
void EditWorldSettings::setControllerHeight(Flt v) {
  path.setControllerHeight(v);
  times[1].setUtcNow();
}
void EditWorldSettings::setMaxClimbHeight(Flt v) {
  path.setMaxClimbHeight(v);
  times[2].setUtcNow();
}
void EditWorldSettings::setMaxSlopeAngle(Flt v) {
  path.setMaxSlopeAngle(v);
  times[3].setUtcNow();
}
void EditWorldSettings::setCellSize(Flt v) {
  path.setCellSize(v);
  times[4].setUtcNow();
}

// One later stamp is enough, so two settings can each be newer than the other, when different
// values were changed on each side.
Bool EditWorldSettings::newerThan(const EditWorldSettings &other) const {
  for (Int i = 0; i < 6; i++)
    if (CompareDateTime(times[i], other.times[i]) > 0) return true;
  return false;
}

// Merges value by value, the later change winning. If the radius was changed here at 10:00 and
// there at 9:00, ours stays, while a cell size changed there at 11:00 and here at 8:00 is taken
// over.
Bool EditWorldSettings::merge(const EditWorldSettings &o) {
  Bool taken = false;
  for (Int i = 0; i < 6; i++) {
    // Equal stamps keep our value, so merging the same settings twice reports nothing taken the
    // second time.
    if (CompareDateTime(o.times[i], times[i]) <= 0) continue;
    times[i] = o.times[i];
    taken = true;
    // The values go straight to path, because this class's own setters would stamp the present
    // time over the one just copied.
    switch (i) {
      case 0: path.setControllerRadius(o.path.controllerRadius); break;
      case 1: path.setControllerHeight(o.path.controllerHeight); break;
      case 2: path.setMaxClimbHeight(o.path.maxClimbHeight); break;
      case 3: path.setMaxSlopeAngle(o.path.maxSlopeAngle); break;
      case 4: path.setCellSize(o.path.cellSize); break;
      default: path.setCellHeight(o.path.cellHeight); break;
    }
  }
  return taken;
}

void WorldEditor::saveSettings() {
  if (!sessionFolder.length()) return;
  File f;
  f.writeMemory();
  settings.save(f);
  FileReplace(f, sessionFolder + u"/Settings", nullptr, u"@new");
}

// False makes loadWorldData try the next folder. An empty folder name leaves the settings
// untouched; a missing or unreadable file leaves them reset.
Bool WorldEditor::loadSettings(const Str &folder) {
  if (!folder.length()) return false;
  File f;
  if (!f.read(folder + u"/Settings")) {
    settings.reset();
    return false;
  }
  return settings.load(f);
}

// --- folders and worlds ---

namespace {

Str DateText() { return DateTime().setUtcNow().asFileNameText(true); }

// The last component of a path.
Str LastName(const Str &path) {
  // Trailing separators are skipped first: "/a/b/" gives "b", and "/" alone gives an empty name.
  Int end = path.length();
  while (end > 0 && (path.text()[end - 1] == '/' || path.text()[end - 1] == '\\')) end--;
  Int start = end;
  while (start > 0 && path.text()[start - 1] != '/' && path.text()[start - 1] != '\\') start--;
  Str s;
  for (Int i = start; i < end; i++) s += path.text()[i];
  return s;
}

// Only folders this editor made as sessions are ever deleted whole.
Bool IsSessionFolder(const Str &path) {
  Str name = LastName(path);
  return TextStartsWith(name.text(), u"Temp ", true) || TextStartsWith(name.text(), u"World Editor Temp ", true);
}

void DeleteSession(const Str &path) {
  if (path.length() && IsSessionFolder(path)) FolderDelete(path);
}

// Counts files at any depth but not folders, so a session holding just the empty Area and Global
// folders counts as unchanged.
Bool HasAnyFile(const Str &folder) {
  for (FileSearch s(folder); s.next();) {
    if (s.type() == FINFO_FILE) return true;
    // Links are not followed, which keeps a link back to a parent folder from making the recursion
    // endless.
    if (s.type() == FINFO_FOLDER && !s.link() && HasAnyFile(s.pathName())) return true;
  }
  return false;
}

// "x, y" exactly, as AreaFileName writes it, with |x|, |y| <= 32767.
Bool ParseAreaName(const Str &name, VecI2 &cell) {
  CChar *p = name.text();
  Int v[2];
  for (Int k = 0; k < 2; k++) {
    if (k) {
      if (p[0] != ',' || p[1] != ' ') return false;
      p += 2;
    }
    Bool neg = *p == '-';
    if (neg) p++;
    if (*p < '0' || *p > '9') return false;
    Int n = 0, digits = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
      // Five digits at most keep n below 100000, so it cannot overflow before the range check.
      if (++digits > 5) return false;
      n = n * 10 + (*p - '0');
    }
    if (n > 32767) return false;
    v[k] = neg ? -n : n;
  }
  if (*p) return false;
  // The cell is written before the last check, so callers may use it only after true. "007, 1"
  // gives 7 and 1 here, but is then refused because that cell's name is "7, 1".
  cell = VecI2(v[0], v[1]);
  // Canonical only: no leading zeros, no "-0".
  return EqualPath(AreaFileName(cell), name, true);
}

// Adds to what cells already holds, each cell once, so calling it for two folders gives their
// union.
void ListAreaFolder(const Str &folder, Memc<VecI2> &cells) {
  if (!folder.length()) return;
  for (FileSearch s(folder + u"/Area"); s.next();) {
    VecI2 c;
    if (s.type() == FINFO_FILE && ParseAreaName(s.name(), c) && cells.find(c) < 0) cells.add(c);
  }
}

} // namespace

Str WorldEditor::sessionParent() {
  // An unsaved world's session lives among the user's data, never beside the working folder.
  Str f = UserFolder(USER_DATA);
  if (!f.length()) {
    // No home or no program name: the system's temporary folder, never a relative one.
    CChar8 *tmp = std::getenv("TMPDIR");
    f = Str(tmp && tmp[0] == '/' ? tmp : "/tmp");
  }
  while (f.length() > 1 && (f.lastChar() == '/' || f.lastChar() == '\\')) f.dropLastChar();
  return f;
}

// The three paths change together here. Empty ones are legal: the functions that use them return
// early or skip that folder.
void WorldEditor::setPaths(const Str &world, const Str &session) {
  worldFolder = world;
  worldEditFolder = world.length() ? world + u"/Edit" : Str();
  sessionFolder = session;
}

void WorldEditor::createFolders() {
  if (!sessionFolder.length()) return;
  if (!FolderCreate(sessionFolder) || !FolderCreate(sessionFolder + u"/Area") || !FolderCreate(sessionFolder + u"/Global"))
    ExitWithError((Str(u"Error creating Folders in \"") + sessionFolder + u"\"").text());
}

// Saves nothing. A caller that wants to keep changes runs saveAll first, as the synchronisation's
// flush does.
void WorldEditor::closeWorld() {
  worldDataPending = true;
  // A maximum below the minimum is the empty range: no cell is loaded.
  loadedCells = RectangleI(0, 0, -1, -1);
  areas.del(); // each area unloads with all its objects
  clearSnapshots();
  objects.clear();
  selection.clear();
  pendingObjects.clear();
  for (Int i = 0; i < globalTypes.count(); i++) globalTypes.elm(i).delAll();
}

void WorldEditor::newWorld(Int areaSize, Int heightmapRes, Int pathRes) {
  closeWorld();
  DeleteSession(sessionFolder);
  setPaths(Str(), sessionParent() + u"/World Editor Temp " + DateText());
  createFolders();
  // Out of range sizes are clamped, not refused: area size to 32..128, heightmap to 33..129, path
  // to 16..64. An area size of 20 becomes 32 and 500 becomes 128.
  areaSize = areaSize > 127 ? 128 : areaSize < 33 ? 32 : areaSize;
  heightmapRes = heightmapRes > 128 ? 129 : heightmapRes < 34 ? 33 : heightmapRes;
  pathRes = pathRes < 17 ? 16 : pathRes >= 64 ? 64 : pathRes;
  settings.reset();
  settings.world.setAreaSize(Flt(areaSize));
  settings.path.setAreaSize(Flt(areaSize));
  settings.world.setHeightmapRes(heightmapRes);
  settings.world.setPathRes(pathRes);
  worldChanged = false;
  if (settingsLoaded) settingsLoaded();
}

void WorldEditor::openSession(const Str &worldIn, const Str &sessionIn) {
  Str world = worldIn, session = sessionIn; // copies: the list's rows may hold the texts
  if (clearSessionList) clearSessionList();
  FileInfo fi;
  Bool isWorld = world.length() && fi.get(world + u"/Edit") && fi.type == FINFO_FOLDER;
  if (isWorld) {
    if (!session.length()) session = world + u"/Temp " + DateText();
  } else {
    world = Str();
    if (!session.length()) session = sessionParent() + u"/World Editor Temp " + DateText();
  }
  // Reopening the open session must stop here, since the steps below would delete the very folder
  // to be opened.
  if (EqualPath(session, sessionFolder)) return;
  closeWorld();
  DeleteSession(sessionFolder);
  // Files already in the session are changes never moved into the world, so the world opens as
  // changed.
  worldChanged = HasAnyFile(session);
  setPaths(world, session);
  createFolders();
  loadWorldData();
}

void WorldEditor::loadWorldData() {
  if (!worldDataPending) return;
  settings.reset();
  if (!loadSettings(sessionFolder)) loadSettings(worldEditFolder);
  if (settingsLoaded) settingsLoaded();
  for (Int i = 0; i < globalTypes.count(); i++) {
    GlobalType &t = globalTypes.elm(i);
    if (!loadGlobals(t, sessionFolder)) loadGlobals(t, worldEditFolder);
  }
  worldDataPending = false;
}

void WorldEditor::saveAll() {
  deselectAll();
  areas.forEachCell([](_Cell &c, Ptr) { if (c.data) static_cast<Area *>(c.data)->saveIfChanged(); }, nullptr);
  saveSettings();
  for (Int i = 0; i < globalTypes.count(); i++) saveGlobals(globalTypes.elm(i), sessionFolder);
}

// Saving comes first, because unloaded areas have no data left to write.
void WorldEditor::saveAndUnloadAll() {
  saveAll();
  areas.forEachCell([](_Cell &c, Ptr) { if (c.data) static_cast<Area *>(c.data)->unloadData(); }, nullptr);
}

Bool WorldEditor::saveWorld(const Str &path) {
  clearSnapshots();
  if (!path.length()) return false;
  FileInfo fi;
  fi.get(path);
  if (fi.type == FINFO_DRIVE || EqualPath(path, u"/")) return false;
  Bool same = worldFolder.length() && EqualPath(path, worldFolder);
  if (!same && fi.type == FINFO_FOLDER) {
    // A folder holding anything but a world is someone's data: refuse rather than move it away.
    FileInfo edit;
    Bool world = edit.get(path + u"/Edit") && edit.type == FINFO_FOLDER;
    if (!world && HasAnyFile(path)) {
      saveMessage = Str(u"\"") + path + u"\" is not empty and holds no world";
      return false;
    }
  }
  if (!same && fi.type != FINFO_NONE) {
    // Moving the folder that holds the open world or session aside would take them with it.
    if ((worldFolder.length() && PathStartsWith(worldFolder.text(), path.text())) ||
        (sessionFolder.length() && PathStartsWith(sessionFolder.text(), path.text())))
      return false;
    // What lies there is moved aside beside it, never deleted: nothing the user saved is lost.
    Str aside = UniqueFileName(path + u".old");
    if (!aside.length() || !FileMove(path, aside)) return false;
  }
  // Runs after the refusals above and before the paths switch, so the open world's changes land in
  // the old session, which is moved below.
  saveAll();
  if (!FolderCreate(path + u"/Edit")) return false;
  Str oldWorld = worldFolder, oldEdit = worldEditFolder, oldSession = sessionFolder;
  Str newSession = same ? oldSession : path + u"/Temp " + DateText();
  setPaths(path, newSession);
  createFolders();
  if (!same) {
    FileInfo m;
    if (oldWorld.length() && m.get(oldWorld + u"/MiniMap") && m.type == FINFO_FOLDER)
      FolderCopy(oldWorld + u"/MiniMap", path + u"/MiniMap");
    // The old Edit folder is copied before the session is moved in, so the session's newer files
    // come last. Saving /w as /v copies /w/Edit to /v/Edit, then moves the old session there;
    // /w/Edit itself stays.
    if (oldEdit.length() && m.get(oldEdit) && m.type == FINFO_FOLDER) FolderCopy(oldEdit, path + u"/Edit");
  }
  if (oldSession.length()) {
    FileInfo s;
    if (s.get(oldSession) && s.type == FINFO_FOLDER && !FolderMove(oldSession, path + u"/Edit")) return false;
    // When saving to the same world, the move took the current session folder away, so it is made
    // again, empty.
    if (EqualPath(oldSession, sessionFolder)) createFolders();
  }
  worldChanged = false;
  return true;
}

void WorldEditor::listAreaFiles(Memc<VecI2> &cells) const {
  cells.clear();
  ListAreaFolder(sessionFolder, cells);
  ListAreaFolder(worldEditFolder, cells);
}

Bool AreaFileNameValid(const Str &name) {
  VecI2 c;
  return ParseAreaName(name, c);
}

Bool AreaFileCell(const Str &name, VecI2 &cell) { return ParseAreaName(name, cell); }

void WorldEditor::del() {
  closeWorld();
  DeleteSession(sessionFolder);
  setPaths(Str(), Str());
  if (screen) {
    delete screen->toolWindow;
    // The pointer is cleared so that the window is not deleted a second time later.
    screen->toolWindow = nullptr;
  }
  worldChanged = false;
}

} // namespace Edit
} // namespace KV
