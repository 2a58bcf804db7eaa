// Writes the rendered audio to a WAV file through libsndfile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sf_private_tag; // libsndfile's SNDFILE

namespace pelmora::render {

enum class WavSampleFormat : uint8_t
{
    pcm24,   // 24-bit integer PCM, samples beyond ±1.0 clipped (the default)
    float32, // 32-bit IEEE float, samples kept as they are
};

class WavWriter
{
public:
    WavWriter () = default;
    ~WavWriter (); // closes an open file (errors on that path are lost)
    WavWriter (const WavWriter&) = delete;
    WavWriter& operator= (const WavWriter&) = delete;

    // Creates or truncates the file. False with a one-line reason naming the
    // path when it cannot be written or the format is refused.
    bool open (const std::string& path, int channelCount, int sampleRate, WavSampleFormat format,
               std::string& error);

    // frameCount frames of channelCount interleaved samples.
    bool writeInterleaved (const float* samples, int64_t frameCount, std::string& error);
    // One pointer per channel, each with frameCount samples (VST3's layout).
    bool writePlanar (const float* const* channels, int64_t frameCount, std::string& error);

    // Finishes the header and closes the file; true when nothing failed.
    bool close (std::string& error);

    bool isOpen () const { return file != nullptr; }
    int64_t framesWritten () const { return frames; }

private:
    sf_private_tag* file = nullptr;
    std::string path;
    int channels = 0;
    int64_t frames = 0;
    std::vector<float> interleaveBuffer;
};

} // namespace pelmora::render
