// The intro: three logos on black for up to six seconds, then the main menu; any key, click or
// touch skips it.
#pragma once
#include "graphics/Image.h"

namespace KV {
struct State;
}

extern KV::State IntroState;
// The maker's, the graphics layer's and the physics library's logos; empty outside the intro.
extern KV::ImageRef IntroLogos[3];

KV::Bool IntroInit();
void IntroShut();
KV::Bool IntroUpdate();
void IntroDraw();
