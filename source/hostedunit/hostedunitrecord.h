// The HostedUnit's record of the loaded unit: the strong references to the
// platform objects of one loaded unit, the parameter listener and the render
// state.
//
// The record is shared: the HostedUnit owns it, and so do the loading task
// and every pending view request, which may finish after the HostedUnit is
// gone. The parameter observer holds it weakly, so a call that comes late
// finds it gone and does nothing. Members are released in reverse order of
// declaration when the last owner lets go.
#pragma once

#include "hostedunit.h"

#include "platform/appkit.h"
#include "platform/auaudiounit.h"
#include "platform/auparametertree.h"
#include "platform/coreaudiotypes.h"

#include <cstdint>
#include <limits>
#include <mutex>

namespace Pelmora {

struct HostedUnit::Record
{
    // Set together by a successful load, and only then.
    platform::StrongRef<platform::AUAudioUnit> audioUnit;
    platform::StrongRef<platform::AUParameterTree> parameterTree;
    platform::AUParameterObserverToken observerToken {nullptr};

    // The controller the unit delivered last (view requests), kept alive
    // while its view is shown. The unit may answer view requests on threads
    // of its own choosing, so two answers can land at the same time: each
    // goes in through keepViewController, under viewControllerMutex.
    platform::StrongRef<platform::NSViewController> viewController;
    std::mutex viewControllerMutex;

    // Installs the controller (or none) and releases the one it replaces,
    // after the lock, so that no controller's teardown runs under it.
    void keepViewController (platform::StrongRef<platform::NSViewController> controller)
    {
        {
            std::lock_guard<std::mutex> lock (viewControllerMutex);
            viewController.swap (controller);
        }
    }

    // Where the unit's parameter reports go; guarded by listenerMutex.
    ParameterListener parameterListener;
    std::mutex listenerMutex;

    // Render state: present while render resources are allocated, and used
    // by the processing thread without a lock (the VST3 call order keeps
    // allocation and processing apart).
    platform::AudioTimeStamp renderTimeStamp {};
    // The time stamp's sample time as an event time, kept with it so that
    // scheduling an event only adds its offset; never so late that adding
    // an int32 offset could overflow (a sample time there is out of reach).
    platform::AUEventSampleTime blockStartTime {0};
    static constexpr platform::AUEventSampleTime kLatestBlockStart =
        std::numeric_limits<platform::AUEventSampleTime>::max () - std::numeric_limits<int32_t>::max ();
    platform::AURenderBlock renderBlock;
    platform::AUScheduleParameterBlock scheduleParameterBlock;
    platform::AUScheduleMIDIEventBlock scheduleMIDIEventBlock;

    // The event time `offset` frames into the block about to be rendered (a
    // negative offset counts as 0).
    platform::AUEventSampleTime eventTimeAt (int32_t offset) const noexcept
    {
        return blockStartTime + (offset > 0 ? offset : 0);
    }
};

} // namespace Pelmora
