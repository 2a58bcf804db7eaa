// ADSR envelope with exponential segments. Each segment is a one-pole
// approach towards a target placed just beyond its end, so the attack is
// the familiar convex curve and decay and release reach their end in the
// time set (a release from full level reaches silence exactly after the
// release time, from a lower level sooner).
//
// The coefficients depend only on the parameters and the sample rate, so the
// engine computes one EnvelopeShape per envelope and all voices share it.
// The arithmetic is in double precision: over a release of several seconds
// single precision would drift far enough to miss the end time.
#pragma once

namespace Pelmora::reference {

struct EnvelopeShape
{
    double attackCoef {0.0};
    double attackBase {1.0};
    double decayCoef {0.0};
    double decayBase {0.0};
    double sustain {1.0};
    double sustainFollow {1.0}; // how fast a held level follows a changed sustain
    double releaseCoef {0.0};
    double releaseBase {0.0};
    double quickReleaseCoef {0.0}; // the fade of a silenced voice
    double quickReleaseBase {0.0};

    void set (double attackSeconds, double decaySeconds, double sustainLevel, double releaseSeconds,
              double sampleRate);
};

class Envelope
{
public:
    enum class Stage
    {
        idle,
        attack,
        decay,
        sustain,
        release,
        quickRelease,
    };

    // Starts (or restarts) the attack from the present level, so a stolen or
    // retriggered voice does not jump.
    void start () { stage = Stage::attack; }
    void release ()
    {
        if (stage != Stage::idle && stage != Stage::quickRelease)
            stage = Stage::release;
    }
    void quickRelease ()
    {
        if (stage != Stage::idle)
            stage = Stage::quickRelease;
    }
    void clear ()
    {
        stage = Stage::idle;
        value = 0.0;
    }

    float next (const EnvelopeShape& shape)
    {
        switch (stage)
        {
            case Stage::idle: break;
            case Stage::attack:
                value = shape.attackBase + value * shape.attackCoef;
                if (value >= 1.0)
                {
                    value = 1.0;
                    stage = Stage::decay;
                }
                break;
            case Stage::decay:
                value = shape.decayBase + value * shape.decayCoef;
                if (value <= shape.sustain)
                {
                    value = shape.sustain;
                    stage = Stage::sustain;
                }
                break;
            case Stage::sustain: value += (shape.sustain - value) * shape.sustainFollow; break;
            case Stage::release: finishAt (shape.releaseBase + value * shape.releaseCoef); break;
            case Stage::quickRelease: finishAt (shape.quickReleaseBase + value * shape.quickReleaseCoef); break;
        }
        return static_cast<float> (value);
    }

    Stage currentStage () const { return stage; }
    float level () const { return static_cast<float> (value); }
    bool isIdle () const { return stage == Stage::idle; }
    bool isReleasing () const { return stage == Stage::release || stage == Stage::quickRelease; }

private:
    void finishAt (double next)
    {
        value = next;
        if (value <= 0.0)
            clear ();
    }

    Stage stage {Stage::idle};
    double value {0.0};
};

} // namespace Pelmora::reference
