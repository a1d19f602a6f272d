#version 330 core
// "Early Z": depth only, before the solid pass. Name: T SKIN.

#ifdef VERTEX
#include "MaterialVertex.glsl"
void main() { MaterialVertex(); }
#endif

#ifdef PIXEL
layout(location = 0) out vec4 Out;
void main() { Out = vec4(0.0); }
#endif
