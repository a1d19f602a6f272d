#version 330 core
// "Water". SURFACE techniques draw a water surface: lakes and rivers from their mesh (world
// positions through "MatrixOC" element 0), OCEAN from the screen grid: each grid vertex (x across,
// y down the screen) is laid on the plane's screen band (y * "WaterYMulAdd".x + .y), carried along
// its view ray onto the plane ("WaterPlnPos", "WaterPlnNrm" in view space) and lifted along the
// normal by the height image "Nrm1" ("WaterBumpDot" picks its channel) times "WaterWave".
// The surface: normals of "Nrm" at two scales scrolled by "WaterOfs" and "WaterFlow", Fresnel
// pow(1 - n.v, "WaterFresnelPow"), the planar reflection "Col1" (clamped to "WaterClamp") times
// "WaterRfl" plus the fake reflection "Rfl" times "WaterRflFake", the refraction "Col2" offset by
// n * "WaterRfr", depth absorption by "WaterDns" (density, added opacity), specular "WaterSpc" of
// the light "Light_dir", shadowed by its SHADOW_MAPS maps when lit forward.
//   DEFERRED  writes the water targets: its unlit light with how much of the scene it hides, its
//             view normal with the share of its body the lights reach, its view depth
//   otherwise lit and drawn over the scene copy; SOFT fades it in by the scene depth at the shore
// APPLY (R: refraction) composes the deferred water targets ("Col3" colour, "Nrm" view normal and
// the body's share, "Lum" the lights' passes on the water) over the scene "Col2"; UNDER tints the scene by the length of each view ray under the plane
// ("WaterPlnPos", "WaterPlnNrm") between "WaterUnderCol0" and "WaterUnderCol1", faded in by
// "WaterUnder"; R draws the scene "Col" wobbled by "Step", else the tint is blended over it.

#define MATRIX3(c) c(0), c(1), c(2)

#ifdef VERTEX
in vec4 vPos;
#ifdef POSCLIP
in vec2 vTex0;
out vec2 uv;
#else
out vec3 viewPos;
out vec3 worldPos;
#endif

vec3 ToWorld(vec3 view) {
  vec3 t = vec3(MatrixCam(0).w, MatrixCam(1).w, MatrixCam(2).w);
  return mat3(MatrixCam(0).xyz, MatrixCam(1).xyz, MatrixCam(2).xyz) * (view - t);
}

void main() {
#ifdef POSCLIP
  gl_Position = vec4(vPos.xy, 1.0, 1.0);
  uv = vTex0;
#else
#ifdef OCEAN
  float sy = vPos.y * WaterYMulAdd(0).x + WaterYMulAdd(0).y; // from the top of the view
  vec2 clip = vec2(vPos.x * 2.0 - 1.0, 1.0 - sy * 2.0);
  vec3 ray = vec3((clip - MatrixProj(1).xy) / MatrixProj(0).xy, 1.0);
  vec3 n = WaterPlnNrm(0).xyz;
  float range = Viewport(0).y;
  float den = dot(ray, n);
  float t = den != 0.0 ? dot(WaterPlnPos(0).xyz, n) / den : -1.0;
  vec3 view = ray * t;
  if (t <= 0.0 || length(view) > range) {
    // Past the horizon: the plane's point at the view range in the ray's direction along it.
    vec3 along = ray - n * dot(ray, n);
    view = along / max(length(along), 1e-6) * range + n * dot(WaterPlnPos(0).xyz, n);
  }
  // The waves: the height image at the point's place on the plane (centred on the plane, as the
  // visibility box of the plane is), scrolled with the surface.
  vec3 world = ToWorld(view);
  vec2 flow = WaterOfs(0).xy + vec2(WaterFlow(0).x * 0.01);
  float h = dot(textureLod(Nrm1, world.xz / WaterScaleBump(0).x + flow, 0.0), WaterBumpDot(0));
  view += n * ((h - 0.5) * WaterWave(0).x);
#else
  vec4 p = vec4(vPos.xyz, 1.0);
  vec3 view = vec3(dot(p, MatrixOC(0)), dot(p, MatrixOC(1)), dot(p, MatrixOC(2)));
#endif
  viewPos = view;
  worldPos = ToWorld(view);
  gl_Position = vec4(view.xy * MatrixProj(0).xy + MatrixProj(1).xy, view.z * MatrixProj(0).z + MatrixProj(1).z,
                     view.z * MatrixProj(0).w + MatrixProj(1).w);
  gl_ClipDistance[0] = dot(gl_Position, CLIP_PLANE);
#endif
}
#endif

#ifdef PIXEL
layout(location = 0) out vec4 Out;

#ifdef POSCLIP
in vec2 uv;

// The view-space point of a screen position at view depth z.
vec3 ViewAt(vec2 at, float z) {
  vec2 clip = vec2(at.x * 2.0 - 1.0, 1.0 - at.y * 2.0);
  return vec3((clip - MatrixProj(1).xy) / MatrixProj(0).xy * z, z);
}

void main() {
#if defined(APPLY)
  // "Col3": the water's unlit light (rgb) and how much of the scene it hides (a), "Nrm" its view
  // normal and its body's share; "Lum" the frame's lights on the surface (rgb diffuse, a shine).
  vec4 water = texture(Col3, uv);
  vec4 nrm = texture(Nrm, uv);
  vec4 light = texture(Lum, uv);
  vec2 at = uv;
#ifdef REFRACT
  at += (nrm.xy * 2.0 - 1.0) * WaterRfr(0).x * water.a;
#endif
  vec3 scene = texture(Col2, at).rgb;
  vec3 lit = WaterCol(0).rgb * light.rgb * nrm.a + light.a * WaterSpc(0).x * step(1e-4, water.a);
  Out = vec4(scene * (1.0 - water.a) + water.rgb + lit, texture(Col2, uv).a);
#else
  vec2 at = uv;
#ifdef REFRACT
  at += vec2(sin(Step(0).x * 2.0 + uv.y * 20.0), cos(Step(0).x * 1.7 + uv.x * 20.0)) * WaterUnderRfr(0).x;
#endif
  // The part of the view ray to the scene point that lies under the surface: the camera (the
  // view-space origin) is at height hc over it, the point at hp.
  vec3 p = ViewAt(at, texture(Pos, at).r);
  vec3 n = WaterPlnNrm(0).xyz;
  float hc = -dot(WaterPlnPos(0).xyz, n), hp = dot(p - WaterPlnPos(0).xyz, n);
  float part = hc < 0.0 ? (hp < 0.0 ? 1.0 : hc / (hc - hp)) : (hp < 0.0 ? hp / (hp - hc) : 0.0);
  float through = 1.0 - pow(1.0 - WaterDns(0).x, length(p) * part);
  vec3 tint = mix(WaterUnderCol0(0).rgb, WaterUnderCol1(0).rgb, through);
  float a = clamp(through + WaterDns(0).y * part, 0.0, 1.0) * WaterUnder(0).x;
#ifdef REFRACT
  Out = vec4(mix(texture(Col, at).rgb, tint, a), 1.0);
#else
  Out = vec4(tint, a);
#endif
#endif
}

#else
in vec3 viewPos;
in vec3 worldPos;
#ifdef DEFERRED
layout(location = 1) out vec4 OutNrm;
layout(location = 2) out vec4 OutDepth;
#elif defined(SHADOW_MAPS)
#if SHADOW_MAPS > 0
#define WATER_SHADOWS SHADOW_MAPS
#include "Shadows.glsl"
#endif
#endif

void main() {
  vec2 flow = WaterOfs(0).xy + vec2(WaterFlow(0).x * 0.01);
  vec2 t0 = worldPos.xz / WaterScaleNrm(0).x + flow;
  vec2 t1 = worldPos.xz / (WaterScaleNrm(0).x * 0.37) - flow * 0.7;
  vec2 bump = (texture(Nrm, t0).xy + texture(Nrm, t1).xy - 1.0) * WaterRgh_2(0).x;
  vec3 worldNrm = normalize(vec3(bump.x, 1.0, bump.y));
  vec3 n = normalize(vec3(dot(worldNrm, MatrixCam(0).xyz), dot(worldNrm, MatrixCam(1).xyz), dot(worldNrm, MatrixCam(2).xyz)));
  vec3 v = normalize(-viewPos);
  float fresnel = pow(1.0 - max(dot(n, v), 0.0), WaterFresnelPow(0).x);
  ivec2 size = textureSize(Pos, 0); // the render size (the scene copy is unbound when deferred)
  vec2 screen = gl_FragCoord.xy / vec2(max(size, ivec2(1)));

  vec3 base = WaterCol(0).rgb * texture(Col, worldPos.xz / WaterScaleDif(0).x + flow * 0.5).rgb;
  // The planar reflection, clamped inside the reflection's rectangle.
  // Reflection and refraction are shifted on the screen by the waves' tilt (the world normal's
  // sideways part, none on calm water); the reflection image is 1 / "WaterRes" of the screen.
  vec2 rAt = (screen + bump * WaterRfrRfl(0).x) / WaterRes(0).x;
  if (WaterClamp(0).z > WaterClamp(0).x) rAt = clamp(rAt, WaterClamp(0).xy, WaterClamp(0).zw);
  vec3 r = reflect(-v, n);
  vec3 reflection = texture(Col1, rAt).rgb * WaterRfl(0).x + texture(Rfl, r.xy * 0.5 + 0.5).rgb * WaterRflFake(0).x;

  float sceneZ = texture(Pos, screen).r;
  float depth = max(sceneZ - viewPos.z, 0.0);
  vec3 refraction = texture(Col2, screen + bump * WaterRfr(0).x).rgb;
  float absorb = clamp(1.0 - pow(1.0 - WaterDns(0).x, depth) + WaterDns(0).y, 0.0, 1.0);
  vec3 body = mix(refraction, base, absorb);

  vec3 toLight = Light_dir(0).xyz;
  // Forward-lit water under the sun's shadow maps: its light and highlight fall where the sun reaches.
  float sun = 1.0;
#ifdef WATER_SHADOWS
  sun = ShadowDir(viewPos, WATER_SHADOWS);
#endif
  float lambert = max(dot(n, toLight), 0.0) * sun;
  float shine = pow(max(dot(r, toLight), 0.0), 64.0) * WaterSpc(0).x * sun;
  vec3 lit = body * (AmbColor(0).rgb + Light_dir(1).rgb * lambert);
  vec3 c = mix(lit, reflection + WaterFresnelColor(0).rgb, fresnel) + Light_dir(1).rgb * shine;
#ifdef DEFERRED
  // The scene is lit later and laid under the water by "Apply": what the water adds of its own
  // (its lit body where it absorbs, the reflection, the highlight) and how much of the scene it
  // hides, faded in at the shore.
  // The lights come later, gathered by their water passes: here the ambient part only, and for the
  // lights the body's share (times the material's colour when applied).
  float hide = 1.0 - (1.0 - absorb) * (1.0 - fresnel);
  float share = absorb * (1.0 - fresnel);
  vec3 own = mix(base * AmbColor(0).rgb * absorb, reflection + WaterFresnelColor(0).rgb, fresnel);
  float shore = clamp(depth * 4.0, 0.0, 1.0);
  Out = vec4(own * shore, hide * shore);
  OutNrm = vec4(n * 0.5 + 0.5, share * shore);
  OutDepth = vec4(viewPos.z);
#else
#ifdef SOFT
  c = mix(texture(Col2, screen).rgb, c, clamp(depth * 4.0, 0.0, 1.0));
#endif
  Out = vec4(c, 1.0);
#endif
}
#endif
#endif
