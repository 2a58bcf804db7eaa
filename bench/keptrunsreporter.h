// The console reporter and main of the benchmarks that print a summary of
// their own: the runs are printed as usual, and each run that counts (its
// iteration, or with --benchmark_repetitions the median that follows the
// repetitions) is handed to keep for the summary. A run that failed makes
// the program's exit status a failure.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

namespace Pelmora::Bench {

class KeptRunsReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                failed = true;
            else if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                keep (run);
        }
        ConsoleReporter::ReportRuns (runs);
    }

    // Whether a benchmark could not run.
    bool anyFailed () const { return failed; }
    virtual void printSummary () = 0;

protected:
    virtual void keep (const Run& run) = 0;

private:
    bool failed {false};
};

// The benchmarks' main with such a reporter: runs them, then the summary.
inline int runBenchmarks (int argc, char** argv, KeptRunsReporter& reporter)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary ();
    benchmark::Shutdown ();
    return reporter.anyFailed () ? 1 : 0;
}

} // namespace Pelmora::Bench
