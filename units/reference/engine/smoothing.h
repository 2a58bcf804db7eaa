// One step of a parameter's exponential smoothing towards its target.
#pragma once

namespace Pelmora::reference {

// Moves value the fraction coef of the way to target. Where the step is too
// small to change a float, value takes the target itself: without that the
// value would stop a few dozen steps of float resolution short of the
// target, at a point that depends on where it came from, and the same
// settings would sound slightly different depending on how they were reached
// (a reopened project against the session that saved it).
inline void approach (float& value, float target, float coef)
{
    const float next = value + (target - value) * coef;
    value = next == value ? target : next;
}

} // namespace Pelmora::reference
