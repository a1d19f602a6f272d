#version 330 core
// "Deferred": the solid pass of the deferred path into the G-buffer (see RendererSteps.glsl):
// target 0 albedo rgb and glow a, target 1 the view normal * 0.5 + 0.5 and specular a, target 2
// the view z (bound when the depth buffer can't be read), target 3 the velocity (bound while
// the motion blur uses velocities).
// Name: T SKIN MATERIALS BASE BUMP ALPHA_TEST DETAIL MACRO REFLECT COLORS BEND TESS; TESS is
// ignored.

#define VELOCITY

#ifdef VERTEX
#include "MaterialVertex.glsl"
void main() { MaterialVertex(); }
#endif

#ifdef PIXEL
#include "MaterialPixel.glsl"
layout(location = 0) out vec4 Out;
layout(location = 1) out vec4 OutNrm;
layout(location = 2) out vec4 OutZ2;
layout(location = 3) out vec4 OutVel;

void main() {
  Surface s = MaterialSurface();
#if ALPHA_TEST
  AlphaTest(s.color.a);
#endif
  Out = vec4(s.color.rgb, s.glow);
  OutNrm = vec4(s.normal * 0.5 + 0.5, s.specular);
  OutZ2 = vec4(viewPos.z);
  OutVel = VelocityOut();
}
#endif
