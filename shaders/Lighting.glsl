// Shared lighting of the forward and blend-light families. A stand-in until the lights' shading
// lands: ambient "AmbColor" plus one directional light, whatever light switch is on.
//
//   vec3 Lighting(vec3 viewPos, vec3 viewNrm)
// returns the light that reaches a surface at viewPos (view space) with the unit normal viewNrm,
// to multiply its albedo by. It reads "AmbColor" (rgb) and "Light_dir": register 0 xyz the
// direction toward the light in view space, register 1 rgb its colour. The light switches
// LIGHT_DIR, SHADOW_DIR, SHADOW_MAPS, LIGHT_POINT, SHADOW_POINT, LIGHT_SQR, SHADOW_SQR, LIGHT_CONE
// and SHADOW_CONE are defined (0 or a count) for the body to use.

vec3 Lighting(vec3 viewPos, vec3 viewNrm) {
  vec3 toLight = Light_dir(0).xyz;
  float lambert = max(dot(viewNrm, toLight), 0.0);
  return AmbColor(0).rgb + Light_dir(1).rgb * lambert;
}
