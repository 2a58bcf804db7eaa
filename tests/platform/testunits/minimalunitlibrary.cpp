// An installed unit library holding a real, if silent, audio unit: the
// registry tests instantiate it from its folder and use it as a host would.
#include "platform/audiocomponent.h"

namespace {

using namespace Pelmora::platform;

constexpr AudioComponentDescription kMinimalUnit {fourCharCode ("aumu"), fourCharCode ("mNml"), fourCharCode ("pLmT"),
                                                  0, 0};
constexpr uint32_t kMinimalUnitVersion = (1u << 16) | (2u << 8) | 3u;

class MinimalUnit : public AUAudioUnit
{
public:
    explicit MinimalUnit (const AudioComponentDescription& description) : AUAudioUnit (description) {}
    uint32_t componentVersion () const override { return kMinimalUnitVersion; }

protected:
    AUInternalRenderBlock internalRenderBlock () override
    {
        return [] (AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount, NSInteger, AudioBufferList*,
                   const AURenderEvent*, AURenderPullInputBlock) -> AUAudioUnitStatus { return noErr; };
    }
};

} // namespace

extern "C" __attribute__ ((visibility ("default"))) void AudioComponentRegisterUnits (AudioComponentRegistry* registry)
{
    registry->registerComponent (kMinimalUnit, "Pelmora test: minimal unit", kMinimalUnitVersion,
                                 [] (const AudioComponentDescription& description, StrongRef<NSError>*) {
                                     return StrongRef<AUAudioUnit> (makeObject<MinimalUnit> (description));
                                 });
}
