/*
 * Texture storage: GL textures loaded from image files through DevIL, shared
 * by path with reference counts.
 *
 * Every Tex_Load and Tex_AddRef is matched by one Tex_Release of the GL name;
 * the last release deletes the texture. A failed load gives name 0 and keeps a
 * record under its path until the process ends (so the failure is reported
 * once); name 0 is never counted, so releasing or adding a reference to it does
 * nothing. Releasing a real name the storage does not hold is fatal. Tex_LoadFile and
 * Tex_CreateFromPixels hand out unstored textures that their callers delete.
 */
#pragma once
#include "core/GTemplate.h"

// The stored texture of path (loaded on first use); 0 when the image cannot be loaded.
u32 Tex_Load(const GString& path);
// Drops one reference; the last one deletes the texture.
void Tex_Release(u32 id);
// Adds one reference to a stored texture.
void Tex_AddRef(u32 id);

// A new mipmapped texture from an image file, or 0 (with a console line); not stored.
// The file is checked before DevIL reads it (render/ImageFile.h), with sides up to
// the GL's maximum texture size.
u32 Tex_LoadFile(const char* path);
// A new mipmapped texture from width x height RGBA pixels; not stored.
u32 Tex_CreateFromPixels(s32 width, s32 height, const u8* pixels);
// Deletes a texture of Tex_LoadFile or Tex_CreateFromPixels (its name may come back for another).
void Tex_DeleteUnstored(u32 id);
// True for name 0 and for a texture made by Tex_LoadFile or Tex_CreateFromPixels whose
// every texel has alpha 0.5 or more (so are all its mipmaps): an alpha test at 0.5
// cuts nothing out of it. False for any other name.
bool Tex_IsSolid(u32 id);
// Copies the bound DevIL image, converted to RGBA bytes, into a new array (the
// caller frees it with delete[]) and deletes *image; returns 1, or 0 (no array)
// when the conversion fails or does not give width x height x 4 bytes.
int Tex_CopyImagePixels(s32& width, s32& height, u8*& pixels, u32* image);
// Turns GL_TEXTURE_2D off on units 0 to 7; unit 7 is left active.
void Tex_DisableUnits();
// Frees the records of failed loads, so the next Tex_Load of their paths tries again.
void Tex_ForgetFailedLoads();

// Storage internals: the record behind each stored texture, with its reference count.
struct GTextureRecord
{
    GString Name;  // the path it was loaded from, byte for byte
    s32 Refs;      // reference count; the record lives while it is above 0
    u32 Id;        // the GL texture name, 0 when the image could not be loaded
};

extern GMap<GString, GTextureRecord*> g_TexByName;  // path -> record
extern GMap<u32, GTextureRecord*> g_TexById;        // GL name -> record, real names only
