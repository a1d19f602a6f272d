// The characters' skeleton and animations: "obj/chr/figure/0.skel" (its points "HandL", "HandR",
// "Head" and "Saddle"), the eighteen "anim/*.anim" files every character skeleton carries, and the game's
// ready stances, riding pose and eight swings ("anim/swing/*.anim", with their "sound", "hit-from"
// and "hit-to" events); the horse's skeleton (its point "Saddle", written by the heroes' step as
// "obj/chr/horse/0.skel") with "anim/horse/stand.anim" and "anim/horse/run.anim" (its "step"
// events); made from code (no source files).
#pragma once
#include <string>

namespace KV {

// The figure's bones, by the short names a character finds when the long ones are missing.
extern const char *const FigureBoneNames[18];
// The animation files, as the character finds them ("anim/walk.anim"...).
extern const char *const CharacterAnimationFiles[18];

struct Skeleton;
// The figure's skeleton as "obj/chr/figure/0.skel" holds it.
void MakeFigureSkeleton(Skeleton &skel);
void MakeHorseSkeleton(Skeleton &skel);

// Writes the skeleton and the animations below out_dir; false when a file can't be written.
bool BuildCharacterAnimations(const std::string &out_dir);

} // namespace KV
