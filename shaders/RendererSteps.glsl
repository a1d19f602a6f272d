// The renderer's full-screen steps of the main family, pixel stage: RendererStep(uv) gives the
// colour of the step the technique's switch names. Included by Main.glsl inside its pixel stage.
//
// G-buffer: "Col" (or the step's source) albedo rgb and glow a; "Nrm" view normal * 0.5 + 0.5 and
// a specular; "Pos" view z; "Lum" diffuse light rgb and a specular. A view position is
// (uv * Viewport[16, 17] + Viewport[18, 19], 1) * z, without the z factor in x and y when the
// projection is orthographic (MatrixProj(0).w is 0).

#if defined(BLUR) || defined(MAXF) || defined(EDGE_MASK) || defined(LINEARIZE) || defined(REBUILD)
#define RENDERER_STEP
#elif defined(COL_LIGHT) || defined(FOG) || defined(CLEAR_SKY_VEL) || defined(COMBINE) || defined(COMBINE_SS)
#define RENDERER_STEP
#elif defined(COMBINE_SS_ALPHA) || defined(PALETTE) || defined(BLOOM_DS) || defined(BLOOM) || defined(DITHER)
#define RENDERER_STEP
#endif

#define VIEWPORT(i) Viewport((i) / 4)[(i) % 4]

#if defined(BLOOM) || defined(DITHER)
// Ordered dither of ±0.5/255 by the pixel's place in a 4 × 4 Bayer matrix.
vec3 Dither(vec3 c) {
  const float bayer[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);
  ivec2 q = ivec2(gl_FragCoord.xy) & 3;
  return c + ((bayer[q.y * 4 + q.x] + 0.5) / 16.0 - 0.5) / 255.0;
}
#endif
#ifdef BLOOM_DS
vec4 BloomTap(vec2 at) {
#ifdef CLAMP_VIEW
  at = clamp(at, vec2(VIEWPORT(2), VIEWPORT(3)), vec2(VIEWPORT(4), VIEWPORT(5)));
#endif
  vec4 c = texture(Col, at);
#ifdef GLOW
  c.rgb += c.rgb * c.a; // the glow the materials wrote in alpha
#endif
  return vec4(max(c.rgb - BloomCut(0).x, 0.0), 0.0);
}
#endif

vec3 ViewPos(vec2 at, float z) {
  vec2 xy = at * vec2(VIEWPORT(16), VIEWPORT(17)) + vec2(VIEWPORT(18), VIEWPORT(19));
  return MatrixProj(0).w != 0.0 ? vec3(xy * z, z) : vec3(xy, z);
}

#if defined(BLUR) || defined(MAXF) || defined(EDGE_MASK)
#define AXIS_x vec2(1.0, 0.0)
#define AXIS_y vec2(0.0, 1.0)
#define AXIS_OF(a) AXIS_PASTE(a)
#define AXIS_PASTE(a) AXIS_##a
#endif

vec4 RendererStep(vec2 at) {
#if defined(BLUR)
  vec2 step = AXIS_OF(BLUR) * PixSize(0).xy;
#ifdef HQ
  // Gaussian of sigma 2 over 13 taps.
  const float w[7] = float[7](0.1995, 0.1760, 0.1210, 0.0648, 0.0270, 0.0088, 0.0022);
  vec4 sum = texture(Col, at) * w[0];
  for (int i = 1; i < 7; i++) sum += (texture(Col, at + step * float(i)) + texture(Col, at - step * float(i))) * w[i];
#else
  // Gaussian of sigma 1 over 7 taps.
  const float w[4] = float[4](0.3990, 0.2420, 0.0540, 0.0044);
  vec4 sum = texture(Col, at) * w[0];
  for (int i = 1; i < 4; i++) sum += (texture(Col, at + step * float(i)) + texture(Col, at - step * float(i))) * w[i];
#endif
  return sum;
#elif defined(MAXF)
  vec2 step = AXIS_OF(MAXF) * PixSize(0).xy;
  return max(texture(Col, at), max(texture(Col, at + step), texture(Col, at - step)));
#elif defined(EDGE_MASK)
  float a = texture(Col, at).a;
  float d = abs(texture(Col, at + vec2(PixSize(0).x, 0.0)).a - a) + abs(texture(Col, at - vec2(PixSize(0).x, 0.0)).a - a) +
            abs(texture(Col, at + vec2(0.0, PixSize(0).y)).a - a) + abs(texture(Col, at - vec2(0.0, PixSize(0).y)).a - a);
  return vec4(d > 0.0 ? 1.0 : 0.0);
#elif defined(LINEARIZE)
  float d = texture(Col, at).r;
#ifdef PERSPECTIVE
  return vec4(MatrixProj(1).z / (d - MatrixProj(0).z));
#else
  return vec4((d - MatrixProj(1).z) / MatrixProj(0).z);
#endif
#elif defined(REBUILD)
  float z = texture(Col, at).r;
#ifdef PERSPECTIVE
  gl_FragDepth = MatrixProj(0).z + MatrixProj(1).z / z;
#else
  gl_FragDepth = z * MatrixProj(0).z + MatrixProj(1).z;
#endif
  return vec4(0.0);
#elif defined(COL_LIGHT)
#ifdef CLAMP_VIEW
  at = clamp(at, vec2(VIEWPORT(2), VIEWPORT(3)), vec2(VIEWPORT(4), VIEWPORT(5)));
#endif
  vec4 albedo = texture(Col, at), light = texture(Lum, at);
  return vec4(albedo.rgb * light.rgb + light.a, albedo.a);
#elif defined(FOG)
  float z = texture(Pos, at).r;
  return vec4(FogColor_Density(0).rgb, 1.0 - pow(1.0 - FogColor_Density(0).a, z));
#elif defined(CLEAR_SKY_VEL)
  // A point at the view range moves only by the camera's turning; stored as the solid pass
  // stores velocities (Deferred: relative motion / view z, centred on 128 of 255).
  vec3 p = ViewPos(at, Viewport(0).y);
  vec3 v = cross(p, MatrixAngVelCam(0).xyz) / max(Viewport(0).y, 1e-6);
  return vec4(clamp(v, -1.0, 1.0) * (127.0 / 255.0) + 128.0 / 255.0, 0.0);
#elif defined(COMBINE)
  return vec4(texture(Col, at).rgb, texture(Pos, at).r < 0.999 * Viewport(0).y ? 1.0 : 0.0);
#elif defined(COMBINE_SS)
  return vec4(texture(Col, at).rgb, texture(Col1, at).a);
#elif defined(COMBINE_SS_ALPHA)
  return vec4(texture(Col, at).r < 0.999 * Viewport(0).y ? 1.0 : 0.0);
#elif defined(BLOOM_DS)
  // Down to half (one tap over 2 × 2 texels) or quarter size (four taps over 4 × 4).
#ifdef QUARTER
  vec2 p = PixSize(0).xy;
  return 0.25 * (BloomTap(at + vec2(-p.x, -p.y)) + BloomTap(at + vec2(p.x, -p.y)) + BloomTap(at + vec2(-p.x, p.y)) +
                 BloomTap(at + vec2(p.x, p.y)));
#else
  return BloomTap(at);
#endif
#elif defined(BLOOM)
  vec4 s = texture(Col, at);
  float k = BloomContrast(0).x;
  vec3 c = (s.rgb * BloomOriginal(0).x + texture(Col1, at).rgb * BloomScale(0).x) * k + BloomContrast(0).y;
#ifdef DITHER
  c = Dither(c);
#endif
  return vec4(c, s.a);
#elif defined(DITHER)
  vec4 s = texture(Col, at);
  return vec4(Dither(s.rgb), s.a);
#elif defined(PALETTE)
  vec4 s = texture(Col, at);
  return texture(Col1, vec2(s.r, 0.125)) + texture(Col1, vec2(s.g, 0.375)) + texture(Col1, vec2(s.b, 0.625)) +
         texture(Col1, vec2(s.a, 0.875));
#else
  return texture(Col, at);
#endif
}
