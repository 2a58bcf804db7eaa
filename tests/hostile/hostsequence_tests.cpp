// Seeded random host sequences over both classes and every kind of unit.
// The seeds are split into batches, each its own test, so that the batches
// run side by side. PELMORA_HOSTILE_SEED=<n> replays one seed alone;
// PELMORA_HOSTILE_SEEDS=<count> sets how many seeds run.
#include "hostsequence.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace Pelmora::HostileTests {
namespace {

constexpr int kBatches = 10;
constexpr int kSeedsNormally = 200;
constexpr int kSeedsUnderSanitizers = 40;
constexpr int kStepsPerSeed = 60;
constexpr UnitKind kUnitKinds[] = {UnitKind::Fake, UnitKind::Reference, UnitKind::Fake, UnitKind::Missing};

std::optional<long> environmentNumber (const char* name)
{
    const char* text = std::getenv (name);
    if (!text || !*text)
        return std::nullopt;
    return std::strtol (text, nullptr, 10);
}

int seedCount ()
{
    return int (environmentNumber ("PELMORA_HOSTILE_SEEDS")
                    .value_or (kSanitizedBuild ? kSeedsUnderSanitizers : kSeedsNormally));
}

class HostSequenceBatch : public testing::TestWithParam<int>
{
};

TEST_P (HostSequenceBatch, EveryCallAnswersAsSpecifiedAndNothingBreaks)
{
    const int batch = GetParam ();
    const std::optional<long> replay = environmentNumber ("PELMORA_HOSTILE_SEED");
    for (int seed = batch; seed < seedCount () || replay; seed += kBatches)
    {
        if (replay)
        {
            if (*replay % kBatches != batch)
                GTEST_SKIP () << "replaying seed " << *replay << " in another batch";
            seed = int (*replay);
        }
        const Pelmora::Test::PluginClass& pluginClass = pluginClasses ()[size_t (seed) % pluginClasses ().size ()];
        const UnitKind kind = kUnitKinds[size_t (seed / 2) % std::size (kUnitKinds)];
        SCOPED_TRACE (testing::Message () << "seed " << seed << ": \"" << pluginClass.name << "\" with unit "
                                          << unitKindName (kind) << " (replay: PELMORA_HOSTILE_SEED=" << seed << ")");
        HostSequence (uint32_t (seed), pluginClass, kind).run (kStepsPerSeed);
        if (HasFailure () || replay)
            return;
    }
}

INSTANTIATE_TEST_SUITE_P (Seeds, HostSequenceBatch, testing::Range (0, kBatches));

} // namespace
} // namespace Pelmora::HostileTests
