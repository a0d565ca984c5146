#pragma once
// The sound device as the player's engine thread sees it. Only that thread
// ever calls these, from opening to closing: PortAudio must not be used from
// several threads, and opening a stream per play crashes it in bursts.
#include <cstddef>
#include <memory>
#include <string>

namespace tovrelle {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Hands whole frames to the device; blocks until it has taken them, which
    // paces playback. False when the device failed (the reason in `error`).
    virtual bool write(const char* bytes, std::size_t frame_count, std::string& error) = 0;
    // How long sound handed over takes to be heard, in seconds.
    virtual double latency_seconds() const = 0;
};

// The default output device, opened and started in the player's format. Null
// when there is none or it refuses the format (`error` then says why).
std::unique_ptr<AudioOutput> open_default_audio_output(std::string& error);

}  // namespace tovrelle
