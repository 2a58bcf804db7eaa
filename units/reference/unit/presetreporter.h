// The unit's own thread, which tells the tree's observers what a preset
// change did: woken by a preset chosen through the tree or by the render
// thread, it sets every global parameter the preset sets to its present
// value with setValue (value, nullptr), so every observer hears of it on
// this thread.
//
// Started by the constructor, stopped and joined by the destructor. The
// thread holds the tree and the shared parameters itself, so even a
// destructor that runs on the thread (an observer letting go of the unit)
// leaves it nothing destroyed to touch; that thread is then joined from the
// global dispatch queue once it has ended.
#pragma once

#include "unitparameters.h"

#include "platform/auparametertree.h"

#include <memory>
#include <thread>

namespace Pelmora::reference {

class PresetReporter
{
public:
    PresetReporter (platform::StrongRef<platform::AUParameterTree> tree, std::shared_ptr<UnitParameters> parameters);
    ~PresetReporter ();
    PresetReporter (const PresetReporter&) = delete;
    PresetReporter& operator= (const PresetReporter&) = delete;

private:
    struct Shared;
    static void run (const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared;
    std::thread thread;
};

} // namespace Pelmora::reference
