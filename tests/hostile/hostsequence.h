// One numbered run of random but VST3-legal host calls on one plug-in
// instance: initialize, bus arrangements, setups of any block size and
// rate, activation, blocks with notes, parameter points and controller
// parameters at random offsets, state saved and restored between blocks,
// the editor opened, resized and closed, deactivation, terminate and a new
// initialize, then destruction. After every call it checks what the host
// may rely on: each answer, finite output, a parameter list that stays the
// same for the instance's life, and (with the fake unit) that every render
// starts where the last one ended and every event sits at its offset.
#pragma once

#include "support/processblock.h"
#include "hostileunits.h"
#include "support/hostreads.h"
#include "support/plugininstance.h"
#include "support/statelayout.h"

#include "fakeunits/fakeunit.h"
#include "platform/appkit.h"
#include "pluginterfaces/gui/iplugview.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace Pelmora::HostileTests {

// The host toolkit (tests/support).
using namespace Pelmora::Test;

// An event the fake must see: its absolute sample time, its kind and what
// identifies it (the parameter's address, or the MIDI bytes as one number).
struct ExpectedEvent
{
    int64_t sampleTime;
    uint8_t type;
    uint64_t key;
    bool operator<(const ExpectedEvent& other) const;
    bool operator== (const ExpectedEvent& other) const;
};

class HostSequence
{
public:
    HostSequence (uint32_t number, const Pelmora::Test::PluginClass& plugin, UnitKind unitKind);
    ~HostSequence ();

    // Runs the whole sequence; stops at the first failed check.
    void run (int steps);

private:
    enum Phase : unsigned
    {
        kUninitialized = 1u << 0, // created, or terminated
        kInitialized = 1u << 1,   // initialized, not active
        kActive = 1u << 2,
    };
    struct Action
    {
        const char* name;
        unsigned phases;
        int weight;
        void (HostSequence::*perform) ();
    };
    static const std::vector<Action>& actions ();

    // The actions.
    void initialize ();
    void terminate ();
    void arrangeBuses ();
    void scanBuses ();
    void setupProcessing ();
    void activate ();
    void deactivate ();
    void processBlocks ();
    void saveAndRestore ();
    void restoreDamagedState ();
    void openEditor ();
    void resizeEditor ();
    void closeEditor ();
    void setControllerValues ();
    void askProcessing ();
    void readMapping ();

    // Pieces.
    void processOneBlock ();
    void expectRenderOfFake (const std::vector<ExpectedEvent>& expected);
    // The control changes a restore owes the unit, at the start of the
    // coming render, added to `expected`; remembered by controller index.
    void expectRestoredControllers (std::vector<ExpectedEvent>& expected, int64_t at);
    void controllerSent (size_t index, uint8_t value, bool rendersNow);
    void checkParameterList ();
    bool loaded () const { return kind != UnitKind::Missing; }
    FakeUnits::FakeUnit* fake () const;
    Steinberg::int32 anyOffset (Steinberg::int32 frames);
    bool chance (double probability);
    template <class T>
    const T& pick (const std::vector<T>& items);

    const uint32_t sequenceNumber;
    const Pelmora::Test::PluginClass& pluginClass;
    const UnitKind kind;
    std::mt19937 random;
    std::unique_ptr<FakeUnits::FakeUnitRegistration> registration;
    std::unique_ptr<PluginInstance> host;
    unsigned phase {kUninitialized};
    bool everInitialized {false};
    bool setUp {false};
    Steinberg::Vst::ProcessSetup setup {};
    ProcessBlock block {kHostileCapacity};

    // The first list the instance offered, and the IDs a block may use.
    std::vector<Steinberg::Vst::ParamID> offeredIds;
    std::vector<Steinberg::Vst::ParamID> pointIds;
    std::vector<uint8_t> earlierState;

    // The fake's render position since activation, and events scheduled in
    // a block without frames that the next render must carry.
    double renderPosition {0.0};
    bool allocated {false};
    std::vector<ExpectedEvent> carried;

    // The controller values the unit was told (-1: never), values waiting
    // for a render to tell it, and the values of the last state restored
    // that the instance still has to hand over.
    std::array<int, kControllerValueCount> unitControllers;
    std::map<size_t, uint8_t> controllersOnTheirWay;
    std::optional<ControllerBytes> restoredControllers;
    std::map<size_t, ExpectedEvent> restoredExpectations;

    platform::StrongRef<platform::NSWindow> window;
    platform::StrongRef<platform::NSView> parent;
    Steinberg::IPtr<Steinberg::IPlugView> editor;
};

} // namespace Pelmora::HostileTests
