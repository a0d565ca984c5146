// PortAudio, loaded when the preview player first plays rather than when the
// program starts: it brings ALSA and JACK with it, which the loader would
// otherwise map and relocate before the first window. The program is not
// linked with it; these definitions of the functions the player calls load
// the library once and hand each call on. Nothing linked refers to them, so
// they stay out of the program's dynamic symbol table. The Windows build
// links PortAudio's DLL as usual.
#ifndef _WIN32
#include <dlfcn.h>
#include <portaudio.h>

#include <mutex>

namespace {

struct PortAudioFunctions {
    PaError (*initialize)() = nullptr;
    PaError (*terminate)() = nullptr;
    const char* (*error_text)(PaError) = nullptr;
    PaDeviceIndex (*default_output_device)() = nullptr;
    PaError (*open_default_stream)(PaStream**, int, int, PaSampleFormat, double, unsigned long, PaStreamCallback*,
                                   void*) = nullptr;
    PaError (*start_stream)(PaStream*) = nullptr;
    PaError (*stop_stream)(PaStream*) = nullptr;
    PaError (*close_stream)(PaStream*) = nullptr;
    PaError (*write_stream)(PaStream*, const void*, unsigned long) = nullptr;
    const PaStreamInfo* (*stream_info)(PaStream*) = nullptr;
    bool loaded = false;
};

template <typename Function>
bool bind(void* library, const char* name, Function& slot) {
    slot = reinterpret_cast<Function>(::dlsym(library, name));
    return slot != nullptr;
}

// The library's functions; `loaded` false when it cannot be loaded, and
// then Pa_Initialize fails, which the player already reports.
const PortAudioFunctions& portaudio() {
    static PortAudioFunctions functions;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = ::dlopen("libportaudio.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library) return;
        PortAudioFunctions found;
        const bool complete = bind(library, "Pa_Initialize", found.initialize) &&
                              bind(library, "Pa_Terminate", found.terminate) &&
                              bind(library, "Pa_GetErrorText", found.error_text) &&
                              bind(library, "Pa_GetDefaultOutputDevice", found.default_output_device) &&
                              bind(library, "Pa_OpenDefaultStream", found.open_default_stream) &&
                              bind(library, "Pa_StartStream", found.start_stream) &&
                              bind(library, "Pa_StopStream", found.stop_stream) &&
                              bind(library, "Pa_CloseStream", found.close_stream) &&
                              bind(library, "Pa_WriteStream", found.write_stream) &&
                              bind(library, "Pa_GetStreamInfo", found.stream_info);
        if (!complete) return;
        found.loaded = true;
        functions = found;
    });
    return functions;
}

}  // namespace

extern "C" {

PaError Pa_Initialize() { return portaudio().loaded ? portaudio().initialize() : paInternalError; }

PaError Pa_Terminate() { return portaudio().loaded ? portaudio().terminate() : paNotInitialized; }

const char* Pa_GetErrorText(PaError code) {
    return portaudio().loaded ? portaudio().error_text(code) : "bibliothèque PortAudio introuvable";
}

PaDeviceIndex Pa_GetDefaultOutputDevice() {
    return portaudio().loaded ? portaudio().default_output_device() : paNoDevice;
}

PaError Pa_OpenDefaultStream(PaStream** stream, int input_channels, int output_channels, PaSampleFormat format,
                             double sample_rate, unsigned long frames_per_buffer, PaStreamCallback* callback,
                             void* user_data) {
    if (!portaudio().loaded) return paNotInitialized;
    return portaudio().open_default_stream(stream, input_channels, output_channels, format, sample_rate,
                                           frames_per_buffer, callback, user_data);
}

PaError Pa_StartStream(PaStream* stream) {
    return portaudio().loaded ? portaudio().start_stream(stream) : paNotInitialized;
}

PaError Pa_StopStream(PaStream* stream) { return portaudio().loaded ? portaudio().stop_stream(stream) : paNotInitialized; }

PaError Pa_CloseStream(PaStream* stream) {
    return portaudio().loaded ? portaudio().close_stream(stream) : paNotInitialized;
}

PaError Pa_WriteStream(PaStream* stream, const void* buffer, unsigned long frames) {
    return portaudio().loaded ? portaudio().write_stream(stream, buffer, frames) : paNotInitialized;
}

const PaStreamInfo* Pa_GetStreamInfo(PaStream* stream) {
    return portaudio().loaded ? portaudio().stream_info(stream) : nullptr;
}

}  // extern "C"

#endif  // _WIN32
