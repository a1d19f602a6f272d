// Engine-wide locks of the subsystems that are shared between threads, and the one lock order.
//
// Lock order of the whole engine, first to last. A thread that holds a lock takes only locks
// further down (taking again one it holds is fine: every lock is recursive); locks on one line are
// held together only as that line says. A thread that holds DisplayLock and needs a lock above it
// steps out of DisplayLock first (DisplayLockStepOut); the resource stores, VertexDecls and the
// shader reader do so themselves. The Gui lock is first tried without waiting (EnterGuiLock), and
// DisplayLock stepped out of only when another thread holds it.
//   G1. The Gui lock (gui/Gui.h), before all below: the Gui's update and draw, and threads
//      changing controls; a control's callback may play sounds, load resources and draw.
//   G2. The message lock (gui/MsgBox.h): the message-box queue; taken inside the Gui lock by the
//      update and by a box's deletion, alone by any thread that asks for a box.
//   W. The world's area lock (GameWorld::areaLock, game/World.h): the area loader reads area
//      files under it, which asks the resource stores and makes images under DisplayLock; the
//      world's area transitions make actors under PhysicsLock. A Gui callback may take it (a menu
//      loading a world); nothing holding a later lock does (the world's shader reset runs outside
//      DisplayLock).
//   B. WorldBuildLock (edit/world/WorldBuild.h): the world build's shared candidate, geometry
//      and id lists and its progress counters; a worker holding it copies resource references
//      (the stores' locks). The editor's progress is set after leaving it: the setters take the
//      Gui lock.
//   W2. The World Editor's areaLock (edit/world/WorldEditor.h), after the world build's lock: a
//      rebuilt terrain mesh picks its techniques under it, which may load shaders through
//      ShaderStore and reach the display's technique hooks.
//   0. SoundLock (below): opening a stream under it reads files through the pak set and may ask
//      a resource store; nothing that holds a later lock plays or stops a sound.
//   1. ForwardTechs, BlendLightTechs (graphics/MainShader.h): making a set loads its file through
//      ShaderStore and makes device stages.
//   2. Each resource store's lock, ShaderStore's among them (misc/ResourceStore.h): a loader runs
//      under its store's lock and may take what follows, and another store's lock in the one
//      direction loaders call (what a resource loads never loads that resource's kind, but for
//      object parameter sets, whose bases load under the same lock; ObjectParamsStore's then
//      comes before EnumStore's, PhysBodyStore's, SkeletonStore's and the mesh and material
//      stores').
//   3. VertexDecls (graphics/VertexBuffer.h): making a declaration is a device call.
//   4. The pak set's lock (misc/PakSet.h): a path's look-up in Paks by File::read, the data
//      folder, adding paks and rebuilding the index.
//   5. DisplayLock: every device call.
//   6. Leaves: nothing else is taken while one is held. The list sort lock (gui/List.cpp), taken
//      inside the Gui lock. The ShaderConstants and ShaderImages map
//      locks (graphics/Shader.h); MultiMaterialCache's map lock (mesh/Material.h), which a
//      material's destruction takes inside MaterialStore's lock; the display's technique hooks
//      (graphics/Display.cpp);
//      PhysicsLock; the World Editor's snapshotLock (the snapshot list's append) and progressLock
//      (the progress text); the terrain brushes' locks (edit/world/tools: the height brush's merges,
//      the colour brush's painted maps, the mesh upload lists), taken by their workers, which also
//      take snapshotLock and the resource stores' locks, but never while holding a brush's lock; the sound device's mixer lock (port/audio), taken inside SoundLock; each
//      Thread's pause lock (misc/Thread.cpp); each FolderScanner's lock (misc/FileSystem.h); the
//      mutexes inside a ThreadEvent and a thread handle (port/os), held only within one call.
#pragma once
#include "misc/Thread.h"

namespace KV {

// The display's lock: every device call anywhere happens while holding it. Taking it makes the GPU
// context current on the taking thread; leaving it for the last time on that thread releases the
// context, so another thread can take the lock and use the device. The display installs the part
// that switches the context; until then the lock is a plain recursive lock.
struct DisplayLockClass {
  void enter();
  void leave();
  Bool ownedByCaller() const { return lock.ownedByCaller(); }
  // Called with true when a thread takes the lock first, with false when it leaves it last.
  static void setContextHook(void (*hook)(Bool current));

  ThreadLock lock;
};
extern DisplayLockClass DisplayLock;

// Holds DisplayLock for a scope.
struct DisplayLockScope {
  DisplayLockScope() { DisplayLock.enter(); }
  ~DisplayLockScope() { DisplayLock.leave(); }
  DisplayLockScope(const DisplayLockScope &) = delete;
  DisplayLockScope &operator=(const DisplayLockScope &) = delete;
};

// Leaves DisplayLock for a scope, as often as the calling thread holds it, and takes it back as
// often at the end: a thread that holds it steps out while it waits for a lock that comes first.
struct DisplayLockStepOut {
  DisplayLockStepOut();
  ~DisplayLockStepOut();
  DisplayLockStepOut(const DisplayLockStepOut &) = delete;
  DisplayLockStepOut &operator=(const DisplayLockStepOut &) = delete;

 private:
  Int levels;
};

// Held around every call into the physics simulation: stepping, actor and joint changes, queries,
// and the simulation's deletion.
extern ThreadLock PhysicsLock;
// Held around every sound call: the sound thread's servicing of buffers and streams, and each
// play, stop and volume change made by other threads. Recursive; opening a stream under it reads
// the pak set, so it is never taken while DisplayLock is held.
extern ThreadLock SoundLock;

// Holds SoundLock for a scope.
struct SoundLockScope {
  SoundLockScope() { SoundLock.enter(); }
  ~SoundLockScope() { SoundLock.leave(); }
  SoundLockScope(const SoundLockScope &) = delete;
  SoundLockScope &operator=(const SoundLockScope &) = delete;
};

} // namespace KV
