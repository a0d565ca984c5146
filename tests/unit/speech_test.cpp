#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#ifdef _WIN32
#include <windows.h>
#endif

#include "core/app/speech.h"
#include "scoped_environment.h"
#include "temp_folder.h"

namespace tovrelle {
namespace {

// Serves as both script and record: the flags can be changed after the output has been built and
// take effect at its next call, and the other members show what happened.
struct Reader {
    bool running = false;
    bool fail_to_load = false;
    bool fail_to_speak = false;
    // Counts attempts to build the output, failed ones included.
    int created = 0;
    std::vector<std::string> heard;
};

// Keeps a reference to its Reader, which therefore has to outlive it.
class FakeOutput final : public SpeechOutput {
public:
    explicit FakeOutput(Reader& reader) : reader_(reader) {}
    bool is_active() override { return reader_.running; }
    void say(const std::string& message, bool) override {
        // Thrown before the message is recorded, so heard lists just what was really spoken.
        if (reader_.fail_to_speak) throw std::runtime_error("broken pipe");
        reader_.heard.push_back(message);
    }

private:
    Reader& reader_;
};

// Pairs a name with a factory. Nothing is built here: the count goes up when speak() runs the
// factory, and before a failure is thrown, so a failed load counts as an attempt.
SpeechOutputEntry entry(const std::string& name, Reader& reader) {
    return {name, [&reader] {
                ++reader.created;
                if (reader.fail_to_load) throw std::runtime_error("client library missing");
                return std::make_unique<FakeOutput>(reader);
            }};
}

class SpeechTest : public ::testing::Test {
protected:
    // The order of the list is the order of preference: NVDA is asked before System Access.
    void install() { _set_speech_outputs_for_testing({entry("NVDA", nvda), entry("System Access", system_access)}); }
    // Runs before the two readers are destroyed, so no output in the global list is left referring
    // to them.
    void TearDown() override { _set_speech_outputs_for_testing({}); }
    Reader nvda, system_access;
};

TEST_F(SpeechTest, OnlyTheFirstActiveReaderSpeaks) {
    nvda.running = system_access.running = true;
    install();
    speak("song.mp3 moved, 3 of 5");
    EXPECT_EQ(nvda.heard, std::vector<std::string>{"song.mp3 moved, 3 of 5"});
    EXPECT_TRUE(system_access.heard.empty());

    // Both outputs exist by now, so the change of reader shows that activity is asked again for
    // each message and not remembered.
    nvda.running = false;
    speak("second");
    EXPECT_EQ(system_access.heard, std::vector<std::string>{"second"});
}

TEST_F(SpeechTest, EmptyMessageCreatesNoOutput) {
    install();
    speak("");
    EXPECT_EQ(nvda.created, 0);
    // No reader is running, yet the output is built once: it has to exist before it can be asked
    // whether it is active.
    speak("hello");
    EXPECT_EQ(nvda.created, 1);
    speak("again");
    EXPECT_EQ(nvda.created, 1);  // built once for the process
}

TEST_F(SpeechTest, OutputThatFailedToLoadIsNeverRetried) {
    nvda.fail_to_load = true;
    system_access.running = true;
    install();
    speak("first");
    // From here on NVDA would load and is running, so one further attempt would succeed. The count
    // staying at 1 and both messages going to System Access show that the failure is remembered.
    nvda.fail_to_load = false;
    nvda.running = true;
    speak("second");
    EXPECT_EQ(nvda.created, 1);
    EXPECT_TRUE(nvda.heard.empty());
    EXPECT_EQ(system_access.heard, (std::vector<std::string>{"first", "second"}));
}

TEST_F(SpeechTest, FailureWhileSpeakingFallsThroughAndNeverThrows) {
    nvda.running = system_access.running = true;
    // NVDA is active and accepts the call, then throws. The message must pass to the next active
    // output instead of being lost.
    nvda.fail_to_speak = true;
    install();
    EXPECT_NO_THROW(speak("hello"));
    EXPECT_EQ(system_access.heard, std::vector<std::string>{"hello"});
}

TEST_F(SpeechTest, NoReaderRunningSaysNothing) {
    install();
    EXPECT_NO_THROW(speak("hello"));
    EXPECT_TRUE(nvda.heard.empty());
    EXPECT_TRUE(system_access.heard.empty());
}

struct CommandCase {
    std::vector<std::string> arguments;
    bool screen_reader;
};

TEST(ScreenReaderDetection, RecognisesOrcaRunDirectlyOrByItsInterpreter) {
    // The file name must be exactly orca, either of the program itself or of the script a Python
    // interpreter runs. Options before the script are skipped, as with -O, but the first other
    // argument decides: "other orca" is not a match. An empty command line is simply no match.
    const CommandCase cases[] = {
        {{"/usr/bin/orca"}, true},
        {{"orca", "--replace"}, true},
        {{"/usr/bin/python3", "/usr/bin/orca", "-u", "/tmp/prefs"}, true},
        {{"python3.11", "-O", "/usr/bin/orca"}, true},
        {{"/usr/bin/python3", "/home/me/orca-notes.py"}, false},
        {{"/usr/bin/python3", "/usr/bin/other", "orca"}, false},
        {{"/usr/bin/orcadia"}, false},
        {{"/usr/bin/vim", "orca"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments) shown += a + " ";
        EXPECT_EQ(is_screen_reader_command(c.arguments), c.screen_reader) << shown;
    }
}

// A walk through /proc: Windows screen readers are found through their
// client libraries instead.
#ifndef _WIN32
TEST(ScreenReaderDetection, FindsAScreenReaderAmongTheUsersProcesses) {
    namespace fs = std::filesystem;
    const testing::TempFolder temporary("tovrelle_proc");
    const fs::path root = temporary.path();
    // Imitates one process as /proc shows it: a folder named after its number with a cmdline file
    // inside.
    const auto add_process = [&](const std::string& pid, const std::string& cmdline) {
        fs::create_directories(root / pid);
        std::ofstream(root / pid / "cmdline", std::ios::binary) << cmdline;
    };
    // Arguments in cmdline are each ended by a NUL. The length is given because a std::string made
    // from the bare literal would stop at the first one: 13 + 1 + 2 + 1 makes 17.
    add_process("12", std::string("/usr/bin/bash\0-l\0", 17));
    add_process("self", std::string("/usr/bin/orca\0", 14));  // not a process number
    EXPECT_FALSE(screen_reader_process_running(root.string()));
    add_process("345", std::string("/usr/bin/python3\0/usr/bin/orca\0--replace\0", 41));
    EXPECT_TRUE(screen_reader_process_running(root.string()));
}
#endif

#ifdef _WIN32
// The Windows route as it runs: the platform's outputs find NVDA through its
// client library (here a stand-in built with the tests) and speak only while
// it says it runs.
class WindowsScreenReaderDetection : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder must be on the library search path before the first speak(), which is when
        // the outputs are built. A failure here keeps the test body from running.
        ASSERT_TRUE(SetDllDirectoryW(std::filesystem::path(TOVRELLE_NVDA_STAND_IN_DIR).c_str()));
        testing::set_environment_variable("TOVRELLE_NVDA_STAND_IN_LOG", (folder_.path() / "heard.txt").string());
    }
    void TearDown() override {
        _set_speech_outputs_for_testing({});
        SetDllDirectoryW(nullptr);
        testing::unset_environment_variable("TOVRELLE_NVDA_STAND_IN_LOG");
        testing::unset_environment_variable("TOVRELLE_NVDA_STAND_IN_RUNNING");
    }
    // A log that does not exist reads as empty, so this can be called before anything has been
    // spoken.
    std::string heard() const {
        std::ifstream in(folder_.path() / "heard.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    testing::TempFolder folder_{"tovrelle_speech"};
};

TEST_F(WindowsScreenReaderDetection, NvdaIsFoundThroughItsClientLibraryAndHeardOnlyWhileItRuns) {
    _set_speech_outputs_for_testing(platform_speech_outputs());
    testing::set_environment_variable("TOVRELLE_NVDA_STAND_IN_RUNNING", "0");
    speak("Nobody hears this");
    EXPECT_EQ(heard(), "");

    // The outputs have been built by now, so the change is seen only if the library is asked again
    // for each message.
    testing::set_environment_variable("TOVRELLE_NVDA_STAND_IN_RUNNING", "1");
    // With true as the second argument, the speech in progress is cancelled first, hence the
    // <cancel> line in the log. With false the message follows without one.
    speak("Conversion terminée", true);
    speak("Deux fichiers", false);
    EXPECT_EQ(heard(), "<cancel>\nConversion terminée\nDeux fichiers\n");

    testing::set_environment_variable("TOVRELLE_NVDA_STAND_IN_RUNNING", "0");
    speak("After NVDA quit");
    EXPECT_EQ(heard(), "<cancel>\nConversion terminée\nDeux fichiers\n");
}
#endif

}  // namespace
}  // namespace tovrelle
