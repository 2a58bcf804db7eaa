// The library's entry point: the component registry calls it when it loads
// the library from a unit folder.
#include "componentinfo.h"
#include "referenceunit.h"

#include "platform/audiocomponent.h"

using namespace Pelmora::platform;

extern "C" __attribute__ ((visibility ("default"))) void AudioComponentRegisterUnits (AudioComponentRegistry* registry)
{
    if (!registry)
        return;
    registry->registerComponent (Pelmora::reference::kReferenceComponent, Pelmora::reference::kReferenceName,
                                 Pelmora::reference::kReferenceVersion,
                                 [] (const AudioComponentDescription&, StrongRef<NSError>*) {
                                     return StrongRef<AUAudioUnit> (makeObject<Pelmora::reference::ReferenceUnit> ());
                                 });
}
