/*
 * Turns the bytes of a big-endian animation file into a GAnimation and applies a text of bone
 * weights to its tracks. Anim_ParseFile reads the header, then one record per track through
 * ReadTrack; both share one reader, so fields must be read in file order. Parsing stops at the
 * first failure, and tracks stored before it stay in the output, so a caller has to look at the
 * status.
 */
#include "render/AnimFile.h"
#include "core/GArchive.h"
#include "core/TextReader.h"

#include <cmath>
#include <cstring>

static const u32 kKeyBytes = 20;       // f32 time, then x, y, z, w
static const u32 kMinTrackBytes = 8;   // empty bone name and the key count

static float ReadFloat(FByteReader& reader)
{
    float value = 0.0f;
    FArchive::SerializeBE32(reader, value);
    return value;
}

// One track record into out; the track's keys are checked against length.
static EAnimFileStatus ReadTrack(FByteReader& reader, float length, GString& bone, GAnimTrack& out)
{
    FArchive::SerializeString(reader, bone);
    u32 keyCount = F_ReadBE32(reader);
    if (reader.Overrun())
        return ANIMFILE_TRUNCATED;
    if (keyCount == 0)
        return ANIMFILE_NO_KEYS;
    // Dividing the remaining bytes avoids the 32-bit overflow that keyCount * kKeyBytes could
    // have. With 50 bytes left, 50 / 20 allows 2 keys, and a count of 3 is refused before Reserve
    // runs.
    if (keyCount > reader.Remaining() / kKeyBytes)
        return ANIMFILE_TRUNCATED;
    out.Time = length;
    out.Weight = 1.0f;
    out.Keys.Reserve(keyCount);
    for (u32 k = 0; k < keyCount; k++)
    {
        GAnimKey key;
        key.Time = ReadFloat(reader);
        key.Value.x = ReadFloat(reader);
        key.Value.y = ReadFloat(reader);
        key.Value.z = ReadFloat(reader);
        key.Value.w = ReadFloat(reader);
        // Written as a negated range so that a NaN time, for which both comparisons are false, is
        // refused too.
        if (!(key.Time >= 0.0f && key.Time <= length))
            return ANIMFILE_BAD_TIME;
        key.InTangent = key.Value;
        key.OutTangent = key.Value;
        out.AddKey(key);
    }
    out.ComputeTangents();
    return ANIMFILE_OK;
}

EAnimFileStatus Anim_ParseFile(GArray<u8>& bytes, GAnimation& out)
{
    out.Tracks.Clear();
    FByteReader reader(bytes);
    char magic[4] = {0, 0, 0, 0};
    FArchive::SerializeBytes(reader, magic, 4);
    if (reader.Overrun() || memcmp(magic, "ANFL", 4) != 0)
        return ANIMFILE_BAD_MAGIC;
    out.Length = ReadFloat(reader);
    u32 trackCount = F_ReadBE32(reader);
    if (reader.Overrun())
        return ANIMFILE_TRUNCATED;
    // NaN fails the first test and infinity the second. ReadTrack relies on this, as it uses the
    // length as the upper bound for key times.
    if (!(out.Length > 0.0f) || !std::isfinite(out.Length))
        return ANIMFILE_BAD_LENGTH;
    if (trackCount == 0)
        return ANIMFILE_NO_TRACKS;
    if (trackCount > reader.Remaining() / kMinTrackBytes)
        return ANIMFILE_TRUNCATED;
    for (u32 t = 0; t < trackCount; t++)
    {
        GString bone;
        GAnimTrack track;
        EAnimFileStatus status = ReadTrack(reader, out.Length, bone, track);
        if (status != ANIMFILE_OK)
            return status;
        // A bone named twice takes the later keys.
        out.Tracks[bone] = track;
    }
    return ANIMFILE_OK;
}

const char* Anim_FileStatusText(EAnimFileStatus status)
{
    switch (status)
    {
    case ANIMFILE_OK: return "no error";
    case ANIMFILE_BAD_MAGIC: return "not an animation file";
    case ANIMFILE_NO_TRACKS: return "no tracks";
    case ANIMFILE_NO_KEYS: return "a track without keys";
    case ANIMFILE_TRUNCATED: return "the file ends early";
    case ANIMFILE_BAD_LENGTH: return "the length is not a positive number";
    case ANIMFILE_BAD_TIME: return "a key time lies outside the animation";
    }
    return "unknown error";
}

// The weight of one line, or false when the line does not hold a bone name and a number.
static bool ParseWeightLine(const GString& line, GString& bone, float& weight)
{
    if (F_IsLineEnd(line, 0))
        return false;
    s32 pos = 0;
    bone = F_ReadString(line, pos, F_IsIdentChar);
    if (g_ParseError)
        return false;
    weight = F_ReadFloat(line, pos, 1);
    // NaN has to stop here: both comparisons of the clamp below are false for it, so it would pass
    // through as a weight.
    if (g_ParseError || !std::isfinite(weight))
        return false;
    weight = weight < 0.0f ? 0.0f : (weight > 1.0f ? 1.0f : weight);
    return true;
}

void Anim_ParseWeights(const GString& text, GAnimation& anim)
{
    s32 pos = 0;
    s32 length = (s32)text.Size();
    while (pos < length)
    {
        s32 start = pos;
        F_SkipLine(text, pos);
        // Leaves the line break out of the copied range when the skip ended just past one; a last
        // line without '\n' keeps its full extent.
        s32 end = pos > start && text[pos - 1] == '\n' ? pos - 1 : pos;
        GString line;
        line.Mid(text, (u32)start, (u32)(end - start));
        GString bone;
        float weight;
        if (!ParseWeightLine(line, bone, weight))
            continue;
        GMapNode<GString, GAnimTrack>* hit = anim.Tracks.Find(bone);
        if (hit)
            hit->value.Weight = weight;
    }
}

GString Anim_WeightPath(const char* path)
{
    GString base(path);
    GString out;
    // "walk.anm" keeps its first 5 characters and becomes "walk.wts". The size test stops the
    // unsigned subtraction from wrapping; a path shorter than three characters gives just "wts".
    out.Mid(base, 0, base.Size() >= 3 ? base.Size() - 3 : 0);
    out += GString("wts");
    return out;
}
