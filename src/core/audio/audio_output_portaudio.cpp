#include <portaudio.h>

#include <mutex>

#include "core/audio/audio_output.h"
#include "core/audio/play_range.h"

namespace tovrelle {
namespace {

// Pa_Initialize and Pa_Terminate count their calls but are not thread-safe,
// and two editors each have an engine thread.
std::mutex& portaudio_lock() {
    static std::mutex lock;
    return lock;
}

class PortAudioOutput final : public AudioOutput {
public:
    explicit PortAudioOutput(PaStream* stream) : stream_(stream) {
        const PaStreamInfo* info = Pa_GetStreamInfo(stream_);
        latency_ = info ? info->outputLatency : 0.0;
    }
    ~PortAudioOutput() override {
        // Errors while stopping or closing change nothing for the user.
        std::lock_guard guard(portaudio_lock());
        Pa_StopStream(stream_);
        Pa_CloseStream(stream_);
        Pa_Terminate();
    }

    bool write(const char* bytes, std::size_t frame_count, std::string& error) override {
        const PaError result = Pa_WriteStream(stream_, bytes, static_cast<unsigned long>(frame_count));
        // An underflow only means the device ran dry for a moment (a slow seek).
        if (result == paNoError || result == paOutputUnderflowed) return true;
        error = Pa_GetErrorText(result);
        return false;
    }

    double latency_seconds() const override { return latency_; }

private:
    PaStream* stream_;
    double latency_ = 0.0;
};

}  // namespace

std::unique_ptr<AudioOutput> open_default_audio_output(std::string& error) {
    std::lock_guard guard(portaudio_lock());
    PaError result = Pa_Initialize();
    if (result != paNoError) {
        error = Pa_GetErrorText(result);
        return nullptr;
    }
    PaStream* stream = nullptr;
    result = Pa_GetDefaultOutputDevice() == paNoDevice
                 ? paDeviceUnavailable
                 : Pa_OpenDefaultStream(&stream, 0, CHANNELS, paInt16, SAMPLE_RATE, paFramesPerBufferUnspecified,
                                        nullptr, nullptr);
    if (result == paNoError) {
        result = Pa_StartStream(stream);
        if (result != paNoError) Pa_CloseStream(stream);
    }
    if (result != paNoError) {
        error = Pa_GetErrorText(result);
        Pa_Terminate();
        return nullptr;
    }
    return std::make_unique<PortAudioOutput>(stream);
}

}  // namespace tovrelle
