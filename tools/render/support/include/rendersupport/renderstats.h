// Level measurement of the rendered audio and the closing summary line.
#pragma once

#include <cstdint>
#include <string>

namespace Pelmora::render {

// Peak and RMS over every sample of every channel. Samples that are not
// finite are counted apart and left out of both figures.
class LevelMeter
{
public:
    void addPlanar (const float* const* channels, int channelCount, int64_t frameCount);
    void addInterleaved (const float* samples, int channelCount, int64_t frameCount);

    double peak () const { return peakLevel; } // largest magnitude, linear
    double rms () const;                       // linear; 0 before any sample
    int64_t samplesMeasured () const { return count; }
    int64_t nonFiniteSamples () const { return nonFinite; }

private:
    void addSample (float sample);

    double peakLevel = 0.0;
    double sumOfSquares = 0.0;
    int64_t count = 0;
    int64_t nonFinite = 0;
};

// 20 × log10 (level); minus infinity for silence.
double toDbfs (double linearLevel);
// "-3.1 dBFS", "-inf dBFS".
std::string formatDbfs (double linearLevel);

// Seconds of audio made per second of wall-clock time; infinity when no
// time was measured.
double realTimeFactor (double audioSeconds, double wallSeconds);

struct RenderSummary
{
    std::string outputPath;
    int64_t frames = 0;
    double sampleRate = 0.0;
    double peakLevel = 0.0; // linear
    double rmsLevel = 0.0;  // linear
    int64_t nonFiniteSamples = 0;
    double wallSeconds = 0.0;
    int64_t parameterChangesFromUnit = 0; // output parameter changes the plug-in reported
};

enum class SummaryDetail : uint8_t
{
    brief, // "wrote out.wav: 14.50 s, peak -3.1 dBFS, 41.2x real time"
    full,  // "wrote out.wav: 14.50 s at 48000 Hz, peak -3.1 dBFS, RMS -17.8 dBFS,
           //  41.2x real time, 12 parameter changes reported by the unit"
};

// One line, no newline; samples that are not finite are named in both forms.
std::string formatSummary (const RenderSummary& summary, SummaryDetail detail = SummaryDetail::full);

} // namespace Pelmora::render
