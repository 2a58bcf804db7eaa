// Writes the rendered audio to a WAV file through libsndfile, or as a WAV
// stream (to a pipe, say) that is written front to back without seeking.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct sf_private_tag; // libsndfile's SNDFILE

namespace Pelmora::render {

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
    // path when it cannot be written or the format is refused. Its header
    // is kept nearly current as frames are written (within 4096 frames), so
    // a file cut off at any moment (the program killed) reads with them.
    bool open (const std::string& path, int channelCount, int sampleRate, WavSampleFormat format, std::string& error);

    // A stream on an open FILE (the standard output, say), which stays open.
    // Its header is written at once and announces expectedFrames frames, so
    // a stream cut short (an interrupted render) reads as a file that ends
    // early. The samples are encoded as open () would write them into a file.
    bool openStream (FILE* output, const std::string& name, int channelCount, int sampleRate, WavSampleFormat format,
                     int64_t expectedFrames, std::string& error);

    // frameCount frames of channelCount interleaved samples.
    bool writeInterleaved (const float* samples, int64_t frameCount, std::string& error);
    // One pointer per channel, each with frameCount samples (VST3's layout).
    bool writePlanar (const float* const* channels, int64_t frameCount, std::string& error);

    // Finishes the header and closes the file; true when nothing failed.
    bool close (std::string& error);

    bool isOpen () const { return file != nullptr || stream != nullptr; }
    // True once a write to the stream failed because its reader has gone
    // (a closed pipe: EPIPE).
    bool readerGone () const { return streamReaderGone; }
    int64_t framesWritten () const { return frames; }

private:
    bool writeStream (const float* samples, int64_t frameCount, std::string& error);
    bool streamFailed (const char* action, std::string& error);

    sf_private_tag* file = nullptr;
    FILE* stream = nullptr;
    WavSampleFormat streamFormat = WavSampleFormat::pcm24;
    bool streamReaderGone = false;
    std::vector<unsigned char> streamBytes;
    std::string path;
    int channels = 0;
    int64_t frames = 0;
    int64_t framesInHeader = 0; // what the file's header says now
    std::vector<float> interleaveBuffer;
};

} // namespace Pelmora::render
