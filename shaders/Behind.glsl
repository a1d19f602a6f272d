#version 330 core
// "Behind": the behind pass: the flat colour "Color[0]" where the object is hidden,
// alpha-tested by ALPHA_BASE. Name: T SKIN ALPHA_BASE.

#ifdef VERTEX
#include "MaterialVertex.glsl"
void main() { MaterialVertex(); }
#endif

#ifdef PIXEL
#include "MaterialPixel.glsl"
layout(location = 0) out vec4 Out;
void main() {
#if ALPHA_BASE
  AlphaTest(CoverageAlpha(uv * Material(3).x));
#endif
  Out = Color(0);
}
#endif
