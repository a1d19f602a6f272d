#version 330 core
// "Fur": materials of the Fur technique. "Material" register 3 holds y the fur intensity
// (detailScale) and z the fur length (detailPower), in object units.
//   Base SKIN BASE       the solid pass into the G-buffer, as "Deferred" draws a lit material; the
//                        intensity darkens the skin where the "Fur" layer (layer 0) has hairs,
//                        colour × (1 − intensity × hair), intensity taken within 0..1
//   Soft SKIN SIZE BASE  one shell: the vertex pushed along its normal by "Step" × fur length;
//                        colour = the surface's × the light gathered on the skin below ("Lum" at
//                        the pixel) × mix(1, "Step", intensity) (roots darker than tips); alpha =
//                        the "Fur" layer's alpha × (1 − "Step")
// "Step" is the shell's layer fraction, set by graphics/Fur.cpp for each shell.

#ifndef SIZE
#define VELOCITY // the Base technique fills the G-buffer as "Deferred" does
#endif
#ifdef SIZE
#define NORMAL_PUSH Step(0).x * Material(3).z
#endif

#ifdef VERTEX
#include "MaterialVertex.glsl"
void main() { MaterialVertex(); }
#endif

#ifdef PIXEL
#include "MaterialPixel.glsl"
layout(location = 0) out vec4 Out;
#ifndef SIZE
layout(location = 1) out vec4 OutNrm;
layout(location = 2) out vec4 OutZ2;
layout(location = 3) out vec4 OutVel;
#endif

void main() {
  Surface s = MaterialSurface();
  float intensity = clamp(Material(3).y, 0.0, 1.0);
  vec4 hair = texture(Fur, uv * Material(3).x);
#ifndef SIZE
  Out = vec4(s.color.rgb * (1.0 - intensity * hair.a), s.glow);
  OutNrm = vec4(s.normal * 0.5 + 0.5, s.specular);
  OutZ2 = vec4(viewPos.z);
  OutVel = VelocityOut();
#else
  float layerStep = Step(0).x;
  vec3 light = texelFetch(Lum, ivec2(gl_FragCoord.xy), 0).rgb;
  Out = vec4(s.color.rgb * light * mix(1.0, layerStep, intensity), hair.a * (1.0 - layerStep));
#endif
}
#endif
