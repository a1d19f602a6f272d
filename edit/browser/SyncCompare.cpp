// The synchronisation comparison (edit/browser/SyncCompare.h): tree, filling, rules, indexes.
#include "edit/browser/SyncCompare.h"

#include "edit/browser/BrowserFiles.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <cstring>

namespace KV {
namespace Edit {

// --- filling ---

static SyncNode &FindOrAddNear(const Str &name, Memc<SyncNode> &out, Int &hint);

namespace {

void FillLocal(SyncNode &n, FileSearch &search) {
  const FileInfo &info = search.info();
  n.name = search.name();
  n.hasLocal = n.localOnDisk = true;
  n.localSize = info.size;
  n.localIsFile = search.type() == FINFO_FILE;
  n.localTime = info.modifyTime;
}

} // namespace

// Links are listed but not entered, so a link back to a parent folder cannot recurse without end.
void BuildLocalSyncTree(const Str &folder, Memc<SyncNode> &out) {
  for (FileSearch search(folder); search.next();) {
    SyncNode &n = out.New();
    FillLocal(n, search);
    if (!n.localIsFile && !search.link()) BuildLocalSyncTree(search.pathName(), n.children);
  }
}

// A missing path adds no node, so the caller may find out empty. The trailing slash is removed
// because the node's name is the last part of the path: "a/b/" gives "b".
void BuildLocalSyncItem(const Str &path, Memc<SyncNode> &out) {
  FileInfo info;
  if (!info.get(path)) return;
  SyncNode &n = out.New();
  Str p = path;
  p.setTrailingSlash(false);
  n.name = PathFileName(p);
  n.hasLocal = n.localOnDisk = true;
  n.localSize = info.size;
  n.localIsFile = info.type == FINFO_FILE;
  n.localTime = info.modifyTime;
  if (!n.localIsFile) BuildLocalSyncTree(p, n.children);
}

SyncNode &FindOrAddSyncNode(const Str &name, Memc<SyncNode> &out) {
  Int hint = 0;
  return FindOrAddNear(name, out, hint);
}

// Both sides list a folder in much the same order: the search starts where the last one ended.
static SyncNode &FindOrAddNear(const Str &name, Memc<SyncNode> &out, Int &hint) {
  // Goes once round the list starting at hint: with 5 nodes and hint 3 the order is 3, 4, 0, 1, 2.
  // Hint never exceeds the count, so one subtraction is enough to wrap.
  for (Int k = 0; k < out.count; k++) {
    Int i = hint + k < out.count ? hint + k : hint + k - out.count;
    // Names equal without case have equal lengths, and the two sides mostly agree on case too.
    const Str &have = out[i].name;
    if (have.length() == name.length() &&
        (!std::memcmp(have.text(), name.text(), size_t(name.length()) * sizeof(Char)) ||
         EqualText(have.text(), name.text()))) {
      hint = i + 1;
      return out[i];
    }
  }
  // Taken before New, so it equals the count after the addition, and the next search wraps to the
  // first node.
  hint = out.count + 1;
  SyncNode &n = out.New();
  n.name = name;
  return n;
}

// Runs after the disk's items are in the tree and fills only nodes that have no local side. Such a
// node was in the data folder at the last synchronisation and is gone now, so it stands for a
// local deletion.
void MarkIndexSyncTree(Memc<SyncNode> &out, const Pak &index, Int first, Int count) {
  Int hint = 0;
  for (Int i = first; i < first + count && i < index.entryCount(); i++) {
    const PakEntry &e = index.entry(i);
    SyncNode &n = FindOrAddNear(Str(e.name), out, hint);
    if (!n.hasLocal) {
      n.hasLocal = true;
      n.localOnDisk = false;
      n.localIsFile = !e.children && !e.folder();
      n.localSize = e.size;
      n.localTime = e.modifyTime;
      // One second is added so that the deletion counts as newer than the server's unchanged copy.
      // Indexed at 12:00:00 with the server also at 12:00:00, the local side becomes 12:00:01 and
      // the server's file is planned for deletion; if the server's file changed at 12:05:00, it
      // wins and is downloaded.
      n.localTime.nextSecond();
    }
    if (e.children > 0) MarkIndexSyncTree(n.children, index, e.firstChild, e.children);
  }
}

// An entry flagged FSE_ABSENT still sets hasRemote: the server knows the item and its time but no
// longer holds it. The rules can then carry a deletion on the server over to the local disk.
void MarkRemoteSyncTree(Memc<SyncNode> &out, const std::vector<FileServerEntry> &entries) {
  Int hint = 0;
  for (const FileServerEntry &e : entries) {
    SyncNode &n = FindOrAddNear(e.name, out, hint);
    n.hasRemote = true;
    n.remoteOnDisk = !(e.flags & FSE_ABSENT);
    n.remoteSize = e.size64();
    n.remoteIsFile = e.kind == 1;
    n.remoteTime = e.changed;
    if (!e.children.empty()) MarkRemoteSyncTree(n.children, e.children);
  }
}

// --- rules ---

namespace {

// A node's paths, made only when the plan names it.
struct Paths {
  // Declaration order matters: relative is initialised first, since local and remote are built
  // from it.
  Str relative, local, remote;
  Paths(const SyncPlan &plan, const Str &relativeFolder, const Str &name)
      : relative(JoinPath(relativeFolder, name)), local(JoinPath(plan.localRoot, relative)),
        remote(JoinPath(plan.remoteRoot, relative)) {}
};

DateTime NowUtc() {
  DateTime t;
  t.setUtcNow();
  return t;
}

// A folder path holds a world folder: ".world" followed by a separator, or at its end.
Bool InWorld(const Str &folder) {
  return TextContains(folder.text(), u".world/") || TextContains(folder.text(), u".world\\") ||
         TextEndsWith(folder.text(), u".world");
}

// What a node's rule needs of its folder: the folder below the roots and whether the local path
// is inside a world folder up to here (IsWorldInnerPath without building each file's path).
struct Where {
  // Only a reference, so the string must outlive the rule calls that use it; the callers keep it
  // in a local variable or parameter.
  const Str &relativeFolder;
  Bool inWorld;
};

// Paks are left out even inside a world folder and follow the ordinary file rules.
Bool WorldInner(const SyncNode &node, const Where &w) {
  return w.inWorld && !EqualText(PathExtension(node.name).text(), u"pak");
}

// The first letter is tested before anything else so that most names are rejected without building
// a path. A skipped folder returns zero counts and neither it nor its content enters the plan.
Bool SkippedFolder(const SyncNode &node, const SyncPlan &plan, const Where &w) {
  Char first = node.name.firstChar();
  if ((first != u'T' && first != u't') || !TextStartsWith(node.name.text(), u"Temp ")) return false;
  return IsTempWorldFolder(JoinPath(plan.localRoot, JoinPath(w.relativeFolder, node.name)));
}

// Runs the rule on the children and adds up what stays on each side. The node itself is decided
// afterwards, because a folder may be deleted only when nothing below it is kept. Being inside a
// world passes down: children of "a.world" and everything deeper have inWorld set.
template <class Rule> SyncKept VisitChildren(SyncNode &node, const SyncPlan &plan, const Where &w, Rule rule) {
  SyncKept kept;
  if (!node.children.count) return kept;
  Str relative = JoinPath(w.relativeFolder, node.name);
  Where inside{relative, w.inWorld || TextEndsWith(node.name.text(), u".world")};
  for (Int i = node.children.count - 1; i >= 0; i--) {
    SyncKept k = rule(node.children[i], inside);
    kept.keptLocal += k.keptLocal;
    kept.keptRemote += k.keptRemote;
  }
  return kept;
}

// A server file that the local side replaces: kept when the local item is a present file (the
// upload overwrites it), else deleted when it is older than the local time.
void PlanServerFileGone(SyncNode &node, SyncPlan &plan, const Paths &p) {
  // A folder is deleted without a time check; both callers come here only when nothing below it is
  // kept on the server. With no local time to compare, the current time is the limit for a file.
  if (!node.remoteIsFile) plan.remoteDeletes.push_back(p.remote);
  else if (!(node.hasLocal && node.localOnDisk && node.localIsFile))
    plan.remoteDeletesIfOlder.push_back({p.remote, node.hasLocal ? node.localTime : NowUtc()});
}

// The local item is deleted before the server's copy arrives only when that copy cannot replace
// it in place: a downloaded file takes a local file's place atomically once its data are in, so
// a failed download leaves the local file as it was.
Bool LocalDeleteNeeded(const SyncNode &node) {
  return !(node.remoteOnDisk && node.remoteIsFile && node.localIsFile);
}

// The newer side wins, and a known deletion takes part with its own time. The result tells the
// parent whether something remains on each side once the plan has run; {1, 1} means the item will
// be on both.
SyncKept FolderRule(SyncNode &node, SyncPlan &plan, const Where &w) {
  if (SkippedFolder(node, plan, w)) return {};
  SyncKept kept = VisitChildren(node, plan, w, [&](SyncNode &c, const Where &in) { return FolderRule(c, plan, in); });
  const Bool L = node.hasLocal, R = node.hasRemote, Ld = L && node.localOnDisk, Rd = R && node.remoteOnDisk;
  // Says something only when both sides are known, so each use below is tied to L and R.
  const Int cmp = CompareDateTime(node.remoteTime, node.localTime); // > 0: the server's is newer
  if (L && R && !node.localIsFile && !node.remoteIsFile && Ld && Rd) {
    // The folder's time is set at once, during planning, and not through the plan.
    if (cmp) FileSetTime(Paths(plan, w.relativeFolder, node.name).local, node.remoteTime);
    return {1, 1};
  }
  // Present files inside a world folder are not copied whole: the pair goes to indexSyncs when one
  // side is newer or alone. At equal times both are kept. Folders and deletions fall through to
  // the general rules.
  if (WorldInner(node, w)) {
    Bool serverFile = Rd && node.remoteIsFile, localFile = Ld && node.localIsFile;
    if ((serverFile && (!L || cmp > 0)) || (localFile && (!R || cmp < 0))) {
      Paths p(plan, w.relativeFolder, node.name);
      plan.indexSyncs.push_back({p.local, p.remote});
      return {1, 1};
    }
    if (serverFile && localFile && !cmp) return {1, 1};
  }
  if (R && (!L || cmp > 0)) {
    // The server's side is newer but holds nothing, so the only possible work is deleting the
    // local item. That is ruled out when something below is kept: a local folder deleted on the
    // server stays if a file in it is newer and gets uploaded.
    if (!Rd && !(Ld && !kept.keptLocal && LocalDeleteNeeded(node))) return kept;
    Paths p(plan, w.relativeFolder, node.name);
    if (Ld && !kept.keptLocal && LocalDeleteNeeded(node)) plan.localDeletes.push_back(p.local);
    if (Rd) {
      if (node.remoteIsFile) plan.downloads.push_back({p.local, p.remote});
      else plan.localFolderCreates.push_back({p.local, node.remoteTime});
      return {1, 1};
    }
    return kept;
  }
  if (!L) return kept;
  // Equal times plan nothing, and each side keeps what it has. The rules test the counts only for
  // zero, so setting one bit is enough.
  if (R && !cmp) {
    if (Ld) kept.keptLocal |= 1;
    if (Rd) kept.keptRemote |= 1;
    return kept;
  }
  // From here the local side is newer or alone. The server's item goes only if it is present and
  // nothing below it stays.
  Bool serverGone = R && cmp < 0 && Rd && !kept.keptRemote;
  if (!serverGone && !Ld) return kept;
  Paths p(plan, w.relativeFolder, node.name);
  if (serverGone) PlanServerFileGone(node, plan, p);
  if (Ld) {
    if (node.localIsFile) plan.uploads.push_back({p.local, p.remote, true});
    else plan.remoteFolderCreates.push_back({p.remote, node.localTime});
    return {1, 1};
  }
  return kept;
}

// The chosen direction decides, not the times: an older item may replace a newer one, and an item
// missing on the source side is removed from the target. Times serve only to find items that are
// already equal.
SyncKept ItemRule(SyncNode &node, SyncPlan &plan, Bool toServer, const Where &w) {
  if (SkippedFolder(node, plan, w)) return {};
  SyncKept kept =
      VisitChildren(node, plan, w, [&](SyncNode &c, const Where &in) { return ItemRule(c, plan, toServer, in); });
  const Bool L = node.hasLocal, R = node.hasRemote, Ld = L && node.localOnDisk, Rd = R && node.remoteOnDisk;
  if (L && R && !node.localIsFile && !node.remoteIsFile && Ld && Rd) return {1, 1};
  // A negative size is unknown and matches any other: 100 and -1 agree, 100 and 120 do not.
  Bool sizesMatch = node.localSize < 0 || node.remoteSize < 0 || node.localSize == node.remoteSize;
  // Two items absent on both sides also count as equal, so nothing is planned for them.
  Bool equal = (Ld && Rd && node.localIsFile == node.remoteIsFile && !CompareDateTime(node.localTime, node.remoteTime) &&
                sizesMatch) ||
               (!Ld && !Rd);
  if (equal) {
    if (Ld) kept.keptLocal |= 1;
    if (Rd) kept.keptRemote |= 1;
    return kept;
  }
  Paths p(plan, w.relativeFolder, node.name);
  if (toServer) {
    if (Rd && !kept.keptRemote) PlanServerFileGone(node, plan, p);
    if (Ld) {
      if (node.localIsFile) plan.uploads.push_back({p.local, p.remote, false});
      else plan.remoteFolderCreates.push_back({p.remote, node.localTime});
      return {1, 1};
    }
    return kept;
  }
  // The delete is planned only where a download cannot replace the item in place, as when the
  // server has a folder and the disk has a file of that name.
  if (Ld && !kept.keptLocal && LocalDeleteNeeded(node)) plan.localDeletes.push_back(p.local);
  if (Rd) {
    if (node.remoteIsFile) plan.downloads.push_back({p.local, p.remote});
    else plan.localFolderCreates.push_back({p.local, node.remoteTime});
    return {1, 1};
  }
  return kept;
}

Bool RootInWorld(const SyncPlan &plan, const Str &relativeFolder) {
  return InWorld(JoinPath(plan.localRoot, relativeFolder));
}

} // namespace

SyncKept PlanFolderSync(SyncNode &node, SyncPlan &plan, const Str &relativeFolder) {
  // The state of the starting folder is read from its full local path once; below it the rule goes
  // by the folder names alone.
  return FolderRule(node, plan, Where{relativeFolder, RootInWorld(plan, relativeFolder)});
}

SyncKept PlanItemSync(SyncNode &node, SyncPlan &plan, Bool toServer, const Str &relativeFolder) {
  return ItemRule(node, plan, toServer, Where{relativeFolder, RootInWorld(plan, relativeFolder)});
}

void PlanFolderSyncAll(Memc<SyncNode> &nodes, SyncPlan &plan) {
  Str top;
  // w refers to top, so top must stay alive through the loop.
  Where w{top, RootInWorld(plan, top)};
  for (Int i = nodes.count - 1; i >= 0; i--) FolderRule(nodes[i], plan, w);
}

void PlanItemSyncAll(Memc<SyncNode> &nodes, SyncPlan &plan, Bool toServer) {
  Str top;
  Where w{top, RootInWorld(plan, top)};
  for (Int i = nodes.count - 1; i >= 0; i--) ItemRule(nodes[i], plan, toServer, w);
}

// --- indexes ---

namespace {

// Adds the names of a that b lacks or that differ and are newer in a. Differing entries with equal
// times are added only when equalCounts is set.
void CompareInto(const Pak &a, const Pak &b, Memc<Str> &out, Bool equalCounts) {
  for (Int i = a.entryCount() - 1; i >= 0; i--) {
    const PakEntry &e = a.entry(i);
    Str name = a.fullName(i);
    const PakEntry *o = b.find(name, true);
    Int cmp = o ? CompareDateTime(e.modifyTime, o->modifyTime) : 1;
    if (!o || (!PakEntryEqual(&e, o) && (cmp > 0 || (equalCounts && !cmp)))) out.add(name);
  }
}

} // namespace

// Ties go to one list only. Two differing entries both dated 10:00 appear in bNewer and not in
// aNewer, so no name is in both.
void CompareIndexes(const Pak &a, const Pak &b, Memc<Str> &aNewer, Memc<Str> &bNewer) {
  CompareInto(a, b, aNewer, false);
  CompareInto(b, a, bNewer, true);
}

// Adds a folder before its content. The flag 1 tells these items from those of CollectDiskEntries,
// which have 0. An entry with children counts as a folder even if it is not marked as one.
void CollectIndexEntries(const Pak &index, Int first, Int count, std::vector<IndexItem> &out) {
  for (Int i = first; i < first + count && i < index.entryCount(); i++) {
    const PakEntry &e = index.entry(i);
    IndexItem it;
    it.name = index.fullName(i);
    it.flag = 1;
    it.folder = e.folder() || e.children > 0;
    it.time = e.modifyTime;
    out.push_back(it);
    if (e.children > 0) CollectIndexEntries(index, e.firstChild, e.children, out);
  }
}

void CollectDiskEntries(const Str &folder, const Str &dataFolder, std::vector<IndexItem> &out) {
  for (FileSearch search(folder); search.next();) {
    IndexItem it;
    // The data folder's prefix is removed so that the names are relative to it, even when the walk
    // starts in a sub-folder.
    it.name = RemovePathPrefix(search.pathName(), dataFolder.text());
    it.flag = 0;
    it.folder = search.type() != FINFO_FILE;
    it.time = search.info().modifyTime;
    out.push_back(it);
    if (it.folder && !search.link()) CollectDiskEntries(search.pathName(), dataFolder, out);
  }
}

} // namespace Edit
} // namespace KV
