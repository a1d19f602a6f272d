#version 330 core
// "Ambient Occlusion": quads in clip space over the scene's view depth "Pos".
//
// Switches:
//   AO=q     4(q + 1) samples of "Pos" on a disc of radius "AmbRange" (view units) around the
//            pixel's view position. A sample occludes by how far it rises above the pixel's
//            surface (the cosine between the normal and the way to it, less "AmbBias"), fading
//            out at twice the range. occlusion = clamp(average × "AmbScale")^"AmbContrast"; the
//            result is "AmbColor" × (1 − occlusion) with alpha 0 (no specular from the ambient).
//            JITTER turns the pattern per pixel; NORMALS reads the view normal from "Nrm" at
//            uv × "PixMul" (texel "NrmSize"), else it comes from the slopes of the depth.
//   AO_BLUR=r the occlusion in "Col" averaged over (2r + 1)² texels, each weighted by how near its
//            depth lies to the pixel's, so that the blur does not cross silhouettes.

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

#define VIEWPORT(i) Viewport((i) / 4)[(i) % 4]

// Screen coordinates to view space: xy = (uv * Viewport[16, 17] + Viewport[18, 19]) * z, without
// the z factor for orthographic projections (MatrixProj(0).w is 0).
bool Perspective() { return MatrixProj(0).w != 0.0; }
vec3 ViewPos(vec2 at, float z) {
  vec2 xy = at * vec2(VIEWPORT(16), VIEWPORT(17)) + vec2(VIEWPORT(18), VIEWPORT(19));
  return Perspective() ? vec3(xy * z, z) : vec3(xy, z);
}
// A view-space offset in the plane at depth z, in screen coordinates.
vec2 ScreenOffset(vec2 d, float z) {
  vec2 perUnit = vec2(VIEWPORT(16), VIEWPORT(17)) * (Perspective() ? z : 1.0);
  return d / perUnit;
}

void main() {
#ifdef AO_BLUR
  float z = texture(Pos, uv).r;
  vec2 p = PixSize(0).xy;
  vec3 sum = vec3(0.0);
  float wsum = 0.0;
  for (int y = -AO_BLUR; y <= AO_BLUR; y++)
    for (int x = -AO_BLUR; x <= AO_BLUR; x++) {
      vec2 at = uv + vec2(x, y) * p;
      float dz = (texture(Pos, at).r - z) / max(z * 0.05, 1e-4);
      float w = exp(-dz * dz);
      sum += texture(Col, at).rgb * w;
      wsum += w;
    }
  Out = vec4(sum / max(wsum, 1e-6), 0.0);
#else
  const int n = 4 * (AO + 1);
  float z = texture(Pos, uv).r;
  vec3 pos = ViewPos(uv, z);
#ifdef NORMALS
  vec2 at = (floor(uv * PixMul(0).xy / NrmSize(0).xy) + 0.5) * NrmSize(0).xy;
  vec3 nrm = normalize(texture(Nrm, at).xyz * 2.0 - 1.0);
#else
  vec3 nrm = normalize(cross(dFdy(pos), dFdx(pos)));
#endif
  if (dot(nrm, pos) > 0.0) nrm = -nrm; // toward the eye
#ifdef JITTER
  // Interleaved gradient noise: neighbouring pixels get unrelated turns, which the blur evens.
  float turn = 6.2831853 * fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
#else
  float turn = 0.0;
#endif
  float range = max(AmbRange(0).x, 1e-5), sum = 0.0;
  for (int i = 0; i < n; i++) {
    // A Vogel spiral covers the disc evenly for any count.
    float r = sqrt((float(i) + 0.5) / float(n)) * range, a = float(i) * 2.3999632 + turn;
    vec2 at = uv + ScreenOffset(vec2(cos(a), sin(a)) * r, z);
    vec3 v = ViewPos(at, texture(Pos, at).r) - pos;
    float d2 = dot(v, v);
    if (d2 < 1e-10) continue;
    float rise = dot(nrm, v) * inversesqrt(d2) - AmbBias(0).x;
    sum += max(rise, 0.0) * clamp(1.0 - d2 / (4.0 * range * range), 0.0, 1.0);
  }
  float occlusion = pow(clamp(sum / float(n) * AmbScale(0).x, 0.0, 1.0), max(AmbContrast(0).x, 1e-3));
  Out = vec4(AmbColor(0).rgb * (1.0 - occlusion), 0.0);
#endif
}
#endif
