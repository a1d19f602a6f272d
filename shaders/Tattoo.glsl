#version 330 core
// "Tattoo": the material overlaid on a surface already drawn: its colour and alpha, for blending.
// Name: T SKIN ZERO.

#ifdef VERTEX
#include "MaterialVertex.glsl"
void main() { MaterialVertex(); }
#endif

#ifdef PIXEL
#define BASE 1
#include "MaterialPixel.glsl"
layout(location = 0) out vec4 Out;
void main() { Out = MaterialSurface().color; }
#endif
