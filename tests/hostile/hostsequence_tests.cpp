// Numbered random host sequences over both classes and every kind of unit.
// The sequences are split into batches, each its own test, so that the
// batches run in parallel. PELMORA_HOSTILE_SEQUENCE=<n> replays sequence n
// alone; PELMORA_HOSTILE_SEQUENCE_COUNT=<count> sets how many run.
#include "hostsequence.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace Pelmora::HostileTests {
namespace {

constexpr int kBatches = 10;
constexpr int kSequencesNormally = 200;
constexpr int kSequencesUnderSanitizers = 40;
constexpr int kStepsPerSequence = 60;
// Fake stands twice, so half of the sequences run with it.
constexpr UnitKind kUnitKinds[] = {UnitKind::Fake, UnitKind::Reference, UnitKind::Fake, UnitKind::Missing};

// Unset and empty both give nullopt, so the caller's default applies. Text that doesn't start with
// a number reads as 0.
std::optional<long> environmentNumber (const char* name)
{
    const char* text = std::getenv (name);
    if (!text || !*text)
        return std::nullopt;
    return std::strtol (text, nullptr, 10);
}

int sequenceCount ()
{
    return int (environmentNumber ("PELMORA_HOSTILE_SEQUENCE_COUNT")
                    .value_or (kSanitizedBuild ? kSequencesUnderSanitizers : kSequencesNormally));
}

class HostSequenceBatch : public testing::TestWithParam<int>
{
};

TEST_P (HostSequenceBatch, EveryCallAnswersAsSpecifiedAndNothingBreaks)
{
    const int batch = GetParam ();
    const std::optional<long> replay = environmentNumber ("PELMORA_HOSTILE_SEQUENCE");
    // Batch 3 runs 3, 13, 23 and so on below the count. A replay enters the loop even when its
    // number is past the count, and the return at the end of the body stops it after one pass.
    for (int number = batch; number < sequenceCount () || replay; number += kBatches)
    {
        if (replay)
        {
            // With n = 47 only batch 7 goes on; the skip returns from the other batches' tests.
            if (*replay % kBatches != batch)
                GTEST_SKIP () << "replaying sequence " << *replay << " in another batch";
            number = int (*replay);
        }
        const Pelmora::Test::PluginClass& pluginClass = pluginClasses ()[size_t (number) % pluginClasses ().size ()];
        // Halving first keeps the kind independent of the class: with two classes, 0 and 1 share a
        // kind, and eight numbers in a row cover each pairing.
        const UnitKind kind = kUnitKinds[size_t (number / 2) % std::size (kUnitKinds)];
        SCOPED_TRACE (testing::Message ()
                      << "sequence " << number << ": \"" << pluginClass.name << "\" with unit " << unitKindName (kind)
                      << " (replay: PELMORA_HOSTILE_SEQUENCE=" << number << ")");
        HostSequence (uint32_t (number), pluginClass, kind).run (kStepsPerSequence);
        // A failed sequence ends its batch, so the trace names one number to replay.
        if (HasFailure () || replay)
            return;
    }
}

INSTANTIATE_TEST_SUITE_P (Batches, HostSequenceBatch, testing::Range (0, kBatches));

} // namespace
} // namespace Pelmora::HostileTests
