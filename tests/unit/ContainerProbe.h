/*
 * Probe: a container element that records its own lifetime.
 *
 * Every live probe is in the live set under its own address, so a bitwise move
 * (the moved copy is not where it was constructed), a double destruction, a
 * use of a destroyed or never-constructed slot, and a leak all show up.
 */
#pragma once
#include <gtest/gtest.h>
#include <set>
#include <vector>

struct Probe
{
    static inline std::set<const Probe*> live;     // addresses of constructed probes
    static inline int constructed = 0;             // constructions since Reset
    static inline int destroyed = 0;               // destructions since Reset
    static inline std::vector<int> destroyedValues;  // values in order of destruction

    int value;
    const Probe* self;  // the address the probe was constructed at

    Probe() : value(-1), self(this) { Born(); }
    Probe(int v) : value(v), self(this) { Born(); }
    Probe(const Probe& other) : value(other.value), self(this)
    {
        other.Check();
        Born();
    }
    Probe& operator=(const Probe& other)
    {
        Check();
        other.Check();
        value = other.value;
        return *this;
    }
    ~Probe()
    {
        Check();
        live.erase(this);
        destroyed++;
        destroyedValues.push_back(value);
        self = nullptr;
    }

    void Check() const
    {
        EXPECT_EQ(self, this) << "probe " << value << " was moved bitwise";
        EXPECT_EQ(live.count(this), 1u) << "probe " << value << " is not alive";
    }

    static void Reset()
    {
        live.clear();
        constructed = 0;
        destroyed = 0;
        destroyedValues.clear();
    }

private:
    void Born()
    {
        EXPECT_EQ(live.count(this), 0u) << "constructed over a live probe";
        live.insert(this);
        constructed++;
    }
};

// Checks that every probe made during a test is gone at its end.
class ProbeTest : public ::testing::Test
{
protected:
    void SetUp() override { Probe::Reset(); }
    void TearDown() override
    {
        EXPECT_TRUE(Probe::live.empty()) << Probe::live.size() << " probes leaked";
        EXPECT_EQ(Probe::constructed, Probe::destroyed);
    }
};
