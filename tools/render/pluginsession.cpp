/*
 * Takes one instance through creation, initialization and the query for its interfaces, in that
 * order, and stops at the first step that fails.
 */
#include "pluginsession.h"

namespace Pelmora::render {

using namespace Steinberg;

bool PluginSession::open (const VST3::Hosting::PluginFactory& factory, const VST3::Hosting::ClassInfo& classInfo,
                          ToolFailure& failure)
{
    const std::string name = "\"" + classInfo.name () + "\"";
    if (!instance.create (factory, classInfo.ID ()))
    {
        failure = {kExitInstanceFailed, "the factory created no instance of " + name};
        return false;
    }
    if (instance.initialize () != kResultOk)
    {
        failure = {kExitInstanceFailed, name + " refused to initialize"};
        return false;
    }
    instance.queryInterfaces ();
    // The accessors dereference both pointers, so neither may be null after success. The MIDI
    // mapping is not required and may stay null.
    if (!instance.processor () || !instance.controller ())
    {
        failure = {kExitInstanceFailed,
                   name + " is not a single-component effect (audio processor and edit controller in one)"};
        return false;
    }
    return true;
}

} // namespace Pelmora::render
