#version 330 core
// "Blend Light": lit blended materials in the blend pass: Simple's surface with its alpha, lit
// by the shared lighting (Lighting.glsl). Name: T SKIN COLORS BASE BUMP ALPHA_TEST BEND SELECT
// SHADOW_MAPS; SELECT, the renderer's selection switch, is ignored.

#ifdef VERTEX
#include "MaterialVertex.glsl"
void main() { MaterialVertex(); }
#endif

#ifdef PIXEL
#include "MaterialPixel.glsl"
#include "Lighting.glsl"
layout(location = 0) out vec4 Out;

void main() {
  Surface s = MaterialSurface();
#if ALPHA_TEST
  AlphaTest(s.color.a);
#endif
  s.color.rgb *= Lighting(viewPos, s.normal);
  Out = s.color;
}
#endif
