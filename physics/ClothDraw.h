// The cloth's drawing, apart from the cloth types: its one draw from memory (the display's vertex
// types and the mesh geometry can't share a file); ClothDraw.cpp also holds Cloth::draw / drawShadow,
// filing a cloth into the renderer's cloth lists with the operation the renderer calls back, and the
// cloth mesh's skinned draws.
#pragma once
#include "misc/Types.h"

#include <vector>

namespace KV {

// A triangle list of vertices of stride bytes through indexes, under the program, declaration and
// states the caller set; flat is the caller's scratch for the laid-out list. Under DisplayLock.
void DrawIndexedFromMemory(const void *vertices, Int vertexCount, Int stride, const UInt *indexes, Int indexCount,
                           std::vector<Byte> &flat);

} // namespace KV
