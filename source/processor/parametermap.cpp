/*
 * Collects publishable parameters in call order, then hashes their IDs into an open-addressed
 * index of entry positions. Hashed lookups find nothing until seal has run, so the adds must come
 * first.
 */
#include "processor/parametermap.h"

#include "hostedunit/hostedunit.h"
#include "processor/controllerparameters.h"

namespace Pelmora {

namespace {

constexpr uint64_t kLargestPublishableAddress = 0x7FFFFFFF;

bool isPublishable (uint64_t address)
{
    // The range is tested first, so the narrowing cast drops no bits.
    return address <= kLargestPublishableAddress &&
           !isPublishedControllerParameterId (Steinberg::Vst::ParamID (address));
}

} // namespace

bool ParameterMap::add (const HostedParameterInfo& info)
{
    if (!isPublishable (info.address))
        return false;
    const auto id = uint32_t (info.address);
    if (!added.insert (id).second)
        return false;
    entries.push_back ({id, conversionConstants (info.address, {info.minValue, info.maxValue})});
    return true;
}

void ParameterMap::seal ()
{
    size_t slotCount = 2;
    unsigned bits = 1;
    // Three entries give 8 slots, 3 bits and a shift of 61; the slots left empty are what ends a
    // probe.
    while (slotCount < entries.size () * 2)
    {
        slotCount <<= 1;
        ++bits;
    }
    // Allocated before any member changes, so a throw leaves the previous index intact.
    std::vector<uint32_t> filled (slotCount, kNoEntry);
    slotMask = slotCount - 1;
    hashShift = 64 - bits;
    for (uint32_t index = 0; index < entries.size (); ++index)
    {
        size_t slot = slotOf (entries[index].id);
        while (filled[slot] != kNoEntry)
            slot = (slot + 1) & slotMask;
        filled[slot] = index;
    }
    slots.swap (filled);
    added.clear ();
}

void ParameterMap::clear () noexcept
{
    entries.clear ();
    slots.clear ();
    added.clear ();
}

} // namespace Pelmora
