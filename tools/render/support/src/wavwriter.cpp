#include "rendersupport/wavwriter.h"

#include <sndfile.h>

#include <algorithm>

namespace pelmora::render {
namespace {

// Planar blocks are interleaved through a buffer of this many frames, made
// once when the file opens.
constexpr int64_t kInterleaveFrames = 4096;
constexpr int kMaximumChannels = 64;

// libsndfile's messages end with a full stop or newline; one line without.
std::string oneLine (const char* message)
{
    std::string text = message ? message : "unknown error";
    while (!text.empty () && (text.back () == '.' || text.back () == '\n' || text.back () == ' '))
        text.pop_back ();
    return text;
}

bool reject (std::string& error, std::string reason)
{
    error = std::move (reason);
    return false;
}

} // namespace

WavWriter::~WavWriter ()
{
    std::string ignored;
    close (ignored);
}

bool WavWriter::open (const std::string& filePath, int channelCount, int sampleRate,
                      WavSampleFormat format, std::string& error)
{
    std::string ignored;
    close (ignored);
    const auto fail = [&] (const std::string& reason) {
        error = "cannot write '" + filePath + "': " + reason;
        return false;
    };
    if (channelCount < 1 || channelCount > kMaximumChannels)
        return fail ("unsupported channel count " + std::to_string (channelCount));
    if (sampleRate < 1)
        return fail ("unsupported sample rate " + std::to_string (sampleRate));

    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = channelCount;
    info.format = SF_FORMAT_WAV |
                  (format == WavSampleFormat::float32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_24);
    if (!sf_format_check (&info))
        return fail ("libsndfile refuses this format");

    SNDFILE* opened = sf_open (filePath.c_str (), SFM_WRITE, &info);
    if (!opened)
        return fail (oneLine (sf_strerror (nullptr)));
    if (format == WavSampleFormat::pcm24)
        sf_command (opened, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    file = opened;
    path = filePath;
    channels = channelCount;
    frames = 0;
    interleaveBuffer.assign (static_cast<size_t> (kInterleaveFrames * channelCount), 0.0f);
    return true;
}

bool WavWriter::writeInterleaved (const float* samples, int64_t frameCount, std::string& error)
{
    if (!file)
        return reject (error, "no WAV file open");
    if (frameCount <= 0)
        return true;
    if (!samples)
        return reject (error, "no samples");
    const sf_count_t written = sf_writef_float (file, samples, frameCount);
    if (written > 0)
        frames += written;
    if (written != frameCount)
    {
        error = "cannot write '" + path + "': " + oneLine (sf_strerror (file));
        return false;
    }
    return true;
}

bool WavWriter::writePlanar (const float* const* channelSamples, int64_t frameCount,
                             std::string& error)
{
    if (!file)
        return reject (error, "no WAV file open");
    if (frameCount > 0 && !channelSamples)
        return reject (error, "no samples");
    for (int64_t done = 0; done < frameCount;)
    {
        const int64_t count = std::min (kInterleaveFrames, frameCount - done);
        for (int c = 0; c < channels; ++c)
        {
            const float* source = channelSamples[c];
            if (!source)
                return reject (error, "no samples for channel " + std::to_string (c));
            for (int64_t i = 0; i < count; ++i)
                interleaveBuffer[static_cast<size_t> (i * channels + c)] = source[done + i];
        }
        if (!writeInterleaved (interleaveBuffer.data (), count, error))
            return false;
        done += count;
    }
    return true;
}

bool WavWriter::close (std::string& error)
{
    if (!file)
        return true;
    const int result = sf_close (file);
    file = nullptr;
    if (result != 0)
    {
        error = "cannot finish '" + path + "': " + oneLine (sf_error_number (result));
        return false;
    }
    return true;
}

} // namespace pelmora::render
