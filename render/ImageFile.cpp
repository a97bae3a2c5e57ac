// Reading a checked image file, and handing it to DevIL.
#include "render/ImageFile.h"

#include <IL/il.h>
#include <cstdio>
#include <cstring>

// Loads an image in steps that build on each other. Image_ReadChecked brings the whole file into
// memory and keeps the bytes only if Image_Check accepts them. Image_Decode passes those bytes to
// DevIL and leaves the new image bound. Image_ConvertTo32 takes no image name and works on
// whatever is bound, so it must follow a successful decode.
const char* const g_ImageNotOpened = "the file cannot be opened";

static bool EndsWithTga(const char* path)
{
    size_t n = strlen(path);
    if (n < 4 || path[n - 4] != '.')
        return false;
    const char* ext = path + n - 3;
    // Setting bit 0x20 lowers ASCII capitals: 'T' (0x54) compares as 't' (0x74).
    return (ext[0] | 0x20) == 't' && (ext[1] | 0x20) == 'g' && (ext[2] | 0x20) == 'a';
}

const char* Image_Check(const u8* bytes, u32 size, const char* path, u32 maxSide, u32& type, u32& width,
                        u32& height)
{
    if (EndsWithTga(path))
    {
        type = IL_TGA;
        return Image_CheckTga(bytes, size, maxSide, width, height);
    }
    type = IL_PNG;
    return Image_CheckPng(bytes, size, maxSide, width, height);
}

const char* Image_ReadChecked(const char* path, u32 maxSide, SImageFile& out)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return g_ImageNotOpened;
    const char* why = nullptr;
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0)
        size = ftell(file);
    // size is still -1 when the first seek failed, and ftell also gives -1 on failure, so one test
    // covers both.
    if (size < 0 || fseek(file, 0, SEEK_SET) != 0)
        why = "the file cannot be read";
    else if ((unsigned long)size > IMAGE_FILE_MAX_BYTES)
        why = "a file larger than any image the game loads";
    else
    {
        out.bytes.Resize((u32)size);
        // An empty file skips the read and goes on to Image_Check with size 0.
        if (size > 0 && fread(out.bytes.data, 1, (size_t)size, file) != (size_t)size)
            why = "the file cannot be read";
    }
    fclose(file);
    if (!why)
        why = Image_Check(out.bytes.data, out.bytes.Size(), path, maxSide, out.type, out.width, out.height);
    if (why)
        out.bytes.Free();
    return why;
}

u32 Image_Decode(const SImageFile& file)
{
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    if (ilLoadL(file.type, file.bytes.data, file.bytes.Size()) && (u32)ilGetInteger(IL_IMAGE_WIDTH) == file.width &&
        (u32)ilGetInteger(IL_IMAGE_HEIGHT) == file.height && ilGetInteger(IL_IMAGE_DEPTH) == 1)
        return image;
    ilBindImage(0);
    ilDeleteImages(1, &image);
    return 0;
}

const u8* Image_ConvertTo32(u32 format, u32 width, u32 height)
{
    if (!ilConvertImage(format, IL_UNSIGNED_BYTE))
        return nullptr;
    // The byte count is taken in 64 bits, since 65536 x 65536 x 4 would wrap to 0 in 32.
    bool as = (u32)ilGetInteger(IL_IMAGE_FORMAT) == format && ilGetInteger(IL_IMAGE_TYPE) == IL_UNSIGNED_BYTE &&
              ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL) == 4 && (u32)ilGetInteger(IL_IMAGE_WIDTH) == width &&
              (u32)ilGetInteger(IL_IMAGE_HEIGHT) == height && ilGetInteger(IL_IMAGE_DEPTH) == 1 &&
              (u64)(u32)ilGetInteger(IL_IMAGE_SIZE_OF_DATA) == (u64)width * height * 4;
    // The pixels belong to the bound image, so they must be used before it is deleted or converted
    // again.
    return as ? ilGetData() : nullptr;
}
