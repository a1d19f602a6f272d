#version 330 core
#ifdef PARTICLE
#include "Particle.glsl"
#elif defined(DECAL)
#include "Decal.glsl"
#else
// Main shader family: the immediate drawer's vertex kinds, image and font drawing, 3D debug
// shapes, billboards and the renderer's quads. Main.desc lists the constants, images and the
// techniques with their switches.
//
// NAME(i) is register i (a vec4) of the constant NAME; single values sit in register 0's x.
// Matrices take one register per result component: register i holds component i of the x axis,
// the y axis, the z axis and the position, so p' = (dot(p1, r0), dot(p1, r1), ...) with p1 = (p, 1).
// Positions follow Direct3D: clip space y up, depth 0..1, texture v growing downward. 3D
// positions are clipped by the device's clip plane, CLIP_PLANE, while it is switched on.
//
// Switches:
//   POS2D    position in screen units, to clip space by "Coords" (scale x, scale y, offset x, y)
//   POSCLIP  position given in clip space at the far plane (full-screen and rectangle quads)
//   POS3D    world position, through "MatrixCam" (world to view) and "MatrixProj"
//   POSOBJ   object position, through "MatrixOC" element 0 (object to view) and "MatrixProj"
//   POSBILB  billboard corner: world position, grown in view space by the corner (TEXCOORD0)
//            and the half size (TEXCOORD1)
//   DEPTH    2D drawing at the depth "FontDepth" instead of 0
//   TEX      samples "Col" at TEXCOORD0
//   VTXCOL   multiplies by the vertex colour (COLOR 1)
//   FLAT     the colour "Color[0]"
//   COLORED  colour * "Color[0]" + "Color[1]"
//   MASK     alpha times the alpha of "Col1" at TEXCOORD1
//   CHANNEL  shows one channel (x, z or w) of "Col" as opaque grey
//   NORMALMAP shows "Col" as a normal map whose x and y are stored, z rebuilt
//   CUBIC    bicubic sampling of "Col", its size in texels in "ImgSize"
//   QUAD2D   the 2D quad run: per vertex the texture position in POSITION's z and w, COLOR 0
//            the colour and COLOR 1 the added colour as integral bytes (times 1 / 255 as the
//            colour parameters hold them), TEXCOORD2 the clip in window pixels (left, top, right,
//            bottom), kept as the scissor test keeps pixels; QUAD_KIND 0 the colour, 1 "Col" *
//            colour + added, 2 a glyph of the page "Col1" as FONT with the vertex's colour in
//            place of "Color[0]", its shade from COLOR 1's red (255: 3.5, else -1.5) and its
//            shadow strength from its green (byte / 255) in place of "FontShadow"
//   FONT     grey font page: glyph coverage in alpha, its shadow in red; "FontShadow" scales the
//            shadow, "FontShade" darkens toward the bottom by the vertex's PSIZE value (3.5 on
//            the top corners, -1.5 on the bottom ones)
//   LASER    3D line tube: "Color[0]" fading where the surface turns away from the eye
//   NORMAL_OUT also writes the view-space normal to the second target
//   STEP_ALPHA alpha times "Step" (the screen fade)
//   RIPPLE   "Col" through the window ripple: sine waves of "Rppl" displace the coordinates
// The renderer's full-screen steps (POSCLIP TEX, the source in "Col"):
//   BLUR=x|y  Gaussian blur along the axis, HQ with more taps; MAXF=x|y the largest neighbour
//   EDGE_MASK 1 where the alpha of "Col" changes between neighbours
//   LINEARIZE device depth to view z (PERSPECTIVE: z = m32 / (d - m22), else (d - m32) / m22);
//   REBUILD   the inverse, from view z into the depth buffer
//   COL_LIGHT albedo "Col" lit by "Lum" (rgb diffuse, a specular), alpha the glow; CLAMP_VIEW
//             keeps the samples inside the view
//   FOG       "FogColor_Density" over the frame by the view z in "Pos": alpha 1 - (1 - density)^z
//   CLEAR_SKY_VEL the camera's own velocity at the view range
//   COMBINE, COMBINE_SS, COMBINE_SS_ALPHA  the frame with alpha 1 where z < 0.999 range
//   PALETTE   each channel of "Col" reads its row (of four) of the palette "Col1" at u = its value
// The steps after the lights (edges, anti-aliasing, outlines, colour transforms): shaders/ScreenSteps.glsl.
// Lights and shadows: shaders/LightSteps.glsl. Shadow volumes (the callback draws casters with them):
//   STENCIL_VOLUME=1|2 object position and normal through "MatrixOC" element 0; a vertex whose
//             normal faces away from the light ("ShdStencilVec": its direction (1) or position
//             (2) in view space) is pushed away from it by "ShdStencilRange"; SKIN blends the
//             "MatrixOC" elements of the vertex's bones

#define MATRIX3(c) c(0), c(1), c(2)

#if defined(SKY) || defined(SUN_RAYS) || defined(SUN_RAYS_PRE)
#include "Sky.glsl"
#else

#ifdef VERTEX
// --- vertex stage ---
vec3 TransformPos(vec3 p, vec4 r0, vec4 r1, vec4 r2) {
  vec4 h = vec4(p, 1.0);
  return vec3(dot(h, r0), dot(h, r1), dot(h, r2));
}
vec3 TransformDir(vec3 d, vec4 r0, vec4 r1, vec4 r2) { return vec3(dot(d, r0.xyz), dot(d, r1.xyz), dot(d, r2.xyz)); }
// The projection's changing elements: a = (m00, m11, m22, m23), b = (m30, m31, m32, m33).
vec4 Project(vec3 p, vec4 a, vec4 b) { return vec4(p.xy * a.xy + b.xy, p.z * a.z + b.z, p.z * a.w + b.w); }

in vec4 vPos;
#ifdef TEX
in vec2 vTex0;
out vec2 uv;
#endif
#if defined(MASK) || defined(POSBILB)
in vec2 vTex1;
#endif
#ifdef MASK
out vec2 uvMask;
#endif
#ifdef VTXCOL
in vec4 vCol1;
out vec4 vtxColor;
#endif
#ifdef FONT
in float vPSize;
out float shade;
#endif
#ifdef QUAD2D
in vec4 vCol0, vCol1, vTex2;
// The colour's bytes, the added colour's (a glyph's shadow strength, float bits), the clip's
// left | top << 16 and right | bottom << 16.
flat out uvec4 quad;
#if QUAD_KIND == 1
out vec2 uv;
#elif QUAD_KIND == 2
out vec3 uvShade;
#endif
#endif
#ifdef LASER
in vec3 vNrm;
out vec3 viewPos;
out vec3 viewNrm;
#endif
#ifdef STENCIL_VOLUME
in vec3 vNrm;
#ifdef SKIN
in vec4 vBlendIdx;
in vec4 vBlendW;
#endif
#endif

#if defined(QUAD2D) && QUAD_KIND == 2
// b / 255 rounded as a float division rounds it: in binary b / 255 repeats b's 8 bits, so it is
// its 24 leading bits plus one for the bit after them (b's leading 1 again, never a tie).
float ByteFraction(uint b) {
  if (b == 0u) return 0.0;
  int top = int(floatBitsToUint(float(b)) >> 23) - 127; // b's leading bit
  return float(((b * 0x01010101u) >> uint(top + 1)) + 1u) * uintBitsToFloat(uint(96 + top) << 23);
}
#endif

void main() {
#if defined(POS2D)
#ifdef DEPTH
  float z = FontDepth(0).x;
#else
  float z = 0.0;
#endif
  gl_Position = vec4(vPos.xy * Coords(0).xy + Coords(0).zw, z, 1.0);
#elif defined(POSCLIP)
  gl_Position = vec4(vPos.xy, 1.0, 1.0); // on the far plane: read-only depth tests pick geometry or sky
#elif defined(STENCIL_VOLUME)
#ifdef SKIN
  vec3 view = vec3(0.0), nrm = vec3(0.0);
  for (int k = 0; k < 4; k++) {
    int m = int(vBlendIdx[k]) * 3;
    view += TransformPos(vPos.xyz, MatrixOC(m), MatrixOC(m + 1), MatrixOC(m + 2)) * vBlendW[k];
    nrm += TransformDir(vNrm, MatrixOC(m), MatrixOC(m + 1), MatrixOC(m + 2)) * vBlendW[k];
  }
#else
  vec3 view = TransformPos(vPos.xyz, MATRIX3(MatrixOC)), nrm = TransformDir(vNrm, MATRIX3(MatrixOC));
#endif
#if STENCIL_VOLUME == 1
  vec3 away = normalize(ShdStencilVec(0).xyz);
#else
  vec3 away = normalize(view - ShdStencilVec(0).xyz);
#endif
  if (dot(nrm, away) > 0.0) view += away * ShdStencilRange(0).x;
  gl_Position = Project(view, MatrixProj(0), MatrixProj(1));
#elif defined(POSOBJ)
  gl_Position = Project(TransformPos(vPos.xyz, MATRIX3(MatrixOC)), MatrixProj(0), MatrixProj(1));
#elif defined(POSBILB)
  vec3 view = TransformPos(vPos.xyz, MATRIX3(MatrixCam));
  view.xy += vec2(vTex0.x * 2.0 - 1.0, 1.0 - vTex0.y * 2.0) * vTex1;
  gl_Position = Project(view, MatrixProj(0), MatrixProj(1));
#else
  vec3 view = TransformPos(vPos.xyz, MATRIX3(MatrixCam));
  gl_Position = Project(view, MatrixProj(0), MatrixProj(1));
#endif
#if !defined(POS2D) && !defined(POSCLIP)
  gl_ClipDistance[0] = dot(gl_Position, CLIP_PLANE); // used while the device's clip plane is on
#endif
#ifdef TEX
  uv = vTex0;
#endif
#ifdef MASK
  uvMask = vTex1;
#endif
#ifdef VTXCOL
  vtxColor = vCol1;
#endif
#ifdef FONT
  shade = vPSize;
#endif
#ifdef QUAD2D
  // Pixels 0 .. 65534 keep or lose the clip's pixels as the unclamped clip does.
  uvec4 clip = uvec4(clamp(vTex2, 0.0, 65535.0));
  uvec4 mul = uvec4(vCol0), add = uvec4(vCol1);
  quad = uvec4(mul.r | mul.g << 8 | mul.b << 16 | mul.a << 24, add.r | add.g << 8 | add.b << 16 | add.a << 24,
               clip.x | clip.y << 16, clip.z | clip.w << 16);
#if QUAD_KIND == 2
  quad.y = floatBitsToUint(ByteFraction(add.g));
#endif
#if QUAD_KIND == 1
  uv = vPos.zw;
#elif QUAD_KIND == 2
  uvShade = vec3(vPos.zw, vCol1.x > 127.5 ? 3.5 : -1.5);
#endif
#endif
#ifdef LASER
  viewPos = view;
  viewNrm = TransformDir(vNrm, MATRIX3(MatrixCam));
#endif
}
#endif

#ifdef PIXEL
// --- pixel stage ---
#ifdef TEX
in vec2 uv;
#endif
#ifdef MASK
in vec2 uvMask;
#endif
#ifdef VTXCOL
in vec4 vtxColor;
#endif
#ifdef FONT
in float shade;
#endif
#ifdef QUAD2D
flat in uvec4 quad;
#if QUAD_KIND == 1
in vec2 uv;
#elif QUAD_KIND == 2
in vec3 uvShade;
#endif
vec4 QuadColor(uint bytes) { return vec4(uvec4(bytes) >> uvec4(0u, 8u, 16u, 24u) & 255u) * (1.0 / 255.0); }
#endif
#ifdef LASER
in vec3 viewPos;
in vec3 viewNrm;
#endif

layout(location = 0) out vec4 Out;
#ifdef NORMAL_OUT
layout(location = 1) out vec4 OutNrm;
#endif

#ifdef CUBIC
// Cubic B-spline filter from four bilinear samples.
vec4 SampleCubic(vec2 at) {
  vec2 size = max(ImgSize(0).xy, vec2(1.0));
  vec2 t = at * size - 0.5;
  vec2 i = floor(t), f = t - i;
  vec2 f2 = f * f, f3 = f2 * f;
  vec2 w0 = (1.0 - 3.0 * f + 3.0 * f2 - f3) / 6.0;
  vec2 w1 = (4.0 - 6.0 * f2 + 3.0 * f3) / 6.0;
  vec2 w2 = (1.0 + 3.0 * f + 3.0 * f2 - 3.0 * f3) / 6.0;
  vec2 w3 = f3 / 6.0;
  vec2 g0 = w0 + w1, g1 = w2 + w3;
  vec2 h0 = (i - 0.5 + w1 / g0) / size, h1 = (i + 1.5 + w3 / g1) / size;
  return g0.y * (g0.x * texture(Col, vec2(h0.x, h0.y)) + g1.x * texture(Col, vec2(h1.x, h0.y))) +
         g1.y * (g0.x * texture(Col, vec2(h0.x, h1.y)) + g1.x * texture(Col, vec2(h1.x, h1.y)));
}
#endif

#include "RendererSteps.glsl"
#include "ScreenSteps.glsl"
#include "LightSteps.glsl"

void main() {
  vec4 c = vec4(1.0);
#if defined(LIGHT_STEP)
  c = LightStep(uv);
#elif defined(RENDERER_STEP)
  c = RendererStep(uv);
#elif defined(SCREEN_STEP)
  c = ScreenStep(uv);
#elif defined(CUBIC)
  c = SampleCubic(uv);
#elif defined(QUAD2D)
  // The pixel centres of the scissor's pixels: x + 0.5 in [left, right) is x in [left, right).
  // First, so that blocks of pixels all outside are not shaded.
  uvec2 px = uvec2(gl_FragCoord.xy);
  if (px.x < (quad.z & 65535u) || px.y < quad.z >> 16 || px.x >= (quad.w & 65535u) || px.y >= quad.w >> 16) discard;
  vec4 quadMul = QuadColor(quad.x);
  // Each kind as its own technique computes it.
#if QUAD_KIND == 2
  vec4 t = texture(Col1, uvShade.xy);
  float glyph = t.a;
  float shadow = t.r * uintBitsToFloat(quad.y);
  float alpha = glyph + shadow * (1.0 - glyph);
  float darken = mix(1.0, clamp(uvShade.z, 0.0, 1.0), FontShade(0).x);
  c = vec4(quadMul.rgb * darken * (glyph / max(alpha, 1e-5)), quadMul.a * alpha);
#elif QUAD_KIND == 1
  c = texture(Col, uv) * quadMul + QuadColor(quad.y);
#else
  c = quadMul;
#endif
#elif defined(FONT)
  vec4 t = texture(Col, uv);
  // Coverage as the font holds it, for every colour, and the shadow at its strength around it:
  // light text on dark carries the ink of dark text on light. Raising small bright text's coverage
  // to "FontPow" (up to 3) left its full shadow to bury it, so titles read dark on their bars.
  float glyph = t.a;
  float shadow = t.r * FontShadow(0).x;
  float alpha = glyph + shadow * (1.0 - glyph);
  float darken = mix(1.0, clamp(shade, 0.0, 1.0), FontShade(0).x);
  c = vec4(Color(0).rgb * darken * (glyph / max(alpha, 1e-5)), Color(0).a * alpha);
#elif defined(CHANNEL)
  c = vec4(vec3(texture(Col, uv).CHANNEL), 1.0);
#elif defined(NORMALMAP)
  vec2 xy = texture(Col, uv).xy * 2.0 - 1.0;
  c = vec4(vec3(xy, sqrt(clamp(1.0 - dot(xy, xy), 0.0, 1.0))) * 0.5 + 0.5, 1.0);
#elif defined(RIPPLE)
  // Rppl: (xx, xy, yx, yy), (time, power, alphaScale, alphaAdd), (centre x, y); power 0, alphaScale 0
  // and alphaAdd 1 copy the image exactly.
  vec4 k = Rppl(0), t = Rppl(1);
  vec2 at = uv + t.y * vec2(sin(uv.y * k.x + t.x * k.y), sin(uv.x * k.z + t.x * k.w));
  c = texture(Col, at);
  c.a *= clamp(t.w + t.z * distance(uv, Rppl(2).xy), 0.0, 1.0);
#elif defined(TEX)
  c = texture(Col, uv);
#endif
#ifdef VTXCOL
  c *= vtxColor;
#endif
#ifdef FLAT
  c = Color(0);
#endif
#ifdef COLORED
  c = c * Color(0) + Color(1);
#endif
#ifdef MASK
  c.a *= texture(Col1, uvMask).a;
#endif
#ifdef STEP_ALPHA
  c.a *= Step(0).x;
#endif
#ifdef LASER
  vec3 n = normalize(viewNrm);
  float facing = abs(dot(n, normalize(-viewPos)));
  c = vec4(Color(0).rgb, Color(0).a * facing * facing);
#endif
  Out = c;
#ifdef NORMAL_OUT
  OutNrm = vec4(normalize(viewNrm) * 0.5 + 0.5, 0.0);
#endif
}
#endif
#endif // PARTICLE, DECAL
#endif // sky and sun rays
