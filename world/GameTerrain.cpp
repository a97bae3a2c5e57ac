#include "world/GameTerrain.h"

void CTerrain::Load(const char* path) {}
void CTerrain::Unload() {}
bool CTerrain::PrepareDraw(bool orthographic) { return false; }
void CTerrain::UpdateLod(const Vec3& point, float farDistance) {}
void CTerrain::BindDrawState(bool skipProgram, bool bindDetailN) {}
void CTerrain::DrawLeaves() {}
void CTerrain::Draw() {}
