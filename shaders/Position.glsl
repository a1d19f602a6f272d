#version 330 core
// "Position": depth of shadow maps, alpha-tested by the alpha source; the depth also goes to
// the colour target for devices that keep shadows in colour.
// Name: T SKIN ALPHA_BASE TEST_BLEND_LIGHT BEND TESS.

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
  Out = vec4(gl_FragCoord.z);
}
#endif
