/*
 * Drives a ReferenceEngine with MIDI and reduces the audio it renders to numbers the tests can
 * compare. Each send function builds one three-byte message and passes it to handleMidi;
 * renderFrames then pulls audio block by block into a StereoBuffer, which the measuring functions
 * read without touching the engine. Nothing is kept here between calls, so the engine holds all
 * the state, and a message has to be sent before the render that is meant to contain its effect.
 */
#include "enginetestsupport.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace Pelmora::reference::test {

namespace {

void sendThree (ReferenceEngine& engine, int status, int data1, int data2)
{
    // List initialisation refuses to narrow an int to a byte, so the casts are required. They keep
    // the low eight bits and check no range.
    const uint8_t bytes[3] {static_cast<uint8_t> (status), static_cast<uint8_t> (data1), static_cast<uint8_t> (data2)};
    engine.handleMidi (bytes, 3);
}

// A negative end stands for the whole vector, which is what the default of -1 in the header relies
// on.
int endOf (const std::vector<float>& samples, int end)
{
    return end < 0 ? static_cast<int> (samples.size ()) : end;
}

} // namespace

void sendNoteOn (ReferenceEngine& engine, int channel, int note, int velocity)
{
    // The channel counts from 0: 0x90 | 3 gives 0x93, MIDI's channel 4. A channel above 15 would
    // spill into the message type.
    sendThree (engine, 0x90 | channel, note, velocity);
}

void sendNoteOff (ReferenceEngine& engine, int channel, int note)
{
    sendThree (engine, 0x80 | channel, note, 0);
}

void sendControlChange (ReferenceEngine& engine, int channel, int controller, int value)
{
    sendThree (engine, 0xB0 | channel, controller, value);
}

StereoBuffer renderFrames (ReferenceEngine& engine, int frames, int blockSize)
{
    StereoBuffer buffer;
    buffer.left.assign (static_cast<size_t> (frames), 0.f);
    buffer.right.assign (static_cast<size_t> (frames), 0.f);
    for (int done = 0; done < frames; done += blockSize)
    {
        // The last block may be shorter: 1200 frames in blocks of 512 render as 512, 512 and 176.
        // blockSize must be positive or the loop never advances.
        const int n = std::min (blockSize, frames - done);
        engine.render (buffer.left.data () + done, buffer.right.data () + done, n);
    }
    return buffer;
}

int secondsToFrames (double seconds, double sampleRate)
{
    return static_cast<int> (std::lround (seconds * sampleRate));
}

// An empty range gives 0. A NaN sample compares false in std::max and leaves the result as it was,
// so it takes allFinite to notice one.
float peak (const std::vector<float>& samples, int begin, int end)
{
    float result = 0.f;
    for (int i = begin; i < endOf (samples, end); ++i)
        result = std::max (result, std::fabs (samples[static_cast<size_t> (i)]));
    return result;
}

double rms (const std::vector<float>& samples, int begin, int end)
{
    end = endOf (samples, end);
    // Keeps an empty range from dividing by zero.
    if (end <= begin)
        return 0.0;
    double sum = 0.0;
    for (int i = begin; i < end; ++i)
        sum += double (samples[static_cast<size_t> (i)]) * samples[static_cast<size_t> (i)];
    return std::sqrt (sum / (end - begin));
}

bool allFinite (const StereoBuffer& buffer)
{
    auto finite = [] (float x) { return std::isfinite (x); };
    return std::all_of (buffer.left.begin (), buffer.left.end (), finite) &&
           std::all_of (buffer.right.begin (), buffer.right.end (), finite);
}

double relativeDifference (const StereoBuffer& a, const StereoBuffer& b)
{
    const size_t n = std::min (a.left.size (), b.left.size ());
    double difference = 0.0;
    double reference = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double dl = double (a.left[i]) - b.left[i];
        const double dr = double (a.right[i]) - b.right[i];
        difference += dl * dl + dr * dr;
        reference += double (a.left[i]) * a.left[i] + double (a.right[i]) * a.right[i];
    }
    // Both sums cover the same samples, so the count cancels out: a at 1.0 against b at 0.9
    // throughout gives 0.1. With a silent there is nothing to divide by, and the root of the
    // summed squares is returned as it is.
    return reference > 0.0 ? std::sqrt (difference / reference) : std::sqrt (difference);
}

std::vector<double> powerSpectrum (const std::vector<float>& samples, int begin, int n)
{
    constexpr double kPi = 3.14159265358979323846;
    std::vector<std::complex<double>> x (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        // The phase runs from 0 to exactly 2 pi over the n samples, so n must be at least 2.
        const double phase = 2.0 * kPi * i / (n - 1);
        const double window = 0.35875 - 0.48829 * std::cos (phase) + 0.14128 * std::cos (2 * phase) -
                              0.01168 * std::cos (3 * phase);
        x[static_cast<size_t> (i)] = samples[static_cast<size_t> (begin) + static_cast<size_t> (i)] * window;
    }
    // Iterative radix-2 FFT.
    for (int i = 1, j = 0; i < n; ++i)
    {
        // j steps through the bit-reversed values of i by carrying from the top bit down. For n =
        // 8, i = 1, 2, 3 gives j = 4, 2, 6.
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping only when i < j handles each pair once; a second swap would undo the first.
        if (i < j)
            std::swap (x[static_cast<size_t> (i)], x[static_cast<size_t> (j)]);
    }
    for (int length = 2; length <= n; length <<= 1)
    {
        const std::complex<double> unit = std::polar (1.0, -2.0 * kPi / length);
        for (int start = 0; start < n; start += length)
        {
            std::complex<double> w = 1.0;
            for (int k = 0; k < length / 2; ++k)
            {
                const size_t at = static_cast<size_t> (start) + static_cast<size_t> (k);
                auto& a = x[at];
                auto& b = x[at + static_cast<size_t> (length / 2)];
                const auto t = b * w;
                // b is written first because it needs the old value of a.
                b = a - t;
                a += t;
                w *= unit;
            }
        }
    }
    // The input is real, so the bins above n/2 mirror those below and are left out.
    std::vector<double> power (static_cast<size_t> (n / 2 + 1));
    for (size_t k = 0; k < power.size (); ++k)
        power[k] = std::norm (x[k]);
    return power;
}

double zeroCrossingFrequency (const std::vector<float>& samples, int begin, int end, double sampleRate)
{
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (int i = begin + 1; i < end; ++i)
    {
        const float a = samples[static_cast<size_t> (i - 1)];
        const float b = samples[static_cast<size_t> (i)];
        if (a < 0.f && b >= 0.f)
        {
            // Interpolates between the two samples: a = -1 and b = 3 put the crossing 0.25 of a
            // frame after a.
            const double at = (i - 1) + a / double (a - b);
            if (first < 0.0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    // The first crossing only starts the count, so crossings is the number of whole periods. Three
    // crossings 100 frames apart give 2 * 48000 / 200 = 480 Hz; fewer than two give 0.
    return crossings > 0 ? crossings * sampleRate / (last - first) : 0.0;
}

} // namespace Pelmora::reference::test
