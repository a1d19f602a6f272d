#version 330 core
// "Set Color": the set-colour pass (outlines): the flat colour "Color[0]",
// alpha-tested by ALPHA_BASE. Name: T SKIN ALPHA_BASE ZERO.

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
