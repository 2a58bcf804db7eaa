// The processor's pure building blocks, tested directly: the value
// conversions to the bit, the MIDI byte rules, titles, the pending-changes
// table and the output guard.

#include "processor/midimessages.h"
#include "processor/outputguard.h"
#include "processor/parameterconversion.h"
#include "processor/parametermap.h"
#include "processor/parametertitle.h"
#include "processor/pendingparameterchanges.h"

#include "unitparameterinfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace Pelmora {
namespace {

// NaN is unequal even to itself, so the tables below expect a plain number wherever NaN goes in:
// 1.0 from unitToNormalized, 0 from the two byte conversions.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN ();
constexpr float kInfinity = std::numeric_limits<float>::infinity ();

// A host's 14-bit bend b arrives as b / 16383; with the unit's range 0 to
// 16384 it must land on b exactly, and b reported by the unit must come back
// as a value that lands on b again.
TEST (PitchBendScale, EveryFourteenBitStepLandsOnItsUnitValueAndBack)
{
    // The width is 16384 but the top step is 16383, so plain scaling would send a full bend to
    // 16384. For a pitch-bend address the conversion must also scale by 16383 / 16384, which turns
    // step / 16383 back into step.
    const ParameterRange bendRange {0.f, 16384.f};
    // Mismatches are counted, so a broken conversion gives one failure with a total instead of
    // thousands of lines.
    int wrongSteps = 0;
    int wrongRoundTrips = 0;
    for (int step = 0; step <= 16383; ++step)
    {
        const float unitValue = normalizedToUnit (0x9207, step / 16383.0, bendRange);
        // Exact comparison is sound here: a float holds every integer up to 16384 without
        // rounding, so any difference is a real error and adds 1.
        wrongSteps += unitValue != float (step);
        const double normalized = unitToNormalized (0x9207, float (step), bendRange);
        wrongRoundTrips += normalizedToUnit (0x9207, normalized, bendRange) != float (step);
    }
    EXPECT_EQ (wrongSteps, 0);
    EXPECT_EQ (wrongRoundTrips, 0);
}

TEST (PitchBendAddress, IsBitsEightToElevenFreeAroundSlotSeven)
{
    for (uint64_t channel = 0; channel < 16; ++channel)
        EXPECT_TRUE (UnitProfile::isPitchBendAddress (0x9007 + channel * 0x100)) << channel;
    // Only the low half, 0x00009007, may decide; the 5 above it must not matter.
    EXPECT_TRUE (UnitProfile::isPitchBendAddress (0x500009007ull)) << "the upper 32 bits are ignored";
    // Each address breaks the pattern in one place: the neighbouring slots 6 and 8, a different
    // top digit, a bit above the low 16, a bit in the second-lowest digit, and a bare 7 without
    // 0x9000.
    for (uint64_t address : {0x9006ull, 0x9008ull, 0x8007ull, 0x19007ull, 0x9017ull, 0x7ull})
        EXPECT_FALSE (UnitProfile::isPitchBendAddress (address)) << std::hex << address;
}

struct ToNormalizedCase
{
    const char* what;
    uint64_t address;
    float value, minValue, maxValue;
    // Compared with EXPECT_EQ, so it must match to the last bit; there is no tolerance. That is
    // why some rows are written as a float widened to double.
    double expected;
};

// For pitch bend the position is value / 16383: 8191.5 gives 0.5, and 16384 gives slightly more
// than 1 and is clamped. An empty range acts as if its width were 1, so 5.25 in 5 to 5 gives 0.25,
// while 7 gives 2 and clamps to 1. Thirds and 0.3 are expected as floats widened to double, not as
// the nearest doubles.
const ToNormalizedCase kToNormalizedCases[] = {
    {"pitch bend centre, the float nearest 8192 / 16383", 0x9107, 8192.f, 0.f, 16384.f,
     double (float (8192.0 / 16383.0))},
    {"pitch bend 16383", 0x9007, 16383.f, 0.f, 16384.f, 1.0},
    {"pitch bend 16384", 0x9007, 16384.f, 0.f, 16384.f, 1.0},
    {"pitch bend 8191.5", 0x9007, 8191.5f, 0.f, 16384.f, 0.5},
    {"ordinary centre", 0x2A, 8192.f, 0.f, 16384.f, 0.5},
    {"above", 0x2A, 20000.f, 0.f, 16384.f, 1.0},
    {"below", 0x2A, -5.f, 0.f, 16384.f, 0.0},
    {"empty range at", 0x2A, 5.f, 5.f, 5.f, 0.0},
    {"empty range above", 0x2A, 7.f, 5.f, 5.f, 1.0},
    {"empty range plus a quarter", 0x2A, 5.25f, 5.f, 5.f, 0.25},
    {"NaN becomes 1", 0x2A, kNaN, 0.f, 1.f, 1.0},
    {"a third, as a float", 0x2A, 1.f, 0.f, 3.f, double (1.f / 3.f)},
    {"30 of 100 is a float that lands on 30", 0x2A, 30.f, 0.f, 100.f, double (0.3f)},
};

TEST (UnitToNormalized, FollowsTheRangeWithClampingAndThePitchBendFactor)
{
    for (const auto& c : kToNormalizedCases)
        EXPECT_EQ (unitToNormalized (c.address, c.value, {c.minValue, c.maxValue}), c.expected) << c.what;
}

struct ToUnitCase
{
    const char* what;
    // The ID is 32 bits wide in this direction, while the address in the other direction has 64.
    uint32_t id;
    double normalized;
    float minValue, maxValue;
    float expected;
};

// The rule is min + normalized * (max - min), so an inverted range works: 1 + 0.25 * (0 - 1) =
// 0.75. The last row needs more than that: 0.3f is about 0.300000012, the product about
// 30.0000012, and floats near 30 are about 0.0000019 apart, so plain rounding would give the float
// above 30. The conversion has to land on 30 itself.
const ToUnitCase kToUnitCases[] = {
    {"pitch bend full", 0x9307, 1.0, 0.f, 16384.f, 16383.f},
    {"pitch bend half", 0x9307, 0.5, 0.f, 16384.f, 8191.5f},
    {"ordinary full", 0x2A, 1.0, 0.f, 16384.f, 16384.f},
    {"ordinary half", 0x2A, 0.5, 0.f, 16384.f, 8192.f},
    {"empty range", 0x2A, 0.7, 5.f, 5.f, 5.f},
    {"no clamping above", 0x2A, 2.0, 0.f, 10.f, 20.f},
    {"no clamping below", 0x2A, -1.0, 0.f, 10.f, -10.f},
    {"offset range", 0x2A, 0.25, -1.f, 1.f, -0.5f},
    {"inverted range", 0x2A, 0.25, 1.f, 0.f, 0.75f},
    {"64-bit product, rounded once", 0x2A, 0.1, 0.f, 3.f, float (0.1 * 3.0)},
    {"a float-valued 0.3 of 100 is 30", 0x2A, double (0.3f), 0.f, 100.f, 30.f},
};

TEST (NormalizedToUnit, ScalesIntoTheRangeWithoutClamping)
{
    for (const auto& c : kToUnitCases)
        EXPECT_EQ (normalizedToUnit (c.id, c.normalized, {c.minValue, c.maxValue}), c.expected) << c.what;
}

TEST (Conversions, AreInverseForPitchBendValues)
{
    const ParameterRange range {0.f, 16384.f};
    // 16384 is left out because it cannot come back: it normalizes to 1.0, which converts to
    // 16383.
    for (float value : {0.f, 1.f, 4096.f, 8191.5f, 12000.f, 16383.f})
        EXPECT_EQ (normalizedToUnit (0x9007, unitToNormalized (0x9007, value, range), range), value) << value;
}

// --- MIDI bytes -----------------------------------------------------------

TEST (VelocityByte, TruncatesAfterClamping)
{
    // The scale is 127 and the fraction is dropped: 0.5 gives 63.5 and so 63, 0.999 gives 126.87
    // and so 126. 1 / 127 must still reach 1, so rounding error in the product may not pull it
    // below. NaN gives 0 and does not pass through the clamp unnoticed.
    const struct
    {
        float velocity;
        uint8_t expected;
    } cases[] = {{0.f, 0},   {0.5f, 63}, {0.999f, 126}, {1.f, 127},       {0.004f, 0},    {1.f / 127.f, 1},
                 {2.f, 127}, {-1.f, 0},  {kNaN, 0},     {kInfinity, 127}, {-kInfinity, 0}};
    for (const auto& c : cases)
        EXPECT_EQ (velocityByte (c.velocity), c.expected) << c.velocity;
}

TEST (ControllerValueByte, RoundsAfterClamping)
{
    // Unlike velocities, these round to the nearest step: 0.5 gives 63.5 and so 64, 0.004 gives
    // 0.508 and so 1, 0.996 gives 126.49 and so 126.
    const struct
    {
        double value;
        uint8_t expected;
    } cases[] = {{0.0, 0},     {0.003, 0}, {0.004, 1}, {0.496, 63}, {0.5, 64},
                 {0.996, 126}, {1.0, 127}, {-3.0, 0},  {7.0, 127},  {double (kNaN), 0}};
    for (const auto& c : cases)
        EXPECT_EQ (controllerValueByte (c.value), c.expected) << c.value;
}

TEST (MidiMessages, KeepEveryDataByteBelow128)
{
    MidiMessage message;
    // The pitches run well past both ends, so a version that merely masked to seven bits would be
    // caught: 128 would turn into 0 and be accepted. Out-of-range pitches must be refused, not
    // wrapped or clamped.
    for (int pitch = -200; pitch < 400; ++pitch)
    {
        const bool made = makeNoteMessage (kNoteOnStatus, 0, int16_t (pitch), 1.f, message);
        EXPECT_EQ (made, pitch >= 0 && pitch <= 127) << pitch;
        // The bytes are looked at only after success; the same message object is reused, so after
        // a refusal it may hold an earlier note.
        if (made)
        {
            EXPECT_EQ (message.bytes[1], pitch);
        }
    }
    // The controller number is the offset from 0x10000000. Numbers from 128 up do not fit a data
    // byte and must be refused.
    for (uint32_t controller = 0; controller < 256; ++controller)
    {
        const bool made = makeControlChangeMessage (0x10000000 + controller, 1.0, message);
        EXPECT_EQ (made, controller < 128) << controller;
    }
}

// --- titles ---------------------------------------------------------------

std::u16string titleOf (const std::string& text)
{
    Steinberg::Vst::String128 title;
    // Every unit becomes 0x5555, which is not zero, so any unit the function leaves unwritten
    // shows up in the checks below.
    std::memset (title, 0x55, sizeof (title)); // what was there must not show
    makeParameterTitle (text, title);
    // From the first zero on, everything must be zero too. Comparing strings alone would miss
    // leftovers, since a string built from the buffer ends at that zero.
    for (int i = 0; i < 128; ++i)
    {
        if (title[i] == 0)
        {
            for (int j = i; j < 128; ++j)
                EXPECT_EQ (title[j], 0) << "the rest of the buffer is zero";
            break;
        }
    }
    // The last unit is reserved for the terminator, which limits a title to 127 units. The string
    // built next relies on it to know where to stop.
    EXPECT_EQ (title[127], 0);
    return std::u16string (reinterpret_cast<const char16_t*> (title));
}

TEST (ParameterTitle, AsciiIsOneUnitPerByteUpTo127)
{
    EXPECT_EQ (titleOf ("Cutoff"), u"Cutoff");
    EXPECT_EQ (titleOf (""), u"");
    EXPECT_EQ (titleOf (std::string (300, 'q')), std::u16string (127, u'q'));
    // The length is passed explicitly because a plain literal would end at the embedded zero. The
    // title must end there as well: a stray "cd" behind it would fail the zero-tail check in
    // titleOf.
    EXPECT_EQ (titleOf (std::string ("ab\0cd", 5)), u"ab");
}

TEST (ParameterTitle, DecodesUtf8AndNeverSplitsAPair)
{
    EXPECT_EQ (titleOf ("\xC3\xA9t\xC3\xA9"), u"été");
    EXPECT_EQ (titleOf ("\xE6\xBB\xA4\xE6\xB3\xA2"), u"滤波");
    // Four bytes in UTF-8, two units (a surrogate pair) in UTF-16. After 126 letters only one unit
    // is free, so the whole character is dropped; after 125 the pair fills units 126 and 127
    // exactly.
    const std::string emoji = "\xF0\x9F\x8E\xB9";
    EXPECT_EQ (titleOf (std::string (126, 'a') + emoji), std::u16string (126, u'a'));
    EXPECT_EQ (titleOf (std::string (125, 'a') + emoji), std::u16string (125, u'a') + u"\U0001F3B9");
    // 127 three-byte characters are 127 units: all kept.
    std::string han;
    // That makes 390 bytes, so a limit counted in bytes instead of units would cut the title far
    // too early.
    for (int i = 0; i < 130; ++i)
        han += "\xE6\xBB\xA4";
    EXPECT_EQ (titleOf (han), std::u16string (127, u'滤'));
}

TEST (ParameterTitle, ReadsBytesThatAreNotUtf8AsLatin1)
{
    // Each byte becomes the unit of the same value. The malformed forms below must not be decoded:
    // C0 AF would yield a slash, ED A0 80 the lone surrogate U+D800, and F4 90 80 80 the value
    // 0x110000.
    EXPECT_EQ (titleOf ("\xFF\xFE"), u"\u00FF\u00FE");
    EXPECT_EQ (titleOf ("caf\xE9"), u"caf\u00E9");
    EXPECT_EQ (titleOf ("\xC3"), u"\u00C3") << "a sequence cut short";
    EXPECT_EQ (titleOf ("\xC0\xAF"), u"\u00C0\u00AF") << "an overlong form";
    EXPECT_EQ (titleOf ("\xED\xA0\x80"), u"\u00ED\u00A0\u0080") << "an encoded surrogate";
    EXPECT_EQ (titleOf ("\xF4\x90\x80\x80"), u"\u00F4\u0090\u0080\u0080") << "above U+10FFFF";
    EXPECT_EQ (titleOf ("a\x80"), u"a\u0080") << "a stray continuation byte";
    EXPECT_EQ (titleOf (std::string (200, '\xE9')), std::u16string (127, u'\u00E9'));
}

// --- the pending-changes table ----------------------------------------------

// (address, value, report) of every entry, in the table's order.
using PendingEntry = std::tuple<uint64_t, float, uint64_t>;
// Collecting into a vector lets the tests compare contents, stamps and order in one step.
std::vector<PendingEntry> entriesOf (const PendingParameterChanges& table)
{
    std::vector<PendingEntry> entries;
    table.forEachStamped ([&] (uint64_t address, float value, uint64_t report) {
        entries.emplace_back (address, value, report);
    });
    return entries;
}

// Every published ID finds its own entry, with or without a prediction,
// whatever its bits; addresses a VST3 ID cannot carry, the controller
// parameters' IDs and second parameters of one address get none.
TEST (ParameterMap, FindsEveryPublishedIdAndOnlyThose)
{
    ParameterMap map;
    EXPECT_EQ (map.indexOf (0), ParameterMap::kNoEntry) << "empty before anything is added";
    std::vector<uint64_t> published;
    // 16 channels of 12 slots give 192 addresses that differ in just a few bits, the pitch-bend
    // slot 7 among them.
    for (uint64_t channel = 0; channel < 16; ++channel)
        for (uint64_t slot = 0; slot < 12; ++slot)
            published.push_back (0x9000 + channel * 0x100 + slot);
    // 0x7FFFFFFF is the highest address accepted; 0x80000000, one more, is refused below.
    for (uint64_t address : {0ull, 1ull, 0x7FFFFFFFull})
        published.push_back (address);
    for (uint64_t address : published)
        EXPECT_TRUE (map.add (unitParameter (address, -1.f, float (address & 0xFF)))) << std::hex << address;
    // The last one is a repeat of an address already added. Its different range, 5 to 6, makes it
    // visible if it replaced the first entry.
    for (uint64_t refused : {0x80000000ull, 0x10000002Aull, ~0ull, 0x1000010Aull, 0x9007ull})
        EXPECT_FALSE (map.add (unitParameter (refused, 5.f, 6.f))) << std::hex << refused;
    // Every lookup that is expected to succeed comes after this call, and no parameter is added
    // after it.
    map.seal ();
    // Equal sizes show that refused parameters took up no index, which the loop depends on: an
    // index is the position in order of adding.
    ASSERT_EQ (map.size (), published.size ());
    for (uint32_t index = 0; index < published.size (); ++index)
    {
        const uint64_t address = published[index];
        EXPECT_EQ (map.indexOf (address), index) << std::hex << address;
        EXPECT_EQ (map.indexOf (address, index), index) << "predicted right";
        // The modulo wraps the last entry's prediction to 0, so it stays a valid index that
        // belongs to another address.
        EXPECT_EQ (map.indexOf (address, (index + 1) % uint32_t (published.size ())), index) << "predicted wrong";
        EXPECT_EQ (map.indexOf (address, ParameterMap::kNoEntry), index) << "no prediction";
        EXPECT_EQ (map[index].id, address);
        // For 0x9007 this is 7; had the refused repeat overwritten it, it would be 6.
        EXPECT_EQ (map[index].conversion.range.maxValue, float (address & 0xFF)) << "the first one's range";
    }
    // 0x900C is the first slot past the published ones. 0x100009007 shares its low 32 bits with a
    // published address, so the lookup must compare all 64.
    for (uint64_t address : {2ull, 0x900Cull, 0x2Aull, 0x80000000ull, 0x1000ull, 0x100009007ull})
        EXPECT_EQ (map.indexOf (address), ParameterMap::kNoEntry) << std::hex << address;
    map.clear ();
    EXPECT_EQ (map.indexOf (1), ParameterMap::kNoEntry) << "a cleared map finds nothing";
}

TEST (PendingParameterChanges, KeepsTheLatestValuePerAddressInArrivalOrder)
{
    PendingParameterChanges table;
    EXPECT_TRUE (table.record (0x9007, 1.f, 1));
    EXPECT_TRUE (table.record (2, 2.f, 2));
    // Recording a known address replaces value and stamp but keeps its place, so 0x9007 still
    // comes before 2 in the result.
    EXPECT_TRUE (table.record (0x9007, 3.f, 3));
    // All bits set is an address like any other and must be stored and listed normally.
    EXPECT_TRUE (table.record (0xFFFFFFFFFFFFFFFFull, 4.f, 4));
    EXPECT_EQ (entriesOf (table),
               (std::vector<PendingEntry> {{0x9007, 3.f, 3}, {2, 2.f, 2}, {0xFFFFFFFFFFFFFFFFull, 4.f, 4}}));
}

TEST (PendingParameterChanges, SwapTradesContentsAndClearKeepsTheStorage)
{
    PendingParameterChanges pending, drained;
    ASSERT_TRUE (pending.reserve (1000));
    // Read back instead of assumed to be 1000, as reserve may provide more.
    const size_t capacity = pending.capacity ();
    pending.record (1, 1.f, 1);
    pending.record (2, 2.f, 2);
    pending.swap (drained);
    EXPECT_TRUE (pending.empty ());
    EXPECT_EQ (drained.size (), 2u);
    // The swap hands over the storage along with the entries, so the reserved room now belongs to
    // the other table.
    EXPECT_EQ (drained.capacity (), capacity);
    drained.clear ();
    EXPECT_TRUE (drained.empty ());
    EXPECT_EQ (drained.capacity (), capacity);
    // A cleared table finds nothing of what it held.
    drained.record (2, 5.f, 3);
    EXPECT_EQ (entriesOf (drained), (std::vector<PendingEntry> {{2, 5.f, 3}}));
}

TEST (PendingParameterChanges, GrowsKeepingEveryEntryAndItsOrder)
{
    PendingParameterChanges table;
    const size_t initial = table.capacity ();
    // More than five times the starting capacity, so the table has to grow while it holds entries.
    const size_t count = initial * 5 + 3;
    for (size_t i = 0; i < count; ++i)
        ASSERT_TRUE (table.record (0x9000 + i * 0x100, float (i), i));
    // Every second address is updated after the growth: entry 2 becomes -2 with stamp count + 2,
    // while entry 3 keeps 3 and stamp 3. An update that failed to find its entry would add a new
    // one and break the size check.
    for (size_t i = 0; i < count; i += 2)
        table.record (0x9000 + i * 0x100, -float (i), count + i);
    const auto entries = entriesOf (table);
    ASSERT_EQ (entries.size (), count);
    for (size_t i = 0; i < count; ++i)
    {
        EXPECT_EQ (std::get<0> (entries[i]), 0x9000 + i * 0x100);
        EXPECT_EQ (std::get<1> (entries[i]), i % 2 ? float (i) : -float (i));
        EXPECT_EQ (std::get<2> (entries[i]), i % 2 ? i : count + i);
    }
    EXPECT_GE (table.capacity (), count);
}

TEST (PendingParameterChanges, ReservedRoomTakesThatManyAddressesWithoutGrowing)
{
    PendingParameterChanges table;
    ASSERT_TRUE (table.reserve (500));
    const size_t capacity = table.capacity ();
    EXPECT_GE (capacity, 500u);
    // The multiplier spreads the addresses out (0, 7919, 15838 and so on) while keeping all 500
    // distinct.
    for (uint64_t address = 0; address < 500; ++address)
        table.record (address * 7919, 1.f, address);
    EXPECT_EQ (table.capacity (), capacity);
}

// The processing thread's form never grows: a new address beyond the
// capacity is refused, a known one still takes its new value.
TEST (PendingParameterChanges, RecordingWithinCapacityNeverGrows)
{
    PendingParameterChanges table;
    const size_t capacity = table.capacity ();
    // Fills the table to the last place with addresses 0 to capacity - 1, so the address equal to
    // capacity is the first unknown one.
    for (uint64_t address = 0; address < capacity; ++address)
        EXPECT_TRUE (table.recordWithinCapacity (address, 1.f)) << address;
    EXPECT_FALSE (table.recordWithinCapacity (capacity, 2.f));
    // A refusal must leave no trace of the address.
    EXPECT_FALSE (table.contains (capacity));
    EXPECT_TRUE (table.recordWithinCapacity (3, 5.f));
    EXPECT_TRUE (table.contains (3));
    EXPECT_EQ (table.capacity (), capacity);
    EXPECT_EQ (table.size (), capacity);
    // Starts at 0, so the check for 5 also fails if address 3 is never visited.
    float value = 0.f;
    table.forEach ([&] (uint64_t address, float v) {
        if (address == 3)
            value = v;
    });
    EXPECT_EQ (value, 5.f);
    table.clear ();
    EXPECT_FALSE (table.contains (3));
}

// --- the output guard -------------------------------------------------------

TEST (OutputGuard, FindsANonFiniteSampleAnywhere)
{
    // 67 is four groups of 16 plus 3. The frames tried below sit at the edges of such groups (0,
    // 15, 16, 63) and in the remainder (64, 66), where a loop over blocks is easiest to get wrong.
    constexpr int32_t kFrames = 67; // chunks and a tail
    std::vector<float> left (kFrames, 0.5f), right (kFrames, -0.5f);
    float* channels[] = {left.data (), right.data ()};
    EXPECT_TRUE (samplesAreFinite (channels, 2, kFrames));
    // The negated NaN has the other sign bit, so the check may not depend on the sign.
    for (float bad : {kNaN, kInfinity, -kInfinity, -kNaN})
    {
        for (int32_t frame : {0, 15, 16, 63, 64, 66})
        {
            for (auto* channel : {&left, &right})
            {
                // The good sample is put back after each check, so there is one bad sample at a
                // time and each position has to be found on its own.
                const float kept = (*channel)[size_t (frame)];
                (*channel)[size_t (frame)] = bad;
                EXPECT_FALSE (samplesAreFinite (channels, 2, kFrames)) << bad << " at " << frame;
                (*channel)[size_t (frame)] = kept;
            }
        }
    }
    // Beyond the frames asked about it is not looked at.
    left[kFrames - 1] = kNaN;
    EXPECT_TRUE (samplesAreFinite (channels, 2, kFrames - 1));
}

TEST (OutputGuard, LetsEveryFiniteValueThrough)
{
    // These are the extremes of the finite floats: both zeros, the smallest subnormal and the
    // largest magnitude of either sign. None may be mistaken for infinity or NaN.
    std::vector<float> samples {0.f,
                                -0.f,
                                std::numeric_limits<float>::denorm_min (),
                                std::numeric_limits<float>::max (),
                                std::numeric_limits<float>::lowest (),
                                1e-30f};
    float* channels[] = {samples.data ()};
    EXPECT_TRUE (samplesAreFinite (channels, 1, int32_t (samples.size ())));
}

TEST (OutputGuard, SilencesExactlyTheFramesAsked)
{
    std::vector<float> left (10, 1.f), right (10, 1.f);
    float* channels[] = {left.data (), right.data ()};
    // Nine of ten frames: index 8 is the last one silenced, and index 9 must keep its 1 in both
    // channels.
    silenceChannels (channels, 2, 9);
    EXPECT_EQ (left[8], 0.f);
    EXPECT_EQ (right[0], 0.f);
    EXPECT_EQ (left[9], 1.f);
    EXPECT_EQ (right[9], 1.f);
}

} // namespace
} // namespace Pelmora
