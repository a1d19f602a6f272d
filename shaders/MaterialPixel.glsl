// Pixel stage of the material families: the surface a material gives at a pixel (colour, alpha,
// normal, specular, glow) from its images and values. Included inside PIXEL.
//
// Switches read here (0 when not defined):
//   MATERIALS 1..3: with more than one, the materials mix by the vertex's material weights, each
//             with its "MultiMaterial" block and images ("Col1", "Nrm1", "Det1", "Mac1", ...)
//   BASE      0 no image; 1 "Col" (rgb colour, alpha); 2 "Col" and "Nrm" (base1: specular r,
//             normal y g, alpha or glow b, normal x a), "Col" alpha then the bump height
//   BUMP      2 normal map from base1 scaled by normalScale; 3..5 parallax from the height in
//             "Col" alpha, 3 one step, 4 four, 5 eight
//   DETAIL    "Det": r the detail value added around 0.5 by detailPower, at uv * detailScale
//   MACRO     "Mac": rgb colour over the surface at a sixteenth of the scale, doubled
//   REFLECT   "Rfl": a cube image by the view reflection, added by reflect
//   COLORS    times the vertex colour
//   ALPHA_TEST discards below half alpha; ALPHA_BASE names the alpha source the same way: 1
//             "Col" alpha, 2 "Nrm" blue
//   VELOCITY  VelocityOut(): the pixel's motion for the velocity target (see below)
// "Material" registers: 0 colour, 1 light-map colour and specular, 2 custom, glow, normalScale,
// bump, 3 texScale, detailScale, detailPower, reflect. "MultiMaterial" registers: 0 colour,
// 1 base1 multiplier, 2 base1 addend, 3 and 4.xy the bump block, 4.z texScale, 4.w detailScale,
// 5.x detail multiplier, 5.y detail addend, 5.z macro.

#ifndef MATERIALS
#define MATERIALS 1
#endif
#ifndef BASE
#define BASE 0
#endif
#ifndef BUMP
#define BUMP 0
#endif
#ifndef DETAIL
#define DETAIL 0
#endif
#ifndef MACRO
#define MACRO 0
#endif
#ifndef REFLECT
#define REFLECT 0
#endif
#ifndef COLORS
#define COLORS 0
#endif
#ifndef ALPHA_TEST
#define ALPHA_TEST 0
#endif
#ifndef ALPHA_BASE
#define ALPHA_BASE 0
#endif

in vec3 viewPos;
in vec3 viewNrm;
in vec3 viewTan;
in vec2 uv;
in vec2 uv1;
in vec4 vtxColor;
in vec4 matWeights;
in float vtxSize;
#ifdef VELOCITY
in vec3 viewVel;
// The velocity target holds the motion relative to the camera divided by the view depth (the
// screen motion's source, scaled alike at every distance) in three channels, centred on 128 of
// 255 so that a still pixel reads exactly zero in eight bits.
vec4 VelocityOut() { return vec4(clamp(viewVel / max(viewPos.z, 1e-6), -1.0, 1.0) * (127.0 / 255.0) + 128.0 / 255.0, 0.0); }
#endif

struct Surface {
  vec4 color;     // rgb albedo, alpha
  vec3 normal;    // view space, unit
  float specular;
  float glow;
};

void AlphaTest(float alpha) {
  if (alpha < 0.5) discard;
}

// The alpha of an alpha-tested pass that needs coverage only.
float CoverageAlpha(vec2 at) {
#if ALPHA_BASE == 2
  return texture(Nrm, at).b * Material(0).a;
#elif ALPHA_BASE == 1
  return texture(Col, at).a * Material(0).a;
#else
  return Material(0).a;
#endif
}

// Parallax: the texture coordinates moved along the view by the height in base0's alpha.
vec2 Parallax(vec2 at, vec3 n, vec3 t) {
#if BUMP >= 3
  vec3 b = cross(n, t);
  vec3 eye = normalize(-viewPos);
  vec2 dir = vec2(dot(eye, t), dot(eye, b)) / max(dot(eye, n), 0.2);
  float height = Material(2).w;
#if BUMP == 3
  at += (texture(Col, at).a - 0.5) * height * dir;
#else
  const int STEPS = BUMP == 4 ? 4 : 8;
  for (int i = 0; i < STEPS; i++) at += (texture(Col, at).a - 0.5) * height * dir / float(STEPS);
#endif
#endif
  return at;
}

vec3 NormalFrom(vec2 xy, vec3 n, vec3 t) {
  vec3 b = cross(n, t);
  float z = sqrt(clamp(1.0 - dot(xy, xy), 0.0, 1.0));
  return normalize(t * xy.x + b * xy.y + n * z);
}

#if MATERIALS == 1
Surface MaterialSurface() {
  Surface s;
  vec3 n = normalize(viewNrm);
  vec3 t = viewTan - n * dot(viewTan, n);
  t = dot(t, t) > 1e-8 ? normalize(t) : vec3(1.0, 0.0, 0.0);
  vec2 at = Parallax(uv * Material(3).x, n, t);
  s.color = Material(0);
  s.specular = Material(1).w;
  s.glow = Material(2).y;
#if BASE >= 1
  vec4 c = texture(Col, at);
  s.color.rgb *= c.rgb;
#endif
#if BASE == 2
  vec4 b1 = texture(Nrm, at);
  s.color.a *= b1.b;
  s.specular *= b1.r;
#elif BASE == 1
  s.color.a *= c.a;
#endif
  s.normal = n;
#if BUMP >= 2 && BASE == 2
  s.normal = NormalFrom((b1.ag * 2.0 - 1.0) * Material(2).z, n, t);
#endif
#if DETAIL
  vec4 d = texture(Det, at * Material(3).y);
  s.color.rgb += (d.r - 0.5) * Material(3).z;
#endif
#if MACRO
  s.color.rgb *= texture(Mac, at * 0.0625).rgb * 2.0;
#endif
#if REFLECT
  s.color.rgb += texture(Rfl, reflect(normalize(viewPos), s.normal)).rgb * Material(3).w;
#endif
#if COLORS
  s.color *= vtxColor;
#endif
  return s;
}
#else
// One material's share of a mixed surface, scaled by its weight. m: its "MultiMaterial" registers.
void MultiTerm(sampler2D col, sampler2D nrm, sampler2D det, sampler2D mac, vec4 m0, vec4 m1, vec4 m2, vec4 m4,
               vec4 m5, float weight, inout vec4 color, inout vec2 nxy, inout float shine, inout float glow) {
  vec2 at = uv * m4.z;
  vec4 c = m0;
#if BASE >= 1
  c.rgb *= texture(col, at).rgb;
#endif
#if BASE == 2
  vec4 v = texture(nrm, at) * m1 + m2;
#else
  vec4 v = m2;
#endif
#if DETAIL
  c.rgb += texture(det, at * m4.w).r * m5.x + m5.y;
#endif
#if MACRO
  if (m5.z > 0.5) c.rgb *= texture(mac, at * 0.0625).rgb * 2.0;
#endif
  color += c * weight;
  nxy += v.wy * weight;
  shine += v.x * weight;
  glow += v.z * weight;
}
Surface MaterialSurface() {
  Surface s;
  vec3 n = normalize(viewNrm);
  vec3 t = viewTan - n * dot(viewTan, n);
  t = dot(t, t) > 1e-8 ? normalize(t) : vec3(1.0, 0.0, 0.0);
  vec4 w = matWeights;
#if MATERIALS == 2
  w.zw = vec2(0.0);
#endif
  w /= max(w.x + w.y + w.z + w.w, 1e-4);
  vec4 color = vec4(0.0);
  vec2 nxy = vec2(0.0);
  float shine = 0.0, glow = 0.0;
  MultiTerm(Col, Nrm, Det, Mac, MultiMaterial0(0), MultiMaterial0(1), MultiMaterial0(2), MultiMaterial0(4),
            MultiMaterial0(5), w.x, color, nxy, shine, glow);
  MultiTerm(Col1, Nrm1, Det1, Mac1, MultiMaterial1(0), MultiMaterial1(1), MultiMaterial1(2), MultiMaterial1(4),
            MultiMaterial1(5), w.y, color, nxy, shine, glow);
#if MATERIALS == 3
  MultiTerm(Col2, Nrm2, Det2, Mac2, MultiMaterial2(0), MultiMaterial2(1), MultiMaterial2(2), MultiMaterial2(4),
            MultiMaterial2(5), w.z, color, nxy, shine, glow);
#endif
  s.color = color;
  s.specular = shine;
  s.glow = glow;
  s.normal = BUMP >= 2 ? NormalFrom(nxy, n, t) : n;
#if COLORS
  s.color *= vtxColor;
#endif
  return s;
}
#endif
