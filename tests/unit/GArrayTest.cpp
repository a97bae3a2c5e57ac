/*
 * Checks GArray's growth, shifting, removal, copying and contract assertions. Most tests store
 * Probe objects, whose recorded values and counts show which elements were constructed or
 * destroyed. Others store GString, which keeps short text inside the object and so exposes
 * elements moved without fixing their pointers. Contract violations are small functions run from a
 * table, each in a child process that must abort with the expected assertion text.
 */
#include "core/GTemplate.h"
#include "tests/unit/ContainerProbe.h"

#include <gtest/gtest.h>
#include <csignal>
#include <string>
#include <vector>

namespace {

// GoogleTest does not allow TEST and TEST_F in one suite, so the Probe tests need a suite name
// apart from GArray.
typedef ProbeTest GArrayLifetime;

std::vector<int> Values(const GArray<Probe>& a)
{
    std::vector<int> out;
    for (u32 i = 0; i < a.Size(); i++)
        out.push_back(a[i].value);
    return out;
}

// Appends one at a time, so capacity follows the doubling rule: three values leave a capacity of 4
// and five leave 8, figures that later tests rely on.
void Fill(GArray<Probe>& a, std::initializer_list<int> values)
{
    for (int v : values)
        a.Insert(a.Size(), Probe(v));
}

TEST_F(GArrayLifetime, InsertionGrowsOneThenDoubles)
{
    GArray<Probe> a;
    EXPECT_EQ(a.data, nullptr);
    // Entry i is the capacity after i + 1 inserts; it changes only when the array was full, as at
    // the third, fifth and ninth.
    const u32 expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (u32 i = 0; i < 9; i++)
    {
        a.Insert(a.Size(), Probe((int)i));
        EXPECT_EQ(a.capacity, expected[i]) << "after insert " << i + 1;
        EXPECT_EQ(a.Size(), i + 1);
    }
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(GArrayLifetime, InsertAtFrontAndMiddleShiftsUp)
{
    GArray<Probe> a;
    Fill(a, {1, 2, 3});
    a.Insert(0, Probe(0));
    a.Insert(2, Probe(9));
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 9, 2, 3}));
}

// The inserted value may be an element of the same array: it must be read
// before the block grows and before the elements shift over it.
TEST_F(GArrayLifetime, InsertOwnElement)
{
    GArray<Probe> full;
    Fill(full, {1, 2, 3, 4});
    // With no spare slot, the next insert must move to a new block while its argument still refers
    // to the old one.
    ASSERT_EQ(full.capacity, full.Size());
    full.Insert(full.Size(), full[0]);
    full.Insert(0, full[4]);
    EXPECT_EQ(Values(full), (std::vector<int>{1, 1, 2, 3, 4, 1}));

    GArray<Probe> roomy;
    // With spare room the block stays, but the shift puts 2 into the slot that roomy[2] refers to.
    // Reading the argument after the shift would insert 2 instead of 3.
    roomy.Reserve(8);
    Fill(roomy, {1, 2, 3});
    roomy.Insert(0, roomy[2]);
    EXPECT_EQ(Values(roomy), (std::vector<int>{3, 1, 2, 3}));
}

TEST(GArray, InsertOwnHeapString)
{
    GArray<GString> a;
    // Fifty characters do not fit in the string's inline buffer, so the text is on the heap and a
    // stale source would yield wrong or freed text.
    a.Insert(0, GString(std::string(50, 'q').c_str()));
    a.Insert(1, a[0]);
    a.Insert(0, a[1]);
    ASSERT_EQ(a.Size(), 3u);
    for (u32 i = 0; i < 3; i++)
        EXPECT_EQ(std::string(a[i].data), std::string(50, 'q'));
}

TEST_F(GArrayLifetime, ReserveIsExactAndNeverShrinks)
{
    GArray<Probe> a;
    Fill(a, {1, 2, 3});
    ASSERT_EQ(a.capacity, 4u);
    // Reserve takes the number as given: 5, not the 8 that doubling would give.
    a.Reserve(5);
    EXPECT_EQ(a.capacity, 5u);
    EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3}));
    a.Reserve(8);
    EXPECT_EQ(a.capacity, 8u);
    Probe* block = a.data;
    a.Reserve(5);
    EXPECT_EQ(a.capacity, 8u);
    EXPECT_EQ(a.data, block);
    EXPECT_EQ(a.Size(), 3u);
}

TEST_F(GArrayLifetime, ResizeDestroysFromTheEndAndConstructsDefaults)
{
    GArray<Probe> a;
    Fill(a, {0, 1, 2, 3, 4});
    u32 capacity = a.capacity;
    // Clears what filling the array recorded, so the list below holds only what Resize destroys.
    Probe::destroyedValues.clear();
    a.Resize(3);
    // Elements go from the end downwards, 4 before 3.
    EXPECT_EQ(Probe::destroyedValues, (std::vector<int>{4, 3}));
    EXPECT_EQ(a.capacity, capacity);
    a.Resize(7);
    // Probe's default value is -1, which marks the four newly constructed elements.
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, -1, -1, -1, -1}));
    EXPECT_EQ(a.capacity, 8u);
    // Growing through Resize allocates exactly 11, unlike insertion, which would double 8 to 16.
    a.Resize(11);
    EXPECT_EQ(a.capacity, 11u);
    EXPECT_EQ(a[10].value, -1);
}

TEST(GArray, ResizeStrings)
{
    GArray<GString> a;
    for (int i = 0; i < 5; i++)
        a.Insert(a.Size(), GString(std::string(40 + i, 'a' + i).c_str()));
    a.Resize(3);
    EXPECT_EQ(a.capacity, 8u);
    a.Resize(7);
    EXPECT_EQ(a.Size(), 7u);
    // Slots 3 and 4 held long strings before the shrink, so they have to be constructed again
    // rather than reused as they were.
    EXPECT_EQ(a[3].Size(), 0u);
    // An empty string points at its own inline buffer, which holds only if it was constructed in
    // this very slot.
    EXPECT_EQ(a[6].data, a[6].local);
    EXPECT_EQ(std::string(a[2].data), std::string(42, 'c'));
}

// Both ends are inclusive: 1 to 2 removes 20 and 30 from the five values, and equal ends remove
// one element.
struct RangeCase
{
    u32 from, to;
    std::vector<int> left;
};

TEST_F(GArrayLifetime, RemoveRangeKeepsTheBlock)
{
    const RangeCase cases[] = {
        {1, 2, {10, 40, 50}}, {0, 0, {20, 30, 40, 50}}, {4, 4, {10, 20, 30, 40}},
        {3, 4, {10, 20, 30}}, {0, 4, {}},               {2, 2, {10, 20, 40, 50}},
    };
    for (const RangeCase& c : cases)
    {
        GArray<Probe> a;
        Fill(a, {10, 20, 30, 40, 50});
        Probe* block = a.data;
        a.RemoveRange(c.from, c.to);
        EXPECT_EQ(Values(a), c.left) << c.from << ".." << c.to;
        EXPECT_EQ(a.capacity, 8u);
        // The same pointer shows that the tail was shifted down in place, without a new
        // allocation.
        EXPECT_EQ(a.data, block);
    }
}

TEST(GArray, RemoveRangeOfStringsKeepsTheirText)
{
    GArray<GString> a;
    // The lengths alternate between inline and heap storage, so both kinds are removed and both
    // kinds are shifted.
    const char* words[] = {"short", "a string well beyond the inline thirty-one", "x", "another long string of more than 32"};
    for (const char* w : words)
        a.Insert(a.Size(), GString(w));
    a.RemoveRange(0, 1);
    ASSERT_EQ(a.Size(), 2u);
    EXPECT_STREQ(a[0].data, "x");
    // "x" moved from slot 2 to slot 0, and its data pointer must follow to the new slot's buffer.
    // A byte-wise move would leave it pointing at the old slot.
    EXPECT_EQ(a[0].data, a[0].local);
    EXPECT_STREQ(a[1].data, words[3]);
}

TEST_F(GArrayLifetime, RemoveUpToLastEmptiesAndKeepsTheBlock)
{
    GArray<Probe> a;
    Fill(a, {1, 2, 3});
    // The index is inclusive, so the last index empties the array. Size() - 1 wraps on an empty
    // array, so callers need at least one element.
    a.RemoveUpTo(a.Size() - 1);
    EXPECT_EQ(a.Size(), 0u);
    EXPECT_EQ(a.capacity, 4u);
    Probe* block = a.data;
    Fill(a, {4, 5, 6, 7});
    EXPECT_EQ(a.data, block);
    a.RemoveUpTo(1);
    EXPECT_EQ(Values(a), (std::vector<int>{6, 7}));
}

TEST_F(GArrayLifetime, FreeReleasesAndGrowthStartsOver)
{
    GArray<Probe> a;
    Fill(a, {1, 2, 3});
    a.Free();
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.capacity, 0u);
    EXPECT_EQ(a.Size(), 0u);
    // Equal totals mean that the temporaries passed to Insert and the copies made during growth
    // are gone too.
    EXPECT_EQ(Probe::constructed, Probe::destroyed);
    a.Insert(0, Probe(9));
    EXPECT_EQ(a.capacity, 1u);
}

TEST_F(GArrayLifetime, AssignmentCopiesElementWise)
{
    GArray<Probe> a, b, c;
    Fill(a, {1, 2, 3});
    Fill(b, {7, 8, 9, 10, 11});
    b = a;
    EXPECT_EQ(Values(b), (std::vector<int>{1, 2, 3}));
    // The target already has room for three elements and keeps its capacity of 8, while the empty
    // c below allocates exactly 3.
    EXPECT_EQ(b.capacity, 8u);
    c = a;
    EXPECT_EQ(c.capacity, 3u);
    c[0].value = 100;
    EXPECT_EQ(a[0].value, 1);
    // Self-assignment must not destroy the elements before copying them.
    a = a;
    EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3}));
    GArray<Probe> d(a);
    EXPECT_EQ(Values(d), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(d.capacity, 3u);
}

TEST(GArray, NestedArraysCopyDeeply)
{
    GArray<GArray<u32>> outer;
    GArray<u32> inner;
    for (u32 i = 0; i < 10; i++)
    {
        inner.Insert(inner.Size(), i);
        // Each insert stores a copy of inner as it is now, so outer[i] keeps i + 1 elements
        // although inner goes on growing.
        outer.Insert(outer.Size(), inner);
    }
    GArray<GArray<u32>> copy;
    copy = outer;
    copy[9][0] = 99;
    // If the copy shared its inner blocks, the 99 written through it would show up here.
    EXPECT_EQ(outer[9][0], 0u);
    EXPECT_NE(copy[9].data, outer[9].data);
    for (u32 i = 0; i < 10; i++)
        EXPECT_EQ(copy[i].Size(), i + 1);
}

TEST(GArray, IteratorWalksAndSwaps)
{
    GArray<int> a;
    for (int v : {5, 6, 7})
        a.Insert(a.Size(), v);
    GArrayIterator<int> begin(&a, 0), end(&a, a.Size());
    EXPECT_EQ(end - begin, 3u);
    int sum = 0;
    for (GArrayIterator<int> it = begin; it != end; ++it)
        sum += *it;
    EXPECT_EQ(sum, 18);
    // Swap exchanges the elements the iterators refer to, not the iterators, giving 7, 6, 5.
    begin.Swap(begin + 2);
    EXPECT_EQ(a[0], 7);
    EXPECT_EQ(a[2], 5);
}

// One contract violation: run must abort the process, and message is a regular expression matched
// against its stderr.
struct ContractCase
{
    const char* name;
    void (*run)();
    const char* message;
};

void IndexAtCount()
{
    GArray<int> a;
    a.Insert(0, 1);
    a[1] = 2;
}

void ConstIndexOnEmpty()
{
    const GArray<int> a;
    (void)a[0];
}

void ReversedRange()
{
    GArray<int> a;
    for (int v : {10, 20, 30, 40, 50})
        a.Insert(a.Size(), v);
    // Both indices are valid for five elements, so only the from <= to part can fail.
    a.RemoveRange(2, 1);
}

void RangeBehindCount()
{
    GArray<int> a;
    a.Insert(0, 1);
    a.RemoveRange(0, 1);
}

void RemoveUpToOnEmpty()
{
    GArray<int> a;
    a.RemoveUpTo(0);
}

void InsertBehindCount()
{
    GArray<int> a;
    // Inserting at count appends and is allowed; index 1 in an empty array would leave a gap.
    a.Insert(1, 5);
}

void CompareIteratorsOfTwoArrays()
{
    // Both iterators have index 0, so only the check that they belong to the same array can stop
    // the comparison.
    GArray<int> a, b;
    (void)(GArrayIterator<int>(&a, 0) == GArrayIterator<int>(&b, 0));
}

void DereferenceEndIterator()
{
    GArray<int> a;
    // An iterator at count may exist as an end marker; the assertion comes from dereferencing it.
    a.Insert(0, 1);
    (void)*GArrayIterator<int>(&a, 1);
}

// A full array of 2^31 bytes, faked over a small block: doubling it would wrap to 0.
void InsertIntoFullArrayOfTwoToThe31()
{
    GArray<u8> a;
    a.data = (u8*)::operator new(16);
    a.capacity = a.count = 0x80000000u;
    // Only 16 bytes are really allocated, so the capacity check has to fire before any element is
    // read or moved.
    a.Insert(a.count, 1);
}

// Elements of 2^40 bytes: 2^25 of them do not fit in size_t.
struct SHugeElement
{
    char bytes[(size_t)1 << 40];
};

void ReserveMoreBytesThanSizeT()
{
    GArray<SHugeElement> a;
    // 2^25 elements of 2^40 bytes make 2^65, beyond a 64-bit size_t. The count alone fits in u32,
    // so the byte check is what must catch it.
    a.Reserve(1u << 25);
}

TEST(GArrayDeathTest, ContractsStopTheProgram)
{
    // The comma after each expression pins its end, so a longer condition with the same beginning
    // does not match. The parentheses in the last row are escaped because the text is a regular
    // expression.
    const ContractCase cases[] = {
        {"index at count", IndexAtCount, "Assertion failed: at < count,"},
        {"const index on empty", ConstIndexOnEmpty, "Assertion failed: at < count,"},
        {"reversed range", ReversedRange, "Assertion failed: from < count && to < count && from <= to,"},
        {"range behind count", RangeBehindCount, "Assertion failed: from < count && to < count && from <= to,"},
        {"RemoveUpTo on empty", RemoveUpToOnEmpty, "Assertion failed: from < count && to < count && from <= to,"},
        {"insert behind count", InsertBehindCount, "Assertion failed: at <= count,"},
        {"iterators of two arrays", CompareIteratorsOfTwoArrays, "Assertion failed: cnt == other.cnt,"},
        {"end iterator", DereferenceEndIterator, "Assertion failed: at < count,"},
        {"doubling past u32", InsertIntoFullArrayOfTwoToThe31, "Assertion failed: capacity <= UINT32_MAX / 2,"},
        {"bytes past size_t", ReserveMoreBytesThanSizeT, "Assertion failed: n <= SIZE_MAX / sizeof\\(T\\),"},
    };
    for (const ContractCase& c : cases)
        EXPECT_EXIT(c.run(), ::testing::KilledBySignal(SIGABRT), c.message) << c.name;
}

}  // namespace
