// The main family's light steps, pixel stage: LightStep(uv) gives the colour of the step the
// technique's switches name. Included by Main.glsl after RendererSteps.glsl (ViewPos).
//
// Switches:
//   LIGHT=1..4   a deferred light quad (directional, point, square point, cone) into lightAccum:
//                rgb the diffuse light, a the specular times the G-buffer's ("Nrm" a);
//                SHADOW the shadow term from "Col" (the screen-space buffer: red, WATER green),
//                IMAGE the cone's image "Col1" ("LightMapScale", "LightMapColAdd",
//                "LightMapSpecular"), WATER the deferred water's pass
//   SHD_RESOLVE=1..3 the shadow maps of a directional light (MAPS=n, CLOUDS times "ShdMap1"), a
//                point light or a cone into the screen-space term, in every channel
//   SHD_BLUR     the term blurred from blue into red, WATER also alpha into green, weighed by
//                the view depth's closeness; HQ over a wider square

#if defined(LIGHT) || defined(SHD_RESOLVE) || defined(SHD_BLUR)
#define LIGHT_STEP

#include "Lighting.glsl"

vec4 LightStep(vec2 at) {
  float z = texture(Pos, at).r;
  vec3 p = ViewPos(at, z);
#if defined(LIGHT)
  vec4 g = texture(Nrm, at);
  vec3 n = normalize(g.xyz * 2.0 - 1.0);
  float s = 1.0;
#ifdef SHADOW
#ifdef WATER
  s = ShadowShare(texture(Col, at).g);
#else
  s = ShadowShare(texture(Col, at).r);
#endif
#endif
#if LIGHT == 1
  LightSample ls = LightDirSample();
  vec3 c = Light_dir(1).rgb;
#elif LIGHT == 2
  LightSample ls = LightPointSample(p, Light_point(0));
  vec3 c = Light_point(1).rgb;
#elif LIGHT == 3
  LightSample ls = LightSqrSample(p, Light_sqr(0));
  vec3 c = Light_sqr(1).rgb;
#else
  LightSample ls = LightConeSample(p);
  vec3 c = Light_cone(4).rgb;
#endif
#ifdef WATER
  float specular = 1.0; // the water's shine is its material's, applied with its light ("Nrm" a is its body's share)
#else
  float specular = g.a;
#endif
#ifdef IMAGE
  c *= texture(Col1, ConeImageUv(p)).rgb * LightMapScale(0).x + LightMapColAdd(0).rgb;
  specular *= LightMapSpecular(0).x;
#endif
  vec4 r = ShadeLight(p, n, ls, c, s);
  return vec4(r.rgb, r.a * specular);
#elif defined(SHD_RESOLVE)
#if SHD_RESOLVE == 1
  float t = ShadowDir(p, MAPS);
#ifdef CLOUDS
  t *= CloudShadowDir(p, MAPS);
#endif
#elif SHD_RESOLVE == 2
  float t = ShadowPoint(p);
#else
  float t = ShadowCone(p);
#endif
  return vec4(t);
#else
#ifdef HQ
  const int R = 2;
#else
  const int R = 1;
#endif
  vec2 sum = vec2(0.0);
  float weights = 0.0;
  float tolerance = 0.05 * z + 1e-4;
  for (int y = -R; y <= R; y++)
    for (int x = -R; x <= R; x++) {
      vec2 o = at + vec2(float(x), float(y)) * PixSize(0).xy;
      float w = max(1.0 - abs(texture(Pos, o).r - z) / tolerance, 0.0);
      vec4 t = texture(Col, o);
      sum += vec2(t.b, t.a) * w;
      weights += w;
    }
  sum /= max(weights, 1e-6);
#ifdef WATER
  return vec4(sum.x, sum.y, 0.0, 0.0);
#else
  return vec4(sum.x, 0.0, 0.0, 0.0);
#endif
#endif
}

#endif
