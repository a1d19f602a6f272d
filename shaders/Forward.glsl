#version 330 core
// "Forward": the forward path's solid pass, one light a technique: Simple's surface lit by the
// shared lighting (Lighting.glsl); with BUMP 0 the surface is unlit.
// Name: T, then SKIN MATERIALS BASE BUMP ALPHA_TEST DETAIL REFLECT COLORS BEND, the light switches
// LIGHT_DIR SHADOW_DIR SHADOW_MAPS LIGHT_POINT SHADOW_POINT LIGHT_SQR SHADOW_SQR LIGHT_CONE
// SHADOW_CONE, and TESS (ignored).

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
#if BUMP
  s.color.rgb *= Lighting(viewPos, s.normal);
#endif
  Out = s.color;
}
#endif
