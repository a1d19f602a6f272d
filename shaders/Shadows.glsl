// Shadow-map reads of the pixel stage, shared by the main family's resolve, the forward lighting
// (shaders/Lighting.glsl) and the volumetric lights. Positions are in view space; each function
// returns the lit share 0..1 (1 outside every map).
//
// The atlas "ShdMap" holds depth 0..1; a position is lit where its depth in the map's view is at
// or before the stored one. The four nearest texels are compared and weighed bilinearly, as a
// linear comparison sampler does.
//   ShadowDir(p, n)  the split by view z against "ShdStep[i]", then "ShdMatrix6[i]" (orthographic)
//   ShadowPoint(p)   the cube face by the largest axis of p through "ShdMatrix" (camera to the
//                    light's offset), then that face's "ShdMatrix6", divided by the face's depth
//   ShadowCone(p)    through "ShdMatrix" (x, y over the cone's scale) and "ShdMatrix4"
//   CloudShadowDir(p, n) (CLOUDS) the clouds' map "ShdMap1", which shares the atlas layout: the
//                    split's cell at the same place, the last split's beyond them all
// "ShdJitterDir" (directional) and "ShdJitter" (the others) move alternate pixels apart.
// Shadows fade out toward the shadow range by "ShdRangeMulAdd".

#ifndef SHADOWS_GLSL
#define SHADOWS_GLSL

vec3 ShdTransform(vec3 p, vec4 r0, vec4 r1, vec4 r2) {
  vec4 h = vec4(p, 1.0);
  return vec3(dot(h, r0), dot(h, r1), dot(h, r2));
}

float ShadowCompare(vec2 uv, float depth) {
  vec2 size = vec2(textureSize(ShdMap, 0));
  vec2 t = uv * size - 0.5;
  vec2 i = floor(t), f = t - i;
  ivec2 top = ivec2(size) - 1;
  ivec2 p = ivec2(i);
  float s00 = depth <= texelFetch(ShdMap, clamp(p, ivec2(0), top), 0).r ? 1.0 : 0.0;
  float s10 = depth <= texelFetch(ShdMap, clamp(p + ivec2(1, 0), ivec2(0), top), 0).r ? 1.0 : 0.0;
  float s01 = depth <= texelFetch(ShdMap, clamp(p + ivec2(0, 1), ivec2(0), top), 0).r ? 1.0 : 0.0;
  float s11 = depth <= texelFetch(ShdMap, clamp(p + ivec2(1, 1), ivec2(0), top), 0).r ? 1.0 : 0.0;
  return mix(mix(s00, s10, f.x), mix(s01, s11, f.x), f.y);
}

// +1 or -1 on alternate pixels.
float ShadowJitterSign() { return mod(floor(gl_FragCoord.x) + floor(gl_FragCoord.y), 2.0) * 2.0 - 1.0; }

float ShadowFade(float z, float lit) {
  float fade = clamp(z * ShdRangeMulAdd(0).x + ShdRangeMulAdd(0).y, 0.0, 1.0);
  return mix(lit, 1.0, fade);
}

float ShadowDir(vec3 p, int maps) {
  int i = 0;
  for (; i < maps; i++)
    if (p.z <= ShdStep(i).x) break;
  if (i >= maps) return 1.0;
  vec3 at = p + vec3(ShdJitterDir(0).xy * ShadowJitterSign(), 0.0);
  vec3 c = ShdTransform(at, ShdMatrix6(3 * i), ShdMatrix6(3 * i + 1), ShdMatrix6(3 * i + 2));
  return ShadowFade(p.z, ShadowCompare(c.xy, c.z));
}

#ifdef CLOUDS
float CloudShadowDir(vec3 p, int maps) {
  int i = 0;
  for (; i < maps - 1; i++)
    if (p.z <= ShdStep(i).x) break;
  vec3 m = ShdTransform(p, ShdMatrix6(3 * i), ShdMatrix6(3 * i + 1), ShdMatrix6(3 * i + 2));
  return texture(ShdMap1, m.xy).r;
}
#endif

float ShadowPoint(vec3 p) {
  vec3 q = ShdTransform(p, ShdMatrix(0), ShdMatrix(1), ShdMatrix(2)), a = abs(q);
  int face;
  float w;
  if (a.x >= a.y && a.x >= a.z) {
    face = q.x > 0.0 ? 0 : 1;
    w = a.x;
  } else if (a.y >= a.z) {
    face = q.y > 0.0 ? 2 : 3;
    w = a.y;
  } else {
    face = q.z > 0.0 ? 4 : 5;
    w = a.z;
  }
  if (w <= 0.0) return 1.0;
  vec3 c = ShdTransform(p, ShdMatrix6(3 * face), ShdMatrix6(3 * face + 1), ShdMatrix6(3 * face + 2)) / w;
  // The jitter is in clip units of the face; a cell is a quarter of the atlas wide, a sixth high.
  c.xy += ShdJitter(0).xy * ShadowJitterSign() * vec2(0.25, 1.0 / 6.0);
  return ShadowFade(p.z, ShadowCompare(c.xy, c.z));
}

float ShadowCone(vec3 p) {
  vec3 q = ShdTransform(p, ShdMatrix(0), ShdMatrix(1), ShdMatrix(2));
  if (q.z <= 0.0) return 1.0;
  vec3 c = ShdTransform(p, ShdMatrix4(0), ShdMatrix4(1), ShdMatrix4(2)) / q.z;
  c.xy += ShdJitter(0).xy * ShadowJitterSign() * vec2(0.25, 1.0 / 6.0);
  return ShadowFade(p.z, ShadowCompare(c.xy, c.z));
}

#endif
