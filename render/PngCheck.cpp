// The PNG check: chunk framing, header, and the inflated size of the image data.
#include "render/ImageFile.h"

#include <cstring>
#include <zlib.h>

namespace
{

// Checks a whole PNG held in memory and returns null when it passes, else a short phrase saying
// why not. Image_CheckPng walks the chunks in order, testing each one's length and checksum, and
// takes the size and pixel format from IHDR. With these it makes an SInflate, which inflates the
// IDAT data as it comes, while its SRowWalk counts the output against the rows the header calls
// for. IHDR has to come first because later branches use the header and the inflater made from it.
// The first failure ends the walk.
const u8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

u32 Be32(const u8* p)
{
    return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | (u32)p[3];
}

bool Is(const u8* type, const char* name)
{
    return memcmp(type, name, 4) == 0;
}

bool IsLetter(u8 c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Bits per pixel of a valid colour type and depth, else 0.
u32 PixelBits(u32 colour, u32 depth)
{
    // Types 2, 4 and 6 hold 3, 2 and 4 samples per pixel, so type 6 at depth 8 gives 32. No valid
    // format has 0 bits, which leaves 0 free to mean refusal.
    switch (colour)
    {
    case 0: return (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16) ? depth : 0;
    case 2: return (depth == 8 || depth == 16) ? 3 * depth : 0;
    case 3: return (depth == 1 || depth == 2 || depth == 4 || depth == 8) ? depth : 0;
    case 4: return (depth == 8 || depth == 16) ? 2 * depth : 0;
    case 6: return (depth == 8 || depth == 16) ? 4 * depth : 0;
    }
    return 0;
}

// Walks the inflated rows: each pass of the interlace (one pass when there is
// none) is rows of a filter byte and rowBytes bytes.
struct SRowWalk
{
    u32 width, height, bits;
    bool interlaced;
    u32 pass = 0;        // current pass
    u32 rowsLeft = 0;    // rows left in the pass
    u32 rowBytes = 0;    // data bytes of one row of the pass
    u32 inRow = 0;       // bytes of the current row seen, filter byte included
    bool done = false;   // every row seen

    // Sets up the next pass that has pixels, or sets done when none is left. Empty passes have no
    // rows in the stream and are skipped: an image 3 wide has nothing in the second pass, which
    // starts at column 4. pass is left one past the pass being counted, ready for the next call.
    void NextPass()
    {
        static const u32 x0[7] = {0, 4, 0, 2, 0, 1, 0}, dx[7] = {8, 8, 4, 4, 2, 2, 1};
        static const u32 y0[7] = {0, 0, 4, 0, 2, 0, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
        for (; pass < (interlaced ? 7u : 1u); pass++)
        {
            // Counts the columns from x0 in steps of dx, rounded up: width 9 in the first pass
            // gives (9 - 0 + 8 - 1) / 8 = 2, columns 0 and 8. Testing against x0 first keeps the
            // unsigned subtraction from wrapping.
            u32 w = interlaced ? (width > x0[pass] ? (width - x0[pass] + dx[pass] - 1) / dx[pass] : 0) : width;
            u32 h = interlaced ? (height > y0[pass] ? (height - y0[pass] + dy[pass] - 1) / dy[pass] : 0) : height;
            if (w && h)
            {
                rowsLeft = h;
                rowBytes = (u32)(((u64)w * bits + 7) / 8);
                pass++;
                return;
            }
        }
        done = true;
    }

    // False when the bytes run past the last row or a row has an unknown filter.
    bool Take(const u8* p, u32 n)
    {
        for (u32 i = 0; i < n;)
        {
            if (done)
                return false;
            if (inRow == 0)
            {
                if (p[i] > 4)
                    return false;
                inRow = 1;
                i++;
                continue;
            }
            // Goes to the end of the row or of the buffer, whichever is nearer. inRow keeps the
            // place, so a row may be split over several calls; with rowBytes 3 it runs from 1 to 4
            // and then returns to 0.
            u32 step = rowBytes + 1 - inRow;
            if (step > n - i)
                step = n - i;
            inRow += step;
            i += step;
            if (inRow == rowBytes + 1)
            {
                inRow = 0;
                if (--rowsLeft == 0)
                    NextPass();
            }
        }
        return true;
    }
};

// The IDAT stream, inflated as it comes.
struct SInflate
{
    z_stream z;
    SRowWalk rows;
    bool ended = false;  // the zlib stream is complete
    bool bad = false;

    SInflate(u32 width, u32 height, u32 bits, bool interlaced) : rows{width, height, bits, interlaced}
    {
        memset(&z, 0, sizeof(z));
        bad = inflateInit(&z) != Z_OK;
        rows.NextPass();
    }
    ~SInflate() { inflateEnd(&z); }

    // The stream state stays in z between calls, so the zlib stream may be cut at any byte between
    // IDAT chunks. Output is checked by Take and then overwritten, so one fixed buffer serves
    // every image size.
    void Feed(const u8* data, u32 n)
    {
        static u8 out[1 << 16];
        z.next_in = const_cast<u8*>(data);
        z.avail_in = n;
        bool pending = false;  // zlib may hold output that did not fit
        while (!bad && (z.avail_in > 0 || pending))
        {
            if (ended)
            {
                bad = true;  // data after the end of the stream
                break;
            }
            z.next_out = out;
            z.avail_out = sizeof(out);
            int r = inflate(&z, Z_NO_FLUSH);
            u32 got = (u32)(sizeof(out) - z.avail_out);
            if ((r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) || !rows.Take(out, got))
                bad = true;
            ended = r == Z_STREAM_END;
            // A full buffer may mean that zlib still holds output although all input is used, so
            // the loop goes round again. If nothing was held, that call gives Z_BUF_ERROR without
            // output, which counts as an error only while input is left.
            pending = z.avail_out == 0 && !ended;
            if (r == Z_BUF_ERROR && got == 0)
            {
                bad = bad || z.avail_in > 0;
                break;
            }
        }
    }
};

struct SPngHeader
{
    u32 width, height, depth, colour, interlace;
};

// h is filled as soon as the length is right, before the other tests, so a refused header of 13
// bytes still gives the caller its width and height.
const char* CheckHeader(const u8* d, u32 len, u32 maxSide, SPngHeader& h)
{
    if (len != 13)
        return "an IHDR chunk that is not 13 bytes";
    h = {Be32(d), Be32(d + 4), d[8], d[9], d[12]};
    if (h.width == 0 || h.height == 0 || h.width > 0x7FFFFFFFu || h.height > 0x7FFFFFFFu)
        return "an image of no pixels";
    if (h.width > maxSide || h.height > maxSide)
        return "a side larger than the loader takes";
    if (!PixelBits(h.colour, h.depth))
        return "a pixel format PNG does not have";
    if (d[10] != 0 || d[11] != 0 || h.interlace > 1)
        return "an unknown compression, filter or interlace method";
    return nullptr;
}

}  // namespace

const char* Image_CheckPng(const u8* b, u32 n, u32 maxSide, u32& width, u32& height)
{
    if (n < 8 || memcmp(b, kSignature, 8) != 0)
        return "no PNG signature";
    SPngHeader h = {};
    SInflate* image = nullptr;
    const char* why = nullptr;
    bool header = false, palette = false, idatOver = false, end = false;
    u32 previous = 0;  // the last chunk was IDAT
    for (u32 at = 8; at < n && !why; )
    {
        if (end)
        {
            why = "bytes after the IEND chunk";
            break;
        }
        // A chunk is its data plus 12 bytes: length, type and checksum. The first test keeps n -
        // at - 12 from wrapping, and the second keeps at from ever passing n.
        if (n - at < 12 || Be32(b + at) > n - at - 12)
        {
            why = "a chunk runs past the end of the file";
            break;
        }
        u32 len = Be32(b + at);
        const u8* type = b + at + 4;
        const u8* data = b + at + 8;
        // The checksum covers the type and the data but not the length field, hence len + 4 bytes
        // starting at type.
        if (!IsLetter(type[0]) || !IsLetter(type[1]) || !IsLetter(type[2]) || !IsLetter(type[3]))
            why = "a chunk type that is not four letters";
        else if ((u32)crc32(0, type, len + 4) != Be32(data + len))
            why = "a chunk whose checksum does not match";
        else if (!header && !Is(type, "IHDR"))
            why = "no IHDR chunk first";
        else if (Is(type, "IHDR"))
        {
            if (header)
                why = "a second IHDR chunk";
            else if (!(why = CheckHeader(data, len, maxSide, h)) || len == 13)
            {
                width = h.width;
                height = h.height;
            }
            if (!why)
            {
                header = true;
                image = new SInflate(h.width, h.height, PixelBits(h.colour, h.depth), h.interlace == 1);
                if (image->bad)
                    why = "no memory to inflate";
            }
        }
        else if (Is(type, "PLTE"))
        {
            // idatOver is not yet set for the chunk right after the IDAT run, so total_in shows
            // that image data has gone by. Colour type 3 needs exactly 2^depth entries, 16 colours
            // or 48 bytes at depth 4, so that no index can miss the palette.
            if (palette || image->z.total_in > 0 || idatOver)
                why = "a palette after the image data or twice";
            else if (len == 0 || len % 3 != 0 || len > 3 * 256)
                why = "a palette that is not 1 to 256 colours";
            else if (h.colour == 3 && len / 3 != (1u << h.depth))
                why = "a palette that does not name every index";
            palette = true;
        }
        else if (Is(type, "IDAT"))
        {
            if (idatOver)
                why = "image data chunks apart from each other";
            else if (h.colour == 3 && !palette)
                why = "palette indices without a palette";
            else
            {
                image->Feed(data, len);
                if (image->bad)
                    why = "image data that does not inflate to the header's rows";
            }
        }
        else if (Is(type, "IEND"))
        {
            if (len != 0)
                why = "an IEND chunk with data";
            end = true;
        }
        else if (!(type[0] & 0x20))
            why = "a critical chunk PNG does not have";
        if (previous && !Is(type, "IDAT"))
            idatOver = true;
        previous = Is(type, "IDAT");
        at += 12 + len;
    }
    if (!why && !end)
        why = "no IEND chunk at the end";
    // Both tests are needed: ended without done means too few rows, and done without ended means
    // the zlib stream was cut short. image is not null here, since end is set only after an
    // accepted header.
    if (!why && (!image->ended || !image->rows.done))
        why = "less image data than the header's rows";
    delete image;
    return why;
}
