#version 330 core
// "Fur": STAND-IN until the fur shading lands (its file belongs to the fur work). "Base" draws the
// solid pass's G-buffer as "Deferred" does for a lit material; "Soft" draws the surface's colour
// at half alpha, without fur layers.
// Names: Base SKIN BASE; Soft SKIN SIZE BASE.

#ifdef VERTEX
#include "MaterialVertex.glsl"
void main() { MaterialVertex(); }
#endif

#ifdef PIXEL
#include "MaterialPixel.glsl"
layout(location = 0) out vec4 Out;
#ifndef SIZE // "Base"
layout(location = 1) out vec4 OutNrm;
layout(location = 2) out vec4 OutZ2;
layout(location = 3) out vec4 OutZ3;
#endif

void main() {
  Surface s = MaterialSurface();
#ifndef SIZE // "Base"
  Out = vec4(s.color.rgb, s.glow);
  OutNrm = vec4(s.normal * 0.5 + 0.5, s.specular);
  OutZ2 = OutZ3 = vec4(viewPos.z);
#else
  Out = vec4(s.color.rgb, 0.5);
#endif
}
#endif
