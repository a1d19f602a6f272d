// The new-game window's three heroes and the pentagram under the chosen one, from the figure of
// the characters' step (its 18 bones and animations): per hero "obj/chr/fantasy/<hero>/0.skel"
// (the figure at 0.6 of its size, its feet at y = -0.5 so that the root is the figure's middle),
// "0.mesh" (a capsule along each bone, in the hero's colours), "0.obj" (a player set naming the
// mesh); the warrior's further meshes "armor", "boot" and "pants"; the sorceress's mesh with the
// parts "body", "head" and "cape", and her cape as cloth, "cape.clothmesh" (its top row held by
// the bone "BodyU"); "Effects/Pentagram/0.mesh", a flat red star in a ring of radius
// 0.6 on y = 0; and their plain materials below "obj/chr/fantasy/mtrl/". The heroes' sets carry
// their name, creature type, attributes and carried items (the object step's "obj/<item>.obj").
// Beside them the creatures "obj/chr/<goblin|demon|bone|shopkeeper>/0.skel" and "0.mesh" (the same
// figure in their colours and builds), the horse's "obj/chr/horse/0.skel" and "0.mesh" (from the
// characters' step's horse), the items' meshes "obj/item/<item>.mesh" (held along y) and
// their inventory icons "obj/<item>.ico.gfx".
#pragma once
#include <string>

namespace KV {

bool BuildHeroes(const std::string &out_dir);

} // namespace KV
