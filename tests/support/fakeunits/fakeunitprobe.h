// Keeps count of the fake units a registration made and lets a test reach
// the live ones and wait for them to come and go. Shared by the
// registration, its factory and every unit, so it outlives all of them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace Pelmora::FakeUnits {

class FakeUnit;

class FakeUnitProbe
{
public:
    int instantiationsStarted () const;
    int instantiationsFinished () const;
    int unitsCreated () const;
    int unitsDestroyed () const;
    int unitsAlive () const;

    // The unit made last that is still alive, or null. The pointer is only
    // good while the test knows the unit lives (a HostedUnit holding it,
    // say).
    FakeUnit* lastUnit () const;
    // Every unit still alive, oldest first; the same caveat as lastUnit.
    std::vector<FakeUnit*> liveUnits () const;

    // Each waits until the count reaches the given number or the time is up;
    // true when it was reached.
    bool waitForInstantiationsFinished (int count, std::chrono::milliseconds timeout) const;
    bool waitForUnitsDestroyed (int count, std::chrono::milliseconds timeout) const;

    // Called by the factory and the units.
    void instantiationStarted ();
    void instantiationFinished ();
    void unitCreated (FakeUnit* unit);
    void unitDestroyed (FakeUnit* unit);

private:
    template <class Predicate>
    bool waitFor (std::chrono::milliseconds timeout, Predicate predicate) const;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<FakeUnit*> live;
    int started {0};
    int finished {0};
    int created {0};
    int destroyed {0};
};

} // namespace Pelmora::FakeUnits
