/*
 * Counters and a list of live units sit behind one mutex, and each change to them wakes the
 * waiting tests. Queries take the same mutex and return copies, so an answer may be out of date
 * once the lock is released. The waits share one template that tests a count under that lock.
 */
#include "fakeunitprobe.h"

#include <algorithm>

namespace Pelmora::FakeUnits {

int FakeUnitProbe::instantiationsStarted () const
{
    std::lock_guard<std::mutex> lock (mutex);
    return started;
}

int FakeUnitProbe::instantiationsFinished () const
{
    std::lock_guard<std::mutex> lock (mutex);
    return finished;
}

int FakeUnitProbe::unitsCreated () const
{
    std::lock_guard<std::mutex> lock (mutex);
    return created;
}

int FakeUnitProbe::unitsDestroyed () const
{
    std::lock_guard<std::mutex> lock (mutex);
    return destroyed;
}

int FakeUnitProbe::unitsAlive () const
{
    std::lock_guard<std::mutex> lock (mutex);
    return int (live.size ());
}

FakeUnit* FakeUnitProbe::lastUnit () const
{
    std::lock_guard<std::mutex> lock (mutex);
    // Units are appended as they are made: after A, B and C are made and C goes, this returns B.
    return live.empty () ? nullptr : live.back ();
}

std::vector<FakeUnit*> FakeUnitProbe::liveUnits () const
{
    std::lock_guard<std::mutex> lock (mutex);
    return live;
}

template <class Predicate>
bool FakeUnitProbe::waitFor (std::chrono::milliseconds timeout, Predicate predicate) const
{
    std::unique_lock<std::mutex> lock (mutex);
    // The predicate runs with the mutex held, so it must read the counters directly; a public
    // getter would lock the mutex a second time. It is tested before sleeping too, so a count
    // already reached returns at once.
    return changed.wait_for (lock, timeout, predicate);
}

bool FakeUnitProbe::waitForInstantiationsFinished (int count, std::chrono::milliseconds timeout) const
{
    return waitFor (timeout, [&] { return finished >= count; });
}

bool FakeUnitProbe::waitForUnitsDestroyed (int count, std::chrono::milliseconds timeout) const
{
    return waitFor (timeout, [&] { return destroyed >= count; });
}

void FakeUnitProbe::instantiationStarted ()
{
    std::lock_guard<std::mutex> lock (mutex);
    ++started;
    changed.notify_all ();
}

void FakeUnitProbe::instantiationFinished ()
{
    std::lock_guard<std::mutex> lock (mutex);
    ++finished;
    changed.notify_all ();
}

void FakeUnitProbe::unitCreated (FakeUnit* unit)
{
    std::lock_guard<std::mutex> lock (mutex);
    live.push_back (unit);
    ++created;
    changed.notify_all ();
}

void FakeUnitProbe::unitDestroyed (FakeUnit* unit)
{
    std::lock_guard<std::mutex> lock (mutex);
    // Closes the gap without reordering the rest, which lastUnit and liveUnits rely on.
    live.erase (std::remove (live.begin (), live.end (), unit), live.end ());
    ++destroyed;
    changed.notify_all ();
}

} // namespace Pelmora::FakeUnits
