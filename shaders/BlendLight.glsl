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
// The blend pass lights by the main directional light, shadowed by SHADOW_MAPS maps when above 0.
#define L1 1
#define L2 (SHADOW_MAPS > 0)
#define L3 SHADOW_MAPS
#define MATERIAL_LIGHTING 1
#include "Lighting.glsl"
layout(location = 0) out vec4 Out;

void main() {
  Surface s = MaterialSurface();
#if ALPHA_TEST
  AlphaTest(s.color.a);
#endif
  s.color.rgb = ForwardLitColor(viewPos, s.normal, s.color.rgb, s.specular);
  Out = s.color;
}
#endif
