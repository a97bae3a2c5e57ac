/*
 * Keeps one GL texture per image path under a reference count, and creates and deletes the
 * textures behind it. Tex_Load looks the path up in one map and decodes the file only on a miss;
 * Tex_Release and Tex_AddRef reach the same record through a second map keyed by GL name, so a
 * stored texture must enter and leave both maps together. Both creating functions also scan the
 * pixels for low alpha and keep the answer by GL name until the texture is deleted. Loading works
 * on the current GL context and on DevIL's state.
 */
#include "render/Texture.h"
#include "render/ImageFile.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <IL/il.h>
#include <IL/ilu.h>
#include <cstdio>

GMap<GString, GTextureRecord*> g_TexByName(1);
GMap<u32, GTextureRecord*> g_TexById(1);

// GL names of the textures made here whose every texel has alpha 0.5 or more.
static GMap<u32, u32> s_SolidTextures;

// Records whether a new texture's 4-byte pixels (alpha last) hold any texel under 0.5.
static void Tex_NoteAlpha(u32 id, const u8* pixels, size_t count)
{
    // The limit falls between two byte values: 128/255 is about 0.502 and passes, 127/255 is about
    // 0.498 and does not.
    for (size_t i = 0; i < count; i++)
        if (pixels[i * 4 + 3] < 128)
        {
            // GL may hand out a deleted name again, so an entry left under this id must not vouch
            // for the new pixels.
            s_SolidTextures.Erase(id);
            return;
        }
    s_SolidTextures[id] = 1;
}

bool Tex_IsSolid(u32 id)
{
    return id == 0 || s_SolidTextures.Find(id) != nullptr;
}

void Tex_ForgetFailedLoads()
{
    // The records are gathered first, so that the map is not changed while the iterator walks it.
    GArray<GTextureRecord*> failed;
    GMapIterator<GString, GTextureRecord*> it(g_TexByName);
    for (it.Begin(); it.current; it.Next())
        if (it.current->value->Id == 0)
            failed.Insert(failed.Size(), it.current->value);
    for (u32 i = 0; i < failed.Size(); i++)
    {
        // The key is read from the record itself, so the map entry goes before the record is
        // deleted.
        g_TexByName.Erase(failed[i]->Name);
        delete failed[i];
    }
}

// A failed load's record stays for the whole run (name 0 is never counted, so no
// release ends it); the storage frees those records when the process ends,
// before its maps go (objects of one file are destroyed in reverse order).
static struct SFailedLoads
{
    ~SFailedLoads() { Tex_ForgetFailedLoads(); }
} s_FailedLoads;

u32 Tex_Load(const GString& path)
{
    GMapNode<GString, GTextureRecord*>* hit = g_TexByName.Find(path);
    if (hit)
    {
        // A failed load's record is found here too: its path gives 0 again without another read of
        // the file.
        GTextureRecord* record = hit->value;
        record->Refs++;
        return record->Id;
    }
    GTextureRecord* record = new GTextureRecord{path, 0, 0};
    record->Id = Tex_LoadFile(path.data);
    g_TexByName.Insert(record->Name, record);
    if (record->Id)
        g_TexById[record->Id] = record;
    record->Refs++;
    return record->Id;
}

void Tex_Release(u32 id)
{
    if (id == 0)
        return;
    GMapNode<u32, GTextureRecord*>* hit = g_TexById.Find(id);
    if (!hit)
        C_FatalError("Release: Texture %d doesn't exist in the storage\n", (int)id);
    GTextureRecord* record = hit->value;
    record->Refs--;
    if (record->Refs > 0)
        return;
    // Both entries go while the record, which holds the path key, still exists; the next Tex_Load
    // of this path reads the file afresh.
    g_TexByName.Erase(record->Name);
    g_TexById.Erase(id);
    delete record;
    Tex_DeleteUnstored(id);
}

void Tex_DeleteUnstored(u32 id)
{
    s_SolidTextures.Erase(id);
    GLuint name = id;
    glDeleteTextures(1, &name);
}

void Tex_AddRef(u32 id)
{
    if (id == 0)
        return;
    GMapNode<u32, GTextureRecord*>* hit = g_TexById.Find(id);
    if (!hit)
        C_FatalError("AddRef: Texture %d doesn't exist in the storage", (int)id);
    hit->value->Refs++;
}

u32 Tex_LoadFile(const char* path)
{
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    SImageFile file;
    // Null means the file passed; otherwise why holds the reason and nothing is decoded.
    const char* why = Image_ReadChecked(path, maxSide > 0 ? (u32)maxSide : 0, file);
    ILuint image = why ? 0 : Image_Decode(file);
    // Decoding is over, so the file's bytes can go; its width and height are still needed below.
    file.bytes.Free();
    const u8* pixels = image ? Image_ConvertTo32(IL_BGRA, file.width, file.height) : nullptr;
    if (!pixels)
    {
        if (image)
            ilDeleteImages(1, &image);
        // A file that could not be opened gets only the general line below, without a reason.
        if (why && why != g_ImageNotOpened)
            printf("Image \"%s\" is refused: %s\n", path, why);
        printf("Texture \"%s\" loading failed..\n", path);
        return 0;
    }

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)file.width, (GLsizei)file.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 pixels);
    glGenerateMipmap(GL_TEXTURE_2D);
    // Alpha is the fourth byte in BGRA as in RGBA, so the same scan serves both creating
    // functions. It must run before the image is deleted.
    Tex_NoteAlpha(texture, pixels, (size_t)file.width * file.height);

    ilDeleteImages(1, &image);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

u32 Tex_CreateFromPixels(s32 width, s32 height, const u8* pixels)
{
    G_ASSERT(pixels && width > 0 && height > 0);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 4, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    Tex_NoteAlpha(texture, pixels, (size_t)width * height);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

int Tex_CopyImagePixels(s32& width, s32& height, u8*& pixels, u32* image)
{
    G_ASSERT(image);
    ILinfo info;
    iluGetImageInfo(&info);
    width = (s32)info.Width;
    height = (s32)info.Height;
    pixels = nullptr;
    if (Image_ConvertTo32(IL_RGBA, info.Width, info.Height))
    {
        pixels = new u8[(size_t)info.Width * info.Height * 4];
        if (!ilCopyPixels(0, 0, 0, info.Width, info.Height, 1, IL_RGBA, IL_UNSIGNED_BYTE, pixels))
        {
            delete[] pixels;
            pixels = nullptr;
        }
    }
    // The pixels came from the bound image but the deletion goes by name, so the caller must pass
    // the bound image's name.
    ILuint name = *image;
    ilDeleteImages(1, &name);
    return pixels != nullptr;
}

void Tex_DisableUnits()
{
    for (int unit = 0; unit < 8; unit++)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
    }
}
