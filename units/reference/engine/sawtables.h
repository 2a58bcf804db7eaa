// Band-limited sawtooth tables, one for every half octave of pitch. A voice
// reads the two tables next to its pitch and blends them, so that no
// harmonic it plays lies above half the sample rate (the highest sits
// above a third of the sample rate for most notes, above a quarter for all)
// and the brightness moves smoothly with pitch. A pulse is the difference of
// two saws a pulse width apart, so it needs no tables of its own.
//
// The tables are built once per process, on first use of instance ()
// (the engine's constructor), never on the render thread.
#pragma once

#include <array>
#include <cstddef>

namespace Pelmora::reference {

class SawTables
{
public:
    static constexpr int kTableSize = 2048;
    static constexpr int kMaxHarmonics = kTableSize / 2;
    static constexpr int kLevelCount = 21; // 1024 harmonics down to 1, in half-octave steps

    // Two neighbouring tables and the weight of the richer one.
    struct Selection
    {
        const float* richer;
        const float* poorer;
        float richerWeight;
        int richerLevel;
        int poorerLevel;
    };

    static const SawTables& instance ();

    // The tables for an oscillator of increment cycles per sample.
    Selection select (float increment) const;

    // A table's value at a phase (0 to 1), linearly interpolated.
    static float read (const float* table, float phase)
    {
        const float position = phase * kTableSize;
        const int whole = static_cast<int> (position);
        const float fraction = position - static_cast<float> (whole);
        // The mask keeps a phase that rounded up to 1 inside the table.
        const int index = whole & (kTableSize - 1);
        return table[index] + fraction * (table[index + 1] - table[index]);
    }

    static float read (const Selection& s, float phase)
    {
        const float poor = read (s.poorer, phase);
        return poor + s.richerWeight * (read (s.richer, phase) - poor);
    }

    int harmonics (int level) const { return harmonicCounts[static_cast<size_t> (level)]; }

private:
    SawTables ();

    // One guard sample at the end (equal to the first) for the interpolation.
    std::array<std::array<float, kTableSize + 1>, kLevelCount> tables {};
    std::array<int, kLevelCount> harmonicCounts {};
};

} // namespace Pelmora::reference
