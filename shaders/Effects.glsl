#version 330 core
// The screen-effect files' full-screen steps (Hdr, Motion Blur, Depth of Field): quads in clip
// space, the source in "Col". Each description lists its techniques with their switches.
//
// Switches:
//   HDR_DS0    log luminance of "Col" averaged over the destination pixel's footprint; WEIGHT
//              weights the screen's centre (the weights average to 1 over the screen)
//   HDR_DS1    the average of the 4 × 4 source texels under the pixel
//   HDR_UPDATE mix(exp(new log average in "Col"), old luminance in "Lum", "Step")
//   HDR        "Col" scaled by "HdrExposure" / the luminance in "Lum", kept in its limits
//   MB_CONVERT screen velocity × "MotionScale_2" at the view position of the depth in "Pos": VEL
//              from the stored velocities in "Col" (Deferred.glsl), else the camera's own motion
//   MB_OVERLAP=x|y the longest vector among the neighbours along the axis (HQ: further)
//   MB_LEAK    a spread vector pointing away from the pixel's own one ("Col1") gives way to it
//   MB_BLUR    samples of "Col" along the vector in "Col1" (HQ: twice as many)
//   DOF_DS     "Col" down-sampled, the blur amount |z - DofZ| / DofRange * DofPower in alpha
//   DOF_COPY   "Col" unchanged; DOF_BLUR=x|y Gaussian along the axis, weighted by the amount
//   DOF        "Col" mixed with the blurred image "Col1" by the amount at the pixel
//   CLAMP_VIEW keeps the samples inside the view; QUARTER down-samples 4 × 4 texels, else 2 × 2
//   DITHER     ±0.5/255 ordered dither on the result

#ifdef VERTEX
in vec4 vPos;
in vec2 vTex0;
out vec2 uv;
void main() {
  gl_Position = vec4(vPos.xy, 1.0, 1.0);
  uv = vTex0;
}
#endif

#ifdef PIXEL
in vec2 uv;
layout(location = 0) out vec4 Out;

#define VIEWPORT(i) Viewport((i) / 4)[(i) % 4]

vec2 Clamped(vec2 at) {
#ifdef CLAMP_VIEW
  return clamp(at, vec2(VIEWPORT(2), VIEWPORT(3)), vec2(VIEWPORT(4), VIEWPORT(5)));
#else
  return at;
#endif
}
vec3 ViewPos(vec2 at, float z) {
  vec2 xy = at * vec2(VIEWPORT(16), VIEWPORT(17)) + vec2(VIEWPORT(18), VIEWPORT(19));
  return MatrixProj(0).w != 0.0 ? vec3(xy * z, z) : vec3(xy, z);
}
float Luminance(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }
// The 2 × 2 or 4 × 4 source texels under the pixel (bilinear taps between texels).
vec4 DownSample(vec2 at) {
#ifdef QUARTER
  vec2 p = PixSize(0).xy;
  return 0.25 * (texture(Col, Clamped(at + vec2(-p.x, -p.y))) + texture(Col, Clamped(at + vec2(p.x, -p.y))) +
                 texture(Col, Clamped(at + vec2(-p.x, p.y))) + texture(Col, Clamped(at + vec2(p.x, p.y))));
#else
  return texture(Col, Clamped(at));
#endif
}
vec3 Dither(vec3 c) {
  const float bayer[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);
  ivec2 q = ivec2(gl_FragCoord.xy) & 3;
  return c + ((bayer[q.y * 4 + q.x] + 0.5) / 16.0 - 0.5) / 255.0;
}
#if defined(MB_OVERLAP) || defined(DOF_BLUR)
#define AXIS_x vec2(1.0, 0.0)
#define AXIS_y vec2(0.0, 1.0)
#define AXIS_OF(a) AXIS_PASTE(a)
#define AXIS_PASTE(a) AXIS_##a
#endif
// Velocities in 8-bit targets, centred on 128 of 255 so that zero is exact: a still pixel stays
// sharp through every step.
vec3 DecodeVel3(vec4 s) { return (s.xyz * 255.0 - 128.0) / 127.0; }
vec2 DecodeVel(vec4 s) { return DecodeVel3(s).xy; }
vec4 EncodeVel(vec2 v) { return vec4(clamp(v, -1.0, 1.0) * (127.0 / 255.0) + 128.0 / 255.0, 128.0 / 255.0, 1.0); }
// Screen motion in clip units per second of the view point p moving at w ("MotionScale_2" holds
// the half that turns clip units into texture units).
vec2 ScreenVel(vec3 p, vec3 w) {
  float z = p.z;
  vec2 v = MatrixProj(0).w != 0.0 ? (w.xy * z - p.xy * w.z) / max(z * z, 1e-6) * MatrixProj(0).xy : w.xy * MatrixProj(0).xy;
  return vec2(v.x, -v.y); // texture v grows downward
}
float DofAmount(float z) { return clamp(abs(z - DofZ(0).x) / max(DofRange(0).x, 1e-6) * DofPower(0).x, 0.0, 1.0); }

void main() {
  vec4 c = vec4(0.0);
#if defined(HDR_DS0)
  vec2 foot = vec2(abs(dFdx(uv).x), abs(dFdy(uv).y));
  float sum = 0.0;
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) {
      vec2 at = uv + (vec2(x, y) - 1.5) * 0.25 * foot;
      float l = log(max(Luminance(texture(Col, Clamped(at)).rgb), 1e-4));
#ifdef WEIGHT
      vec2 d = at * 2.0 - 1.0;
      l *= 1.5 * (1.0 - 0.5 * dot(d, d));
#endif
      sum += l;
    }
  c = vec4(sum / 16.0);
#elif defined(HDR_DS1)
  vec2 p = PixSize(0).xy;
  c = vec4(0.25 * (texture(Col, uv + vec2(-p.x, -p.y)).r + texture(Col, uv + vec2(p.x, -p.y)).r +
                   texture(Col, uv + vec2(-p.x, p.y)).r + texture(Col, uv + vec2(p.x, p.y)).r));
#elif defined(HDR_UPDATE)
  // 1 × 1 images read as texels: no filter (the default sampler filters anisotropically) to pay.
  c = vec4(mix(exp(texelFetch(Col, ivec2(0), 0).r), texelFetch(Lum, ivec2(0), 0).r, Step(0).x));
#elif defined(HDR)
  float lum = clamp(texelFetch(Lum, ivec2(0), 0).r, HdrMaxDark(0).x, HdrMaxBright(0).x);
  c = texture(Col, uv);
  c.rgb *= HdrExposure(0).x / lum;
#elif defined(MB_CONVERT)
  vec3 p = ViewPos(uv, texture(Pos, Clamped(uv)).r);
#ifdef VEL
  // The solid pass stored the motion relative to the camera over the view depth.
  vec3 w = DecodeVel3(texture(Col, Clamped(uv))) * p.z;
#else
  // A still world: a point moves by the camera's travel ("MatrixVel" of a still object) and turning.
  vec3 w = MatrixVel(0).xyz - cross(MatrixAngVelCam(0).xyz, p);
#endif
  c = EncodeVel(ScreenVel(p, w) * MotionScale_2(0).x);
#elif defined(MB_OVERLAP)
  vec2 step = AXIS_OF(MB_OVERLAP) * PixSize(0).xy;
  vec2 best = DecodeVel(texture(Col, uv));
#ifdef HQ
  const int n = 4;
#else
  const int n = 2;
#endif
  for (int i = 1; i <= n; i++) {
    vec2 a = DecodeVel(texture(Col, uv + step * float(i))), b = DecodeVel(texture(Col, uv - step * float(i)));
    if (dot(a, a) > dot(best, best)) best = a;
    if (dot(b, b) > dot(best, best)) best = b;
  }
  c = EncodeVel(best);
#elif defined(MB_LEAK)
  vec2 spread = DecodeVel(texture(Col, Clamped(uv))), own = DecodeVel(texture(Col1, Clamped(uv)));
#ifdef HQ
  float keep = clamp(dot(spread, own) / max(dot(spread, spread), 1e-8), 0.0, 1.0);
  c = EncodeVel(mix(own, spread, keep));
#else
  c = EncodeVel(dot(spread, own) < 0.0 ? own : spread);
#endif
#elif defined(MB_BLUR)
  vec2 v = DecodeVel(texture(Col1, uv));
#ifdef HQ
  const int n = 16;
#else
  const int n = 8;
#endif
  vec4 sum = vec4(0.0);
  for (int i = 0; i < n; i++) sum += texture(Col, Clamped(uv + v * (float(i) / float(n - 1) - 0.5)));
  c = sum / float(n);
#elif defined(DOF_DS)
  c = vec4(DownSample(uv).rgb, DofAmount(texture(Pos, Clamped(uv)).r));
#elif defined(DOF_COPY)
  c = texture(Col, uv);
#elif defined(DOF_BLUR)
  vec2 step = AXIS_OF(DOF_BLUR) * PixSize(0).xy;
#ifdef HQ
  const float w[7] = float[7](0.1995, 0.1760, 0.1210, 0.0648, 0.0270, 0.0088, 0.0022);
  const int n = 7;
#else
  const float w[4] = float[4](0.3990, 0.2420, 0.0540, 0.0044);
  const int n = 4;
#endif
  vec4 centre = texture(Col, uv);
  vec4 sum = vec4(centre.rgb * centre.a, centre.a) * w[0];
  float wsum = w[0];
  for (int i = 1; i < n; i++) {
    vec4 a = texture(Col, uv + step * float(i)), b = texture(Col, uv - step * float(i));
    sum += (vec4(a.rgb * a.a, a.a) + vec4(b.rgb * b.a, b.a)) * w[i];
    wsum += 2.0 * w[i];
  }
  // Sharp neighbours don't bleed into the blur: colours weighted by their amounts.
  c = vec4(sum.a > 1e-5 ? sum.rgb / sum.a : centre.rgb, sum.a / wsum);
#elif defined(DOF)
  vec4 s = texture(Col, uv);
  float a = DofAmount(texture(Pos, uv).r);
  c = vec4(mix(s.rgb, texture(Col1, uv).rgb, a), s.a);
#endif
#ifdef DITHER
  c.rgb = Dither(c.rgb);
#endif
  Out = c;
}
#endif
