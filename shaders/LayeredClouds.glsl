#version 330 core
// "Layered Clouds": the half-ball dome through "MatrixOC" element 0, its world direction the
// layers' direction (CloudLayers.glsl), drawn with alpha blending.
//   LAYERS=n     the first n layers, composited back to front
//   DEPTH_BLEND  the layers fade out where the scene's view depth ("Pos") comes near the dome
//   RAY_MASK     also writes the sun-ray mask: 1 - clamp(alpha "LCMaskContrast".x + .y) into the
//                second target's red

#ifdef VERTEX
in vec4 vPos;
out vec3 dir;
out float viewZ;
void main() {
  vec4 h = vec4(vPos.xyz, 1.0);
  vec3 view = vec3(dot(h, MatrixOC(0)), dot(h, MatrixOC(1)), dot(h, MatrixOC(2)));
  gl_Position = vec4(view.xy * MatrixProj(0).xy + MatrixProj(1).xy, view.z * MatrixProj(0).z + MatrixProj(1).z,
                     view.z * MatrixProj(0).w + MatrixProj(1).w);
  gl_ClipDistance[0] = dot(gl_Position, CLIP_PLANE);
  dir = vPos.xyz;
  viewZ = view.z;
}
#endif

#ifdef PIXEL
#include "CloudLayers.glsl"
in vec3 dir;
in float viewZ;
layout(location = 0) out vec4 Out;
#ifdef RAY_MASK
layout(location = 1) out vec4 OutMask;
#endif

void main() {
  vec4 c = CloudLayersOver(vec4(0.0), normalize(dir), LAYERS);
  // The layers' own colour: what they cover of a black background, undone.
  c.rgb = c.a > 0.0 ? c.rgb / c.a : vec3(0.0);
#ifdef DEPTH_BLEND
  float z = texelFetch(Pos, ivec2(gl_FragCoord.xy), 0).r;
  c.a *= clamp((z - viewZ) * 10.0 / max(Viewport(0).y, 1e-6), 0.0, 1.0);
#endif
  Out = c;
#ifdef RAY_MASK
  OutMask = vec4(1.0 - clamp(c.a * LCMaskContrast(0).x + LCMaskContrast(0).y, 0.0, 1.0), 0.0, 0.0, c.a);
#endif
}
#endif
