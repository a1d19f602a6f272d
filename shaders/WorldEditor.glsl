#version 330 core
// "World Editor": the terrain as the World Editor shows it.
// SOLID 1..4: the solid passes' flat colour (white, green, yellow, red; the number of materials a
// part blends), written as the deferred G-buffer expects it (the simple path's one target takes the
// same colour, shaded by the normal so that slopes read). COLORS multiplies in the vertex colour.
// CURSOR 1 circle, 2 square, 3 grid: the blend pass's mark over the terrain around the cursor,
// "WorldCursor" (0) its world x, z, radius and edge strength, (1) its colour, (2).x the grid step
// and .y the line width. TEXTURED is the cursor over a textured part: the same mark.

#ifndef SOLID
#define SOLID 0
#endif
#ifndef CURSOR
#define CURSOR 0
#endif

#ifdef VERTEX
#include "MaterialVertex.glsl"
void main() { MaterialVertex(); }
#endif

#ifdef PIXEL
#include "MaterialPixel.glsl"
layout(location = 0) out vec4 Out;
#if SOLID
layout(location = 1) out vec4 OutNrm;
layout(location = 2) out vec4 OutZ2;
layout(location = 3) out vec4 OutZ3;
#endif

// World position from the view position: "MatrixCam" holds world to view by result component.
vec3 WorldPos(vec3 v) {
  vec3 r0 = MatrixCam(0).xyz, r1 = MatrixCam(1).xyz, r2 = MatrixCam(2).xyz;
  vec3 d = v - vec3(MatrixCam(0).w, MatrixCam(1).w, MatrixCam(2).w);
  return r0 * d.x + r1 * d.y + r2 * d.z;
}

void main() {
#if SOLID
  vec3 c = SOLID == 1 ? vec3(1.0) : SOLID == 2 ? vec3(0.2, 0.9, 0.2) : SOLID == 3 ? vec3(0.95, 0.9, 0.15) : vec3(0.95, 0.15, 0.1);
#if COLORS
  c *= vtxColor.rgb;
#endif
  vec3 n = normalize(viewNrm);
  Out = vec4(c, 0.0);
  OutNrm = vec4(n * 0.5 + 0.5, 0.0);
  OutZ2 = OutZ3 = vec4(viewPos.z);
#elif CURSOR
  vec3 w = WorldPos(viewPos);
  vec2 d = w.xz - WorldCursor(0).xy;
  float r = max(WorldCursor(0).z, 1e-4), a;
#if CURSOR == 1
  float dist = length(d) / r;
  a = dist > 1.0 ? 0.0 : 0.25 + 0.75 * smoothstep(0.85, 1.0, dist);
#elif CURSOR == 2
  float dist = max(abs(d.x), abs(d.y)) / r;
  a = dist > 1.0 ? 0.0 : 0.25 + 0.75 * smoothstep(0.85, 1.0, dist);
#else
  float step = max(WorldCursor(2).x, 1e-4);
  vec2 g = abs(fract(w.xz / step + 0.5) - 0.5) * step;
  float line = min(g.x, g.y);
  float fade = clamp(1.0 - length(d) / (r * 4.0), 0.0, 1.0);
  a = (line < WorldCursor(2).y ? 1.0 : 0.0) * fade;
#endif
  Out = vec4(WorldCursor(1).rgb, WorldCursor(1).a * a);
#else
  Out = vec4(1.0);
#endif
}
#endif
