/*
 * Plays animations on layered channels and mixes them into one rotation per bone. A controller's
 * Play picks or appends a channel, Update advances the channels by a time step and drops finished
 * ones, and ComputePose samples them in list order, each later one laid over the result so far.
 * Within a channel, Blend runs from 0 to 1 while Prev gives way to Cur. A cross-fade interrupted
 * by another Play is frozen into the channel's OwnPose, which then serves as Prev.
 */
#include "render/GameAnim.h"

// Length of the one-key tracks of a frozen cross-fade; any length serves.
static const float kBakedTrackLength = 0.01337f;

// ---- channel ----

GAnimChannel::GAnimChannel()
    : Cur(nullptr), Prev(nullptr), CurTime(0.0f), PrevTime(0.0f), Blend(0.0f), BlendSpeed(1.0f), Once(0),
      Group(-1), LastDt(0.0f)
{
    OwnPose.Length = 1.0f;
}

// Delegates to the default constructor first, so that the assignment works on initialised members.
GAnimChannel::GAnimChannel(const GAnimChannel& other) : GAnimChannel()
{
    *this = other;
}

GAnimChannel& GAnimChannel::operator=(const GAnimChannel& other)
{
    if (this == &other)
        return *this;
    Cur = other.Cur;
    // Prev may point at the source's own OwnPose. The copy must then point at its own, or it would
    // refer into an object that may be gone, such as the temporary handed to PushBack.
    Prev = other.Prev == &other.OwnPose ? &OwnPose : other.Prev;
    CurTime = other.CurTime;
    PrevTime = other.PrevTime;
    Blend = other.Blend;
    BlendSpeed = other.BlendSpeed;
    Once = other.Once;
    Group = other.Group;
    OwnPose.Tracks = other.OwnPose.Tracks;
    OwnPose.Length = other.OwnPose.Length;
    LastDt = other.LastDt;
    return *this;
}

// Returns true just when a once-only animation has reached its end, which tells Update to remove
// the channel.
bool GAnimChannel::Advance(float dt)
{
    LastDt = dt;
    Blend += BlendSpeed * dt;
    Blend = Blend < 0.0f ? 0.0f : (Blend > 1.0f ? 1.0f : Blend);
    // The exact comparison holds because the clamp assigns 1.0f itself. With BlendSpeed 4 and dt
    // 0.1, Blend goes 0.4, 0.8, 1, and Prev is dropped on the third step.
    if (Blend == 1.0f)
        Prev = nullptr;
    CurTime += dt;
    PrevTime += dt;
    if (!Cur)
        return false;
    if (Once)
    {
        if (Cur->Length > CurTime)
            return false;
        Cur = nullptr;
        Prev = nullptr;
        Once = 0;
        return true;
    }
    CurTime = Anim_WrapTime(CurTime, Cur->Length);
    PrevTime = Anim_WrapTime(PrevTime, Cur->Length);
    return false;
}

bool GAnimChannel::SampleAnim(const GAnimation* anim, float time, const GString& bone, float alpha, Quat& out,
                              float& weight) const
{
    // Reads ahead of the last step by a share of it: LastDt 0.03 and alpha 0.5 add 0.015 to the
    // time. A null anim gives false and leaves both outputs unset.
    return anim && anim->SampleBone(bone, time + LastDt * alpha, Once == 0, out, weight);
}

bool GAnimChannel::SampleBone(const GString& bone, float alpha, Quat& out, float& weight) const
{
    // With one side missing there is nothing to fade, so the other is used whole and Blend is
    // ignored; with neither, SampleAnim returns false.
    if (!Cur || !Prev)
        return SampleAnim(Cur ? Cur : Prev, Cur ? CurTime : PrevTime, bone, alpha, out, weight);
    Quat qPrev, qCur;
    float wPrev = 0.0f, wCur = 0.0f;
    if (!SampleAnim(Prev, PrevTime, bone, alpha, qPrev, wPrev))
        wPrev = 0.0f;
    if (!SampleAnim(Cur, CurTime, bone, alpha, qCur, wCur))
        wCur = 0.0f;
    if (wPrev == 0.0f && wCur == 0.0f)
        return false;
    // A side with no weight must not pull the rotation towards its value, so the other side is
    // taken unblended.
    if (wPrev == 0.0f || wCur == 0.0f)
    {
        out = wCur != 0.0f ? qCur : qPrev;
        weight = wCur != 0.0f ? wCur : wPrev;
        return true;
    }
    // The same share as BakeBlend, so a frozen cross-fade matches the running one.
    out = Quat_Slerp(qPrev, qCur, Blend);
    weight = wPrev + (wCur - wPrev) * Blend;
    return true;
}

// A one-key track holding value.
static GAnimTrack ConstantTrack(const Quat& value, float weight)
{
    GAnimTrack track;
    track.Time = kBakedTrackLength;
    track.Weight = weight;
    GAnimKey key = {value, value, value, 0.0f};
    track.AddKey(key);
    return track;
}

// Freezes the running cross-fade into OwnPose as one-key tracks. Prev's bones go in first, then
// Cur's are blended onto them or added when Prev lacks them. Weights 1 and 0.5 at Blend 0.25 give
// 0.875. It reads Cur, Once, Blend and both times, so Play must call it before changing them.
void GAnimChannel::BakeBlend()
{
    C_CHECK(Prev && Cur);
    // Prev may be the own pose itself: bake into a temporary, then take it over.
    GAnimation baked;
    baked.Length = OwnPose.Length;
    GMapIterator<GString, GAnimTrack> it(Prev->Tracks);
    for (it.Begin(); it.current; it.Next())
    {
        Quat q = it.current->value.Sample(PrevTime, Once == 0);
        baked.Tracks[it.current->key] = ConstantTrack(q, it.current->value.Weight);
    }
    GMapIterator<GString, GAnimTrack> cur(Cur->Tracks);
    for (cur.Begin(); cur.current; cur.Next())
    {
        const GAnimTrack& source = cur.current->value;
        Quat q = source.Sample(CurTime, Once == 0);
        GMapNode<GString, GAnimTrack>* hit = baked.Tracks.Find(cur.current->key);
        if (!hit)
        {
            baked.Tracks.Insert(cur.current->key, ConstantTrack(q, source.Weight));
            continue;
        }
        // As SampleBone: a weight of 0 on either side leaves the other side whole.
        GAnimTrack& track = hit->value;
        if (source.Weight == 0.0f)
            continue;
        if (track.Weight == 0.0f)
        {
            track = ConstantTrack(q, source.Weight);
            continue;
        }
        track.Weight = track.Weight + (source.Weight - track.Weight) * Blend;
        GAnimKey& key = track.Keys[0];
        key.Value = Quat_Slerp(key.Value, q, Blend);
        key.InTangent = key.Value;
        key.OutTangent = key.Value;
    }
    OwnPose.Tracks = baked.Tracks;
}

// Starts anim on this channel. A running animation becomes Prev, and a running cross-fade is baked
// first because only one Prev can be held. On an idle channel Prev stays null, so the new
// animation shows at once without a fade.
void GAnimChannel::Play(GAnimation* anim, float blendSpeed, bool once)
{
    if (!Cur)
        C_CHECK(Prev == 0);
    if (Cur && Prev)
    {
        BakeBlend();
        Prev = &OwnPose;
    }
    else if (Cur)
        Prev = Cur;
    Blend = 0.0f;
    BlendSpeed = blendSpeed;
    Cur = anim;
    Once = once ? 1 : 0;
    PrevTime = CurTime;
    // A looping animation goes on from the current time instead, keeping its place in the cycle.
    if (once)
        CurTime = 0.0f;
}

// ---- controller ----

bool GAnimController::AddAnimation(const GString& path, const GString& name, int group)
{
    GAnimEntry entry = {group, Anim_Load(path)};
    Animations[name] = entry;
    return true;
}

bool GAnimController::Play(const GString& name, float blendSpeed, bool once)
{
    GMapNode<GString, GAnimEntry>* hit = Animations.Find(name);
    if (!hit)
        return false;
    const GAnimEntry& entry = hit->value;
    GListNode<GAnimChannel>* node = Channels.first;
    while (node)
    {
        const GAnimChannel& c = node->obj;
        // A channel with Prev but no Cur would fail the check at the top of GAnimChannel::Play, so
        // it is passed over.
        bool fadingOut = !c.Cur && c.Prev;
        // Once must match as well as the group, so a one-shot runs on a channel of its own and
        // leaves the group's loop playing beneath or above it.
        if (c.Group == entry.Group && c.Once == (once ? 1u : 0u) && !fadingOut)
            break;
        node = node->next;
    }
    if (!node)
        node = Channels.PushBack(GAnimChannel());
    node->obj.Play(entry.Anim, blendSpeed, once);
    node->obj.Group = entry.Group;
    return true;
}

void GAnimController::Update(float dt)
{
    GListNode<GAnimChannel>* node = Channels.first;
    while (node)
    {
        // Remove ends the node's life in the list, so its successor is read beforehand.
        GListNode<GAnimChannel>* next = node->next;
        if (node->obj.Advance(dt))
            Channels.Remove(node);
        node = next;
    }
}

void GAnimController::ComputePose(float alpha)
{
    G_ASSERT(Pose.Size() == BoneNames.Size());
    for (u32 b = 0; b < BoneNames.Size(); b++)
    {
        Quat pose = {0.0f, 0.0f, 0.0f, 1.0f};
        for (GListNode<GAnimChannel>* node = Channels.first; node; node = node->next)
        {
            Quat q;
            float w;
            if (!node->obj.SampleBone(BoneNames[b], alpha, q, w))
                continue;
            // The first channel is the base and its weight is not used. A later one turns the pose
            // towards its own rotation by its weight; if the first lacks the bone, that starts
            // from the identity.
            pose = node == Channels.first ? Quat_Normalized(q) : Quat_Normalized(Quat_Slerp(pose, q, w));
        }
        Pose[b] = pose;
    }
}

// Gives back one storage reference per entry, which has to happen while Animations still holds the
// pointers. Channels point at the same animations and are emptied in the same call.
void GAnimController::Clear()
{
    GMapIterator<GString, GAnimEntry> it(Animations);
    for (it.Begin(); it.current; it.Next())
        Anim_Release(it.current->value.Anim);
    Animations.Clear();
    Channels.Clear();
    Pose.Free();
    BoneNames.Free();
}
