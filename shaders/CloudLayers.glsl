// The layered clouds over a colour, shared by the sky's cloud variants and "Layered Clouds".
//
//   vec4 CloudLayersOver(vec4 under, vec3 v, int layers)
// composites the first layers (1..4) back to front over under for the unit dome direction v
// (world space, y up): layer i shows its image ("Col", "Col1", "Col2", "Col3") at
// v.xz / (v.y * "LCScaleY") * scale + pos, tinted by its colour; "CL" element i is register 2i
// the colour rgba, register 2i + 1 (scale, scale, pos.x, pos.y). The result's alpha is the
// layers' combined coverage.

vec4 CloudLayerSample(int i, vec2 plane) {
  vec4 p = CL(2 * i + 1);
  vec2 at = plane * p.xy + p.zw;
  vec4 t = i == 0 ? texture(Col, at) : i == 1 ? texture(Col1, at) : i == 2 ? texture(Col2, at) : texture(Col3, at);
  return t * CL(2 * i);
}

vec4 CloudLayersOver(vec4 under, vec3 v, int layers) {
  vec2 plane = v.xz / (max(v.y, 0.02) * LCScaleY(0).x);
  vec4 c = vec4(under.rgb, 0.0);
  for (int i = layers - 1; i >= 0; i--) {
    vec4 l = CloudLayerSample(i, plane);
    c.rgb = mix(c.rgb, l.rgb, l.a);
    c.a = c.a + l.a * (1.0 - c.a);
  }
  return c;
}
