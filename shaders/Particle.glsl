// Particle quads of the main family (the PARTICLE techniques), taken in by Main.glsl in place of
// its own stages. A vertex is the particle's world position with one corner: the corners (0, 1),
// (1, 1), (1, 0), (0, 0) spread to (-1, -1), (1, -1), (1, 1), (-1, 1), turned by the angle and
// scaled by the radius in view space ("MatrixOC" element 0 is world to view). The pixel is "Col"
// times the vertex colour.
//
// Switches:
//   FRAMES        the image is a grid of "ParticleFrames" (x across, y down) animation frames; the
//                 frame is floor(frame) mod x·y
//   FRAMES_SMOOTH mixed with the next frame by fract(frame)
//   SOFT          alpha × clamp((scene z - z) / radius): fades where the quad meets the scene ("Pos"
//                 holds the scene's view z at the pixel)
//   PAL_INTENSITY palette passes: the colour (every channel an intensity of one palette row) times
//                 the image's alpha

#ifdef VERTEX
in vec4 vPos;
in vec2 vTex0; // corner
in vec2 vTex1; // radius, angle
in vec4 vCol1;
#ifdef FRAMES
in float vPSize; // frame
#endif
out vec2 uv;
out vec4 vtxColor;
#ifdef FRAMES_SMOOTH
out vec2 uvNext;
out float frameMix;
#endif
#ifdef SOFT
out float viewZ;
out float radius;
#endif

vec2 FrameUv(vec2 corner, float n, vec2 grid) {
  float total = grid.x * grid.y;
  n = mod(n, total);
  float row = floor(n / grid.x);
  return (corner + vec2(n - row * grid.x, row)) / grid;
}

void main() {
  vec4 h = vec4(vPos.xyz, 1.0);
  vec3 view = vec3(dot(h, MatrixOC(0)), dot(h, MatrixOC(1)), dot(h, MatrixOC(2)));
  vec2 spread = vec2(vTex0.x * 2.0 - 1.0, 1.0 - vTex0.y * 2.0);
  float s = sin(vTex1.y), c = cos(vTex1.y);
  view.xy += vec2(spread.x * c - spread.y * s, spread.x * s + spread.y * c) * vTex1.x;
  vec4 a = MatrixProj(0), b = MatrixProj(1);
  gl_Position = vec4(view.xy * a.xy + b.xy, view.z * a.z + b.z, view.z * a.w + b.w);
  gl_ClipDistance[0] = dot(gl_Position, CLIP_PLANE);
#ifdef FRAMES
  vec2 grid = max(ParticleFrames(0).xy, vec2(1.0));
  float frame = floor(vPSize);
  uv = FrameUv(vTex0, frame, grid);
#ifdef FRAMES_SMOOTH
  uvNext = FrameUv(vTex0, frame + 1.0, grid);
  frameMix = vPSize - frame;
#endif
#else
  uv = vTex0;
#endif
  vtxColor = vCol1;
#ifdef SOFT
  viewZ = view.z;
  radius = vTex1.x;
#endif
}
#endif

#ifdef PIXEL
in vec2 uv;
in vec4 vtxColor;
#ifdef FRAMES_SMOOTH
in vec2 uvNext;
in float frameMix;
#endif
#ifdef SOFT
in float viewZ;
in float radius;
#endif
layout(location = 0) out vec4 Out;

void main() {
  vec4 t = texture(Col, uv);
#ifdef FRAMES_SMOOTH
  t = mix(t, texture(Col, uvNext), frameMix);
#endif
#ifdef PAL_INTENSITY
  vec4 c = vtxColor * t.a;
#else
  vec4 c = t * vtxColor;
#endif
#ifdef SOFT
  float sceneZ = texelFetch(Pos, ivec2(gl_FragCoord.xy), 0).r;
  float k = clamp((sceneZ - viewZ) / max(radius, 1e-5), 0.0, 1.0);
#ifdef PAL_INTENSITY
  c *= k; // additive: every channel is an intensity
#else
  c.a *= k;
#endif
#endif
  Out = c;
}
#endif
