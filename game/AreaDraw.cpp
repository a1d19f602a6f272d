// Drawing an area's content: embedded instances, grass, the terrain meshes, and the shadow-map and
// overlay passes of an area. Main thread, under DisplayLock, inside the renderer's frame.
#include "game/Area.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Frustum.h"
#include "graphics/ShaderMatrices.h"
#include "math/Ball.h"
#include "mesh/MeshDraw.h"

namespace KV {

Flt GrassDensity = 1, GrassAmount = 1;

namespace {
const Matrix IdentityMatrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
const Vec Zero(0, 0, 0);

void Submit(const Mesh &mesh, const Matrix &m, Bool shadow) {
  if (shadow) mesh.submitShadow(m);
  else mesh.submit(m, Zero, Zero, false);
}
} // namespace

void DrawAreaEmbedded(const Game::Area::Data &data, Bool shadow) {
  Bool fully;
  if (!data.embedded.count || !ViewFrustum.testBoxFully(data.embeddedBox, fully)) return;
  for (Int i = data.embedded.count - 1; i >= 0; i--) {
    const EmbedInstance &e = data.embedded[i];
    const Mesh *mesh = e.mesh.resource();
    if (!mesh || (!fully && !ViewFrustum.testBoxMatrix(mesh->box, e.matrix))) continue;
    MaterialOverride = e.material.resource();
    Submit(*mesh, e.matrix, shadow);
    MaterialOverride = nullptr;
  }
}

void DrawAreaGrass(const Game::Area::Data &data, Bool shadow) {
  if (GrassDensity <= 0.0002f || !data.grass.count) return;
  // The main pass sees the camera's frustum cut to the grass range; a shadow pass its own.
  const Frustum &frustum = shadow ? ViewFrustum : GrassFrustum;
  Bool fully;
  if (!frustum.testBoxFully(data.grassBox, fully)) return;
  const Long n = Round(GrassAmount * 256);
  const Flt range2 = Display.settings.grassRangeSqr;
  const Vec cam = CurrentCamera.matrix.pos;
  for (Int g = data.grass.count - 1; g >= 0; g--) {
    const GrassEntry &entry = data.grass[g];
    const Mesh *mesh = entry.mesh.resource();
    if (!mesh) continue;
    MaterialOverride = entry.material.resource();
    // A fixed prefix of the instances: n of 256 draws that share of them, without random choice.
    const Long count = Long(entry.instances.count) * n;
    for (Long i = count / 256 - 1; i >= 0; i--) {
      const Matrix &m = entry.instances[Int(i)].matrix;
      const Flt d2 = Distance2(m.pos, cam);
      if (!(d2 < range2)) continue;
      if (!fully && !frustum.testBall(Ball().fromBox(mesh->box).transform(m))) continue;
      const Flt r = d2 / range2;
      if (!shadow && entry.fadeNearRange && r > 0.80999994f) {
        Matrix scaled = m;
        const Flt s = (r - 1) * -5.263157f; // 1 at the threshold, 0 at the range
        scaled.x *= s;
        scaled.y *= s;
        scaled.z *= s;
        Submit(*mesh, scaled, shadow);
      } else {
        Submit(*mesh, m, shadow);
      }
    }
  }
  MaterialOverride = nullptr;
}

void DrawAreaTerrain(const Game::Area::Data &data, Bool shadow) {
  if (shadow) data.meshes.submitShadowVisible(IdentityMatrix);
  else data.meshes.submitVisible(IdentityMatrix, Zero, Zero, false);
}

namespace Game {

void Area::drawShadowMap() {
  if (!data) return;
  DrawAreaEmbedded(*data, true);
  if (Display.settings.grassShadow) DrawAreaGrass(*data, true);
  DrawAreaTerrain(*data, true);
  data->drawShadowMap();
}

void Area::drawOverlays() {
  if (!data) return;
  if (data->overlays.count) {
    SetDrawMatrixSingle(IdentityMatrix);
    for (Int i = 0; i < data->overlays.count; i++) {
      const MeshOverlay &o = data->overlays[i];
      if (ViewFrustum.testBox(o.box)) o.draw(1);
    }
  }
  for (Int i = 0; i < data->decals.count; i++) data->decals[i].draw(1);
}

} // namespace Game
} // namespace KV
