// The main family's screen steps after the lights, pixel stage: ScreenStep(uv) gives the colour
// of the step the technique's switch names. Included by Main.glsl inside its pixel stage.
//
// Switches (the source in "Col" unless said otherwise):
//   EDGE_DETECT  from the view z in "Col": a multiplier (for blending mode 4) that darkens where
//                the depth bends or jumps (its second difference against z); EDGE_DETECT_A the
//                3 × 3 average of such multipliers in "Col", for softer lines
//   EDGE_SOFTEN  the picture blended with its neighbours by "Step" where the depth in "Pos" bends
//                or jumps; WIDE reads twice as far
//   FXAA         luminance edges of the picture blurred along their direction
//   MLAA_EDGE    rg: colour edges on the pixel's left and top; pixels beside no edge are
//                discarded (the stencil marks the others)
//   MLAA_BLEND   from those edges: the edge runs through the pixel, searched both ways, and their
//                ends' codes read the area map "Col1": r, g the top edge's shares (this pixel
//                taking from above, above from this), b, a the left edge's
//   MLAA         the picture mixed with its four neighbours by the shares in "Col1"
//   OUTLINE      where the alpha of "Col1" (the set-colour drawing) rises around the pixel: its
//                colour there, alpha the rise (blending mode 2); SS as well
//   CEL_SHADE    the light in "Col" through the ramp "Det1": intensity and specular quantised
//   COL_TRANS    rgb by the colour matrix rows "Color[0..2]" (x, y, z, w: r, g, b, 1)
//   COL_TRANS_HB  hue turned by "Color[0]".x turns, brightness × "Color[0]".y
//   COL_TRANS_HSB hue turned by "Color[0]".x turns, saturation × "Color[0]".y, brightness × .z
//   TITLES       title art "Col" × "Color[0]" over a dark rim of its alpha's 3 × 3 neighbourhood,
//                the rim's opacity "Color[1]".a
//   FADE         the picture faded toward "Color[0]" by "Step"

#if defined(EDGE_DETECT) || defined(EDGE_DETECT_A) || defined(EDGE_SOFTEN) || defined(FXAA) || defined(MLAA_EDGE)
#define SCREEN_STEP
#elif defined(MLAA_BLEND) || defined(MLAA) || defined(OUTLINE) || defined(CEL_SHADE) || defined(COL_TRANS)
#define SCREEN_STEP
#elif defined(COL_TRANS_HB) || defined(COL_TRANS_HSB) || defined(TITLES) || defined(FADE)
#define SCREEN_STEP
#endif

#ifdef SCREEN_STEP
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

#if defined(EDGE_DETECT) || defined(EDGE_SOFTEN)
// 0 on planes (flat or slanted), toward 1 where the depth around the pixel bends or jumps.
float DepthEdge(sampler2D z, vec2 at, vec2 step) {
  float c = texture(z, at).r;
  float dx = abs(texture(z, at + vec2(step.x, 0.0)).r + texture(z, at - vec2(step.x, 0.0)).r - 2.0 * c);
  float dy = abs(texture(z, at + vec2(0.0, step.y)).r + texture(z, at - vec2(0.0, step.y)).r - 2.0 * c);
  return clamp(((dx + dy) / max(c, 1e-4) - 0.02) * 12.5, 0.0, 1.0);
}
#endif

#if defined(MLAA_BLEND) || defined(MLAA)
ivec2 Texel(sampler2D s, ivec2 p) { return clamp(p, ivec2(0), textureSize(s, 0) - 1); }
vec4 At(sampler2D s, ivec2 p) { return texelFetch(s, Texel(s, p), 0); }
#endif

#ifdef MLAA_BLEND
const int MLAA_D = 16; // tools/databuild/mlaa/MlaaAreaMap.h: MLAA_MAX_DISTANCE
// The run of edge channel k through p along dir: its lengths before and after p and the codes
// of its two ends (1: a crossing edge on side A, the pixel before the edge across, 2: on side B).
vec2 RunAreas(ivec2 p, ivec2 dir, ivec2 across, int k) {
  // A run ends at the image's border (clamped reads would continue it).
  ivec2 size = textureSize(Col, 0);
  int before = 0, after = 0;
  for (int i = 1; i < MLAA_D; i++) {
    ivec2 q = p - dir * i;
    if (any(lessThan(q, ivec2(0))) || At(Col, q)[k] < 0.5) break;
    before = i;
  }
  for (int i = 1; i < MLAA_D; i++) {
    ivec2 q = p + dir * i;
    if (any(greaterThanEqual(q, size)) || At(Col, q)[k] < 0.5) break;
    after = i;
  }
  // Crossing edges are the other channel at the ends' boundaries, on either side.
  int o = 1 - k;
  ivec2 s = p - dir * before, e = p + dir * (after + 1);
  int e1 = (At(Col, s - across)[o] > 0.5 ? 1 : 0) + (At(Col, s)[o] > 0.5 ? 2 : 0);
  int e2 = (At(Col, e - across)[o] > 0.5 ? 1 : 0) + (At(Col, e)[o] > 0.5 ? 2 : 0);
  return texelFetch(Col1, ivec2(e1 * MLAA_D + before, e2 * MLAA_D + after), 0).rg;
}
#endif

#if defined(COL_TRANS_HB) || defined(COL_TRANS_HSB)
// Hue turned about the grey axis (Rodrigues), which keeps the luminance close.
vec3 TurnHue(vec3 c, float turns) {
  float a = turns * 6.2831853;
  vec3 k = vec3(0.57735027);
  float cs = cos(a), sn = sin(a);
  return c * cs + cross(k, c) * sn + k * dot(k, c) * (1.0 - cs);
}
#endif

vec4 ScreenStep(vec2 at) {
  vec2 px = PixSize(0).xy;
#if defined(EDGE_DETECT)
  return vec4(vec3(1.0 - DepthEdge(Col, at, px)), 1.0);
#elif defined(EDGE_DETECT_A)
  vec3 sum = vec3(0.0);
  for (int y = -1; y <= 1; y++)
    for (int x = -1; x <= 1; x++) sum += texture(Col, at + vec2(x, y) * px).rgb;
  return vec4(sum / 9.0, 1.0);
#elif defined(EDGE_SOFTEN)
#ifdef WIDE
  vec2 d = 2.0 * px;
#else
  vec2 d = px;
#endif
  vec4 c = texture(Col, at);
  vec2 zp = 1.0 / vec2(textureSize(Pos, 0));
  float k = DepthEdge(Pos, at, zp) * clamp(Step(0).x, 0.0, 1.0);
  vec3 around = 0.25 * (texture(Col, at + vec2(d.x, 0.0)).rgb + texture(Col, at - vec2(d.x, 0.0)).rgb +
                        texture(Col, at + vec2(0.0, d.y)).rgb + texture(Col, at - vec2(0.0, d.y)).rgb);
  return vec4(mix(c.rgb, 0.5 * (c.rgb + around), k), c.a);
#elif defined(FXAA)
  vec4 m = texture(Col, at);
  float lNW = Luma(texture(Col, at + vec2(-px.x, -px.y)).rgb), lNE = Luma(texture(Col, at + vec2(px.x, -px.y)).rgb);
  float lSW = Luma(texture(Col, at + vec2(-px.x, px.y)).rgb), lSE = Luma(texture(Col, at + vec2(px.x, px.y)).rgb);
  float lM = Luma(m.rgb);
  float lo = min(lM, min(min(lNW, lNE), min(lSW, lSE))), hi = max(lM, max(max(lNW, lNE), max(lSW, lSE)));
  if (hi - lo < max(0.0312, hi * 0.125)) return m; // no edge worth the blur
  // Across the gradient is along the edge.
  vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
  float reduce = max((lNW + lNE + lSW + lSE) * 0.03125, 1.0 / 128.0);
  dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), -8.0, 8.0) * px;
  vec3 a = 0.5 * (texture(Col, at - dir / 6.0).rgb + texture(Col, at + dir / 6.0).rgb);
  vec3 b = 0.5 * a + 0.25 * (texture(Col, at - dir * 0.5).rgb + texture(Col, at + dir * 0.5).rgb);
  float lb = Luma(b);
  return vec4(lb < lo || lb > hi ? a : b, m.a); // the wider blur only while it stays in range
#elif defined(MLAA_EDGE)
  ivec2 p = ivec2(gl_FragCoord.xy);
  float l = Luma(texelFetch(Col, p, 0).rgb);
  ivec2 last = textureSize(Col, 0) - 1;
  float left = Luma(texelFetch(Col, max(p - ivec2(1, 0), ivec2(0)), 0).rgb);
  float top = Luma(texelFetch(Col, max(p - ivec2(0, 1), ivec2(0)), 0).rgb);
  float right = Luma(texelFetch(Col, min(p + ivec2(1, 0), last), 0).rgb);
  float bottom = Luma(texelFetch(Col, min(p + ivec2(0, 1), last), 0).rgb);
  const float t = 0.1;
  vec2 e = step(vec2(t), abs(vec2(l - left, l - top)));
  // Marked beside any edge, so that both pixels at an edge are blended.
  if (e.x + e.y == 0.0 && abs(l - right) < t && abs(l - bottom) < t) discard;
  return vec4(e, 0.0, 1.0);
#elif defined(MLAA_BLEND)
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec4 e = At(Col, p);
  vec4 w = vec4(0.0);
  if (e.g > 0.5) w.rg = RunAreas(p, ivec2(1, 0), ivec2(0, 1), 1); // the top edge runs along x
  if (e.r > 0.5) w.ba = RunAreas(p, ivec2(0, 1), ivec2(1, 0), 0); // the left edge along y
  return w;
#elif defined(MLAA)
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec4 c = At(Col, p), w = At(Col1, p);
  float fromBelow = At(Col1, p + ivec2(0, 1)).g, fromRight = At(Col1, p + ivec2(1, 0)).a;
  vec3 r = c.rgb + w.r * (At(Col, p - ivec2(0, 1)).rgb - c.rgb) + w.b * (At(Col, p - ivec2(1, 0)).rgb - c.rgb) +
           fromBelow * (At(Col, p + ivec2(0, 1)).rgb - c.rgb) + fromRight * (At(Col, p + ivec2(1, 0)).rgb - c.rgb);
  return vec4(r, c.a);
#elif defined(OUTLINE)
  vec4 own = texture(Col1, at), best = own;
  for (int y = -1; y <= 1; y++)
    for (int x = -1; x <= 1; x++) {
      vec4 s = texture(Col1, at + vec2(x, y) * px);
      if (s.a > best.a) best = s;
    }
  return vec4(best.rgb, best.a - own.a);
#elif defined(CEL_SHADE)
  vec4 l = texture(Col, at);
  float i = max(max(l.r, l.g), l.b);
  float q = texture(Det1, vec2(clamp(i, 0.0, 1.0), 0.5)).r;
  return vec4(i > 1e-5 ? l.rgb * (q / i) : vec3(0.0), texture(Det1, vec2(clamp(l.a, 0.0, 1.0), 0.5)).r);
#elif defined(COL_TRANS)
  vec4 c = texture(Col, at);
  vec4 h = vec4(c.rgb, 1.0);
  return vec4(dot(Color(0), h), dot(Color(1), h), dot(Color(2), h), c.a);
#elif defined(COL_TRANS_HB)
  vec4 c = texture(Col, at);
  return vec4(TurnHue(c.rgb, Color(0).x) * Color(0).y, c.a);
#elif defined(COL_TRANS_HSB)
  vec4 c = texture(Col, at);
  vec3 h = TurnHue(c.rgb, Color(0).x);
  float g = Luma(h);
  return vec4(mix(vec3(g), h, Color(0).y) * Color(0).z, c.a);
#elif defined(TITLES)
  vec4 c = texture(Col, at) * Color(0);
  float rim = 0.0;
  for (int y = -1; y <= 1; y++)
    for (int x = -1; x <= 1; x++) rim = max(rim, texture(Col, at + vec2(x, y) * px).a);
  rim *= Color(1).a;
  float a = c.a + rim * (1.0 - c.a);
  return vec4(c.rgb * (c.a / max(a, 1e-5)), a);
#elif defined(FADE)
  vec4 c = texture(Col, at);
  return vec4(mix(c.rgb, Color(0).rgb, clamp(Step(0).x, 0.0, 1.0)), c.a);
#else
  return texture(Col, at);
#endif
}
#endif
