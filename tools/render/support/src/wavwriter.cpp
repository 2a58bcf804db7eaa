/*
 * Writes float samples as a WAV, 24-bit PCM or 32-bit float, by one of two routes: open hands a
 * path to libsndfile, while openStream builds the header and sample bytes here for a FILE the
 * caller supplies. Both openings close the previous output first, so at most one of file and
 * stream is set. writePlanar interleaves block by block and passes on to writeInterleaved, which
 * picks the route. A file's header is updated as frames arrive; a stream's is written once, from
 * the expected frame count, and never revisited. Failures return false with a message in error.
 */
#include "rendersupport/wavwriter.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace Pelmora::render {
namespace {

// Planar blocks are interleaved through a buffer of this many frames, made
// once when the file opens.
constexpr int64_t kInterleaveFrames = 4096;
// At 64 channels of float a frame takes 256 bytes, well within the header's 16-bit block size
// field.
constexpr int kMaximumChannels = 64;
// libsndfile writes straight to the file, without a buffer of its own, and
// the header is brought up to date whenever this many frames have come
// since it last was (85 ms at 48 kHz): the file reads with what was written
// up to then however the program ends (killed, crashed, the disk full), not
// only once it is closed. Rewriting it after every write instead would cost
// a render in blocks of 64 frames two thirds more time.
constexpr int64_t kHeaderUpdateFrames = 4096;

// libsndfile's messages end with a full stop or newline; one line without.
std::string oneLine (const char* message)
{
    std::string text = message ? message : "unknown error";
    while (!text.empty () && (text.back () == '.' || text.back () == '\n' || text.back () == ' '))
        text.pop_back ();
    return text;
}

// Always false, so a failed check can set the message and leave in one return statement.
bool reject (std::string& error, std::string reason)
{
    error = std::move (reason);
    return false;
}

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatIeeeFloat = 3;
// The RIFF size adds at most 50 bytes to the data size (the 58-byte float header less 8), so with
// 64 kept free that 32-bit sum cannot wrap.
constexpr uint32_t kLargestChunkSize = 0xFFFFFFFFu - 64; // room for the header around the data
constexpr double kLargestPcm24 = 8388607.0;

int bytesPerSample (WavSampleFormat format)
{
    return format == WavSampleFormat::float32 ? 4 : 3;
}

// Low byte first whatever the host's byte order. Bytes above byteCount are dropped, so a 24-bit
// -1, held as 0xFFFFFFFF, goes out as FF FF FF.
void appendLittleEndian (std::vector<unsigned char>& out, uint32_t value, int byteCount)
{
    for (int i = 0; i < byteCount; ++i)
        out.push_back (static_cast<unsigned char> (value >> (8 * i)));
}

void appendTag (std::vector<unsigned char>& out, const char* tag)
{
    out.insert (out.end (), tag, tag + 4);
}

// The header of a WAV file whose data chunk holds the given frames: PCM with
// the 16-byte fmt chunk; IEEE float, as a format other than PCM asks, with
// the 18-byte fmt chunk and a fact chunk giving the frame count.
std::vector<unsigned char> streamHeader (int channels, int sampleRate, WavSampleFormat format, int64_t frames)
{
    const bool isFloat = format == WavSampleFormat::float32;
    const auto blockAlign = static_cast<uint32_t> (channels * bytesPerSample (format));
    // Computed in double so that a length beyond 32 bits is seen before narrowing; a negative
    // count gives an empty data chunk.
    const double wantedBytes = static_cast<double> (std::max<int64_t> (frames, 0)) * blockAlign;
    // The cap is rounded down to whole frames: with 6-byte frames 4294967231 becomes 4294967226.
    const uint32_t dataSize = wantedBytes > kLargestChunkSize ? kLargestChunkSize - kLargestChunkSize % blockAlign
                                                              : static_cast<uint32_t> (wantedBytes);
    std::vector<unsigned char> header;
    appendTag (header, "RIFF");
    appendLittleEndian (header, 0, 4); // patched below
    appendTag (header, "WAVE");
    appendTag (header, "fmt ");
    appendLittleEndian (header, isFloat ? 18 : 16, 4);
    appendLittleEndian (header, isFloat ? kWaveFormatIeeeFloat : kWaveFormatPcm, 2);
    appendLittleEndian (header, static_cast<uint32_t> (channels), 2);
    appendLittleEndian (header, static_cast<uint32_t> (sampleRate), 4);
    appendLittleEndian (header, static_cast<uint32_t> (sampleRate) * blockAlign, 4);
    appendLittleEndian (header, blockAlign, 2);
    appendLittleEndian (header, static_cast<uint32_t> (8 * bytesPerSample (format)), 2);
    if (isFloat)
    {
        appendLittleEndian (header, 0, 2); // no extension
        appendTag (header, "fact");
        appendLittleEndian (header, 4, 4);
        // Taken from the capped size, so the fact and data chunks agree.
        appendLittleEndian (header, dataSize / blockAlign, 4);
    }
    appendTag (header, "data");
    appendLittleEndian (header, dataSize, 4);
    // The RIFF size leaves out its own tag and size field, 8 bytes: a 44-byte PCM header with 600
    // data bytes gives 636.
    const auto riffSize = static_cast<uint32_t> (header.size () - 8) + dataSize;
    for (int i = 0; i < 4; ++i)
        header[4 + static_cast<size_t> (i)] = static_cast<unsigned char> (riffSize >> (8 * i));
    return header;
}

// As libsndfile writes 24-bit samples with clipping on.
int32_t toPcm24 (float sample)
{
    const double scaled = std::nearbyint (static_cast<double> (sample) * kLargestPcm24);
    // Written as a negated comparison so that NaN also lands here and becomes -8388608; casting
    // NaN to an integer would be undefined. A sample of -1.0 scales to -8388607 and passes.
    if (!(scaled > -kLargestPcm24 - 1.0))
        return static_cast<int32_t> (-kLargestPcm24 - 1.0);
    return static_cast<int32_t> (std::min (scaled, kLargestPcm24));
}

} // namespace

// An error while closing is lost here; a caller that needs to know whether the output was finished
// calls close itself.
WavWriter::~WavWriter ()
{
    std::string ignored;
    close (ignored);
}

bool WavWriter::open (const std::string& filePath, int channelCount, int sampleRate, WavSampleFormat format,
                      std::string& error)
{
    std::string ignored;
    // Happens before the arguments are checked, so a refused call still ends the previous output.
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
    info.format = SF_FORMAT_WAV | (format == WavSampleFormat::float32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_24);
    if (!sf_format_check (&info))
        return fail ("libsndfile refuses this format");

    SNDFILE* opened = sf_open (filePath.c_str (), SFM_WRITE, &info);
    // No handle exists after a failed open, so the library's message is asked for with null.
    if (!opened)
        return fail (oneLine (sf_strerror (nullptr)));
    // Without clipping, samples beyond full scale could wrap round to the opposite sign in the
    // integer conversion.
    if (format == WavSampleFormat::pcm24)
        sf_command (opened, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    // Members change only once the file is open, so every failure above leaves the writer closed.
    file = opened;
    path = filePath;
    channels = channelCount;
    frames = 0;
    framesInHeader = 0;
    interleaveBuffer.assign (static_cast<size_t> (kInterleaveFrames * channelCount), 0.0f);
    return true;
}

// The stream stays the caller's: close flushes it but does not fclose it.
bool WavWriter::openStream (FILE* output, const std::string& name, int channelCount, int sampleRate,
                            WavSampleFormat format, int64_t expectedFrames, std::string& error)
{
    std::string ignored;
    close (ignored);
    if (!output)
        return reject (error, "cannot write " + name + ": no stream");
    if (channelCount < 1 || channelCount > kMaximumChannels)
        return reject (error, "cannot write " + name + ": unsupported channel count " + std::to_string (channelCount));
    if (sampleRate < 1)
        return reject (error, "cannot write " + name + ": unsupported sample rate " + std::to_string (sampleRate));
    stream = output;
    path = name;
    channels = channelCount;
    streamFormat = format;
    frames = 0;
    streamBytes = streamHeader (channelCount, sampleRate, format, expectedFrames);
    // Reset before the header goes out, since that write can already find the reader gone.
    streamReaderGone = false;
    if (std::fwrite (streamBytes.data (), 1, streamBytes.size (), stream) != streamBytes.size ())
    {
        streamFailed ("write", error);
        stream = nullptr;
        return false;
    }
    interleaveBuffer.assign (static_cast<size_t> (kInterleaveFrames * channelCount), 0.0f);
    // Four bytes is the larger sample size, so blocks of up to 4096 frames need no reallocation
    // while rendering.
    streamBytes.reserve (static_cast<size_t> (kInterleaveFrames * channelCount * 4));
    return true;
}

bool WavWriter::writeStream (const float* samples, int64_t frameCount, std::string& error)
{
    streamBytes.clear ();
    for (int64_t i = 0; i < frameCount * channels; ++i)
    {
        uint32_t word = 0;
        // Copies the float's bit pattern: 1.0 is 0x3F800000 and goes out as 00 00 80 3F.
        if (streamFormat == WavSampleFormat::float32)
            std::memcpy (&word, &samples[i], sizeof (word));
        else
            word = static_cast<uint32_t> (toPcm24 (samples[i]));
        appendLittleEndian (streamBytes, word, bytesPerSample (streamFormat));
    }
    // After a short write frames stays as it was, although part of the block may have gone out.
    if (std::fwrite (streamBytes.data (), 1, streamBytes.size (), stream) != streamBytes.size ())
        return streamFailed ("write", error);
    frames += frameCount;
    return true;
}

bool WavWriter::streamFailed (const char* action, std::string& error)
{
    // Saved first, because building the message could change errno.
    const int cause = errno;
    streamReaderGone = streamReaderGone || cause == EPIPE;
    return reject (error, std::string ("cannot ") + action + " " + path + ": " + std::strerror (cause));
}

bool WavWriter::writeInterleaved (const float* samples, int64_t frameCount, std::string& error)
{
    if (!file && !stream)
        return reject (error, "no WAV file open");
    if (frameCount <= 0)
        return true;
    if (!samples)
        return reject (error, "no samples");
    if (stream)
        return writeStream (samples, frameCount, error);
    const sf_count_t written = sf_writef_float (file, samples, frameCount);
    // A short write still counts the frames that were taken, so the header update below covers
    // them before the failure is reported.
    if (written > 0)
        frames += written;
    // With blocks of 1500 frames the first update comes after the third, at 4500.
    if (frames - framesInHeader >= kHeaderUpdateFrames)
    {
        sf_command (file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        framesInHeader = frames;
    }
    if (written != frameCount)
    {
        error = "cannot write '" + path + "': " + oneLine (sf_strerror (file));
        return false;
    }
    return true;
}

bool WavWriter::writePlanar (const float* const* channelSamples, int64_t frameCount, std::string& error)
{
    if (!isOpen ())
        return reject (error, "no WAV file open");
    if (frameCount > 0 && !channelSamples)
        return reject (error, "no samples");
    for (int64_t done = 0; done < frameCount;)
    {
        // 10000 frames go out as 4096, 4096 and 1808.
        const int64_t count = std::min (kInterleaveFrames, frameCount - done);
        for (int c = 0; c < channels; ++c)
        {
            const float* source = channelSamples[c];
            // The pointers are the same in every round, so a missing channel is found before the
            // first block is written.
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

// Succeeds when nothing is open, so calling it again is harmless. The handle is dropped even on
// failure, so a close cannot be retried.
bool WavWriter::close (std::string& error)
{
    if (stream)
    {
        // fwrite may only have filled the stream's buffer, so a full disk or closed pipe can first
        // show here.
        const bool flushed = std::fflush (stream) == 0;
        if (!flushed)
            streamFailed ("finish", error);
        stream = nullptr;
        return flushed;
    }
    if (!file)
        return true;
    const int result = sf_close (file);
    file = nullptr;
    if (result != 0)
    {
        // The handle is gone after sf_close, so the text is looked up by error number.
        error = "cannot finish '" + path + "': " + oneLine (sf_error_number (result));
        return false;
    }
    return true;
}

} // namespace Pelmora::render
