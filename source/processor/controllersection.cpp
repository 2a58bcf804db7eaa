/*
 * Converts the controller values to a 200-byte block of the component state and back. Writing
 * assembles the block in memory and hands it on in one call. Reading checks tag, length, version,
 * count, checksum and value range, and fills the caller's array after the last check has passed.
 * Both directions share one checksum helper, run from the version byte through the last value.
 */
#include "processor/controllersection.h"

#include "processor/statestream.h"

#include <algorithm>
#include <vector>

namespace Pelmora {

using namespace Steinberg;

namespace {

constexpr uint8_t kTag[] = {'P', 'M', 'C', 'V'};
constexpr size_t kTagSize = sizeof (kTag);
constexpr uint8_t kLayoutVersion = 1;
constexpr size_t kHeaderSize = kTagSize + 2; // tag, version, count
constexpr size_t kChecksumSize = 2;
constexpr uint8_t kLargestValue = 127;
constexpr uint32_t kFletcherModulus = 255;

static_assert (kHeaderSize + size_t (kControllerParameterCount) + kChecksumSize == size_t (kControllerSectionSize));
static_assert (kControllerParameterCount <= 255, "the count is one byte");

// Fletcher-16 over [first, last).
uint16_t checksumOf (const uint8_t* first, const uint8_t* last)
{
    uint32_t low = 0;
    uint32_t high = 0;
    for (const uint8_t* byte = first; byte != last; ++byte)
    {
        // Reducing at each step keeps both sums below 255, so each fits its byte of the result.
        // The bytes 1 and 192 give low 193 and high 194, hence 0xC2C1.
        low = (low + *byte) % kFletcherModulus;
        high = (high + low) % kFletcherModulus;
    }
    return uint16_t ((high << 8) | low);
}

} // namespace

bool writeControllerSection (IBStreamer& streamer, const ControllerValueBytes& values)
{
    std::vector<uint8_t> section (std::begin (kTag), std::end (kTag));
    section.push_back (kLayoutVersion);
    section.push_back (uint8_t (kControllerParameterCount));
    // Larger bytes are capped at 127, because the reader rejects the whole section for one value
    // above that.
    for (const uint8_t value : values)
        section.push_back (std::min (value, kLargestValue));
    const uint16_t checksum = checksumOf (section.data () + kTagSize, section.data () + section.size ());
    section.push_back (uint8_t (checksum & 0xFF));
    section.push_back (uint8_t (checksum >> 8));
    return writeStateBytes (streamer, section);
}

bool readControllerSection (IBStreamer& streamer, ControllerValueBytes& values)
{
    const std::vector<uint8_t> tag = readStateBytes (streamer, int32 (kTagSize));
    // The four-iterator form also compares lengths, so a tag cut short fails here.
    if (!std::equal (tag.begin (), tag.end (), std::begin (kTag), std::end (kTag)))
        return false;
    const std::vector<uint8_t> rest = readStateBytes (streamer, kControllerSectionSize - int32 (kTagSize));
    // The length test must stay first: it guards the reads of rest[0] and rest[1].
    if (rest.size () != size_t (kControllerSectionSize) - kTagSize || rest[0] != kLayoutVersion ||
        rest[1] != kControllerParameterCount)
        return false;
    const uint8_t* first = rest.data ();
    const uint8_t* valuesEnd = first + 2 + kControllerParameterCount;
    const auto stored = uint16_t (valuesEnd[0] | (valuesEnd[1] << 8));
    if (checksumOf (first, valuesEnd) != stored)
        return false;
    if (std::any_of (first + 2, valuesEnd, [] (uint8_t value) { return value > kLargestValue; }))
        return false;
    std::copy (first + 2, valuesEnd, values.begin ());
    return true;
}

} // namespace Pelmora
