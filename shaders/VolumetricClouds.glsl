#version 330 core
// "Volumetric Clouds". "Cloud" (18 floats): density, coverage cut, thickness, step (fractions of
// the view range), the layer's bottom above the camera (same units), the volume's offset (x, 0,
// z), colour 0 (shadowed), colour 1 (lit), the view range and the camera position.
//   MARCH   along the view ray through the slab from the bottom to bottom + thickness, up to the
//           scene's view depth in "Col": density = max("Vol".r - cut, 0) x density (DETAIL: times
//           "Vol1"); colour mix(colour 0, colour 1, the height in the slab), alpha
//           1 - transmittance
//   LAY     the work image "Col1" over the scene, blended by its alpha
//   MAP     the transmittance toward the light through the slab at each texel of a shadow view's
//           cell (the view's camera and projection in effect: each texel a point of its plane)

#define CLOUD(i) Cloud((i) / 4)[(i) % 4]
#define MATRIX3(c) c(0), c(1), c(2)

#ifdef VERTEX
in vec4 vPos;
in vec2 vTex0;
out vec2 uv;
out vec2 clip;
void main() {
  gl_Position = vec4(vPos.xy, 1.0, 1.0);
  uv = vTex0;
  clip = vPos.xy;
}
#endif

#ifdef PIXEL
in vec2 uv;
in vec2 clip;
layout(location = 0) out vec4 Out;

#define VIEWPORT(i) Viewport((i) / 4)[(i) % 4]

float Density(vec3 p, float bottom, float thick) {
  vec3 at = vec3(p.x + CLOUD(5), (p.y - bottom) / thick, p.z + CLOUD(7));
  float d = max(texture(Vol, at).r - CLOUD(1), 0.0) * CLOUD(0);
#ifdef DETAIL
  d *= texture(Vol1, at * 4.0).r;
#endif
  return d;
}

void main() {
  float bottom = CLOUD(4), thick = max(CLOUD(2), 1e-4), stepLen = CLOUD(3);
#if defined(MARCH)
  float z = texture(Col, uv).r;
  vec2 xy = uv * vec2(VIEWPORT(16), VIEWPORT(17)) + vec2(VIEWPORT(18), VIEWPORT(19));
  vec3 view = normalize(vec3(xy, 1.0));
  vec3 d = mat3(MatrixCam(0).xyz, MatrixCam(1).xyz, MatrixCam(2).xyz) * view; // to world
  float range = max(Viewport(0).y, 1e-6);
  float end = min(z / range, 1.0) / max(view.z, 1e-4) * 1.0;
  // The slab's entry and exit along the ray, in fractions of the range.
  float t0 = 0.0, t1 = end;
  if (abs(d.y) > 1e-5) {
    float a = (bottom - 0.0) / d.y, b = (bottom + thick) / d.y;
    t0 = max(min(a, b), 0.0);
    t1 = min(max(a, b), end);
  } else if (bottom > 0.0 || bottom + thick < 0.0) {
    t1 = -1.0;
  }
  float trans = 1.0, light = 0.0, weight = 0.0;
  for (int i = 0; i < 64 && t0 < t1; i++) {
    vec3 p = d * t0;
    float dens = Density(p, bottom, thick);
    float absorb = exp(-dens * stepLen * 100.0);
    float h = clamp((p.y - bottom) / thick, 0.0, 1.0);
    light += h * trans * (1.0 - absorb);
    weight += trans * (1.0 - absorb);
    trans *= absorb;
    t0 += stepLen;
  }
  vec3 c = mix(vec3(CLOUD(8), CLOUD(9), CLOUD(10)), vec3(CLOUD(11), CLOUD(12), CLOUD(13)), weight > 0.0 ? light / weight : 1.0);
  Out = vec4(c, 1.0 - trans);
#elif defined(LAY)
  Out = texture(Col1, uv);
#else
  float trans = 1.0;
  // The texel's point on the light view's plane, in the world, then relative to the main camera
  // in fractions of its range; the light comes from along the view's -z.
  mat3 toView = mat3(MatrixCam(0).xyz, MatrixCam(1).xyz, MatrixCam(2).xyz);
  vec3 t = vec3(MatrixCam(0).w, MatrixCam(1).w, MatrixCam(2).w);
  vec3 onPlane = vec3((clip - MatrixProj(1).xy) / MatrixProj(0).xy, 0.0);
  vec3 world = toView * (onPlane - t);
  vec3 p0 = (world - vec3(CLOUD(15), CLOUD(16), CLOUD(17))) / max(CLOUD(14), 1e-6);
  vec3 d = -(toView * vec3(0.0, 0.0, 1.0));
  if (d.y > 1e-4) {
    // The whole slab on the texel's column: the view's plane may lie above the clouds.
    float t0 = (bottom - p0.y) / d.y, t1 = (bottom + thick - p0.y) / d.y;
    float len = max(t1 - t0, 0.0) / 16.0;
    for (int i = 0; i < 16; i++) {
      vec3 p = p0 + d * (t0 + len * (float(i) + 0.5));
      trans *= exp(-Density(p, bottom, thick) * len * 100.0);
    }
  }
  Out = vec4(trans);
#endif
}
#endif
