/*
 * Gathers peak and RMS levels over any number of blocks, then turns them, with the timing figures,
 * into one line of text. Both block layouts feed the same per-sample method, so they follow the
 * same rules, and infinity serves the formatters as the mark for a value that has no printable
 * number.
 */
#include "rendersupport/renderstats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Pelmora::render {

void LevelMeter::addSample (float sample)
{
    // A single NaN would stick in the sum for good, so such samples are counted apart and stay out
    // of the mean's divisor too.
    if (!std::isfinite (sample))
    {
        ++nonFinite;
        return;
    }
    const double magnitude = std::fabs (static_cast<double> (sample));
    peakLevel = std::max (peakLevel, magnitude);
    sumOfSquares += magnitude * magnitude;
    ++count;
}

void LevelMeter::addPlanar (const float* const* channels, int channelCount, int64_t frameCount)
{
    if (!channels)
        return;
    for (int c = 0; c < channelCount; ++c)
        if (const float* samples = channels[c])
            for (int64_t i = 0; i < frameCount; ++i)
                addSample (samples[i]);
}

void LevelMeter::addInterleaved (const float* samples, int channelCount, int64_t frameCount)
{
    if (!samples || channelCount <= 0)
        return;
    for (int64_t i = 0; i < frameCount * channelCount; ++i)
        addSample (samples[i]);
}

double LevelMeter::rms () const
{
    // Samples 0.6 and -0.8 sum to 1.0 in squares, giving sqrt (1.0 / 2), about 0.707. With no
    // finite samples the level is 0.
    return count > 0 ? std::sqrt (sumOfSquares / static_cast<double> (count)) : 0.0;
}

double toDbfs (double linearLevel)
{
    // Written as a negation so that NaN lands here along with zero and negative levels. A level of
    // 0.5 gives about -6.0.
    if (!(linearLevel > 0.0))
        return -std::numeric_limits<double>::infinity ();
    return 20.0 * std::log10 (linearLevel);
}

std::string formatDbfs (double linearLevel)
{
    const double db = toDbfs (linearLevel);
    if (std::isinf (db))
        return "-inf dBFS";
    char text[32];
    std::snprintf (text, sizeof (text), "%.1f dBFS", db);
    return text;
}

double realTimeFactor (double audioSeconds, double wallSeconds)
{
    // Infinity makes formatSummary() say "too fast to time" instead of dividing by zero.
    if (!(wallSeconds > 0.0))
        return std::numeric_limits<double>::infinity ();
    return audioSeconds / wallSeconds;
}

std::string formatSummary (const RenderSummary& summary, SummaryDetail detail)
{
    // 96000 frames at 48000 Hz are 2.00 s; done in 0.5 s, that is 4.0x real time.
    const double audioSeconds = summary.sampleRate > 0.0 ? static_cast<double> (summary.frames) / summary.sampleRate
                                                         : 0.0;
    const double factor = realTimeFactor (audioSeconds, summary.wallSeconds);
    char speed[48];
    if (std::isinf (factor))
        std::snprintf (speed, sizeof (speed), "too fast to time");
    else
        std::snprintf (speed, sizeof (speed), "%.1fx real time", factor);

    char text[512];
    if (detail == SummaryDetail::brief)
        std::snprintf (text, sizeof (text), "%.2f s, peak %s, %s", audioSeconds,
                       formatDbfs (summary.peakLevel).c_str (), speed);
    else
        std::snprintf (text, sizeof (text),
                       "%.2f s at %.0f Hz, peak %s, RMS %s, %s, %lld parameter %s reported by the unit", audioSeconds,
                       summary.sampleRate, formatDbfs (summary.peakLevel).c_str (),
                       formatDbfs (summary.rmsLevel).c_str (), speed,
                       static_cast<long long> (summary.parameterChangesFromUnit),
                       summary.parameterChangesFromUnit == 1 ? "change" : "changes");
    // The path is joined outside the fixed buffer, so a long one is not truncated.
    std::string line = "wrote " + summary.outputPath + ": " + text;
    if (summary.nonFiniteSamples > 0)
        line += ", " + std::to_string (summary.nonFiniteSamples) + " non-finite samples (left out of the levels)";
    return line;
}

} // namespace Pelmora::render
