// The instance made ready to process, in the order hosts use: bus
// arrangement and bus activation, the sample size check, setupProcessing,
// setActive (true) and setProcessing (true); undone in reverse when the
// object goes.
#pragma once

#include "pluginsession.h"
#include "toolfailure.h"

namespace Pelmora::render {

struct ProcessingFormat
{
    double sampleRate = 0.0;
    Steinberg::int32 maxBlockSize = 0;
};

class ActiveProcessing
{
public:
    explicit ActiveProcessing (PluginSession& pluginSession) : session (pluginSession) {}
    ~ActiveProcessing (); // stops processing and deactivates, if started
    ActiveProcessing (const ActiveProcessing&) = delete;
    ActiveProcessing& operator= (const ActiveProcessing&) = delete;

    // False with the failure set when the plug-in refuses a step that a
    // render needs (32-bit samples, the setup, activation).
    bool start (const ProcessingFormat& format, ToolFailure& failure);

private:
    PluginSession& session;
    bool active = false;
    bool processing = false;
};

} // namespace Pelmora::render
