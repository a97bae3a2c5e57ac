// The real game on OpenAL Soft's wave-file output: without an output file no
// device opens and the game runs silent; with one, the sound system opens,
// steps with the loop and shuts down (twice) cleanly.
#include "tests/e2e/Harness.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

namespace {

// Sets the sound library's driver and settings file for the games started while it lives.
struct SSoundEnvironment
{
    std::string drivers, conf;
    bool hadDrivers, hadConf;
    SSoundEnvironment(const char* newDrivers, const char* newConf)
    {
        const char* d = getenv("ALSOFT_DRIVERS");
        const char* c = getenv("ALSOFT_CONF");
        hadDrivers = d != nullptr;
        hadConf = c != nullptr;
        drivers = d ? d : "";
        conf = c ? c : "";
        setenv("ALSOFT_DRIVERS", newDrivers, 1);
        if (newConf)
            setenv("ALSOFT_CONF", newConf, 1);
        else
            unsetenv("ALSOFT_CONF");
    }
    ~SSoundEnvironment()
    {
        hadDrivers ? (void)setenv("ALSOFT_DRIVERS", drivers.c_str(), 1) : (void)unsetenv("ALSOFT_DRIVERS");
        hadConf ? (void)setenv("ALSOFT_CONF", conf.c_str(), 1) : (void)unsetenv("ALSOFT_CONF");
    }
};

// Starts the game with the sound library's driver and settings file, closes it with Alt+F4
// once its window is up and takes what it printed.
void RunUntilAltF4(const char* drivers, const char* conf, std::string& output)
{
    SGameRun run;
    {
        SSoundEnvironment sound(drivers, conf);
        run = E2E_Start();
    }
    unsigned long window = E2E_WaitWindow();
    ASSERT_NE(window, 0u) << E2E_ReadFile(run.output);
    E2E_HoldKeys("alt+F4");
    EXPECT_EQ(E2E_Wait(run), 0);
    output = E2E_ReadFile(run.output);
}

TEST(SoundStartup, WithoutAnAudioDeviceTheGameGoesOnSilent)
{
    std::string output;
    ASSERT_NO_FATAL_FAILURE(RunUntilAltF4("wave", nullptr, output));
    const std::string question = "alcOpenDevice failed - default device could not be opened\n\n"
                                 "Do you want to continue without sound?\n";
    size_t asked = output.find(question);
    ASSERT_NE(asked, std::string::npos) << output;
    EXPECT_EQ(output.find(question, asked + 1), std::string::npos) << "asked twice:\n" << output;
    EXPECT_NE(output.find("It ends here...\n", asked), std::string::npos) << output;
}

TEST(SoundStartup, WithAnOutputFileTheSoundSystemOpensAndClosesCleanly)
{
    char tmpl[] = "/tmp/skv-sound-e2e-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string conf = dir + "/alsoft.conf", out = dir + "/out.wav";
    E2E_Command("printf '[wave]\\nfile = " + out + "\\n' > " + conf);
    std::string output;
    ASSERT_NO_FATAL_FAILURE(RunUntilAltF4("wave", conf.c_str(), output));
    EXPECT_EQ(output.find("continue without sound"), std::string::npos) << output;
    EXPECT_NE(output.find("It ends here...\n"), std::string::npos) << output;
    std::string wave = E2E_ReadFile(out);
    EXPECT_GT(wave.size(), 44u);
    EXPECT_EQ(wave.compare(0, 4, "RIFF"), 0);
    E2E_Command("rm -rf " + dir);
}

}  // namespace
