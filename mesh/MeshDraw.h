// Mesh drawing and draw-call recording: the frame's instance lists that mesh submission files
// every visible part into (by material, or multi-material set, or skeleton instance, then by
// technique), their walks in the renderer's passes, and the few things drawn at once.
// Sections: records, lists, submission, walks, start.
//
// Main thread only, inside Renderer::render under DisplayLock: the lists are filled in the prepare
// pass and by shadow-map drawing, walked by the passes and emptied at the frame's end. Between
// frames every list is empty, every key's index is -1 and every material's drawRefs is 0.
#pragma once
#include "mesh/Mesh.h"
#include "mesh/MeshBundle.h"

namespace KV {

struct SkelInstance;

// --- records ---

struct MeshInstance {
  Byte mark; // Renderer::instanceMark
  Color highlight;
  const MeshPart *part;
  Matrix matrix;
  Vec vel, angVel; // solid pass of the deferred path only
  Int next;        // the next instance of the chain, -1 at its end
};
struct StillInstance {
  const MeshPart *part;
  Matrix matrix;
  Int next;
};
extern Memc<MeshInstance> InstancePool;
extern Memc<StillInstance> StillInstancePool;

// Instances of one technique (or forward set) as indexes into a pool.
struct InstanceChain {
  Int first = -1, last = -1;
  CPtr key = nullptr;
};
struct ChainGroup {
  Memc<InstanceChain> chains;
  CPtr key = nullptr; // the material or the multi-material entry
};

struct ShadowItem {
  const MeshPart *part;
  Matrix matrix;
};
struct ShadowTechGroup {
  Memc<ShadowItem> items;
  CPtr key = nullptr;
};
struct ShadowGroup {
  Memc<ShadowTechGroup> techs;
  CPtr key = nullptr;
};

struct SkinnedItem {
  Color highlight;
  const MeshRender *render;
};
struct SkinnedTechGroup {
  Memc<SkinnedItem> items;
  CPtr key = nullptr;
};
struct SkinnedMaterialGroup {
  Memc<SkinnedTechGroup> techs;
  CPtr key = nullptr;
};
struct SkinnedGroup {
  Memc<SkinnedMaterialGroup> materials;
  SkelInstance *key = nullptr;
};

// Mesh entries of the blend list. Kinds: 0 a part with its blend technique, 1 a part with its
// blend-light set, 2 the parts of a skeleton instance (sub-entries), 3 a part with its fur
// technique. Each entry and sub-entry holds one of its material's drawRefs.
struct MeshBlendSub {
  Int kind; // 0 plain, 1 blend light, 2 fur
  const MeshPart *part;
  const Material *material;
  CPtr tech; // ShaderTech* or BlendLightTechSet*
};
struct MeshBlendEntry {
  Int kind;
  Flt distance;
  CPtr data; // MeshPart* or SkelInstance*
  Color highlight;
  Vec vel;
  Matrix matrix;
  const Material *material;
  CPtr tech;
  Memc<MeshBlendSub> subs;
};

// --- lists ---

// The index each key keeps: Material::listIndex[0..3], MultiMaterialEntry::listIndex and
// SkelInstance::cached[0..3] (solid, ambient, shadow, blend).
enum MaterialListSlot : Int { LIST_SOLID_SLOT = 0, LIST_AMBIENT_SLOT = 1, LIST_STILL_SLOT = 2, LIST_SHADOW_SLOT = 3 };
enum SkelListSlot : Int { SKEL_SOLID = 0, SKEL_AMBIENT = 1, SKEL_SHADOW = 2, SKEL_BLEND = 3 };

extern Memc<ChainGroup> SolidLists, MultiSolidLists, AmbientLists, StillLists;
extern Memc<ShadowGroup> ShadowLists;
extern Memc<SkinnedGroup> SkinnedSolidLists, SkinnedAmbientLists;
extern Memc<SkinnedGroup> SkinnedShadowLists; // items' highlights unused
extern Memc<MeshBlendEntry> MeshBlendEntries;   // filed into BlendList by index

// --- submission ---
// MeshLevel::submit and its forms, Mesh::submit, Mesh::drawTinted and MeshBundle::submitVisible
// (Mesh.h, MeshBundle.h) are defined in MeshDraw.cpp.

// A render mesh posed by a skeleton instance outside any mesh part (a cloth mesh drawn without its
// simulation), filed into the instance's lists as a skinned part of that material: solidKey into
// the solid list (a ShaderTech*, or on the forward path a ForwardTechSet*), ambient, when given,
// into the ambient list; the shadow form into the shadow list.
void FileSkinnedRender(SkelInstance &skel, const Material &mat, CPtr solidKey, ShaderTech *ambient, const MeshRender &render);
void FileSkinnedShadowRender(SkelInstance &skel, const Material &mat, ShaderTech *tech, const MeshRender &render);

// --- walks ---

void DrawMeshSolidLists();
void DrawMeshAmbientLists();
void DrawMeshShadowLists();
// Every list emptied, every key's index -1, every drawRefs the lists held given back.
void ClearMeshLists();
void ResetMeshListCounters();

// --- start ---

// The walks into the renderer's passes, the batch meshes into the display's technique refresh.
void InstallMeshDrawHooks();

} // namespace KV
