/*
 * Creates a plug-in object from the bundle's factory and leaves its interfaces and lifetime to the
 * HostInstance it holds. If loading or creation fails, the constructor returns early, so tests
 * check complete () before using the interfaces.
 */
#include "support/plugininstance.h"

#include <gtest/gtest.h>

namespace Pelmora::Test {

using namespace Steinberg;

PluginInstance::PluginInstance (const PluginClass& pluginClass)
{
    if (!bundleModule ())
        return;
    if (!held.create (bundleFactory (), classUID (pluginClass)))
    {
        ADD_FAILURE () << "the factory created no \"" << pluginClass.name << "\"";
        return;
    }
    held.queryInterfaces ();
}

bool PluginInstance::complete () const
{
    const bool all = component () && processor () && controller () && mapping ();
    EXPECT_TRUE (all) << "the instance lacks an interface a host needs";
    return all;
}

uint32 PluginInstance::referenceCount () const
{
    if (!component ())
        return 0;
    component ()->addRef ();
    // release returns the count after undoing the addRef, which is the count before the pair.
    return component ()->release ();
}

} // namespace Pelmora::Test
