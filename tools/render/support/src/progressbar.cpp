/*
 * Draws a one-line text progress bar that overwrites itself on a terminal. Updates redraw it only
 * when the whole percentage changes, and either finish or stop closes the line once, after which
 * further calls do nothing.
 */
#include "rendersupport/progressbar.h"

#include <algorithm>
#include <unistd.h>

namespace Pelmora::render {
namespace {

constexpr int kBarCells = 40;

} // namespace

bool ProgressBar::wanted (FILE* stream, double audioSeconds)
{
    return stream && isatty (fileno (stream)) && audioSeconds > kProgressMinimumSeconds;
}

ProgressBar::ProgressBar (FILE* target, int64_t frames, bool enabled)
: stream (enabled ? target : nullptr), totalFrames (std::max<int64_t> (frames, 1))
{
}

ProgressBar::~ProgressBar ()
{
    // Ends an open line if finish was never reached, so later output starts on a fresh one.
    stop ();
}

void ProgressBar::update (int64_t framesDone)
{
    if (!stream || finished)
        return;
    const double fraction =
        std::clamp (static_cast<double> (framesDone) / static_cast<double> (totalFrames), 0.0, 1.0);
    const int percent = static_cast<int> (fraction * 100.0);
    if (percent != drawnPercent)
        draw (percent);
}

void ProgressBar::finish ()
{
    if (!stream || finished)
        return;
    if (drawnPercent != 100)
        draw (100);
    std::fputc ('\n', stream);
    std::fflush (stream);
    finished = true;
}

void ProgressBar::stop ()
{
    if (!stream || finished)
        return;
    // Without a drawn bar there is no line to end.
    if (drawnPercent >= 0)
    {
        std::fputc ('\n', stream);
        std::fflush (stream);
    }
    finished = true;
}

void ProgressBar::draw (int percent)
{
    // Rounds down, so 37 percent fills 14 of the 40 cells.
    const int cells = percent * kBarCells / 100;
    char bar[kBarCells + 1];
    std::fill (bar, bar + cells, '#');
    std::fill (bar + cells, bar + kBarCells, '.');
    bar[kBarCells] = '\0';
    std::fprintf (stream, "\rrendering [%s] %3d%%", bar, percent);
    std::fflush (stream);
    drawnPercent = percent;
}

} // namespace Pelmora::render
