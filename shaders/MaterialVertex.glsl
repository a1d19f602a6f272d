// Vertex stage of the material families: object to view space with two-bone skinning, normal
// decoding, bending, the clip plane, and what the pixel stages read. Included inside VERTEX.
//
// Switches read here (0 when not defined):
//   SKIN      two bones: "MatrixOC" element = the bone byte (vBlendIdx x and y, 0 the object
//             itself), vBlendW the first bone's weight, the second gets the rest
//   BEND      1 grass: sways by "BendTime" with the object height (0 to 1); 2 leaf: turns about its
//             attachment point vPos1; 3 leaf scaled by the vertex size vPSize
//   SIZE      the vertex size vPSize is passed on
//   NORMAL_PUSH  an expression: the object position moves that far along its unit normal first
//             (the fur shells)
//   VELOCITY  viewVel: the point's velocity relative to the camera in view space, from the
//             object's ("MatrixVel", bones under SKIN) and angular ("MatrixAngVel", world axes
//             about the object's origin) velocities and the camera's turning ("MatrixAngVelCam")
// Normals and tangents arrive packed or not: n = v * "VtxNrmMulAdd".x + "VtxNrmMulAdd".y.
// "MatrixOC" element e is three registers 3e..3e+2, each one result component (see Main.glsl);
// "MatrixProj" holds the projection's changing elements.

#ifndef SKIN
#define SKIN 0
#endif
#ifndef BEND
#define BEND 0
#endif

in vec4 vPos;
in vec3 vNrm;
in vec4 vTan;
in vec2 vTex0;
in vec2 vTex1;
in vec4 vCol0; // material weights
in vec4 vCol1; // vertex colour
in vec4 vBlendIdx;
in float vBlendW;
in float vPSize;
in vec3 vPos1;

out vec3 viewPos;
out vec3 viewNrm;
out vec3 viewTan;
out vec2 uv;
out vec2 uv1;
out vec4 vtxColor;
out vec4 matWeights;
out float vtxSize;
#ifdef VELOCITY
out vec3 viewVel;
#endif

// Literal indexes without skinning: only the first element's registers are sent then.
#if SKIN
vec3 MtrxPos(int e, vec3 p) {
  vec4 h = vec4(p, 1.0);
  return vec3(dot(h, MatrixOC(3 * e)), dot(h, MatrixOC(3 * e + 1)), dot(h, MatrixOC(3 * e + 2)));
}
vec3 MtrxDir(int e, vec3 d) {
  return vec3(dot(d, MatrixOC(3 * e).xyz), dot(d, MatrixOC(3 * e + 1).xyz), dot(d, MatrixOC(3 * e + 2).xyz));
}
#else
vec3 MtrxPos(int e, vec3 p) {
  vec4 h = vec4(p, 1.0);
  return vec3(dot(h, MatrixOC(0)), dot(h, MatrixOC(1)), dot(h, MatrixOC(2)));
}
vec3 MtrxDir(int e, vec3 d) { return vec3(dot(d, MatrixOC(0).xyz), dot(d, MatrixOC(1).xyz), dot(d, MatrixOC(2).xyz)); }
#endif
vec4 ProjectView(vec3 p) {
  vec4 a = MatrixProj(0), b = MatrixProj(1);
  return vec4(p.xy * a.xy + b.xy, p.z * a.z + b.z, p.z * a.w + b.w);
}
vec3 DecodeDir(vec3 d) { return d * VtxNrmMulAdd(0).x + VtxNrmMulAdd(0).y; }

vec3 Bend(vec3 p) {
#if BEND == 1
  float h = clamp(p.y, 0.0, 1.0);
  vec2 sway = vec2(sin(BendTime(0).x + p.x), sin(BendTime(0).y + p.z)) * 0.05 * h * h;
  p.xz += sway;
#elif BEND >= 2
  vec3 d = p - vPos1;
  float angle = sin(BendTime(0).z + dot(vPos1, vec3(1.0))) * 0.1;
#if BEND == 3
  angle *= vPSize;
#endif
  float c = cos(angle), s = sin(angle);
  p = vPos1 + vec3(d.x * c - d.z * s, d.y, d.x * s + d.z * c);
#endif
  return p;
}

void MaterialVertex() {
  vec3 p = Bend(vPos.xyz);
  vec3 n = DecodeDir(vNrm), t = DecodeDir(vTan.xyz);
#ifdef NORMAL_PUSH
  if (dot(n, n) > 1e-12) p += normalize(n) * (NORMAL_PUSH);
#endif
#if SKIN
  int b0 = int(vBlendIdx.x + 0.5), b1 = int(vBlendIdx.y + 0.5);
  float w = vBlendW;
  viewPos = MtrxPos(b0, p) * w + MtrxPos(b1, p) * (1.0 - w);
  viewNrm = MtrxDir(b0, n) * w + MtrxDir(b1, n) * (1.0 - w);
  viewTan = MtrxDir(b0, t) * w + MtrxDir(b1, t) * (1.0 - w);
#else
  viewPos = MtrxPos(0, p);
  viewNrm = MtrxDir(0, n);
  viewTan = MtrxDir(0, t);
#endif
#ifdef VELOCITY
#if SKIN
  vec3 linear = MatrixVel(b0).xyz * w + MatrixVel(b1).xyz * (1.0 - w);
#else
  vec3 linear = MatrixVel(0).xyz;
#endif
  vec3 origin = vec3(MatrixOC(0).w, MatrixOC(1).w, MatrixOC(2).w);
  vec3 a = MatrixAngVel(0).xyz, spin = vec3(dot(a, MatrixCam(0).xyz), dot(a, MatrixCam(1).xyz), dot(a, MatrixCam(2).xyz));
  viewVel = linear + cross(spin, viewPos - origin) - cross(MatrixAngVelCam(0).xyz, viewPos);
#endif
  gl_Position = ProjectView(viewPos);
  gl_ClipDistance[0] = dot(gl_Position, CLIP_PLANE); // used while the device's clip plane is on
  uv = vTex0;
  uv1 = vTex1;
  vtxColor = vCol1;
  matWeights = vCol0;
  vtxSize = vPSize;
}
