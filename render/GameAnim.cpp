/*
 * Evaluates bone-rotation curves at a given time and fills an animation from disk.
 * GAnimation::Load parses the key file first, because the optional weight file is applied to the
 * tracks that parsing made. SampleBone finds a track by bone name and leaves the curve to
 * GAnimTrack::Sample, which reads the tangents as stored, so ComputeTangents must run again after
 * keys change.
 */
#include "render/GameAnim.h"
#include "render/AnimFile.h"
#include "core/TextReader.h"

#include <cmath>

// Tangent shares of the neighbouring keys, as 32-bit floats.
static const float kInShare = 0.666667f;
static const float kOutShare = 0.333333f;

// The message of a failed check (the C_CHECK form).
static const char kCheckForm[] = "-ASSERT-\nThis test expression is false:\n%s\n";

float Anim_WrapTime(float t, float length)
{
    // fmodf keeps the sign of t, so a negative time needs one length added: with length 2, t =
    // -0.5 becomes 1.5. A length of 0 gives NaN.
    float r = fmodf(t, length);
    return r < 0.0f ? r + length : r;
}

float Anim_ClampTime(float t, float length)
{
    if (t < 0.0f)
        return 0.0f;
    return t > length ? length : t;
}

Quat Anim_LerpQuat(const Quat& a, const Quat& b, float s)
{
    return {a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s, a.w + (b.w - a.w) * s};
}

// ---- tracks ----

void GAnimTrack::AddKey(const GAnimKey& key)
{
    G_ASSERT(key.Time >= 0.0f && key.Time <= Time);
    u32 at = 0;
    while (at < Keys.Size() && Keys[at].Time <= key.Time)
        at++;
    Keys.Insert(at, key);
}

void GAnimTrack::ComputeTangents()
{
    u32 n = Keys.Size();
    for (u32 i = 0; i < n; i++)
    {
        const Quat& prev = Keys[(i + n - 1) % n].Value;
        const Quat& next = Keys[(i + 1) % n].Value;
        Keys[i].InTangent = Anim_LerpQuat(prev, Keys[i].Value, kInShare);
        Keys[i].OutTangent = Anim_LerpQuat(Keys[i].Value, next, kOutShare);
    }
}

Quat GAnimTrack::Sample(float t, bool loop) const
{
    float at = loop ? Anim_WrapTime(t, Time) : Anim_ClampTime(t, Time);
    u32 n = Keys.Size();
    if (n == 0)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    u32 i = 0;
    // Finds the first key later than at. Keys at 0, 1 and 2 with at = 1.5 give i = 2, so the
    // segment runs from the second key to the third with s = 0.5.
    while (i < n && Keys[i].Time <= at)
        i++;
    const GAnimKey& a = (i > 0 && i < n) ? Keys[i - 1] : Keys[n - 1];
    const GAnimKey& b = (i > 0 && i < n) ? Keys[i] : Keys[0];
    // Avoids a division by zero below; a track with a single key pairs it with itself and ends
    // here.
    if (a.Time == b.Time)
        return a.Value;
    float s = (at - a.Time) / (b.Time - a.Time);
    // Deliberately unit-length tangents: the lerped ones fall a little short, and a slerp
    // between non-unit quaternions overshoots, so the curve would miss its end key and jump.
    Quat out = Quat_Normalized(a.OutTangent), in = Quat_Normalized(b.InTangent);
    // De Casteljau's scheme with slerps in place of lerps: three, then two, then one. s = 0 yields
    // a.Value and s = 1 yields b.Value.
    Quat p01 = Quat_Slerp(a.Value, out, s);
    Quat p12 = Quat_Slerp(out, in, s);
    Quat p23 = Quat_Slerp(in, b.Value, s);
    Quat q1 = Quat_Slerp(p01, p12, s);
    Quat q2 = Quat_Slerp(p12, p23, s);
    return Quat_Slerp(q1, q2, s);
}

// ---- animations ----

bool GAnimation::SampleBone(const GString& bone, float t, bool loop, Quat& out, float& weight) const
{
    const GMapNode<GString, GAnimTrack>* hit = Tracks.Find(bone);
    if (!hit)
        return false;
    out = hit->value.Sample(t, loop);
    weight = hit->value.Weight;
    return true;
}

bool GAnimation::Load(const char* path)
{
    GArray<u8> bytes;
    if (!F_ReadBinaryFile(path, bytes))
        return false;
    EAnimFileStatus status = Anim_ParseFile(bytes, *this);
    if (status == ANIMFILE_BAD_MAGIC)
        return false;
    if (status == ANIMFILE_NO_TRACKS)
        C_FatalError(kCheckForm, "TrackCount != 0");
    if (status == ANIMFILE_NO_KEYS)
        C_FatalError(kCheckForm, "ValueCount != 0");
    if (status != ANIMFILE_OK)
        C_FatalError("Animation file '%s' is damaged: %s..\n", path, Anim_FileStatusText(status));
    GString weights;
    if (F_ReadTextFile(Anim_WeightPath(path).data, weights) && weights.Size() > 0)
        Anim_ParseWeights(weights, *this);
    return true;
}
