#version 330 core
// World positions through "MatrixCam" and "MatrixProj". CASTER writes depth only; GBUFFER the
// albedo "Color[0]" and the view normal "Color[1]"; FORWARD the albedo lit by the technique's
// light (shaders/Lighting.glsl).

#ifdef VERTEX
in vec4 vPos;
out vec3 viewPos;
void main() {
  vec4 h = vec4(vPos.xyz, 1.0);
  viewPos = vec3(dot(h, MatrixCam(0)), dot(h, MatrixCam(1)), dot(h, MatrixCam(2)));
  vec4 a = MatrixProj(0), b = MatrixProj(1);
  gl_Position = vec4(viewPos.xy * a.xy + b.xy, viewPos.z * a.z + b.z, viewPos.z * a.w + b.w);
}
#endif

#ifdef PIXEL
in vec3 viewPos;
#ifdef GBUFFER
layout(location = 0) out vec4 albedo;
layout(location = 1) out vec4 normal;
#else
layout(location = 0) out vec4 Out;
#endif
#ifdef FORWARD
#include "../../shaders/Lighting.glsl"
#endif
void main() {
#if defined(GBUFFER)
  albedo = vec4(Color(0).rgb, 0.0);
  normal = vec4(Color(1).xyz * 0.5 + 0.5, 0.0);
#elif defined(FORWARD)
  Out = vec4(ForwardLitColor(viewPos, normalize(Color(1).xyz), Color(0).rgb, 0.0), 0.0);
#else
  Out = vec4(0.0);
#endif
}
#endif
