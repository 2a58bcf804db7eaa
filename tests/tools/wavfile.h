// A WAV file the tool wrote, read back through libsndfile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Pelmora::render::test {

struct WavFile
{
    bool readable = false;
    std::string error;
    int channels = 0;
    int sampleRate = 0;
    int64_t frames = 0;
    int format = 0;             // libsndfile's SF_FORMAT_* bits
    std::vector<float> samples; // interleaved

    bool allFinite () const;
    double peak () const; // largest magnitude, linear
};

WavFile readWavFile (const std::string& path);

} // namespace Pelmora::render::test
