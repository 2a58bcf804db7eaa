// A one-line progress bar for long renders on a terminal.
//
// It redraws in place with a carriage return, only when the whole percent
// changes, and ends its line with a newline when the render finishes or
// stops, so the summary that follows starts on a line of its own. Off a terminal (a pipe, a log file) it writes nothing.
#pragma once

#include <cstdint>
#include <cstdio>

namespace Pelmora::render {

// Renders of this much audio or less finish too fast for a bar to help.
constexpr double kProgressMinimumSeconds = 4.0;

class ProgressBar
{
public:
    // True when stream is a terminal and audioSeconds > kProgressMinimumSeconds.
    static bool wanted (FILE* stream, double audioSeconds);

    // Draws on target only when enabled (normally: wanted (target, ...)),
    // for a render of `frames` frames.
    ProgressBar (FILE* target, int64_t frames, bool enabled);
    ~ProgressBar (); // finishes the line if the bar was left mid-way

    void update (int64_t framesDone);
    // Draws 100% and ends the line; later calls do nothing.
    void finish ();
    // Ends the line where the bar stands (a render stopped early); later
    // calls do nothing.
    void stop ();

    bool enabled () const { return stream != nullptr; }

private:
    void draw (int percent);

    FILE* stream;
    int64_t totalFrames;
    int drawnPercent = -1;
    bool finished = false;
};

} // namespace Pelmora::render
