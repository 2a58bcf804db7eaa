// Level figures, the summary line and the terminal progress bar.
#include "rendersupport/progressbar.h"
#include "rendersupport/renderstats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace Pelmora::render {
namespace {

// Feeds the level meter, the figure and summary formatters and the progress bar inputs whose
// results can be worked out by hand. The meter tests add samples first and then read peak, RMS and
// counts. The bar tests write into a CapturedStream and read its text only after the block holding
// the bar has closed, so what the bar writes on destruction is included. The last test needs real
// descriptors, a pseudo-terminal and a pipe, because the decision depends on the kind of stream.
TEST (LevelMeterTest, PeakAndRmsOverAllChannels)
{
    // Left: a full-scale square wave (RMS 1); right: silence. Together RMS
    // is sqrt(1/2), about -3.01 dBFS; the peak is the 1.0 of the left.
    std::vector<float> left (1000), right (1000, 0.0f);
    for (size_t i = 0; i < left.size (); ++i)
        left[i] = (i % 2) ? 1.0f : -1.0f;
    const float* channels[2] = {left.data (), right.data ()};
    LevelMeter meter;
    // The signal goes in as two halves, so the totals must carry over between calls: 2 calls x 2
    // channels x 500 frames = 2000 samples. The second call passes pointers moved on by 500.
    meter.addPlanar (channels, 2, 500);
    meter.addPlanar (std::vector<const float*> {left.data () + 500, right.data () + 500}.data (), 2, 500);
    EXPECT_EQ (meter.samplesMeasured (), 2000);
    EXPECT_DOUBLE_EQ (meter.peak (), 1.0);
    EXPECT_NEAR (meter.rms (), std::sqrt (0.5), 1e-12);
    EXPECT_NEAR (toDbfs (meter.rms ()), -3.0103, 1e-4);

    LevelMeter interleaved;
    // Two frames of two channels. The negative sample counts by its square, so the mean square is
    // 0.3125 / 4 = 0.078125.
    const float samples[] = {0.5f, -0.25f, 0.0f, 0.0f};
    interleaved.addInterleaved (samples, 2, 2);
    EXPECT_DOUBLE_EQ (interleaved.peak (), 0.5);
    EXPECT_NEAR (interleaved.rms (), std::sqrt ((0.25 + 0.0625) / 4.0), 1e-12);
}

TEST (LevelMeterTest, NonFiniteSamplesAreCountedApart)
{
    // NaN and infinity must stay out of both the sum and the divisor: (0.25 + 0.25) / 2 gives RMS
    // 0.5, while dividing by all four samples would give about 0.354.
    const float samples[] = {0.5f, std::numeric_limits<float>::quiet_NaN (), std::numeric_limits<float>::infinity (),
                             -0.5f};
    LevelMeter meter;
    meter.addInterleaved (samples, 1, 4);
    EXPECT_EQ (meter.nonFiniteSamples (), 2);
    EXPECT_EQ (meter.samplesMeasured (), 2);
    EXPECT_DOUBLE_EQ (meter.peak (), 0.5);
    EXPECT_DOUBLE_EQ (meter.rms (), 0.5);
}

TEST (RenderStatsTest, DecibelsAndSpeed)
{
    EXPECT_EQ (formatDbfs (1.0), "0.0 dBFS");
    EXPECT_EQ (formatDbfs (0.5), "-6.0 dBFS");
    EXPECT_EQ (formatDbfs (0.0), "-inf dBFS");
    EXPECT_TRUE (std::isinf (toDbfs (0.0)) && toDbfs (0.0) < 0);
    EXPECT_DOUBLE_EQ (realTimeFactor (10.0, 0.5), 20.0);
    EXPECT_TRUE (std::isinf (realTimeFactor (10.0, 0.0)));
}

TEST (RenderStatsTest, SummaryIsOneLineWithEveryFigure)
{
    RenderSummary summary;
    summary.outputPath = "out.wav";
    // 696000 / 48000 = 14.5 s of audio, and 14.5 / 0.725 = 20 times real time. The levels 0.5 and
    // 0.1 are about -6.0 and -20.0 dBFS.
    summary.frames = 696000;
    summary.sampleRate = 48000.0;
    summary.peakLevel = 0.5;
    summary.rmsLevel = 0.1;
    summary.wallSeconds = 0.725;
    summary.parameterChangesFromUnit = 12;
    EXPECT_EQ (formatSummary (summary),
               "wrote out.wav: 14.50 s at 48000 Hz, peak -6.0 dBFS, RMS -20.0 dBFS, 20.0x real time, "
               "12 parameter changes reported by the unit");
    EXPECT_EQ (formatSummary (summary, SummaryDetail::brief),
               "wrote out.wav: 14.50 s, peak -6.0 dBFS, 20.0x real time");

    // The same summary now takes the special wordings: a singular for one change, a count of bad
    // samples, and words in place of an infinite speed when the wall time is zero.
    summary.parameterChangesFromUnit = 1;
    summary.nonFiniteSamples = 3;
    summary.wallSeconds = 0.0;
    const std::string line = formatSummary (summary);
    EXPECT_NE (line.find ("1 parameter change reported"), std::string::npos) << line;
    EXPECT_NE (line.find ("3 non-finite samples"), std::string::npos) << line;
    EXPECT_NE (line.find ("too fast to time"), std::string::npos) << line;
    EXPECT_EQ (line.find ('\n'), std::string::npos);
    EXPECT_NE (formatSummary (summary, SummaryDetail::brief).find ("3 non-finite samples"), std::string::npos);
}

// Everything a progress bar writes, through a memory stream.
class CapturedStream
{
public:
    CapturedStream () : stream (open_memstream (&buffer, &size)) {}
    ~CapturedStream ()
    {
        // Closing comes before freeing, since fclose may still flush into the buffer. The memory
        // belongs to the caller of open_memstream, and free accepts the null left by a failed
        // open.
        if (stream)
            std::fclose (stream);
        std::free (buffer);
    }
    FILE* get () const { return stream; }
    std::string text ()
    {
        // buffer and size are only brought up to date by a flush or a close.
        std::fflush (stream);
        return std::string (buffer, size);
    }

private:
    char* buffer = nullptr;
    size_t size = 0;
    // Declared last so that buffer and size get their initial values before open_memstream
    // receives their addresses.
    FILE* stream;
};

size_t countOf (const std::string& text, char c)
{
    return static_cast<size_t> (std::count (text.begin (), text.end (), c));
}

TEST (ProgressBarTest, RedrawsInPlaceOnlyOnChangeAndEndsWithANewline)
{
    CapturedStream out;
    ASSERT_NE (out.get (), nullptr);
    {
        ProgressBar bar (out.get (), 480000, true);
        // 480000 frames in steps of 64 make 7501 updates, 75 for each percent of 4800 frames.
        for (int64_t frames = 0; frames <= 480000; frames += 64)
            bar.update (frames);
        bar.finish ();
        // A second finish and a late update must add nothing, or the counts below would be off.
        bar.finish ();
        bar.update (10);
    }
    const std::string text = out.text ();
    // One draw per whole percent from 0 to 100, none for the thousands of
    // updates in between, and the finishing newline once.
    EXPECT_EQ (countOf (text, '\r'), 101u);
    EXPECT_EQ (countOf (text, '\n'), 1u);
    ASSERT_FALSE (text.empty ());
    EXPECT_EQ (text.back (), '\n');
    EXPECT_NE (text.find ("100%"), std::string::npos);
    const std::string lastDraw = text.substr (text.rfind ('\r'));
    EXPECT_EQ (lastDraw.find ('.'), std::string::npos) << "the finished bar is full: " << lastDraw;
}

TEST (ProgressBarTest, ABarLeftMidwayStillEndsItsLine)
{
    CapturedStream out;
    {
        ProgressBar bar (out.get (), 1000, true);
        // 300 of 1000 frames is 30%. finish is not called, so the newline has to come from the
        // bar's destruction.
        bar.update (300);
    }
    const std::string text = out.text ();
    EXPECT_NE (text.find (" 30%"), std::string::npos) << text;
    EXPECT_EQ (text.back (), '\n');
}

TEST (ProgressBarTest, DisabledBarWritesNothing)
{
    CapturedStream out;
    {
        ProgressBar bar (out.get (), 1000, false);
        bar.update (500);
        bar.finish ();
    }
    EXPECT_EQ (out.text (), "");
}

TEST (ProgressBarTest, WantedOnlyOnATerminalForLongRenders)
{
    const int master = posix_openpt (O_RDWR | O_NOCTTY);
    ASSERT_GE (master, 0);
    // The terminal side of the pair can be opened by name only after grantpt and unlockpt.
    // O_NOCTTY keeps it from becoming the controlling terminal of the test process.
    ASSERT_EQ (grantpt (master), 0);
    ASSERT_EQ (unlockpt (master), 0);
    FILE* terminal = std::fopen (ptsname (master), "w");
    ASSERT_NE (terminal, nullptr);
    EXPECT_TRUE (ProgressBar::wanted (terminal, 10.0));
    // The limit is exclusive: a render of exactly the minimum length gets no bar.
    EXPECT_FALSE (ProgressBar::wanted (terminal, kProgressMinimumSeconds));
    std::fclose (terminal);
    close (master);

    CapturedStream notATerminal;
    EXPECT_FALSE (ProgressBar::wanted (notATerminal.get (), 60.0));
    int pipeEnds[2];
    ASSERT_EQ (pipe (pipeEnds), 0);
    FILE* pipeStream = fdopen (pipeEnds[1], "w");
    EXPECT_FALSE (ProgressBar::wanted (pipeStream, 60.0));
    // fclose also closes pipeEnds[1], which the stream took over, so only the read end is left.
    std::fclose (pipeStream);
    close (pipeEnds[0]);
    EXPECT_FALSE (ProgressBar::wanted (nullptr, 60.0));
}

} // namespace
} // namespace Pelmora::render
