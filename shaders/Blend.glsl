#version 330 core
// "Blend": blended materials without lighting: the base colour (× the vertex colour) with its
// alpha, plus the reflection. Name: T SKIN COLORS REFLECT BASE.

#ifdef VERTEX
#include "MaterialVertex.glsl"
void main() { MaterialVertex(); }
#endif

#ifdef PIXEL
#include "MaterialPixel.glsl"
layout(location = 0) out vec4 Out;
void main() { Out = MaterialSurface().color; }
#endif
