/*
 * Image files read for DevIL: the file's own header and framing are checked
 * before the image library sees a byte of it, since DevIL 1.7.8 trusts them
 * (its readers loop forever at the end of a cut PNG, allocate what a header
 * claims before they find the file too short, and report converted images
 * larger than their buffers).
 *
 * Accepted: PNG by its signature, TGA when the path ends in ".tga" (letter
 * case ignored); nothing else. A PNG holds together when every chunk fits the
 * file with a matching checksum, IHDR comes first with a valid size and pixel
 * format, the IDAT chunks follow one another and inflate to exactly the rows
 * the header gives (each with a known filter), and IEND ends the file. A TGA
 * holds together when it is uncompressed or run-length true colour (24 or 32
 * bits) or greyscale (8 bits) without a colour map, stored from the left, and
 * its pixel data (every run packet of it) lies within the file. A side above
 * the caller's limit is refused from the header, before anything is decoded
 * or allocated from it. Palette PNGs are read only when their palette names
 * every index their bit depth can hold.
 */
#pragma once
#include "core/GArray.h"
#include "core/Types.h"

#define IMAGE_FILE_MAX_BYTES (256u << 20)  // larger files are refused unread

// An image file whose header and framing passed the check.
struct SImageFile
{
    GArray<u8> bytes;  // the whole file
    u32 type = 0;      // IL_PNG or IL_TGA
    u32 width = 0;     // pixels, from the header
    u32 height = 0;
};

// Checks bytes as the image file at path (its extension picks TGA); null when
// they hold together within maxSide x maxSide, else a short text of why not.
// width and height are the header's once it is read, also on a refusal.
const char* Image_Check(const u8* bytes, u32 size, const char* path, u32 maxSide, u32& type, u32& width,
                        u32& height);
// Reads the file at path and checks it as above; null when it is accepted into
// out, else why not (g_ImageNotOpened when there is no such file to read).
const char* Image_ReadChecked(const char* path, u32 maxSide, SImageFile& out);
extern const char* const g_ImageNotOpened;
// Decodes a checked file into a new DevIL image, bound; 0 (nothing left bound)
// when DevIL fails or reports another size than the header's.
u32 Image_Decode(const SImageFile& file);
// Converts the bound image to format (IL_BGRA or IL_RGBA) in unsigned bytes and
// returns its width x height x 4 bytes; null when the conversion fails or the
// result is not that size.
const u8* Image_ConvertTo32(u32 format, u32 width, u32 height);

// The two checks Image_Check picks from: null when the file holds together.
const char* Image_CheckPng(const u8* bytes, u32 size, u32 maxSide, u32& width, u32& height);
const char* Image_CheckTga(const u8* bytes, u32 size, u32 maxSide, u32& width, u32& height);
