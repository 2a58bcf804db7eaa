// Compares the two renders of the Ardour round trip: both must have the
// expected length and sound (peak above a floor), and the second must be
// sample-identical to the first. Prints what it measured, and on a
// difference where and by how much the renders part.
//   ardour_render_compare FIRST.wav SECOND.wav FRAMES FLOOR_DBFS
// Exit status 0 when every check holds, 1 when one fails, 2 on bad usage.
#include "../tools/wavfile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

using Pelmora::render::test::readWavFile;
using Pelmora::render::test::WavFile;

namespace {

// Copying the bytes is the well-defined way to see a float's bits. 0.0 and -0.0 compare equal as
// values but differ here, while two NaNs with the same bits match.
uint32_t bitsOf (float sample)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &sample, sizeof bits);
    return bits;
}

// Full scale 1.0 gives 0 dB and 0.5 about -6.02. Zero becomes minus infinity, which lies below
// every finite floor.
double toDecibels (double linear)
{
    return linear > 0.0 ? 20.0 * std::log10 (linear) : -std::numeric_limits<double>::infinity ();
}

// Judges one render on its own. An unreadable file ends it at once; otherwise all the checks run
// even after one has failed, so a single run prints each problem.
bool describe (const char* label, const std::string& path, const WavFile& wav, long expectedFrames,
               double floorDecibels)
{
    if (!wav.readable)
    {
        std::printf ("%s %s: unreadable (%s)\n", label, path.c_str (), wav.error.c_str ());
        return false;
    }
    const double peak = toDecibels (wav.peak ());
    std::printf ("%s %s: %lld frames, %d channels, %d Hz, peak %.2f dBFS\n", label, path.c_str (),
                 static_cast<long long> (wav.frames), wav.channels, wav.sampleRate, peak);
    bool good = true;
    if (wav.frames != expectedFrames)
    {
        std::printf ("  %s render has %lld frames, %ld expected\n", label, static_cast<long long> (wav.frames),
                     expectedFrames);
        good = false;
    }
    if (!wav.allFinite ())
    {
        std::printf ("  %s render holds samples that are not finite\n", label);
        good = false;
    }
    // Written as a negation so that a NaN peak fails too, since comparisons with NaN are false. A
    // peak exactly at the floor also fails.
    if (!(peak > floorDecibels))
    {
        std::printf ("  %s render is silent: peak %.2f dBFS, not above %.2f dBFS\n", label, peak, floorDecibels);
        good = false;
    }
    return good;
}

// Equal shapes come first: the loop indexes both sample arrays with one counter, and equal channel
// counts make an index mean the same frame and channel in both.
bool identical (const WavFile& first, const WavFile& second)
{
    if (first.channels != second.channels || first.sampleRate != second.sampleRate ||
        first.samples.size () != second.samples.size ())
    {
        std::printf ("renders differ in shape: %d/%d channels, %d/%d Hz, %zu/%zu samples\n", first.channels,
                     second.channels, first.sampleRate, second.sampleRate, first.samples.size (),
                     second.samples.size ());
        return false;
    }
    size_t firstDifference = first.samples.size ();
    size_t differing = 0;
    double largest = 0.0;
    for (size_t i = 0; i < first.samples.size (); ++i)
    {
        // Bit patterns, not values: the renders must be the same samples.
        if (bitsOf (first.samples[i]) == bitsOf (second.samples[i]))
            continue;
        // The count is still 0 only at the first mismatch, so later ones don't move the reported
        // position.
        if (differing++ == 0)
            firstDifference = i;
        // fmax passes over a NaN operand, so a NaN sample counts as differing without spoiling the
        // maximum. Renders that differ only in the sign of zero report a largest difference of 0.
        largest = std::fmax (largest, std::fabs (double (first.samples[i]) - double (second.samples[i])));
    }
    if (differing == 0)
    {
        std::printf ("renders are sample-identical\n");
        return true;
    }
    // Samples are taken as interleaved: in stereo, index 7 is frame 3, channel 1. The fallback to
    // 1 avoids dividing by zero.
    const size_t channels = first.channels > 0 ? static_cast<size_t> (first.channels) : 1;
    const size_t frame = firstDifference / channels;
    std::printf ("renders differ in %zu of %zu samples; first at frame %zu (%.4f s) channel %zu: %.9g vs %.9g; "
                 "largest difference %.9g (%.2f dBFS)\n",
                 differing, first.samples.size (), frame,
                 static_cast<double> (frame) / (first.sampleRate > 0 ? first.sampleRate : 1),
                 firstDifference % channels, first.samples[firstDifference], second.samples[firstDifference], largest,
                 toDecibels (largest));
    return false;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf (stderr, "usage: %s FIRST.wav SECOND.wav FRAMES FLOOR_DBFS\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const long expectedFrames = std::strtol (argv[3], &end, 10);
    // Characters left after the number, as in 480x, are refused; text without any digits yields 0
    // or leaves characters over, and fails as well.
    if (*end || expectedFrames <= 0)
    {
        std::fprintf (stderr, "%s: FRAMES must be a positive whole number, not '%s'\n", argv[0], argv[3]);
        return 2;
    }
    const double floorDecibels = std::strtod (argv[4], &end);
    // strtod also accepts inf and nan, which would make the floor check meaningless.
    if (*end || !std::isfinite (floorDecibels))
    {
        std::fprintf (stderr, "%s: FLOOR_DBFS must be a number, not '%s'\n", argv[0], argv[4]);
        return 2;
    }

    const WavFile first = readWavFile (argv[1]);
    const WavFile second = readWavFile (argv[2]);
    bool good = describe ("first", argv[1], first, expectedFrames, floorDecibels);
    // describe stands before the && so that the second render is reported even when the first has
    // failed.
    good = describe ("second", argv[2], second, expectedFrames, floorDecibels) && good;
    if (first.readable && second.readable)
        good = identical (first, second) && good;
    return good ? 0 : 1;
}
