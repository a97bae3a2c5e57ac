/*
 * Checks GList through its public links: nodes are pushed, removed by pointer, copied and cleared,
 * and Walk then verifies the whole chain in both directions. Probe elements show which objects are
 * still alive, while GString elements test ownership of heap text. The remaining tests cover lists
 * of raw pointers, lists stored inside a GArray, and Top on an empty list.
 */
#include "core/GTemplate.h"
#include "tests/unit/ContainerProbe.h"

#include <gtest/gtest.h>
#include <csignal>
#include <string>
#include <vector>

namespace {

typedef ProbeTest GListLifetime;

// Walks forward and backward and checks that both agree with the count.
std::vector<int> Walk(const GList<Probe>& list)
{
    std::vector<int> forward, backward;
    for (const GListNode<Probe>* n = list.first; n; n = n->next)
        forward.push_back(n->obj.value);
    // Inserting at the front turns the backward walk into forward order, so one wrong prev link
    // makes the two vectors differ.
    for (const GListNode<Probe>* n = list.last; n; n = n->prev)
        backward.insert(backward.begin(), n->obj.value);
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(forward.size(), list.count);
    // Both ends must be null exactly when the count is 0.
    EXPECT_EQ(list.first == nullptr, list.count == 0);
    EXPECT_EQ(list.last == nullptr, list.count == 0);
    return forward;
}

TEST_F(GListLifetime, StackTopIsTheLastPushed)
{
    GList<Probe> stack;
    for (int v : {1, 2, 3})
        stack.PushBack(Probe(v));
    EXPECT_EQ(stack.Top().value, 3);
    // Remove must move last back to the previous node, or the second call would use a node already
    // removed.
    stack.Remove(stack.last);
    stack.Remove(stack.last);
    EXPECT_EQ(stack.Top().value, 1);
    EXPECT_EQ(stack.first, stack.last);
    EXPECT_EQ(Walk(stack), std::vector<int>{1});
}

TEST_F(GListLifetime, RemovingTheOnlyNodeEmptiesTheList)
{
    GList<Probe> list;
    // PushBack returns the new node, which is first and last at once, so removing it has to reset
    // both ends.
    list.Remove(list.PushBack(Probe(7)));
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
    EXPECT_EQ(list.count, 0u);
    list.PushBack(Probe(8));
    EXPECT_EQ(Walk(list), std::vector<int>{8});
}

struct RemoveCase
{
    u32 index;
    std::vector<int> left;
};

// Nodes are removed through the pointer PushBack returned, as owners keep it.
TEST_F(GListLifetime, RemoveFixesBothNeighbours)
{
    // Index 0 tests the head, 3 the tail, and 1 and 2 nodes with neighbours on both sides.
    const RemoveCase cases[] = {{0, {2, 3, 4}}, {1, {1, 3, 4}}, {2, {1, 2, 4}}, {3, {1, 2, 3}}};
    for (const RemoveCase& c : cases)
    {
        GList<Probe> list;
        std::vector<GListNode<Probe>*> nodes;
        for (int v : {1, 2, 3, 4})
            nodes.push_back(list.PushBack(Probe(v)));
        list.Remove(nodes[c.index]);
        EXPECT_EQ(Walk(list), c.left) << "removed " << c.index;
    }
}

TEST_F(GListLifetime, ClearAndCopy)
{
    GList<Probe> list;
    for (int v : {1, 2, 3})
        list.PushBack(Probe(v));
    GList<Probe> copy(list);
    // Writing through the copy's node leaves list untouched only if the copy made nodes of its
    // own.
    copy.first->obj.value = 10;
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Walk(copy), (std::vector<int>{10, 2, 3}));
    copy = list;
    EXPECT_EQ(Walk(copy), (std::vector<int>{1, 2, 3}));
    list.Clear();
    EXPECT_EQ(Walk(list), std::vector<int>{});
    // The three survivors belong to copy; those of list, and the ones copy held before the
    // assignment, are gone.
    EXPECT_EQ(Probe::live.size(), 3u);
}

TEST(GList, PointerListOwnsOnlyThePointers)
{
    GString text("kept");
    {
        GList<GString*> list;
        list.PushBack(&text);
        // The same address is stored twice, and text is a local object, so a list that deleted its
        // pointees would break here.
        list.PushBack(&text);
    }
    EXPECT_STREQ(text.data, "kept");
}

TEST(GList, ListsInAnArraySurviveGrowth)
{
    GArray<GList<GString>> cells;
    cells.Resize(1);
    cells[0].PushBack(GString("a string that is longer than the inline buffer"));
    // The source is an element of the array being grown, so it must be copied before the old block
    // goes. Six lists result, each with one node.
    for (int i = 0; i < 5; i++)
        cells.Insert(cells.Size(), cells[0]);
    for (u32 i = 0; i < cells.Size(); i++)
    {
        ASSERT_EQ(cells[i].count, 1u);
        EXPECT_STREQ(cells[i].Top().data, "a string that is longer than the inline buffer");
    }
}

TEST(GListDeathTest, TopOfAnEmptyListStops)
{
    GList<int> list;
    EXPECT_EXIT((void)list.Top(), ::testing::KilledBySignal(SIGABRT), "Assertion failed: last,");
}

}  // namespace
