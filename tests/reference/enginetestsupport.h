// Small helpers the engine tests share: driving the engine with MIDI,
// rendering into buffers and measuring what came out.
#pragma once

#include "engine/referenceengine.h"

#include <cstdint>
#include <vector>

namespace Pelmora::reference::test {

// The master channel of the lower zone the engine starts with.
constexpr int kMasterChannel = MpeZones::kLowerMaster;

constexpr double kTestSampleRate = 48000.0;
constexpr int kTestBlockSize = 512;

struct StereoBuffer
{
    std::vector<float> left;
    std::vector<float> right;

    int frames () const { return static_cast<int> (left.size ()); }
};

void sendNoteOn (ReferenceEngine& engine, int channel, int note, int velocity = 100);
void sendNoteOff (ReferenceEngine& engine, int channel, int note);
void sendControlChange (ReferenceEngine& engine, int channel, int controller, int value);

// Renders frames samples in blocks of blockSize.
StereoBuffer renderFrames (ReferenceEngine& engine, int frames, int blockSize = kTestBlockSize);
int secondsToFrames (double seconds, double sampleRate = kTestSampleRate);

float peak (const std::vector<float>& samples, int begin = 0, int end = -1);
double rms (const std::vector<float>& samples, int begin = 0, int end = -1);
bool allFinite (const StereoBuffer& buffer);
// Root mean square of a - b over their common length, relative to the RMS of a.
double relativeDifference (const StereoBuffer& a, const StereoBuffer& b);

// Power spectrum (|X|^2 per bin, bins 0 to n/2) of the first n samples
// (n a power of two) after a Blackman-Harris window.
std::vector<double> powerSpectrum (const std::vector<float>& samples, int begin, int n);

// The frequency of a steady tone from its rising zero crossings.
double zeroCrossingFrequency (const std::vector<float>& samples, int begin, int end, double sampleRate);

} // namespace Pelmora::reference::test
