#version 330 core
// "Overlay": the overlay mesh in its material, alpha times the fade in "OverlayParams".y
// (register 0: 0.8, alpha; registers 1..3 the cutting box's matrix).
// Switches: BASE and BUMP as the material families read them; NORMAL_OUT also writes the
// surface's view-space normal, with the alpha, to the second target.

#ifdef VERTEX
#include "MaterialVertex.glsl"
void main() { MaterialVertex(); }
#endif

#ifdef PIXEL
#include "MaterialPixel.glsl"
layout(location = 0) out vec4 Out;
#ifdef NORMAL_OUT
layout(location = 1) out vec4 OutNrm;
#endif
void main() {
  Surface s = MaterialSurface();
  vec4 c = s.color;
  c.a *= OverlayParams(0).y;
  Out = c;
#ifdef NORMAL_OUT
  OutNrm = vec4(s.normal * 0.5 + 0.5, c.a);
#endif
}
#endif
