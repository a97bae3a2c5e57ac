// The TGA check: header, pixel format, and the pixel data (or its run packets) within the file.
#include "render/ImageFile.h"

namespace
{

const u32 kHeaderBytes = 18;

// Reads a little-endian 16-bit value: the bytes 0x80 0x02 give 640.
u32 Le16(const u8* p)
{
    return (u32)p[0] | (u32)p[1] << 8;
}

// Whether run packets from at make exactly pixels pixels of bytesPerPixel within the file.
bool RunsFit(const u8* b, u32 n, u32 at, u64 pixels, u32 bytesPerPixel)
{
    u64 seen = 0;
    while (seen < pixels)
    {
        if (at >= n)
            return false;
        // The low seven bits hold the count less one, the top bit marks a run. With 3 bytes a
        // pixel, 0x83 is four pixels from 3 bytes and 0x03 is four pixels from 12 bytes.
        u8 head = b[at++];
        u32 count = (head & 0x7F) + 1u;
        u64 bytes = (head & 0x80) ? bytesPerPixel : (u64)count * bytesPerPixel;
        // at is at most n here, so n - at cannot wrap. A packet that would run past the last pixel
        // is refused as well.
        if (bytes > n - at || seen + count > pixels)
            return false;
        at += (u32)bytes;
        seen += count;
    }
    return true;
}

}  // namespace

// Returns null when the file is accepted, otherwise the reason. width and height are written only
// once the format checks have passed.
const char* Image_CheckTga(const u8* b, u32 n, u32 maxSide, u32& width, u32& height)
{
    if (n < kHeaderBytes)
        return "shorter than a TGA header";
    u32 idLength = b[0], mapType = b[1], type = b[2], mapLength = Le16(b + 5);
    u32 w = Le16(b + 12), h = Le16(b + 14), bits = b[16], descriptor = b[17];
    if (mapType != 0 || mapLength != 0)
        return "a colour map";
    bool grey = type == 3 || type == 11, rle = type == 10 || type == 11;
    if (type != 2 && type != 3 && type != 10 && type != 11)
        return "an image type other than true colour or greyscale";
    u32 alpha = descriptor & 0x0F;
    bool format = grey ? bits == 8 && alpha == 0 : (bits == 24 && alpha == 0) || (bits == 32 && (alpha == 0 || alpha == 8));
    if (!format)
        return "a pixel format other than 24 or 32-bit colour or 8-bit grey";
    // Bit 5, the vertical order, is outside the mask, so rows may be stored from either end.
    if (descriptor & 0xD0)
        return "pixels stored from the right or interleaved";
    width = w;
    height = h;
    if (w == 0 || h == 0)
        return "an image of no pixels";
    if (w > maxSide || h > maxSide)
        return "a side larger than the loader takes";
    u32 at = kHeaderBytes + idLength;
    // 64 bits are needed: 65535 x 65535 pixels of 4 bytes exceed 32 bits.
    u64 pixels = (u64)w * h;
    u32 bytesPerPixel = bits / 8;
    // This must come before the next test, whose n - at would wrap. Bytes left over after the
    // pixels are accepted.
    if (at > n)
        return "an image id past the end of the file";
    if (rle ? !RunsFit(b, n, at, pixels, bytesPerPixel) : pixels * bytesPerPixel > n - at)
        return "pixel data past the end of the file";
    return nullptr;
}
