// The image check before DevIL: PNG framing and TGA layout, exact pixels of every accepted
// pixel format, and the damaged files, refused from their bytes (heightmaps and textures alike)
// within bounded time and memory.
#include "render/ImageFile.h"
#include "render/Texture.h"
#include "tests/TestFolder.h"
#include "world/GameTerrain.h"

#include <IL/il.h>
#include <IL/ilu.h>
#include <chrono>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>
#include <zlib.h>

namespace {

// The folder of shipped data comes in as a macro, SKELVARN_DATA_DIR, so the build must define it
// or this file does not compile.
const std::string kData = SKELVARN_DATA_DIR;

// Overwrites four bytes of s from at on, highest byte first as PNG stores its numbers. The bytes
// must already exist, because the string is not grown. With v = 1031 (0x407) they become 00 00 04
// 07.
void Put32(std::string& s, size_t at, u32 v)
{
    for (int i = 0; i < 4; i++)
        s[at + i] = (char)(v >> (24 - 8 * i));
}

std::string Be32(u32 v)
{
    std::string s(4, '\0');
    Put32(s, 0, v);
    return s;
}

// Frames data as a PNG chunk: length, type, data, checksum. The length counts the data alone,
// while the CRC covers type and data together, so an empty chunk such as IEND still takes 12
// bytes.
std::string Chunk(const std::string& type, const std::string& data)
{
    std::string body = type + data;
    return Be32((u32)data.size()) + body + Be32((u32)crc32(0, (const Bytef*)body.data(), (uInt)body.size()));
}

// Packs raw into a zlib stream, the form PNG image data has. The buffer starts at the worst-case
// size from compressBound.
std::string Deflate(const std::string& raw)
{
    uLongf n = compressBound((uLong)raw.size());
    std::string out(n, '\0');
    EXPECT_EQ(compress((Bytef*)&out[0], &n, (const Bytef*)raw.data(), (uLong)raw.size()), Z_OK);
    // compress has put the real length into n. Without this cut the unused zero bytes would follow
    // the stream into the chunk.
    out.resize(n);
    return out;
}

std::string Header(u32 w, u32 h, int depth, int colour, int interlace = 0)
{
    // The 13 data bytes are width, height, depth, colour type, compression 0, filter method 0 and
    // interlace. The braces build the string from single characters, so the zero bytes are kept.
    return Chunk("IHDR", Be32(w) + Be32(h) + std::string{(char)depth, (char)colour, 0, 0, (char)interlace});
}

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

// A PNG of rows (each with its filter byte), with extra chunks before the data.
std::string Png(u32 w, u32 h, int depth, int colour, const std::string& rows, const std::string& before = "")
{
    // Nothing here compares rows with the header, so a test can pass a size, depth or palette that
    // does not fit and still get correct framing and checksums.
    return kSignature + Header(w, h, depth, colour) + before + Chunk("IDAT", Deflate(rows)) + Chunk("IEND", "");
}

// Rows of w x h pixels of bytesPerPixel bytes each from f(i, j, byte), filter 0.
std::string Rows(u32 w, u32 h, u32 bytesPerPixel, const std::function<u8(u32, u32, u32)>& f)
{
    std::string rows;
    for (u32 j = 0; j < h; j++)
    {
        // The filter byte makes a row 1 + w x bytesPerPixel long: for 3 x 2 pixels of 4 bytes the
        // rows take 13 bytes each, and the second filter byte lies at index 13.
        rows += '\0';
        for (u32 i = 0; i < w; i++)
            for (u32 k = 0; k < bytesPerPixel; k++)
                rows += (char)f(i, j, k);
    }
    return rows;
}

// Builds the 18-byte TGA header and appends data unchanged. Fields left at zero include the id
// length (byte 0) and the colour map type (byte 1), which some cases set afterwards. Width and
// height are stored low byte first, so a side can be at most 65535.
std::string Tga(int type, u32 w, u32 h, int bits, int descriptor, const std::string& data)
{
    std::string t(18, '\0');
    t[2] = (char)type;
    t[12] = (char)(w & 0xFF);
    t[13] = (char)(w >> 8);
    t[14] = (char)(h & 0xFF);
    t[15] = (char)(h >> 8);
    t[16] = (char)bits;
    t[17] = (char)descriptor;
    return t + data;
}

// Gives the reason for a refusal, or null when the bytes are accepted; the type and size found are
// dropped. The path's ending matters although no file is opened here: it decides whether the bytes
// are judged as TGA or as PNG.
const char* Check(const std::string& bytes, const char* path = "x.png", u32 maxSide = 4096)
{
    u32 type = 0, w = 0, h = 0;
    return Image_Check((const u8*)bytes.data(), (u32)bytes.size(), path, maxSide, type, w, h);
}

// The image's pixels as RGBA after the check, the decode and the conversion; "" when any refuses.
std::string Decoded(const std::string& bytes, const char* path)
{
    // DevIL is set up once per process, on the first call that gets here.
    static bool started = false;
    if (!started)
        ilInit(), iluInit(), started = true;
    TestFolder_WriteFile(path, bytes);
    SImageFile file;
    // A non-null return is the reason for a refusal. The empty string returned for it matches no
    // expected pixels, so the comparison in the caller fails.
    if (Image_ReadChecked(path, 4096, file))
        return "";
    u32 image = Image_Decode(file);
    if (!image)
        return "";
    s32 w = 0, h = 0;
    u8* pixels = nullptr;
    if (!Tex_CopyImagePixels(w, h, pixels, &image))
        return "";
    // The pixels are copied with an explicit size, since they may contain zero bytes, and must be
    // copied before the buffer, owned by this function, is deleted.
    std::string out((const char*)pixels, (size_t)w * h * 4);
    delete[] pixels;
    return out;
}

// Turns the numbers into raw bytes, whatever their count: four per pixel for expected images,
// three per entry for palettes.
std::string Rgba(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += (char)b;
    return s;
}

class ImageFile : public TempFolderTest
{
};

TEST_F(ImageFile, TheShippedImagesHoldTogether)
{
    int seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kData))
    {
        std::string path = entry.path().string();
        // The length test comes first because size() - 4 would wrap around on a shorter path and
        // substr would throw. Endings are compared in lower case only.
        if (path.size() < 4 || (path.substr(path.size() - 4) != ".png" && path.substr(path.size() - 4) != ".tga"))
            continue;
        SImageFile file;
        EXPECT_EQ(Image_ReadChecked(path.c_str(), 4096, file), nullptr) << path;
        EXPECT_GT(file.width * file.height, 0u) << path;
        seen++;
    }
    // A lower bound on the files found, so that an empty data folder cannot let the test pass
    // without checking anything.
    EXPECT_GE(seen, 20);
}

TEST_F(ImageFile, EveryAcceptedPixelFormatDecodesExactly)
{
    // Small images, read back as RGBA rows in the order the file stores them (DevIL keeps a
    // TGA's rows as stored, bottom row first or not, and the game relies on it).
    auto grey = [](u32 i, u32 j, u32) { return (u8)(10 + 100 * j + 50 * i); };
    // Entry k is (k, 255 - k, k / 2), so a decoded colour tells which index was read: index 7
    // gives 7, 248, 3 and index 207 gives 207, 48, 103.
    std::string palette;
    for (int k = 0; k < 256; k++)
        palette += Rgba({k, 255 - k, k / 2});
    struct Case { const char* what; std::string bytes; const char* path; std::string rgba; };
    // Expected values follow from the packing. 16-bit samples keep their high byte: 0x1234 becomes
    // 0x12. Small depths fill from the top bits and scale to 255: 0x3F at 4 bits is 3 and 15, thus
    // 51 and 255; 0xD0 at 2 bits is indices 3 and 1. The interlaced 3 x 3 image stores its passes
    // as 0, then 20, then 60 and 80, then 10, 70, and last the middle row 30, 40, 50. TGA stores
    // blue first, and a run byte 0x81 repeats the next pixel twice.
    const Case cases[] = {
        {"grey 8", Png(2, 2, 8, 0, Rows(2, 2, 1, grey)), "g8.png", Rgba({10, 10, 10, 255, 60, 60, 60, 255, 110, 110, 110, 255, 160, 160, 160, 255})},
        {"grey 16", Png(2, 1, 16, 0, Rows(2, 1, 2, [](u32 i, u32, u32 k) { return (u8)(k ? 0x34 : 0x12 + i); })), "g16.png", Rgba({0x12, 0x12, 0x12, 255, 0x13, 0x13, 0x13, 255})},
        {"grey and alpha", Png(2, 1, 8, 4, Rows(2, 1, 2, [](u32 i, u32, u32 k) { return (u8)(k ? 77 : 200 + i); })), "ga.png", Rgba({200, 200, 200, 77, 201, 201, 201, 77})},
        {"colour", Png(2, 1, 8, 2, Rows(2, 1, 3, [](u32 i, u32, u32 k) { return (u8)(i * 100 + k); })), "rgb.png", Rgba({0, 1, 2, 255, 100, 101, 102, 255})},
        {"colour and alpha", Png(2, 1, 8, 6, Rows(2, 1, 4, [](u32 i, u32, u32 k) { return (u8)(i * 100 + k); })), "rgba.png", Rgba({0, 1, 2, 3, 100, 101, 102, 103})},
        {"colour and alpha 16", Png(1, 1, 16, 6, Rows(1, 1, 8, [](u32, u32, u32 k) { return (u8)(k * 30); })), "rgba16.png", Rgba({0, 60, 120, 180})},
        {"palette 8", Png(2, 1, 8, 3, Rows(2, 1, 1, [](u32 i, u32, u32) { return (u8)(7 + 200 * i); }), Chunk("PLTE", palette)), "p8.png", Rgba({7, 248, 3, 255, 207, 48, 103, 255})},
        {"grey 1", Png(2, 1, 1, 0, std::string("\0\x80", 2)), "g1.png", Rgba({255, 255, 255, 255, 0, 0, 0, 255})},
        {"grey 4", Png(2, 1, 4, 0, std::string("\0\x3F", 2)), "g4.png", Rgba({51, 51, 51, 255, 255, 255, 255, 255})},
        {"palette 2", Png(2, 1, 2, 3, std::string("\0\xD0", 2), Chunk("PLTE", palette.substr(0, 12))), "p2.png", Rgba({3, 252, 1, 255, 1, 254, 0, 255})},
        {"interlaced", kSignature + Header(3, 3, 8, 0, 1) + Chunk("IDAT", Deflate(std::string("\0\x00\0\x14\0\x3C\x50\0\x0A\0\x46\0\x1E\x28\x32", 15))) + Chunk("IEND", ""), "i.png",
         Rgba({0, 0, 0, 255, 10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255, 40, 40, 40, 255, 50, 50, 50, 255, 60, 60, 60, 255, 70, 70, 70, 255, 80, 80, 80, 255})},
        {"TGA colour", Tga(2, 2, 1, 24, 0, "\x01\x02\x03\x04\x05\x06"), "c.tga", Rgba({3, 2, 1, 255, 6, 5, 4, 255})},
        {"TGA colour and alpha, top row first", Tga(2, 1, 2, 32, 0x28, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)), "ca.tga", Rgba({3, 2, 1, 4, 7, 6, 5, 8})},
        {"TGA colour and alpha, bottom row first", Tga(2, 1, 2, 32, 0x08, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)), "cb.tga", Rgba({3, 2, 1, 4, 7, 6, 5, 8})},
        {"TGA grey", Tga(3, 2, 1, 8, 0, "\x09\xF0"), "g.tga", Rgba({9, 9, 9, 255, 240, 240, 240, 255})},
        {"TGA runs of colour", Tga(10, 3, 1, 24, 0, std::string("\x81\x01\x02\x03\x00\x04\x05\x06", 8)), "r.tga", Rgba({3, 2, 1, 255, 3, 2, 1, 255, 6, 5, 4, 255})},
        {"TGA runs of grey", Tga(11, 3, 1, 8, 0, std::string("\x82\x2A", 2)), "rg.tga", Rgba({42, 42, 42, 255, 42, 42, 42, 255, 42, 42, 42, 255})},
    };
    for (const Case& c : cases)
    {
        // Checked apart from the decode, so a refusal shows its reason instead of just an empty
        // pixel string.
        EXPECT_EQ(Check(c.bytes, c.path), nullptr) << c.what;
        EXPECT_EQ(Decoded(c.bytes, c.path), c.rgba) << c.what;
    }
}

TEST_F(ImageFile, DamagedPngFramingsAreRefused)
{
    const std::string rows = Rows(3, 2, 4, [](u32 i, u32 j, u32 k) { return (u8)(i + j + k); });
    const std::string good = Png(3, 2, 8, 6, rows);
    // The explicit length 11 keeps the zero byte between keyword and text; a plain literal would
    // end at it.
    const std::string text = Chunk("tEXt", std::string("Comment\0abc", 11));
    const std::string idat = Chunk("IDAT", Deflate(rows)), end = Chunk("IEND", "");
    const std::string head = kSignature + Header(3, 2, 8, 6);
    std::string wrongCrc = good;
    // Offset 20 in the IHDR chunk is past length (4), type (4) and twelve data bytes, so this
    // flips the interlace byte from 0 to 1 while the stored CRC still belongs to the old value.
    wrongCrc[kSignature.size() + 20] ^= 1;
    std::string badFilter = rows;
    // PNG's filter types run from 0 to 4, so 5 is the first value outside them.
    badFilter[13] = 5;  // the second row's filter
    std::string cutText = head + text;
    // The length field is the first four bytes of the chunk, which starts at head.size(); 1031
    // replaces the true 11.
    Put32(cutText, head.size(), 1031);  // the text runs past the end of the file, as in a cut file
    struct Case { const char* what; std::string bytes; const char* why; };
    // Each case names the exact reason expected, so the rest of the file must hold up to the point
    // of damage. The side over the limit therefore gets 4098 zero bytes, one filter byte and 4097
    // pixels, and the image data apart is a valid stream split after 5 bytes. The palettes are 6
    // bytes for 2 colours and 771 for 257.
    const Case cases[] = {
        {"no signature", good.substr(1), "no PNG signature"},
        {"cut inside the header", good.substr(0, 20), "a chunk runs past the end of the file"},
        {"a chunk longer than the file", cutText, "a chunk runs past the end of the file"},
        {"a length of 2^31 and more", head + Be32(0x80000000u) + "tEXt", "a chunk runs past the end of the file"},
        {"a checksum that does not match", wrongCrc, "a chunk whose checksum does not match"},
        {"no IEND", head + idat, "no IEND chunk at the end"},
        {"bytes after IEND", good + "x", "bytes after the IEND chunk"},
        {"a chunk before IHDR", kSignature + text + Header(3, 2, 8, 6) + idat + end, "no IHDR chunk first"},
        {"no image data", head + end, "less image data than the header's rows"},
        {"a row short", head + Chunk("IDAT", Deflate(rows.substr(0, rows.size() - 1))) + end, "less image data than the header's rows"},
        {"a byte too many", head + Chunk("IDAT", Deflate(rows + "x")) + end, "image data that does not inflate to the header's rows"},
        {"a stream that does not inflate", head + Chunk("IDAT", "not zlib") + end, "image data that does not inflate to the header's rows"},
        {"a filter PNG does not have", head + Chunk("IDAT", Deflate(badFilter)) + end, "image data that does not inflate to the header's rows"},
        {"image data apart", head + Chunk("IDAT", Deflate(rows).substr(0, 5)) + text + Chunk("IDAT", Deflate(rows).substr(5)) + end, "image data chunks apart from each other"},
        {"a depth PNG does not have", kSignature + Header(3, 2, 7, 6) + idat + end, "a pixel format PNG does not have"},
        {"interlace method 2", kSignature + Header(3, 2, 8, 6, 2) + idat + end, "an unknown compression, filter or interlace method"},
        {"zero width", kSignature + Header(0, 2, 8, 6) + idat + end, "an image of no pixels"},
        {"a side over the limit", Png(4097, 1, 8, 0, std::string(4098, '\0')), "a side larger than the loader takes"},
        {"an unknown critical chunk", head + Chunk("ABCD", "") + idat + end, "a critical chunk PNG does not have"},
        {"palette indices without a palette", Png(1, 1, 8, 3, std::string(2, '\0')), "palette indices without a palette"},
        {"a palette of 2 colours for 8-bit indices", Png(1, 1, 8, 3, std::string(2, '\0'), Chunk("PLTE", "abcdef")), "a palette that does not name every index"},
        {"a palette of 257 colours", Png(1, 1, 8, 3, std::string(2, '\0'), Chunk("PLTE", std::string(771, 'a'))), "a palette that is not 1 to 256 colours"},
    };
    // The undamaged file has to pass, otherwise the refusals below would prove nothing about their
    // damage.
    EXPECT_EQ(Check(good), nullptr);
    // Text chunks before and after the image data are fine; the same chunk between two IDAT chunks
    // is refused in the cases above.
    EXPECT_EQ(Check(head + text + idat + text + end), nullptr);
    for (const Case& c : cases)
    {
        const char* why = Check(c.bytes);
        // Null is replaced by a word, so a file wrongly let through reads as "accepted" beside the
        // expected reason.
        EXPECT_STREQ(why ? why : "accepted", c.why) << c.what;
    }
}

TEST_F(ImageFile, DamagedTgaLayoutsAreRefused)
{
    const std::string pixels(2 * 2 * 4, '\x40');
    struct Case { const char* what; std::string bytes; const char* why; };
    std::string mapped = Tga(1, 2, 2, 8, 0, std::string(4, '\0'));
    // Byte 1 is the colour map type; 1 announces a map.
    mapped[1] = 1;
    std::string id = Tga(2, 2, 2, 32, 8, pixels);
    // Byte 0 is the length of the id that follows the header. With 10 the file would need 18 + 10
    // + 16 = 44 bytes but has 34.
    id[0] = 10;
    // The run-length cases are for 4 pixels. A packet byte with the top bit set repeats one pixel
    // (low bits + 1) times: 0x82 gives 3, too few, and 0x84 gives 5, too many. Without that bit
    // the packet is raw: 0x03 announces 4 pixels, 16 bytes, of which 4 are there. Descriptor 0x18
    // is 8 alpha bits plus the bit for right-to-left storage.
    const Case cases[] = {
        {"shorter than a header", Tga(2, 2, 2, 32, 8, "").substr(0, 17), "shorter than a TGA header"},
        {"16-bit colour", Tga(2, 2, 2, 16, 0, pixels), "a pixel format other than 24 or 32-bit colour or 8-bit grey"},
        {"colour-mapped", mapped, "a colour map"},
        {"an unknown type", Tga(4, 2, 2, 32, 8, pixels), "an image type other than true colour or greyscale"},
        {"stored from the right", Tga(2, 2, 2, 32, 0x18, pixels), "pixels stored from the right or interleaved"},
        {"no pixels", Tga(2, 0, 2, 32, 8, pixels), "an image of no pixels"},
        {"a side over the limit", Tga(3, 4097, 1, 8, 0, std::string(4097, '\0')), "a side larger than the loader takes"},
        {"a pixel short", Tga(2, 2, 2, 32, 8, pixels.substr(1)), "pixel data past the end of the file"},
        {"an id that eats the pixels", id, "pixel data past the end of the file"},
        {"runs short of the pixels", Tga(10, 2, 2, 32, 8, "\x82\x01\x02\x03\x04"), "pixel data past the end of the file"},
        {"a run past the last pixel", Tga(10, 2, 2, 32, 8, "\x84\x01\x02\x03\x04"), "pixel data past the end of the file"},
        {"a raw packet cut", Tga(10, 2, 2, 32, 8, "\x03\x01\x02\x03\x04"), "pixel data past the end of the file"},
    };
    // The ending is recognised in capitals too.
    EXPECT_EQ(Check(Tga(2, 2, 2, 32, 8, pixels), "a.TGA"), nullptr);
    // 0x83 repeats the pixel 4 times, exactly the 2 x 2 image, and is the accepted neighbour of
    // the 0x82 and 0x84 cases.
    EXPECT_EQ(Check(Tga(10, 2, 2, 32, 8, "\x83\x01\x02\x03\x04"), "a.tga"), nullptr);
    for (const Case& c : cases)
    {
        const char* why = Check(c.bytes, "x.tga");
        EXPECT_STREQ(why ? why : "accepted", c.why) << c.what;
    }
    // An ending other than TGA's sends valid TGA bytes to the PNG check.
    EXPECT_STREQ(Check(Tga(2, 2, 2, 32, 8, pixels), "x.bmp"), "no PNG signature");
}

// Seconds and peak megabytes of f run in a child of its own, and whether it gave true.
struct SBounded
{
    bool result;
    double seconds;
    long peakMB;
};

// Forks because peak memory is a high-water mark of a whole process: measured in the test process
// it would carry over from one case to the next. The result returns through a pipe as raw bytes,
// which works because SBounded is plain data and both sides run the same program.
SBounded RunBounded(const std::function<bool()>& f)
{
    int pipes[2];
    EXPECT_EQ(pipe(pipes), 0);
    pid_t child = fork();
    if (child == 0)
    {
        auto start = std::chrono::steady_clock::now();
        SBounded b;
        b.result = f();
        b.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage use;
        getrusage(RUSAGE_SELF, &use);
        // Linux gives ru_maxrss in kilobytes.
        b.peakMB = use.ru_maxrss / 1024;
        if (write(pipes[1], &b, sizeof(b)) != sizeof(b))
            _exit(2);
        // _exit skips the exit handlers and the flushing of stdio buffers inherited from the
        // parent. Output that f prints must therefore be flushed by f itself.
        _exit(0);
    }
    // The parent's write end must be closed before the read; otherwise a child that died without
    // writing would leave the read waiting forever instead of giving end of file.
    close(pipes[1]);
    // These values stay when the child reports nothing, and they fail the caller's checks on
    // result, time and memory alike.
    SBounded b = {true, 1e9, 1L << 30};
    EXPECT_EQ(read(pipes[0], &b, sizeof(b)), (ssize_t)sizeof(b));
    close(pipes[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return b;
}

TEST_F(ImageFile, TheDamagedFilesAreRefusedAsHeightmapsInBoundedTimeAndMemory)
{
    struct Case { std::string file, line; };
    std::vector<Case> cases;
    for (const STestBadImage& bad : kTestBadImages)
        cases.push_back({bad.file, std::string("is refused: ") + bad.why});
    // These two are refused for their size: 65535 is not of the form 16 x 2^n + 1, while 8193 = 16
    // x 512 + 1 is, but lies above 2049.
    cases.push_back({"hm-tga-65535-grey.tga", "is 65535 x 65535, not square with 16 x 2^n + 1 (17 to 2049) samples"});
    cases.push_back({"hm-8193-grey.png", "is 8193 x 8193, not square with 16 x 2^n + 1 (17 to 2049) samples"});
    // Done before the forks, so the children inherit an initialised DevIL.
    ilInit();
    for (const Case& c : cases)
    {
        TestFolder_WriteFile(c.file, TestFolder_BadInput(c.file));
        std::string expected = std::string("Terrain \"T.trn\": heightmap \"") + c.file + "\" " + c.line + "\n";
        testing::internal::CaptureStdout();
        // Capturing starts before the fork, so what the child prints lands in the captured output.
        // The function gives true when the terrain loaded or kept any heights: a refusal has to
        // leave it empty.
        SBounded b = RunBounded([&] {
            CTerrain t;
            bool loaded = t.LoadHeights("T.trn", c.file.c_str());
            fflush(stdout);
            return loaded || t.heights.Size() != 0;
        });
        // Compared whole, so the refusal must print this one line and nothing else.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << c.file;
        EXPECT_FALSE(b.result) << c.file;
        EXPECT_LT(b.seconds, 5.0) << c.file;
        EXPECT_LT(b.peakMB, 500) << c.file;
    }
}

TEST_F(ImageFile, ConvertedImagesOfAnotherSizeThanTheirBufferAreRefused)
{
    // A 16-bit TGA that DevIL itself reads: its conversion must not be trusted beyond the check.
    ilInit();
    std::string wide = Tga(2, 2, 1, 16, 0, std::string("\x1F\x00\xE0\x03", 4));
    TestFolder_WriteFile("w.tga", wide);
    EXPECT_STREQ(Check(wide, "w.tga"), "a pixel format other than 24 or 32-bit colour or 8-bit grey");
    ILuint image;
    ilGenImages(1, &image);
    // Image_ConvertTo32 takes no image name and works on the bound image, so the binding must come
    // before the calls below.
    ilBindImage(image);
    ASSERT_TRUE(ilTexImage(3, 2, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, nullptr));
    // The size passed in is the one the caller expects, here the true 3 x 2; the call after it
    // asks for 3 x 3 and must get null.
    EXPECT_NE(Image_ConvertTo32(IL_RGBA, 3, 2), nullptr);
    EXPECT_EQ(Image_ConvertTo32(IL_RGBA, 3, 3), nullptr) << "a height other than the header's";
    s32 w = 0, h = 0;
    u8* pixels = nullptr;
    u32 name = image;
    EXPECT_EQ(Tex_CopyImagePixels(w, h, pixels, &name), 1);
    EXPECT_EQ(w * h, 6);
    delete[] pixels;
}

}  // namespace
