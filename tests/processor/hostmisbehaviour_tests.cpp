// The misbehaviour reports (common/hostmisbehaviour.h) through the built
// bundle: where the build compiles them in, a processing call while inactive
// is named on the standard error stream, and the same call once active is
// not; a state that cannot be written or read is named with the platform's
// words. Where the build does not compile them in, nothing writes a report.

#include "hostedprocessor.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <string>

namespace Pelmora::Test {
namespace {

using namespace Steinberg;

constexpr const char* kAnyReport = "Pelmora: host misbehaving: ";
constexpr const char* kInactiveReport = "Pelmora: host misbehaving: process while inactive";

// What the standard error stream received during one processing call.
std::string standardErrorOfProcess (HostedProcessor& host, ProcessBlock& block)
{
    ::testing::internal::CaptureStderr ();
    const tresult result = host.process (block);
    std::string written = ::testing::internal::GetCapturedStderr ();
    EXPECT_EQ (result, kResultOk);
    return written;
}

TEST (HostMisbehaviour, ProcessWhileInactiveIsReportedWhereReportsAreBuilt)
{
    HostedProcessor host;
    ASSERT_NE (host.unit (), nullptr);
    ASSERT_EQ (host.setup (), kResultOk);
    ProcessBlock block;
    block.addNoteOn (0, 60, 1.f, 0);

    const std::string whileInactive = standardErrorOfProcess (host, block);
    host.activate ();
    block.clear ();
    block.addNoteOn (0, 60, 1.f, 0);
    const std::string whileActive = standardErrorOfProcess (host, block);

#if PELMORA_HOST_MISBEHAVIOUR_REPORTS
    EXPECT_NE (whileInactive.find (kInactiveReport), std::string::npos) << whileInactive;
#else
    EXPECT_EQ (whileInactive.find (kAnyReport), std::string::npos) << whileInactive;
#endif
    EXPECT_EQ (whileActive.find (kAnyReport), std::string::npos) << whileActive;
}

// Whether `written` holds `report` followed by ": " and some words; or, in
// builds without reports, no report at all.
void expectReportWithWords (const std::string& written, const std::string& report)
{
#if PELMORA_HOST_MISBEHAVIOUR_REPORTS
    const size_t at = written.find (report + ": ");
    ASSERT_NE (at, std::string::npos) << written;
    EXPECT_NE (written[at + report.size () + 2], '\n') << "no words from the platform: " << written;
#else
    (void)report;
    EXPECT_EQ (written.find ("Pelmora: "), std::string::npos) << written;
#endif
}

TEST (HostMisbehaviour, StatesThatCannotBeWrittenOrReadAreReportedWithThePlatformsWords)
{
    FakeUnits::FakeUnitConfig config;
    config.fullState = platform::PropertyList::dictionary ({{"name", platform::PropertyList::string ("\xC3\x28")}});
    HostedProcessor host (config);
    ASSERT_NE (host.unit (), nullptr);

    MemoryStream saved;
    ::testing::internal::CaptureStderr ();
    EXPECT_EQ (host.instance.component ()->getState (&saved), kResultFalse);
    expectReportWithWords (::testing::internal::GetCapturedStderr (),
                           "Pelmora: unit misbehaving: full state that no property list can hold");

    char noPropertyList[] = "\x05\x00\x00\x00hello";
    MemoryStream text (noPropertyList, sizeof (noPropertyList) - 1);
    ::testing::internal::CaptureStderr ();
    EXPECT_EQ (host.instance.component ()->setState (&text), kResultFalse);
    expectReportWithWords (::testing::internal::GetCapturedStderr (),
                           "Pelmora: host misbehaving: setState with a state that is no property list");
    EXPECT_EQ (host.unit ()->fullStateSetCount (), 0);
}

} // namespace
} // namespace Pelmora::Test
