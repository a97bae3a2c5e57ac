// The temporary folder of the mesh generator tests.
#pragma once
#include "tests/TestFolder.h"

#include <gtest/gtest.h>

// Runs each test in a fresh temporary folder, so error.log and written files stay out of the repo.
class MeshGenFolderTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        TempFolderTest::SetUp();
    }
};
