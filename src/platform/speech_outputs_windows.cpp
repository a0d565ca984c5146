// Windows: the screen readers' own client libraries, loaded at run time and
// tried in a fixed order. COM routes (SAPI, JAWS) are deliberately absent:
// they can crash the process in ways nothing can catch.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/speech_outputs.h"
#include "platform/wide_text_windows.h"

namespace tovrelle::platform {
namespace {

// Puts five screen reader client DLLs behind the SpeechOutput interface. Constructing an output
// loads its DLL through Library and looks up its functions by name, and a missing DLL or function
// throws, so an output that exists has all its entry points. After that, is_active asks the DLL
// for its state and say passes it the converted text. speech_outputs returns only factories, so no
// DLL is loaded until an entry's create is called.
class Library {
public:
    explicit Library(const wchar_t* name) : module_(LoadLibraryW(name)) {
        // Throwing here means the destructor never runs, so FreeLibrary is not reached with a null
        // module.
        if (!module_) throw std::runtime_error("bibliothèque cliente absente");
    }
    ~Library() { FreeLibrary(module_); }
    // Function is taken on trust: GetProcAddress checks the name only, so a wrong parameter list
    // or calling convention in a caller's alias compiles and fails at the call.
    template <typename Function>
    Function get(const char* symbol) const {
        auto address = reinterpret_cast<Function>(GetProcAddress(module_, symbol));
        if (!address) throw std::runtime_error(std::string("fonction absente : ") + symbol);
        return address;
    }

private:
    HMODULE module_;
};

class NvdaOutput final : public SpeechOutput {
public:
    NvdaOutput()
        : library_(L"nvdaControllerClient64.dll"),
          test_(library_.get<Test>("nvdaController_testIfRunning")),
          speak_(library_.get<Speak>("nvdaController_speakText")),
          cancel_(library_.get<Cancel>("nvdaController_cancelSpeech")) {}
    // Zero means running here, the reverse of the System Access, Dolphin and PC-Talker checks.
    bool is_active() override { return test_() == 0; }
    void say(const std::string& message, bool interrupt) override {
        if (interrupt) cancel_();
        speak_(platform::widen_utf8(message).c_str());
    }

private:
    using Test = unsigned long(__stdcall*)();
    using Speak = unsigned long(__stdcall*)(const wchar_t*);
    using Cancel = unsigned long(__stdcall*)();
    // Must stay declared before the pointers: members are built in declaration order, and the
    // lookups below need a loaded module. If one of them throws, this finished member is destroyed
    // and the DLL is released.
    Library library_;
    Test test_;
    Speak speak_;
    Cancel cancel_;
};

class SystemAccessOutput final : public SpeechOutput {
public:
    SystemAccessOutput()
        : library_(L"SAAPI64.dll"),
          running_(library_.get<Running>("SA_IsRunning")),
          say_(library_.get<Say>("SA_SayW")),
          stop_(library_.get<Stop>("SA_StopAudio")) {}
    bool is_active() override { return running_() != 0; }
    void say(const std::string& message, bool interrupt) override {
        // The stop comes before the new text, otherwise it would cut off the message just sent.
        if (interrupt) stop_();
        say_(platform::widen_utf8(message).c_str());
    }

private:
    using Running = BOOL(__stdcall*)();
    using Say = BOOL(__stdcall*)(const wchar_t*);
    using Stop = BOOL(__stdcall*)();
    Library library_;
    Running running_;
    Say say_;
    Stop stop_;
};

class DolphinOutput final : public SpeechOutput {
public:
    DolphinOutput()
        : library_(L"dolapi64.dll"),
          system_(library_.get<System>("DolAccess_GetSystem")),
          command_(library_.get<Command>("DolAccess_Command")),
          action_(library_.get<Action>("DolAccess_Action")) {}
    bool is_active() override { return system_() != 0; }
    void say(const std::string& message, bool interrupt) override {
        if (interrupt) action_(141);  // stop speech
        const std::wstring wide = platform::widen_utf8(message);
        // The size is in bytes and includes the terminator: "Hi" gives (2 + 1) * 2 = 6 with the
        // two-byte wchar_t of Windows.
        command_(wide.c_str(), static_cast<int>((wide.size() + 1) * sizeof(wchar_t)), 1);
    }

private:
    using System = int(__stdcall*)();
    using Command = int(__stdcall*)(const wchar_t*, int, int);
    using Action = int(__stdcall*)(int);
    Library library_;
    System system_;
    Command command_;
    Action action_;
};

class PcTalkerOutput final : public SpeechOutput {
public:
    PcTalkerOutput()
        : library_(L"PCTKUSR64.dll"),
          status_(library_.get<Status>("PCTKStatus")),
          read_(library_.get<Read>("PCTKPRead")),
          reset_(library_.get<Reset>("PCTKVReset")) {}
    bool is_active() override { return status_() != 0; }
    void say(const std::string& message, bool interrupt) override {
        if (interrupt) reset_();
        // PC-Talker reads the system code page.
        const std::wstring wide = platform::widen_utf8(message);
        // First call measures, second converts. With -1 as the input length the terminator is
        // counted too, so "Hi" gives 3. Characters the code page lacks are replaced, not reported
        // as errors.
        const int length = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string narrow(static_cast<size_t>(length), '\0');
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, narrow.data(), length, nullptr, nullptr);
        read_(narrow.c_str(), 0, TRUE);
    }

private:
    using Status = BOOL(__stdcall*)();
    using Read = BOOL(__stdcall*)(const char*, int, BOOL);
    using Reset = void(__stdcall*)();
    Library library_;
    Status status_;
    Read read_;
    Reset reset_;
};

class ZdsrOutput final : public SpeechOutput {
public:
    ZdsrOutput()
        : library_(L"ZDSRAPI_x64.dll"),
          init_(library_.get<Init>("InitTTS")),
          state_(library_.get<State>("GetSpeakState")),
          speak_(library_.get<Speak>("Speak")),
          stop_(library_.get<Stop>("StopSpeak")) {
        // The members are already built at this point, so throwing still unloads the DLL, and
        // create fails as it does for a missing one.
        if (init_(0, nullptr, TRUE) != 0) throw std::runtime_error("InitTTS a échoué");
    }
    bool is_active() override { return state_() != 1; }  // 1: the reader is not running
    void say(const std::string& message, bool interrupt) override {
        // Interruption travels as an argument of the speak call, with no separate cancel
        // beforehand as in the other outputs.
        speak_(platform::widen_utf8(message).c_str(), interrupt ? TRUE : FALSE);
    }

private:
    using Init = int(__stdcall*)(int, const wchar_t*, BOOL);
    using State = int(__stdcall*)();
    using Speak = int(__stdcall*)(const wchar_t*, BOOL);
    using Stop = void(__stdcall*)();
    Library library_;
    Init init_;
    State state_;
    Speak speak_;
    Stop stop_;
};

}  // namespace

// Each library answers itself whether its screen reader runs.
std::vector<SpeechOutputEntry> speech_outputs(const ScreenReaderStatusFactory&) {
    // The list order is the order of trial. Constructor exceptions come out of create, not out of
    // this function, so one absent DLL does not hide the entries after it.
    return {
        {"NVDA", [] { return std::make_unique<NvdaOutput>(); }},
        {"System Access", [] { return std::make_unique<SystemAccessOutput>(); }},
        {"Dolphin", [] { return std::make_unique<DolphinOutput>(); }},
        {"PC-Talker", [] { return std::make_unique<PcTalkerOutput>(); }},
        {"ZDSR", [] { return std::make_unique<ZdsrOutput>(); }},
    };
}

}  // namespace tovrelle::platform
