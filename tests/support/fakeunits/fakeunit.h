// A configurable fake AUv3 instrument for tests of everything that talks to
// a hosted unit: it records what it is asked to render (frames, time
// stamps, buffers, events, pulled input), keeps a full state, answers view
// requests in any of the ways a unit may, and reports parameter changes of
// its own from threads of its own.
#pragma once

#include "fakeunitconfig.h"
#include "fakeunitprobe.h"
#include "renderrecording.h"

#include "platform/auaudiounit.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Pelmora::FakeUnits {

class FakeUnit : public platform::AUAudioUnit
{
public:
    // What pull-input leaves in the storage it was not asked to fill.
    static constexpr float kPullSentinel = -7.5f;

    FakeUnit (const FakeUnitConfig& config, std::shared_ptr<FakeUnitProbe> probe);
    ~FakeUnit () override;

    const FakeUnitConfig& config () const noexcept { return configuration; }

    // --- the unit's side of the platform interface ---
    uint32_t componentVersion () const override { return configuration.version; }
    platform::StrongRef<platform::AUParameterTree> parameterTree () const override;
    bool allocateRenderResourcesAndReturnError (platform::StrongRef<platform::NSError>* outError) override;
    void deallocateRenderResources () override;
    platform::PropertyList fullState () const override;
    void setFullState (const platform::PropertyList& state) override;
    void requestViewControllerWithCompletionHandler (platform::AUViewControllerCompletionHandler handler) override;

    // --- rendering, as seen by the unit ---
    const RenderRecording& recording () const;
    void clearRecording ();
    int allocationCount () const noexcept { return allocations.load (); }
    int deallocationCount () const noexcept { return deallocations.load (); }
    platform::AUAudioFrameCount maximumFramesAtLastAllocation () const noexcept { return framesAtAllocation.load (); }
    // The whole storage of pull buffer i after the last pull: the pulled
    // frames, then kPullSentinel. Empty for a buffer without storage.
    const std::vector<float>& pullStorage (size_t buffer) const;

    // --- state ---
    int fullStateSetCount () const;

    // --- view requests ---
    // Changes how later requests are answered (initially the configured way).
    void setViewAnswer (ViewAnswer answer) noexcept { viewAnswer = answer; }
    int viewRequestCount () const;
    // The controllers delivered or about to be, in order (the unit keeps a
    // reference to each).
    std::vector<platform::StrongRef<platform::NSViewController>> deliveredControllers () const;
    // Never: answers the kept handlers now, on the calling thread, or drops
    // them without an answer.
    void answerKeptViewHandlers ();
    void dropKeptViewHandlers ();
    // OnOtherThread: waits until every answer has been given.
    void joinViewThreads ();

    // --- parameter changes of the unit's own, reported to its observers ---
    // One change, made on a new thread of the unit's; returns once it is made.
    void reportFromOwnThread (platform::AUParameterAddress address, platform::AUValue value);
    // Keeps changing the parameter from a thread of its own until
    // stopReporting (or destruction).
    void startReporting (platform::AUParameterAddress address);
    void stopReporting ();
    uint64_t reportsMade () const noexcept { return reports.load (); }

protected:
    platform::AUInternalRenderBlock internalRenderBlock () override;

private:
    struct RenderSide;

    const FakeUnitConfig configuration;
    std::shared_ptr<FakeUnitProbe> probe;
    std::shared_ptr<RenderSide> renderSide;
    std::atomic<int> allocations {0};
    std::atomic<int> deallocations {0};
    std::atomic<platform::AUAudioFrameCount> framesAtAllocation {0};
    std::atomic<ViewAnswer> viewAnswer;

    mutable std::mutex mutex; // guards what follows
    platform::PropertyList state;
    int stateSets {0};
    int viewRequests {0};
    std::vector<platform::StrongRef<platform::NSViewController>> controllers;
    struct KeptAnswer
    {
        platform::AUViewControllerCompletionHandler handler;
        platform::StrongRef<platform::NSViewController> controller;
    };
    std::vector<KeptAnswer> keptAnswers;
    std::vector<KeptAnswer> takeKeptAnswers ();
    std::vector<std::thread> viewThreads;

    std::thread reporter;
    std::atomic<bool> reporting {false};
    std::atomic<uint64_t> reports {0};
};

} // namespace Pelmora::FakeUnits
