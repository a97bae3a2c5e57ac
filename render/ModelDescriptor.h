/*
 * Model descriptors (".mdd" text): an optional first line "animmesh=FILE"
 * naming an animated-mesh file, then one block per part, each a "model" line
 * (file=, ps=, vs=) followed by its other lines ("texture" name=, file=, ...).
 *
 * Mesh_ReadDescriptor fills a mesh's parts and CPU arrays from a descriptor
 * without touching GL buffers (textures are loaded through the texture
 * storage); GMesh::LoadFromFile adds the levels of detail and buffers. Static
 * parts are imported with Assimp, first mesh of the scene only; a scene
 * without positions, normals, tangent space, texture coordinates or with
 * faces other than triangles is a failed import.
 */
#pragma once
#include "render/GameMesh.h"

// Import flags of static parts: tangent space, triangles, smooth normals, pre-transformed
// vertices, cache locality, flipped texture coordinates and flipped winding.
#define MESH_IMPORT_FLAGS 0x1800949u

// Clears mesh and reads the descriptor at path into it; true when at least one part was made.
bool Mesh_ReadDescriptor(GMesh& mesh, const char* path);
// The value of key in line, or "" when the line has none.
GString Mesh_LineValue(const GKeyValue& line, const char* key);
