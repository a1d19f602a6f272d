#version 330 core
// "Ambient": the light map added in the ambient pass: "Lum" × the light-map colour (register 1 of
// "Material"), at the second texture coordinates with LIGHT_MAP 2, the first with 1; LIGHT_MAP 0
// gives the colour alone. Alpha-tested by ALPHA_BASE. Name: T SKIN LIGHT_MAP ALPHA_BASE.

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
  vec3 light = Material(1).xyz;
#if LIGHT_MAP == 2
  light *= texture(Lum, uv1).rgb;
#elif LIGHT_MAP == 1
  light *= texture(Lum, uv).rgb;
#endif
  Out = vec4(light, 0.0);
}
#endif
