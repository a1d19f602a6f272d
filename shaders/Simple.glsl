#version 330 core
// "Simple": the simple path's one pass. Colour = base0 × "Material" colour (× the vertex colour),
// lit with normals by ambient "AmbColor" and one directional light "Light_dir" (register 0 xyz:
// toward the light in view space, register 1 rgb: its colour); alpha from the base, alpha-tested.
//
// Name: T SKIN MATERIALS BASE LIT ALPHA_TEST COLORS BEND SELECT TESS (one digit each). SELECT is
// the renderer's selection switch and TESS tessellation, which this family ignores.

#ifdef VERTEX
#include "MaterialVertex.glsl"
void main() { MaterialVertex(); }
#endif

#ifdef PIXEL
#include "MaterialPixel.glsl"
layout(location = 0) out vec4 Out;

void main() {
  Surface s = MaterialSurface();
#if ALPHA_TEST
  AlphaTest(s.color.a);
#endif
#if LIT
  float lambert = max(dot(s.normal, Light_dir(0).xyz), 0.0);
  s.color.rgb *= AmbColor(0).rgb + Light_dir(1).rgb * lambert;
#endif
  Out = s.color;
}
#endif
