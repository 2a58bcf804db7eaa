// WAV output: what is written reads back through libsndfile, and paths that
// cannot be written fail with a reason.
#include "rendersupport/wavwriter.h"
#include "scratchdirectory.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <vector>

namespace Pelmora::render {
namespace {

// Filled by readWav. When the file cannot be opened, the frame count stays zero and the samples
// stay empty, so a failed read shows up in the callers' checks on frames or size.
struct ReadBack
{
    SF_INFO info {};
    std::vector<float> interleaved;
};

ReadBack readWav (const std::string& path)
{
    ReadBack result;
    // For reading, libsndfile expects the format field of SF_INFO to be zero on entry; the empty
    // braces on info provide that.
    SNDFILE* file = sf_open (path.c_str (), SFM_READ, &result.info);
    if (!file)
        return result;
    // sf_readf_float counts frames, not samples, so the buffer needs room for frames times
    // channels: 10007 stereo frames take 20014 floats.
    result.interleaved.resize (static_cast<size_t> (result.info.frames * result.info.channels));
    sf_readf_float (file, result.interleaved.data (), result.info.frames);
    sf_close (file);
    return result;
}

// A stereo test signal: a sine on the left, a ramp on the right, long
// enough to cross the writer's internal interleaving chunks.
std::vector<std::vector<float>> testSignal (int frames)
{
    std::vector<std::vector<float>> channels (2, std::vector<float> (static_cast<size_t> (frames)));
    for (size_t i = 0; i < channels[0].size (); ++i)
    {
        channels[0][i] = 0.8f * static_cast<float> (std::sin (static_cast<double> (i) * 0.01));
        // The ramp starts at exactly -1 and ends one step short of +1 (about 0.9998 for 10007
        // frames), so this signal stays within full scale and does not depend on clipping.
        channels[1][i] = -1.0f + 2.0f * static_cast<float> (i) / static_cast<float> (frames);
    }
    return channels;
}

TEST (WavWriterTest, PlanarBlocksReadBackFrameForFrame)
{
    struct Case
    {
        WavSampleFormat format;
        int sndfileSubtype;
        float tolerance;
    };
    // One 24-bit step is 1/8388608 of full scale, which is the rounding allowed there; float
    // samples must come back exactly equal.
    const Case cases[] = {
        {WavSampleFormat::pcm24, SF_FORMAT_PCM_24, 1.0f / 8388608.0f},
        {WavSampleFormat::float32, SF_FORMAT_FLOAT, 0.0f},
    };
    test::ScratchDirectory scratch;
    ASSERT_TRUE (scratch.valid ());
    // With blocks of 512 this makes 19 full blocks (9728 frames) and a last one of 279.
    const int frames = 10007; // several blocks and a partial one
    const int blockSize = 512;
    const auto signal = testSignal (frames);
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.sndfileSubtype);
        // Both cases use the same path, so the second open also has to replace the file the first
        // one left.
        const std::string path = scratch.path ("out.wav");
        WavWriter writer;
        std::string error;
        ASSERT_TRUE (writer.open (path, 2, 44100, c.format, error)) << error;
        for (int start = 0; start < frames; start += blockSize)
        {
            // The signal is planar, so each channel's pointer moves on by start frames, while the
            // count passed below shrinks for the last block.
            const float* block[2] = {signal[0].data () + start, signal[1].data () + start};
            ASSERT_TRUE (writer.writePlanar (block, std::min (blockSize, frames - start), error)) << error;
        }
        EXPECT_EQ (writer.framesWritten (), frames);
        ASSERT_TRUE (writer.close (error)) << error;
        EXPECT_FALSE (writer.isOpen ());

        const ReadBack back = readWav (path);
        EXPECT_EQ (back.info.frames, frames);
        EXPECT_EQ (back.info.channels, 2);
        EXPECT_EQ (back.info.samplerate, 44100);
        EXPECT_EQ (back.info.format, SF_FORMAT_WAV | c.sndfileSubtype);
        // This must stop the test on a mismatch, because the loop below indexes the buffer without
        // further checks.
        ASSERT_EQ (back.interleaved.size (), static_cast<size_t> (2 * frames));
        for (size_t i = 0; i < static_cast<size_t> (frames); ++i)
        {
            ASSERT_NEAR (back.interleaved[2 * i], signal[0][i], c.tolerance) << "frame " << i;
            ASSERT_NEAR (back.interleaved[2 * i + 1], signal[1][i], c.tolerance) << "frame " << i;
        }
    }
}

TEST (WavWriterTest, InterleavedBlocksAndClippingIn24Bit)
{
    test::ScratchDirectory scratch;
    const std::string path = scratch.path ("clip.wav");
    WavWriter writer;
    std::string error;
    ASSERT_TRUE (writer.open (path, 1, 48000, WavSampleFormat::pcm24, error)) << error;
    const float samples[] = {0.0f, 0.5f, -0.25f, 1.5f, -3.0f, 1.0f};
    // The count is in frames, which equals samples here because the file is mono. The second call
    // carries the values beyond full scale.
    ASSERT_TRUE (writer.writeInterleaved (samples, 3, error));
    ASSERT_TRUE (writer.writeInterleaved (samples + 3, 3, error));
    ASSERT_TRUE (writer.close (error));
    const ReadBack back = readWav (path);
    ASSERT_EQ (back.interleaved.size (), 6u);
    const float expected[] = {0.0f, 0.5f, -0.25f, 1.0f, -1.0f, 1.0f};
    // The tolerance is two 24-bit steps, since +1.0 has no exact 24-bit code: the largest is
    // 8388607/8388608.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR (back.interleaved[i], expected[i], 1.0f / 4194304.0f) << i;
}

TEST (WavWriterTest, UnwritablePathsFailWithOneLineNamingThePath)
{
    test::ScratchDirectory scratch;
    const std::string paths[] = {
        scratch.path ("no/such/folder/out.wav"),
        scratch.path (""),
    };
    for (const std::string& path : paths)
    {
        SCOPED_TRACE (path);
        WavWriter writer;
        std::string error;
        EXPECT_FALSE (writer.open (path, 2, 48000, WavSampleFormat::pcm24, error));
        EXPECT_FALSE (writer.isOpen ());
        EXPECT_NE (error.find ("cannot write '" + path + "'"), std::string::npos) << error;
        EXPECT_EQ (error.find ('\n'), std::string::npos) << error;
        const float frame[2] = {0.0f, 0.0f};
        // After a failed open, writing must fail too, yet close must succeed. The message is
        // checked before these calls because they receive the same error string.
        EXPECT_FALSE (writer.writeInterleaved (frame, 1, error));
        EXPECT_TRUE (writer.close (error)) << "closing a writer that never opened is harmless";
    }
    WavWriter writer;
    std::string error;
    EXPECT_FALSE (writer.open (scratch.path ("x.wav"), 0, 48000, WavSampleFormat::pcm24, error));
    EXPECT_NE (error.find ("channel count"), std::string::npos) << error;
}

TEST (WavWriterTest, DestructorFinishesTheFile)
{
    test::ScratchDirectory scratch;
    const std::string path = scratch.path ("unclosed.wav");
    {
        // The inner scope destroys the writer without a close call, so the file has to be complete
        // before it is read below.
        WavWriter writer;
        std::string error;
        ASSERT_TRUE (writer.open (path, 2, 96000, WavSampleFormat::float32, error));
        const auto signal = testSignal (300);
        const float* block[2] = {signal[0].data (), signal[1].data ()};
        ASSERT_TRUE (writer.writePlanar (block, 300, error));
    }
    EXPECT_EQ (readWav (path).info.frames, 300);
}

} // namespace
} // namespace Pelmora::render
