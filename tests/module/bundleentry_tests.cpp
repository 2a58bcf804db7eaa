// bundleEntry and bundleExit, called the way a macOS-style host calls them,
// with bundle references of the platform stand-in. Each test leaves the entry
// count where it found it.

#include "support/pluginhost.h"

#include "platform/bundle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using BundleEntryProc = bool (*) (Pelmora::platform::CFBundleRef);
using BundleExitProc = bool (*) ();

class BundleEntry : public ::testing::Test
{
protected:
    void SetUp () override
    {
        ASSERT_TRUE (Pelmora::Test::bundleModule ());
        entry = reinterpret_cast<BundleEntryProc> (Pelmora::Test::bundleSymbol ("bundleEntry"));
        exit = reinterpret_cast<BundleExitProc> (Pelmora::Test::bundleSymbol ("bundleExit"));
        ASSERT_NE (entry, nullptr);
        ASSERT_NE (exit, nullptr);
    }

    void TearDown () override
    {
        for (auto bundle : bundles)
            Pelmora::platform::CFRelease (bundle);
    }

    // A bundle reference owned by the test (count 1 while the module holds none).
    Pelmora::platform::CFBundleRef makeBundle ()
    {
        bundles.push_back (Pelmora::platform::CFBundleCreateWithPath (PELMORA_BUNDLE_PATH));
        return bundles.back ();
    }

    BundleEntryProc entry {nullptr};
    BundleExitProc exit {nullptr};
    std::vector<Pelmora::platform::CFBundleRef> bundles;
};

TEST_F (BundleEntry, NullBundleDoesNothingAndSucceeds)
{
    EXPECT_TRUE (entry (nullptr));
    // Nothing was entered, so there is nothing to exit.
    EXPECT_FALSE (exit ());
}

TEST_F (BundleEntry, EveryReferenceIsRetainedUntilTheLastExit)
{
    auto first = makeBundle ();
    auto second = makeBundle ();

    EXPECT_TRUE (entry (first));
    EXPECT_EQ (Pelmora::platform::CFGetRetainCount (first), 2);
    EXPECT_TRUE (entry (second));
    EXPECT_TRUE (entry (first));
    EXPECT_EQ (Pelmora::platform::CFGetRetainCount (first), 3);
    EXPECT_EQ (Pelmora::platform::CFGetRetainCount (second), 2);

    // An exit cannot say which reference it belongs to, so nothing is
    // released before the last one.
    EXPECT_TRUE (exit ());
    EXPECT_TRUE (exit ());
    EXPECT_EQ (Pelmora::platform::CFGetRetainCount (first), 3);
    EXPECT_EQ (Pelmora::platform::CFGetRetainCount (second), 2);

    EXPECT_TRUE (exit ());
    EXPECT_EQ (Pelmora::platform::CFGetRetainCount (first), 1);
    EXPECT_EQ (Pelmora::platform::CFGetRetainCount (second), 1);
}

TEST_F (BundleEntry, ExitMoreOftenThanEntryFails)
{
    auto bundle = makeBundle ();
    EXPECT_TRUE (entry (bundle));
    EXPECT_TRUE (exit ());
    EXPECT_FALSE (exit ());
    EXPECT_FALSE (exit ());
    EXPECT_EQ (Pelmora::platform::CFGetRetainCount (bundle), 1);
}

TEST_F (BundleEntry, StrayExitDoesNotSpoilTheNextEntry)
{
    EXPECT_FALSE (exit ());
    auto bundle = makeBundle ();
    EXPECT_TRUE (entry (bundle));
    EXPECT_EQ (Pelmora::platform::CFGetRetainCount (bundle), 2);
    EXPECT_TRUE (exit ());
    EXPECT_EQ (Pelmora::platform::CFGetRetainCount (bundle), 1);
}

TEST_F (BundleEntry, ModuleStillCreatesInstancesAfterAFullEntryExitCycle)
{
    auto bundle = makeBundle ();
    ASSERT_TRUE (entry (bundle));
    ASSERT_TRUE (exit ());
    const auto& pluginClass = Pelmora::Test::expectedPluginClasses ().front ();
    auto component =
        Pelmora::Test::bundleFactory ().createInstance<Steinberg::FUnknown> (Pelmora::Test::classUID (pluginClass));
    EXPECT_TRUE (component);
}

} // namespace
