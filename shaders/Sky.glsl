// The sky ball and the sun's rays, part of the main family (Main.glsl includes this file in place
// of its own stages when SKY, SUN_RAYS or SUN_RAYS_PRE is set).
//
// SKY: the unit ball around the camera through "MatrixOC" element 0; v is a pixel's view direction
// in world space and y = v.y clamped to 0..1.
//   SKY_BOX=n  cube "Rfl" at v; with n 2 mixed with cube "Cub" by "SkyBoxBlend"
//   otherwise  mix("SkyHorCol", "SkySkyCol", 1 - (1 - y)^"SkyHorExp"); DENSITY: the sky weight is
//              "SkyDnsMulAdd" applied to "SkyDnsExp"^y. STARS: cube "Rfl" at v turned by
//              "SkyStarOrn", added behind 1 - the colour's alpha. Unless NO_SUN the sun highlight
//              "SkySunHighlight".x c^64 + .y c^8 with c = max(v . "SkySunPos", 0).
//   CLOUDS     the four cloud layers over it (CloudLayers.glsl)
//   BACKGROUND opaque; otherwise alpha = clamp(z "SkyFracMulAdd".x + .y) with z the scene's view
//              depth in "Pos".
// SUN_RAYS: a radial march from the sun's screen position toward each pixel, summing where the
// view depth in "Col" is the view range (MASKED: the red of the mask in "Col"), times the rays'
// colour. "Sun": register 0 xy the sun's texture position, zw and register 1 x its view
// direction, register 1 yzw the colour.
// SUN_RAYS_PRE: 1 where the view depth in "Col" is the view range, else 0.

#ifdef VERTEX
in vec4 vPos;
#ifdef SKY
out vec3 dir;
#else
in vec2 vTex0;
out vec2 uv;
#endif
void main() {
#ifdef SKY
  vec4 h = vec4(vPos.xyz, 1.0);
  vec3 view = vec3(dot(h, MatrixOC(0)), dot(h, MatrixOC(1)), dot(h, MatrixOC(2)));
  gl_Position = vec4(view.xy * MatrixProj(0).xy + MatrixProj(1).xy, view.z * MatrixProj(0).z + MatrixProj(1).z,
                     view.z * MatrixProj(0).w + MatrixProj(1).w);
  gl_ClipDistance[0] = dot(gl_Position, CLIP_PLANE);
  dir = vPos.xyz;
#else
  gl_Position = vec4(vPos.xy, 1.0, 1.0);
  uv = vTex0;
#endif
}
#endif

#ifdef PIXEL
layout(location = 0) out vec4 Out;

#ifdef SKY
in vec3 dir;
#if defined(CLOUDS)
#include "CloudLayers.glsl"
#endif

void main() {
  vec3 v = normalize(dir);
  float y = clamp(v.y, 0.0, 1.0);
  vec4 col;
#if defined(SKY_BOX)
  col = texture(Rfl, v);
#if SKY_BOX == 2
  col = mix(col, texture(Cub, v), SkyBoxBlend(0).x);
#endif
#else
#ifdef DENSITY
  float w = pow(SkyDnsExp(0).x, y) * SkyDnsMulAdd(0).x + SkyDnsMulAdd(0).y;
#else
  float w = 1.0 - pow(1.0 - y, SkyHorExp(0).x);
#endif
  col = mix(SkyHorCol(0), SkySkyCol(0), w);
#ifdef STARS
  vec3 s = vec3(dot(v, SkyStarOrn(0).xyz), dot(v, SkyStarOrn(1).xyz), dot(v, SkyStarOrn(2).xyz));
  col.rgb += texture(Rfl, s).rgb * (1.0 - col.a);
#endif
#ifndef NO_SUN
  float c = max(dot(v, SkySunPos(0).xyz), 0.0);
  col.rgb += vec3(SkySunHighlight(0).x * pow(c, 64.0) + SkySunHighlight(0).y * pow(c, 8.0));
#endif
#endif
#ifdef CLOUDS
  col.rgb = CloudLayersOver(col, v, 4).rgb;
#endif
#ifdef BACKGROUND
  Out = vec4(col.rgb, 1.0);
#else
  float z = texelFetch(Pos, ivec2(gl_FragCoord.xy), 0).r;
  Out = vec4(col.rgb, clamp(z * SkyFracMulAdd(0).x + SkyFracMulAdd(0).y, 0.0, 1.0));
#endif
}

#else
in vec2 uv;

float SkyAt(vec2 at) {
#ifdef MASKED
  return texture(Col, at).r;
#else
  return texture(Col, at).r >= Viewport(0).y * 0.999 ? 1.0 : 0.0;
#endif
}

void main() {
#ifdef SUN_RAYS_PRE
  Out = vec4(SkyAt(uv), 0.0, 0.0, 0.0);
#else
  const int STEPS = 32;
  vec2 sun = Sun(0).xy;
  vec2 step = (sun - uv) / float(STEPS);
  float sum = 0.0;
  for (int i = 0; i < STEPS; i++) {
    vec2 at = uv + step * float(i);
    // Nearer the pixel counts more: the rays fade toward their end.
    sum += SkyAt(at) * (1.0 - float(i) / float(STEPS));
  }
  Out = vec4(Sun(1).yzw * (sum / float(STEPS)), 0.0);
#endif
}
#endif
#endif
