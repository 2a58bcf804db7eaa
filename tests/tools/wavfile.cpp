/*
 * Loads a whole sound file into interleaved floats with its header values, and measures those
 * samples. A failed open or short read leaves readable false and a reason in error.
 */
#include "wavfile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace Pelmora::render::test {

bool WavFile::allFinite () const
{
    return std::all_of (samples.begin (), samples.end (), [] (float sample) { return std::isfinite (sample); });
}

// Gives 0 for no samples. A NaN loses the comparison and is passed over, so only allFinite()
// reveals it.
double WavFile::peak () const
{
    double largest = 0.0;
    for (float sample : samples)
        largest = std::max (largest, std::fabs (static_cast<double> (sample)));
    return largest;
}

WavFile readWavFile (const std::string& path)
{
    WavFile wav;
    SF_INFO info {};
    SNDFILE* file = sf_open (path.c_str (), SFM_READ, &info);
    if (!file)
    {
        // A failed open leaves no handle to ask, so the library's global error is read.
        wav.error = sf_strerror (nullptr);
        return wav;
    }
    wav.channels = info.channels;
    wav.sampleRate = info.samplerate;
    wav.frames = info.frames;
    wav.format = info.format;
    wav.samples.resize (static_cast<size_t> (info.frames) * static_cast<size_t> (info.channels));
    // This call counts frames, not single samples: 100 stereo frames fill 200 floats.
    const sf_count_t read = sf_readf_float (file, wav.samples.data (), info.frames);
    sf_close (file);
    wav.readable = read == info.frames;
    if (!wav.readable)
        wav.error = "read " + std::to_string (read) + " of " + std::to_string (info.frames) + " frames";
    return wav;
}

} // namespace Pelmora::render::test
