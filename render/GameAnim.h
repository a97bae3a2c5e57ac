/*
 * Skeletal animation: bone-rotation tracks sampled with cubic spherical
 * Bezier segments, animations shared by file path with reference counts, and
 * the playback that an animated object owns.
 *
 * A GAnimation maps bone names to tracks; every loaded track has the
 * animation's length and keys sorted by time inside 0 .. length. Anim_Load
 * hands out the address of the animation held in its storage record; whoever
 * loads one releases it with Anim_Release. A damaged animation file is fatal,
 * naming the file.
 *
 * GAnimController keeps named animations in groups and a list of channels:
 * the first channel sets every bone it animates, later ones blend over it by
 * their track weights. A channel cross-fades from what it played before; a
 * new Play during a cross-fade first freezes that cross-fade into the
 * channel's own pose. Update runs once per fixed step, ComputePose once per
 * frame with the frame's blend factor.
 */
#pragma once
#include "core/GMath.h"
#include "core/GTemplate.h"

// ---- tracks and animations, defined in render/GameAnim.cpp ----

// One key of a track.
struct GAnimKey
{
    Quat Value;       // the bone's rotation at Time
    Quat InTangent;   // control point before the key
    Quat OutTangent;  // control point after the key
    float Time;       // seconds from the start of the animation
};

// The keys of one bone.
struct GAnimTrack
{
    GArray<GAnimKey> Keys;  // sorted by Time; equal times keep insertion order
    float Time;             // the track's length in seconds
    float Weight;           // blend weight of a layered channel, 0..1

    GAnimTrack() : Time(0.0f), Weight(1.0f) {}
    // Sorted insertion after every key of the same time; Time must lie in 0 .. the track's Time.
    void AddKey(const GAnimKey& key);
    // Fills every key's tangents from its neighbours (wrapping around the ends).
    void ComputeTangents();
    // The rotation at t, wrapped into the track when loop, else clamped; not normalised.
    Quat Sample(float t, bool loop) const;
};

struct GAnimation
{
    GMap<GString, GAnimTrack> Tracks;  // bone name -> track, not validated
    float Length;                      // seconds

    GAnimation() : Length(0.0f) {}
    // Reads the animation file and its optional weight file. False when the file
    // cannot be read or its magic differs; a damaged file is fatal.
    bool Load(const char* path);
    // False when no track rotates bone; else its sample at t and the track's weight.
    bool SampleBone(const GString& bone, float t, bool loop, Quat& out, float& weight) const;
};

// fmod(t, length), plus length when that is negative.
float Anim_WrapTime(float t, float length);
// t limited to 0 .. length.
float Anim_ClampTime(float t, float length);
// a + (b - a) s per component, not normalised.
Quat Anim_LerpQuat(const Quat& a, const Quat& b, float s);

// ---- playback, defined in render/AnimPlayback.cpp ----

struct GAnimChannel
{
    GAnimation* Cur;     // playing now, null when idle
    GAnimation* Prev;    // faded out from, null when no cross-fade runs; may be &OwnPose
    float CurTime;       // seconds into Cur
    float PrevTime;      // seconds into Prev
    float Blend;         // 0..1, the share of Cur in the cross-fade
    float BlendSpeed;    // per second; the cross-fade lasts 1 / BlendSpeed seconds
    u32 Once;            // 1 when Cur plays once, 0 when it loops
    s32 Group;           // group of the animation last played, -1 for a new channel
    GAnimation OwnPose;  // a frozen cross-fade, constant in time
    float LastDt;        // the step of the last Advance

    GAnimChannel();
    // Deep copy; a Prev that is the source's own pose becomes this channel's own pose.
    GAnimChannel(const GAnimChannel& other);
    GAnimChannel& operator=(const GAnimChannel& other);

    // Starts anim, cross-fading from what plays now at blendSpeed per second.
    void Play(GAnimation* anim, float blendSpeed, bool once);
    // Moves the channel on by dt; true when a once-animation has just ended.
    bool Advance(float dt);
    // The channel's rotation and weight for bone, alpha steps of LastDt ahead; false when
    // no animation of the channel has a track for it.
    bool SampleBone(const GString& bone, float alpha, Quat& out, float& weight) const;
    // Freezes the running cross-fade into OwnPose (Cur and Prev both present).
    void BakeBlend();

private:
    bool SampleAnim(const GAnimation* anim, float time, const GString& bone, float alpha, Quat& out,
                    float& weight) const;
};

// A registered animation.
struct GAnimEntry
{
    s32 Group;         // channels are shared per group and per once flag
    GAnimation* Anim;  // from the animation storage
};

struct GAnimController
{
    GArray<GString> BoneNames;               // the mesh's bone names in bone order, filled by the owner
    GArray<Quat> Pose;                       // one rotation per bone, same order
    GMap<GString, GAnimEntry> Animations;    // name -> entry, not validated
    GList<GAnimChannel> Channels;            // creation order; the first is the base layer

    // Loads path and registers it under name in group (a name given again takes the new one).
    bool AddAnimation(const GString& path, const GString& name, int group);
    // False when name is not registered; else plays it on its group's channel of that kind.
    bool Play(const GString& name, float blendSpeed, bool once);
    // Advances every channel; channels whose once-animation ended are removed.
    void Update(float dt);
    // Pose for the blend factor alpha (0..1) between the last step and the next.
    void ComputePose(float alpha);
    // Releases every registered animation and empties everything.
    void Clear();
};

// ---- storage, defined in render/AnimStorage.cpp ----

// The stored animation of path with one more reference, loaded on first use;
// a file that cannot be loaded is fatal.
GAnimation* Anim_Load(const GString& path);
// Drops one reference; the last one destroys the animation. A handle not stored is fatal.
void Anim_Release(GAnimation* anim);
// Frees both maps at exit; animations still referenced stay.
void Anim_DestroyStorage();

// Storage internals: the record behind each handle, with its reference count.
struct GAnimRecord
{
    GString Path;     // the file it was loaded from
    GAnimation Anim;  // the animation; its address is the handle users get
    s32 Refs;         // at least 1 while stored
};

extern GMap<GString, GAnimRecord*> g_AnimByName;   // path -> record, validated
extern GMap<GAnimation*, GAnimRecord*> g_AnimByPtr; // handle -> the same record, validated
