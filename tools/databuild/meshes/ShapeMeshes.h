// The shape meshes under "obj/shape/" (box, ball with two levels, capsule, tube, cone, torus, grid,
// a two-material pair, a bundle, a base mesh, and the rock, low ball and wedge of the world and
// physics tools) and the figure's mesh "obj/chr/figure/0.mesh", capsules skinned to the bones of
// "obj/chr/figure/0.skel". Materials and the skeleton are named as the materials and skeletons
// steps write them into the pak; their files are not written here.
#pragma once
#include <string>

namespace KV {

// The files below out_dir; false when one can't be written.
bool BuildShapeMeshes(const std::string &out_dir);

} // namespace KV
