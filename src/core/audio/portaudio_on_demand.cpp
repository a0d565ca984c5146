// PortAudio, loaded when the preview player first plays rather than when the
// program starts: it brings ALSA and JACK with it, which the loader would
// otherwise map and relocate before the first window. The program is not
// linked with it; these definitions of the functions the player calls load
// the library once and hand each call on. Nothing linked refers to them, so
// they stay out of the program's dynamic symbol table. The Windows build
// links PortAudio's DLL as usual.
#ifndef _WIN32
#include <portaudio.h>


#include "platform/library_on_demand.h"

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

using tovrelle::platform::bind_function;

// The library's functions; `loaded` false when it cannot be loaded, and
// then Pa_Initialize fails, which the player already reports.
const PortAudioFunctions& portaudio() {
    // Loaded by the first call, once for every thread.
    static const PortAudioFunctions functions = tovrelle::platform::load_functions<PortAudioFunctions>(
        {"libportaudio.so.2"}, [](void* library, PortAudioFunctions& functions) {
            return bind_function(library, "Pa_Initialize", functions.initialize) &&
                   bind_function(library, "Pa_Terminate", functions.terminate) &&
                   bind_function(library, "Pa_GetErrorText", functions.error_text) &&
                   bind_function(library, "Pa_GetDefaultOutputDevice", functions.default_output_device) &&
                   bind_function(library, "Pa_OpenDefaultStream", functions.open_default_stream) &&
                   bind_function(library, "Pa_StartStream", functions.start_stream) &&
                   bind_function(library, "Pa_StopStream", functions.stop_stream) &&
                   bind_function(library, "Pa_CloseStream", functions.close_stream) &&
                   bind_function(library, "Pa_WriteStream", functions.write_stream) &&
                   bind_function(library, "Pa_GetStreamInfo", functions.stream_info);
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
