// The Data Browser's synchronisation comparison: the tree of names seen on either side (the local
// disk, the data folder index for files deleted locally, the server's tree), the two rules that
// turn it into a plan (two-way for a folder, one-way for one item), the comparison of two indexes
// and the entries collected for the index written after a synchronisation.
// Sections: tree, filling, rules, indexes.
//
// Threads: the client thread builds and drops a tree within one reply; the index it reads is held
// under the browser's lock by the caller.
#pragma once
#include "edit/server/FileClient.h"
#include "misc/DateTime.h"
#include "misc/Memc.h"
#include "misc/Pak.h"
#include "misc/Str.h"

#include <vector>

namespace KV {
namespace Edit {

// --- tree ---

struct SyncNode {
  Str name;
  Bool hasLocal = false, hasRemote = false;
  Bool localOnDisk = false, remoteOnDisk = false;
  Bool localIsFile = false, remoteIsFile = false;
  Long localSize = -1, remoteSize = -1;
  DateTime localTime, remoteTime; // UTC
  Memc<SyncNode> children;
};

// How many children of a folder exist on each side once the plan has run.
struct SyncKept {
  Int keptLocal = 0, keptRemote = 0;
};

// --- filling ---

// Every item of folder, recursively (no name look-up: the disk holds each name once).
void BuildLocalSyncTree(const Str &folder, Memc<SyncNode> &out);
// The single-item form: the item at path itself if it is on the disk and, for a folder, its contents.
void BuildLocalSyncItem(const Str &path, Memc<SyncNode> &out);
// Index entries first .. first + count - 1, recursively: a name the local side lacks becomes known
// locally but not on the disk, dated one second after its indexed time.
void MarkIndexSyncTree(Memc<SyncNode> &out, const Pak &index, Int first, Int count);
void MarkRemoteSyncTree(Memc<SyncNode> &out, const std::vector<FileServerEntry> &entries);
// The child of that name (without case), else a new one appended.
SyncNode &FindOrAddSyncNode(const Str &name, Memc<SyncNode> &out);

// --- rules ---

// Two-way (folder synchronisation): the newer side wins; world items that differ go through
// their pak index; a temporary world folder is left alone. relativeFolder is the node's folder
// below the plan's roots.
SyncKept PlanFolderSync(SyncNode &node, SyncPlan &plan, const Str &relativeFolder);
// One-way (item synchronisation): makes the server like the local side (toServer) or the other
// way round.
SyncKept PlanItemSync(SyncNode &node, SyncPlan &plan, Bool toServer, const Str &relativeFolder);
// Both rules over every top-level node, last first.
void PlanFolderSyncAll(Memc<SyncNode> &nodes, SyncPlan &plan);
void PlanItemSyncAll(Memc<SyncNode> &nodes, SyncPlan &plan, Bool toServer);

// --- indexes ---

// The full names of a's entries that b lacks or holds older (aNewer), and of b's that a lacks or
// holds older or as old (bNewer).
void CompareIndexes(const Pak &a, const Pak &b, Memc<Str> &aNewer, Memc<Str> &bNewer);

// One entry of the index written after a synchronisation.
struct IndexItem {
  Str name;       // relative to the data folder
  Byte flag = 0;  // 1 taken from the old index, 0 found on the disk
  Bool folder = false;
  DateTime time;
};
// Every entry of the old index in a range, recursively, with its full name.
void CollectIndexEntries(const Pak &index, Int first, Int count, std::vector<IndexItem> &out);
// Every item under folder on the disk, recursively, relative to dataFolder.
void CollectDiskEntries(const Str &folder, const Str &dataFolder, std::vector<IndexItem> &out);

} // namespace Edit
} // namespace KV
