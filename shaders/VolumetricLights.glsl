#version 330 core
// Volumetric lights: each technique is a quad in clip space (uv in TEXCOORD0).
//   VOL=1..4  the view ray from the eye to the pixel's view depth ("Pos") marched in 16 steps
//             through the light's shadow map (directional: MAPS splits; point, square point: the
//             cube faces, within "Light_point_range"; cone: its map, inside the cone); the lit
//             share times the light's vol and colour, at most its volMax, is added
//   UPSCALE   the quarter-size buffer "Col" over the frame, at most "VolMax"; ADD for additive
//             blending, else as alpha over the frame
//   CLOUDS    (directional) each step also through the clouds' map "ShdMap1": no shafts under
//             a cloud

#ifdef VERTEX
in vec4 vPos;
in vec2 vTex0;
out vec2 uv;
void main() {
  gl_Position = vec4(vPos.xy, 1.0, 1.0);
  uv = vTex0;
}
#endif

#ifdef PIXEL
in vec2 uv;
layout(location = 0) out vec4 Out;

#ifdef VOL
#define VIEWPORT(i) Viewport((i) / 4)[(i) % 4]
vec3 ViewPos(vec2 at, float z) {
  vec2 xy = at * vec2(VIEWPORT(16), VIEWPORT(17)) + vec2(VIEWPORT(18), VIEWPORT(19));
  return MatrixProj(0).w != 0.0 ? vec3(xy * z, z) : vec3(xy, z);
}
#include "Lighting.glsl"
#endif

void main() {
#ifdef UPSCALE
  vec3 c = min(texture(Col, uv).rgb, VolMax(0).xyz);
#ifdef ADD
  Out = vec4(c, 1.0);
#else
  float m = clamp(max(c.r, max(c.g, c.b)), 1e-4, 1.0);
  Out = vec4(c / m, m);
#endif
#else
  const int STEPS = 16;
  vec3 end = ViewPos(uv, texture(Pos, uv).r);
  float lit = 0.0;
  for (int i = 0; i < STEPS; i++) {
    vec3 p = end * ((float(i) + 0.5) / float(STEPS));
#if VOL == 1
#ifdef CLOUDS
    lit += ShadowDir(p, MAPS) * CloudShadowDir(p, MAPS);
#else
    lit += ShadowDir(p, MAPS);
#endif
#elif VOL == 2
    lit += length(p - Light_point(0).xyz) < Light_point_range(0).x ? ShadowPoint(p) : 0.0;
#elif VOL == 3
    lit += length(p - Light_sqr(0).xyz) < Light_point_range(0).x ? ShadowPoint(p) : 0.0;
#else
    lit += LightConeSample(p).a > 0.0 ? ShadowCone(p) : 0.0;
#endif
  }
  lit /= float(STEPS);
#if VOL == 1
  vec3 c = Light_dir(1).rgb * min(lit * Light_dir(2).x, Light_dir(2).z);
#elif VOL == 2
  vec3 c = Light_point(1).rgb * min(lit * Light_point(1).w, Light_point(2).x);
#elif VOL == 3
  vec3 c = Light_sqr(1).rgb * min(lit * Light_sqr(1).w, Light_sqr(2).x);
#else
  vec3 c = Light_cone(4).rgb * min(lit * Light_cone(4).w, Light_cone(5).x);
#endif
  Out = vec4(c, 0.0);
#endif
}
#endif
