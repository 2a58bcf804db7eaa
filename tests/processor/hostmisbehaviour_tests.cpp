// The host-misbehaviour reports (common/hostmisbehaviour.h) through the built
// bundle: where the build compiles them in, a processing call while inactive
// is named on the standard error stream, and the same call once active is
// not; where it does not, neither call writes a report.

#include "hostedprocessor.h"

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

} // namespace
} // namespace Pelmora::Test
