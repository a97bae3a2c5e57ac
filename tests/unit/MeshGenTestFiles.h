// Temporary folders and description files for the mesh generator tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// Runs each test in a fresh temporary folder, so error.log and written files stay out of the repo.
class MeshGenFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        char tmpl[] = "/tmp/skv-meshgen-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        char* cwd = getcwd(nullptr, 0);
        old = cwd;
        free(cwd);
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(old.c_str()), 0);
        std::filesystem::remove_all(dir);
    }
    // Writes text byte for byte to name inside the folder; returns name.
    std::string Write(const std::string& name, const std::string& text)
    {
        FILE* f = fopen(name.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f)
        {
            fwrite(text.data(), 1, text.size(), f);
            fclose(f);
        }
        return name;
    }
    std::string dir, old;
};
