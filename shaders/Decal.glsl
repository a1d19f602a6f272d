// Decal boxes of the main family (the DECAL techniques), taken in by Main.glsl in place of its own
// stages. The vertex is a corner of the box (-1..1) under "MatrixOC" element 0, the decal's matrix
// in view space; the pixel finds the scene's point behind it from the view z in "Pos", brings it
// into the box by the inverse of that matrix and keeps it only inside -1..1. "Col" is read at the
// box's xy · 0.5 + 0.5, times "Color[0]", alpha times the fade in "DecalParams".y.
//
// Switches:
//   NORMAL_OUT    also writes the view-space normal of "Nrm" (x in alpha, y in green, as the
//                 materials' base1) turned by the box's axes to the second target
//   PAL_INTENSITY palette passes: "Color[0]" (every channel an intensity) times the image's alpha

#ifdef VERTEX
in vec4 vPos;
out vec3 viewPos;
// The inverse of the box's axes, and its centre, in view space.
flat out vec3 invX, invY, invZ, centre;

void main() {
  vec4 r0 = MatrixOC(0), r1 = MatrixOC(1), r2 = MatrixOC(2);
  vec4 h = vec4(vPos.xyz, 1.0);
  viewPos = vec3(dot(h, r0), dot(h, r1), dot(h, r2));
  mat3 m = transpose(mat3(r0.xyz, r1.xyz, r2.xyz));
  mat3 inv = inverse(m);
  invX = vec3(inv[0][0], inv[1][0], inv[2][0]);
  invY = vec3(inv[0][1], inv[1][1], inv[2][1]);
  invZ = vec3(inv[0][2], inv[1][2], inv[2][2]);
  centre = vec3(r0.w, r1.w, r2.w);
  vec4 a = MatrixProj(0), b = MatrixProj(1);
  gl_Position = vec4(viewPos.xy * a.xy + b.xy, viewPos.z * a.z + b.z, viewPos.z * a.w + b.w);
  gl_ClipDistance[0] = dot(gl_Position, CLIP_PLANE);
}
#endif

#ifdef PIXEL
in vec3 viewPos;
flat in vec3 invX, invY, invZ, centre;
layout(location = 0) out vec4 Out;
#ifdef NORMAL_OUT
layout(location = 1) out vec4 OutNrm;
#endif

void main() {
  float sceneZ = texelFetch(Pos, ivec2(gl_FragCoord.xy), 0).r;
  vec3 scene = viewPos * (sceneZ / viewPos.z);
  vec3 d = scene - centre;
  vec3 local = vec3(dot(invX, d), dot(invY, d), dot(invZ, d));
  if (any(greaterThan(abs(local), vec3(1.0)))) discard;
  vec2 at = local.xy * 0.5 + 0.5;
  vec4 t = texture(Col, at);
  float fade = DecalParams(0).y;
#ifdef PAL_INTENSITY
  Out = Color(0) * (t.a * fade);
#else
  vec4 c = t * Color(0);
  c.a *= fade;
  Out = c;
#endif
#ifdef NORMAL_OUT
  vec4 b1 = texture(Nrm, at);
  vec2 xy = vec2(b1.a, b1.g) * 2.0 - 1.0;
  float z = sqrt(clamp(1.0 - dot(xy, xy), 0.0, 1.0));
  // The box's axes in view space are the columns of the inverse's inverse: rebuilt from the rows.
  mat3 inv = transpose(mat3(invX, invY, invZ));
  mat3 axes = inverse(inv);
  vec3 n = normalize(axes * vec3(xy, -z));
  OutNrm = vec4(n * 0.5 + 0.5, c.a);
#endif
}
#endif
