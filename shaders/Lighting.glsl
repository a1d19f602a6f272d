// Lighting shared by the deferred light quads (the main family) and the forward families
// ("Forward", "Blend Light"), pixel stage. Include it after the stage's constants and images.
//
// Forward entry:
//   vec4 ForwardLight(vec3 pos, vec3 nrm)
//     pos: the view-space position of the pixel, nrm: its unit view-space normal (the light
//     values are in view space). Returns the light reaching it: rgb ambient ("AmbColor") plus the
//     technique's one light, a its specular; the colour is albedo * rgb + a.
//   vec3 ForwardLitColor(vec3 pos, vec3 nrm, vec3 albedo, float specular)
//     the same, applied to an albedo with a specular strength.
//   The light is chosen by the technique's switches, each 0 when not defined:
//     L1 directional ("Light_dir"), L2 with shadow maps, L3 their count (1..6);
//     L4 point ("Light_point"), L5 with its shadow map; L6 square fall-off point ("Light_sqr"),
//     L7 with its map; L8 cone ("Light_cone"), L9 with its map.
//   Shadowed lights read the atlas directly (shaders/Shadows.glsl) with "ShdOpacity".
//
// Per light: d the light's diffuse share max(n·l, 0) · colour · a · s, where a is its fall-off:
//   directional 1; point clamp(power/d² − 1/31.875, 0, 1) (0 exactly at its range
//   √(31.875·power)); square point (1 − d/power)² up to its range; cone (1 − z/height)² ·
//   clamp(e · (−1/falloff) + 1/falloff, 0, 1) with e = max(|x|, |y|) / (z · scale) in the cone's
//   axes. Past its range a light adds nothing. s is the shadow share t · o + 1 − o.
// The specular is a Blinn term of exponent 32 weighed by the colour's mean.

#ifndef LIGHTING_GLSL
#define LIGHTING_GLSL

// The material families name the switches by what they light (graphics/MaterialTechName.h).
#if defined(LIGHT_DIR) && !defined(L1)
#define L1 LIGHT_DIR
#define L2 SHADOW_DIR
#define L3 SHADOW_MAPS
#define L4 LIGHT_POINT
#define L5 SHADOW_POINT
#define L6 LIGHT_SQR
#define L7 SHADOW_SQR
#define L8 LIGHT_CONE
#define L9 SHADOW_CONE
#endif

#ifndef L1
#define L1 0
#endif
#ifndef L2
#define L2 0
#endif
#ifndef L3
#define L3 0
#endif
#ifndef L4
#define L4 0
#endif
#ifndef L5
#define L5 0
#endif
#ifndef L6
#define L6 0
#endif
#ifndef L7
#define L7 0
#endif
#ifndef L8
#define L8 0
#endif
#ifndef L9
#define L9 0
#endif

// A material technique with no shadowed light samples no atlas (its samplers are the material's).
#if !defined(MATERIAL_LIGHTING) || L2 || L5 || L7 || L9
#include "Shadows.glsl"
#endif

// The direction toward the light (unit) and the fall-off a at view position p.
struct LightSample {
  vec3 l;
  float a;
};

LightSample LightDirSample() { return LightSample(normalize(Light_dir(0).xyz), 1.0); }

LightSample LightPointSample(vec3 p, vec4 posPower) {
  vec3 d = posPower.xyz - p;
  float d2 = max(dot(d, d), 1e-12);
  return LightSample(d * inversesqrt(d2), clamp(posPower.w / d2 - 1.0 / 31.875, 0.0, 1.0));
}

LightSample LightSqrSample(vec3 p, vec4 posPower) {
  vec3 d = posPower.xyz - p;
  float len = length(d);
  float f = max(1.0 - len / max(posPower.w, 1e-12), 0.0);
  return LightSample(d / max(len, 1e-12), f * f);
}

// The position in the cone's axes: x, y across, z along.
vec3 ConeLocal(vec3 p) {
  vec3 d = p - Light_cone(0).xyz;
  return vec3(dot(d, Light_cone(1).xyz), dot(d, Light_cone(2).xyz), dot(d, Light_cone(3).xyz));
}

LightSample LightConeSample(vec3 p) {
  vec3 q = ConeLocal(p);
  vec3 d = Light_cone(0).xyz - p;
  float len = length(d);
  if (q.z <= 0.0) return LightSample(d / max(len, 1e-12), 0.0);
  float e = max(abs(q.x), abs(q.y)) / (q.z * Light_cone(1).w);
  float edge = clamp(e * Light_cone(2).w + Light_cone(3).w, 0.0, 1.0);
  float along = max(1.0 - q.z / Light_cone(0).w, 0.0);
  return LightSample(d / max(len, 1e-12), along * along * edge);
}

// The projected image's uv of a cone (the pyramid's cross-section, v downward).
vec2 ConeImageUv(vec3 p) {
  vec3 q = ConeLocal(p);
  vec2 c = q.xy / max(q.z * Light_cone(1).w, 1e-12);
  return vec2(c.x * 0.5 + 0.5, 0.5 - c.y * 0.5);
}

// rgb the diffuse light, a the specular, for a light of colour c.
vec4 ShadeLight(vec3 p, vec3 n, LightSample ls, vec3 c, float s) {
  float k = ls.a * s;
  float diffuse = max(dot(n, ls.l), 0.0);
  vec3 h = normalize(ls.l - normalize(p));
  float shine = diffuse > 0.0 ? pow(max(dot(n, h), 0.0), 32.0) : 0.0;
  return vec4(diffuse * c * k, shine * k * dot(c, vec3(1.0 / 3.0)));
}

float ShadowShare(float t) { return t * ShdOpacity(0).x + ShdOpacity(0).y; }


vec4 ForwardLight(vec3 pos, vec3 nrm) {
  vec4 light = vec4(AmbColor(0).rgb, 0.0);
#if L1
  float s = 1.0;
#if L2
  s = ShadowShare(ShadowDir(pos, L3));
#endif
  light += ShadeLight(pos, nrm, LightDirSample(), Light_dir(1).rgb, s);
#elif L4
  float s = 1.0;
#if L5
  s = ShadowShare(ShadowPoint(pos));
#endif
  light += ShadeLight(pos, nrm, LightPointSample(pos, Light_point(0)), Light_point(1).rgb, s);
#elif L6
  float s = 1.0;
#if L7
  s = ShadowShare(ShadowPoint(pos));
#endif
  light += ShadeLight(pos, nrm, LightSqrSample(pos, Light_sqr(0)), Light_sqr(1).rgb, s);
#elif L8
  float s = 1.0;
#if L9
  s = ShadowShare(ShadowCone(pos));
#endif
  light += ShadeLight(pos, nrm, LightConeSample(pos), Light_cone(4).rgb, s);
#endif
  return light;
}

vec3 ForwardLitColor(vec3 pos, vec3 nrm, vec3 albedo, float specular) {
  vec4 light = ForwardLight(pos, nrm);
  return albedo * light.rgb + light.a * specular;
}

#endif
