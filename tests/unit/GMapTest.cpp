/*
 * Checks GMap, a red-black tree map, against std::map and against results worked out by hand.
 * MapDriver applies one random operation per step to both containers, then walks the tree with
 * GMapIterator and compares every entry. The tests after it pin single rules: key order per key
 * type, what Insert, Erase and operator[] return, how an erase reuses a node, and what a copy
 * takes over. The death tests damage node colours directly and expect a validated map to abort at
 * its next access.
 */
#include "core/GTemplate.h"
#include "tests/unit/ContainerProbe.h"

#include <gtest/gtest.h>
#include <climits>
#include <csignal>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

template <class K, class V>
std::vector<K> Keys(const GMap<K, V>& map)
{
    std::vector<K> keys;
    GMapIterator<K, V> it(map);
    // An empty map leaves current null after Begin, so the result is an empty vector.
    for (it.Begin(); it.current; it.Next())
        keys.push_back(it.current->key);
    return keys;
}

template <class K, class V>
bool SameShape(const GMapNode<K, V>* a, const GMapNode<K, V>* b)
{
    if (!a || !b)
        return a == b;
    // Two null links match, but one node reached from both trees does not: a != b makes a copy
    // that shares nodes with its source fail.
    return a != b && a->key == b->key && a->value == b->value && a->red == b->red &&
           SameShape(a->left, b->left) && SameShape(a->right, b->right);
}

// Drives a map and a std::map through the same random operations and compares
// results, contents, order and the red-black invariants after every step.
template <class K, class RK>
class MapDriver
{
public:
    // The map must be empty here, because ref starts empty and the first Compare would report any
    // older entry.
    MapDriver(GMap<K, int>& map, K (*makeKey)(u32), RK (*refKey)(const K&)) : map(map), makeKey(makeKey), refKey(refKey)
    {
    }

    void Run(u32 keyRange, int steps, u32 seed)
    {
        // The standard fixes the output of mt19937, so a seed repeats the same run everywhere;
        // plain % keeps that, while the library's distributions may differ between platforms.
        std::mt19937 rng(seed);
        for (int step = 0; step < steps; step++)
        {
            // Grow, then shrink, then mix, so deep trees are both built and torn down.
            int phase = step * 3 / steps;
            u32 roll = rng() % 100;
            K key = makeKey(rng() % keyRange);
            int value = (int)(rng() % 1000000);
            // Shares of insert, erase, find and operator[] in percent: 50, 10, 20, 20 in phase 0;
            // 15, 60, 5, 20 in phase 1; 30, 25, 25, 20 in phase 2. With 6000 steps each phase
            // lasts 2000.
            if (roll < (phase == 0 ? 50u : phase == 1 ? 15u : 30u))
                Insert(key, value);
            else if (roll < (phase == 1 ? 75u : phase == 0 ? 60u : 55u))
                Erase(key);
            else if (roll < 80)
                Find(key);
            else
                FindOrInsert(key, value);
            Compare(step);
            // A failed ASSERT leaves just the helper it stands in, so the loop has to look for
            // failures itself, or one broken tree would be reported at every later step.
            if (::testing::Test::HasFailure())
                return;
        }
    }

private:
    void Insert(const K& key, int value)
    {
        bool present = ref.count(refKey(key)) != 0;
        GMapNode<K, int>* node = map.Insert(key, value);
        // Insert returns null for a key that is already there and keeps the old value, so ref
        // changes only when a node comes back.
        EXPECT_EQ(node == nullptr, present);
        if (node)
        {
            EXPECT_EQ(node->value, value);
            ref[refKey(key)] = value;
        }
    }

    // Both sides return the number of entries removed, 0 or 1.
    void Erase(const K& key) { EXPECT_EQ(map.Erase(key), (u32)ref.erase(refKey(key))); }

    void Find(const K& key)
    {
        GMapNode<K, int>* node = map.Find(key);
        auto found = ref.find(refKey(key));
        // Has to be an ASSERT: if the two disagreed, the code below could dereference ref.end().
        ASSERT_EQ(node != nullptr, found != ref.end());
        if (node)
        {
            EXPECT_EQ(node->value, found->second);
        }
    }

    void FindOrInsert(const K& key, int value)
    {
        auto found = ref.find(refKey(key));
        int& stored = map[key];
        // A new key must read as 0. The old value is compared before ref is written, since found
        // points into ref and would show the new value afterwards.
        EXPECT_EQ(stored, found == ref.end() ? 0 : found->second);
        stored = value;
        ref[refKey(key)] = value;
    }

    void Compare(int step)
    {
        // Validate gives 0 for a broken tree. A map without nodes passes a null root and must
        // still give a nonzero result.
        ASSERT_NE((GMap<K, int>::Validate(map.root)), 0u) << "step " << step;
        ASSERT_FALSE(map.root && map.root->red) << "step " << step;
        GMapIterator<K, int> it(map);
        auto expected = ref.begin();
        for (it.Begin(); it.current; it.Next(), ++expected)
        {
            // Stops before the end iterator is dereferenced when the tree holds extra nodes; the
            // check after the loop catches missing ones.
            ASSERT_NE(expected, ref.end()) << "step " << step;
            ASSERT_EQ(refKey(it.current->key), expected->first) << "step " << step;
            ASSERT_EQ(it.current->value, expected->second) << "step " << step;
        }
        ASSERT_EQ(expected, ref.end()) << "step " << step;
    }

    GMap<K, int>& map;
    K (*makeKey)(u32);
    RK (*refKey)(const K&);
    // Sorted by RK, whose order must equal GMap's order for K, or the walk in Compare fails on a
    // correct tree.
    std::map<RK, int> ref;
};

s32 IntKey(u32 i)
{
    // The factor is odd, so multiplying modulo 2^32 maps different i to different keys and spreads
    // them over both signs: 0 stays 0, and 1 becomes -1640531535.
    return (s32)(i * 2654435761u);
}
u32 IntRef(const s32& k)
{
    // GMap sorts s32 keys by their unsigned value, negative ones last, and the cast gives std::map
    // the same order.
    return (u32)k;
}

// Distinct texts with shared prefixes, heap-sized ones and bytes above 0x7F.
GString StringKey(u32 i)
{
    std::string s = std::to_string(i);
    if (i % 7 == 0)
        s = "\xC3" + s;
    // Forty extra bytes exceed the 31 that GString holds inline. For i = 21 both branches apply:
    // one high byte, "21" and 40 z make 43 bytes.
    if (i % 3 == 0)
        s += std::string(40, 'z');
    return GString(s.c_str());
}
std::string StringRef(const GString& k)
{
    // std::string compares chars as unsigned bytes, which matches GString's order for bytes above
    // 0x7F.
    return std::string(k.data, k.Size());
}

char g_Pool[512];
char* PointerKey(u32 i)
{
    // 167 is odd and the pool has 512 slots, so i from 0 to 511 reaches each slot once; i = 4
    // gives 668 % 512 = 156.
    return &g_Pool[(i * 167u) % sizeof(g_Pool)];
}
uintptr_t PointerRef(char* const& k)
{
    return (uintptr_t)k;
}

TEST(GMap, IntegerKeysAgreeWithStdMap)
{
    GMap<s32, int> map;
    MapDriver<s32, u32>(map, IntKey, IntRef).Run(400, 6000, 11);
    // With 12 possible keys, operations hit present keys often and erases keep reaching the nodes
    // near the root.
    GMap<s32, int> small;
    MapDriver<s32, u32>(small, IntKey, IntRef).Run(12, 4000, 12);
}

TEST(GMap, StringKeysAgreeWithStdMapValidated)
{
    // The argument 1 sets validated, so the map also checks itself while the driver runs.
    GMap<GString, int> map(1);
    MapDriver<GString, std::string>(map, StringKey, StringRef).Run(300, 5000, 21);
}

TEST(GMap, PointerKeysAgreeWithStdMap)
{
    GMap<char*, int> map;
    MapDriver<char*, uintptr_t>(map, PointerKey, PointerRef).Run(512, 5000, 31);
}

TEST(GMap, AscendingOneToSevenShape)
{
    GMap<u32, u32> map;
    for (u32 k = 1; k <= 7; k++)
        map.Insert(k, k * 10);
    ASSERT_NE(map.root, nullptr);
    EXPECT_EQ(map.root->key, 2u);
    // Key 1 is alone on the left of root 2, so the path 2, 1, null reaches 3 only with both nodes
    // black and the null end counted as one.
    EXPECT_EQ((GMap<u32, u32>::Validate(map.root)), 3u);
    EXPECT_EQ(Keys(map), (std::vector<u32>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(GMap, InsertingAPresentKeyKeepsTheValue)
{
    GMap<GString, GString> map(1);
    ASSERT_NE(map.Insert(GString("key"), GString("first")), nullptr);
    EXPECT_EQ(map.Insert(GString("key"), GString("second")), nullptr);
    EXPECT_STREQ(map[GString("key")].data, "first");
}

TEST(GMap, FindOrInsertGivesAnAssignableValue)
{
    GMap<GString, GString> props;
    GString& absent = props[GString("missing")];
    EXPECT_EQ(absent.Size(), 0u);
    // Reading through operator[] has already inserted the key with an empty value.
    ASSERT_NE(props.Find(GString("missing")), nullptr);
    props[GString("texture")] = GString("old record");
    // Assigns over an existing value and takes it from inline storage to the heap.
    props[GString("texture")] = GString("a replacement record longer than thirty-one bytes");
    EXPECT_STREQ(props.Find(GString("texture"))->value.data, "a replacement record longer than thirty-one bytes");
    EXPECT_EQ(Keys(props).size(), 2u);
    GMap<u32, void*> pointers;
    EXPECT_EQ(pointers[5], nullptr);
}

TEST(GMap, EraseRootAndAbsentKeys)
{
    GMap<u32, u32> map(1);
    EXPECT_EQ(map.Erase(1), 0u);
    for (u32 k : {1, 2, 3})
        map.Insert(k, k);
    EXPECT_EQ(map.Erase(map.root->key), 1u);
    EXPECT_EQ(Keys(map).size(), 2u);
    EXPECT_FALSE(map.root->red);
    EXPECT_NE((GMap<u32, u32>::Validate(map.root)), 0u);
    EXPECT_EQ(map.Erase(9), 0u);
    // Key 2 was the root and is gone, so the sum is 1 + 0 + 1, whatever order the three calls run
    // in.
    EXPECT_EQ(map.Erase(1) + map.Erase(2) + map.Erase(3), 2u);
    EXPECT_EQ(map.root, nullptr);
}

TEST(GMap, KeyOrderPerKeyType)
{
    GMap<s32, int> ints;
    for (s32 k : {-1, INT_MAX, 0, 5, INT_MIN})
        ints.Insert(k, 0);
    // As unsigned values INT_MIN is 0x80000000 and -1 is 0xFFFFFFFF, so both follow INT_MAX.
    EXPECT_EQ(Keys(ints), (std::vector<s32>{0, 5, INT_MAX, INT_MIN, -1}));

    GMap<float, int> floats;
    for (float k : {-2.5f, 1.0f, -0.5f, 3.0f, 0.0f})
        floats.Insert(k, 0);
    EXPECT_EQ(Keys(floats), (std::vector<float>{-2.5f, -0.5f, 0.0f, 1.0f, 3.0f}));

    GMap<GString, int> strings;
    for (const char* k : {"b", "\xE9t\xE9", "a", "ab", "B"})
        strings.Insert(GString(k), 0);
    std::vector<std::string> order;
    for (const GString& k : Keys(strings))
        order.push_back(k.data);
    // Byte order puts 'B' (0x42) before 'a' (0x61) and 0xE9 last; a prefix comes before the longer
    // text.
    EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "ab", "b", "\xE9t\xE9"}));
}

TEST(GMap, PredecessorMovesIntoTheErasedNode)
{
    GMap<u32, u32> full;
    for (u32 k = 1; k <= 31; k++)
        full.Insert(k, k * 100);
    int checked = 0;
    for (u32 k = 1; k <= 31; k++)
    {
        // A fresh copy for each k lets every erase start from the same 31-node tree.
        GMap<u32, u32> map(full);
        GMapNode<u32, u32>* node = map.Find(k);
        // With a left child, the predecessor k - 1 lies in the node's own subtree. Key 1 has none
        // and is skipped, so k - 1 stays at least 1.
        if (!node->left)
            continue;
        ASSERT_EQ(map.Erase(k), 1u);
        // The node's address survives the erase and now carries the key and value of k - 1;
        // pointers to the predecessor's old node must not be kept.
        EXPECT_EQ(map.Find(k - 1), node) << "erased " << k;
        EXPECT_EQ(node->value, (k - 1) * 100);
        EXPECT_NE((GMap<u32, u32>::Validate(map.root)), 0u);
        checked++;
    }
    // Keeps the test from passing by skipping nearly every key.
    EXPECT_GT(checked, 10);
}

TEST(GMap, CopiesKeepShapeAndColours)
{
    GMap<GString, GString> source(1);
    for (u32 i = 0; i < 40; i++)
        source.Insert(StringKey(i), StringKey(i * 3));
    GMap<GString, GString> copy(source);
    EXPECT_TRUE(SameShape(source.root, copy.root));
    // The copy constructor takes over validated, while assignment below leaves the target's own
    // flag at 0.
    EXPECT_EQ(copy.validated, 1u);
    GMap<GString, GString> assigned;
    // This entry must disappear in the assignment, or the shapes would differ.
    assigned.Insert(GString("gone"), GString("gone"));
    assigned = source;
    EXPECT_TRUE(SameShape(source.root, assigned.root));
    EXPECT_EQ(assigned.validated, 0u);
    // Changes to the copy must not show in the source, which proves that nodes and texts are
    // separate.
    copy.Erase(StringKey(5));
    copy[StringKey(6)] = GString("changed");
    EXPECT_NE(source.Find(StringKey(5)), nullptr);
    EXPECT_EQ(source[StringKey(6)], StringKey(18));
    source = source;
    EXPECT_EQ(Keys(source).size(), 40u);
}

typedef ProbeTest GMapLifetime;

TEST_F(GMapLifetime, ValuesAreConstructedAndDestroyedInBalance)
{
    GMap<u32, Probe> map;
    std::mt19937 rng(5);
    for (int step = 0; step < 3000; step++)
    {
        u32 key = rng() % 64;
        if (rng() % 2)
            map.Insert(key, Probe((int)key));
        else
            map.Erase(key);
    }
    GMapIterator<u32, Probe> it(map);
    // Each value was built from its key, so a value left behind when an erase moves entries shows
    // up here.
    for (it.Begin(); it.current; it.Next())
        EXPECT_EQ(it.current->value.value, (int)it.current->key);
    map.Clear();
}

TEST(GMap, IterationOfEmptyAndStoppedEarly)
{
    GMap<u32, u32> map;
    GMapIterator<u32, u32> empty(map);
    empty.Begin();
    EXPECT_EQ(empty.current, nullptr);
    for (u32 k = 0; k < 100; k++)
        map.Insert(k, k);
    GMapIterator<u32, u32> it(map);
    it.Begin();
    for (int i = 0; i < 10; i++)
        it.Next();
    EXPECT_EQ(it.current->key, 10u);
    // Nodes still wait on the stack after ten steps, and the second Begin must discard them to
    // start again at key 0.
    EXPECT_GT(it.stack.count, 0u);
    it.Begin();
    EXPECT_EQ(it.current->key, 0u);
}

// Keys 1, 2, 3 give a black root with two red children.
void MakeThree(GMap<u32, u32>& map)
{
    for (u32 k : {1, 2, 3})
        map.Insert(k, k);
}

void RedRoot(GMap<u32, u32>& map)
{
    // The root's children are red too, so this makes a red node with red children.
    map.root->red = 1;
}

void BlackLeft(GMap<u32, u32>& map)
{
    // The path through key 1 now has one black node more than the path through key 3.
    map.root->left->red = 0;
}

struct AccessCase
{
    const char* name;
    void (*access)(GMap<u32, u32>&);
};

// Find, operator[] and the erase of the absent key 9 would change nothing, yet they must run the
// check as well.
const AccessCase kAccesses[] = {
    {"Find", [](GMap<u32, u32>& m) { (void)m.Find(1); }},
    {"Insert", [](GMap<u32, u32>& m) { (void)m.Insert(4, 4); }},
    {"operator[]", [](GMap<u32, u32>& m) { (void)m[1]; }},
    {"Erase", [](GMap<u32, u32>& m) { (void)m.Erase(9); }},
    {"Clear", [](GMap<u32, u32>& m) { m.Clear(); }},
};

TEST(GMapDeathTest, ValidatedMapStopsAtTheNextAccess)
{
    GMap<u32, u32> map(1);
    MakeThree(map);
    // EXPECT_EXIT runs its statement in a child process, so the damage stays there and each case
    // starts with an intact map.
    for (const AccessCase& c : kAccesses)
    {
        EXPECT_EXIT((RedRoot(map), c.access(map)), ::testing::KilledBySignal(SIGABRT),
                    "Assertion failed: !\"Red violation\",")
            << c.name;
        EXPECT_EXIT((BlackLeft(map), c.access(map)), ::testing::KilledBySignal(SIGABRT),
                    "Assertion failed: !\"Black violation\",")
            << c.name;
    }
}

TEST(GMap, UnvalidatedMapNeverChecks)
{
    GMap<u32, u32> map;
    MakeThree(map);
    RedRoot(map);
    EXPECT_NE(map.Find(3), nullptr);
    EXPECT_EQ(map[2], 2u);
    // Restores the colour so that the map is destroyed as a proper tree.
    map.root->red = 0;
}

TEST(GMapDeathTest, IteratorPastTheEndStops)
{
    GMap<u32, u32> map;
    GMapIterator<u32, u32> it(map);
    it.Begin();
    EXPECT_EXIT(it.Next(), ::testing::KilledBySignal(SIGABRT), "Assertion failed: current,");
}

}  // namespace
