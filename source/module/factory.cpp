// The class factory: GetPluginFactory and the two create functions.
//
// The SDK's factory macros build exactly what the module needs: a
// function-local static PFactoryInfo copied into a new CPluginFactory, and one
// function-local static PClassInfo2 per class, registered in this order
// ("Pelmora (MPE)" first) with a null context. The records are built once
// under guarded static initialisation; a later factory, made after the last
// reference to the previous one is gone, registers the same records again.

#include "module/cids.h"
#include "module/version.h"
#include "processor/processor.h"

#include "base/source/updatehandler.h"
#include "public.sdk/source/main/moduleinit.h"
#include "public.sdk/source/main/pluginfactory.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/vsttypes.h"

namespace Pelmora {

static Steinberg::FUnknown* createMpeInstance (void* /*context*/)
{
    return static_cast<Steinberg::Vst::IAudioProcessor*> (new AUv3VST3Processor (ProcessorVariant::mpe));
}

static Steinberg::FUnknown* createPlainInstance (void* /*context*/)
{
    return static_cast<Steinberg::Vst::IAudioProcessor*> (new AUv3VST3Processor (ProcessorVariant::plain));
}

// The SDK makes its update handler the first time an edit controller is
// constructed, and that lazy creation (with the lock that guards it) is not
// safe when a host constructs its first instances on several threads at
// once: two handlers get registered and the module's exit crashes. Made
// while the module is being loaded, on one thread, it exists before any
// instance does.
static Steinberg::ModuleInitializer makeUpdateHandlerBeforeAnyInstance ([] () {
    Steinberg::UpdateHandler::instance ();
});

// The module is never unmapped (it is linked to stay), so its statics live
// until the process exits, after the host has gone. The SDK's factory keeps
// the host's run loop (given with setHostContext, for timers) in a static:
// it is let go when the module exits, while the host is still there.
static Steinberg::ModuleTerminator releaseTheHostsRunLoop ([] () {
    Steinberg::CPluginFactory (Steinberg::PFactoryInfo ()).setHostContext (nullptr);
});

// A single-component class cannot be distributed, so its class flags are 0.
constexpr Steinberg::uint32 kSingleComponentClassFlags = 0;

} // namespace Pelmora

BEGIN_FACTORY_DEF (Pelmora::kVendorName, Pelmora::kVendorUrl, Pelmora::kVendorEmail)

DEF_CLASS2 (INLINE_UID_FROM_FUID (Pelmora::kMpeProcessorUID), PClassInfo::kManyInstances, kVstAudioEffectClass,
            Pelmora::kMpeClassName, Pelmora::kSingleComponentClassFlags, Pelmora::kClassSubCategories,
            Pelmora::kVersionString, kVstVersionString, Pelmora::createMpeInstance)

DEF_CLASS2 (INLINE_UID_FROM_FUID (Pelmora::kPlainProcessorUID), PClassInfo::kManyInstances, kVstAudioEffectClass,
            Pelmora::kPlainClassName, Pelmora::kSingleComponentClassFlags, Pelmora::kClassSubCategories,
            Pelmora::kVersionString, kVstVersionString, Pelmora::createPlainInstance)

END_FACTORY
