/*
 * Builds, reads, edits and compares property-list values held as one variant. The factories pick
 * the alternative, and larger contents go behind a Shared wrapper that the accessors read with get
 * () and the two editing methods write through unique (). Reading does not fail: an accessor for
 * another kind, a missing key or an index past the end gives an empty or zero fallback. Some
 * fallbacks come back by reference, so they are objects of this namespace that outlive the call.
 */
#include "platform/propertylist.h"

#include <cmath>
#include <cstdint>

namespace Pelmora::platform {

namespace {

const PropertyList kNull;
const PropertyList::Dictionary kEmptyDictionary;
const PropertyList::Array kEmptyArray;
const std::string kEmptyString;
const PropertyList::Data kEmptyData;

// Two NaNs count as the same number, so a value holding NaN still equals itself; plain == would
// say it differs. 0.0 and -0.0 are equal.
bool sameNumber (double a, double b)
{
    return a == b || (std::isnan (a) && std::isnan (b));
}

} // namespace

PropertyList PropertyList::dictionary (Dictionary entries)
{
    return PropertyList (Value (Shared<Dictionary> (std::move (entries))));
}

PropertyList PropertyList::array (Array items)
{
    return PropertyList (Value (Shared<Array> (std::move (items))));
}

PropertyList PropertyList::string (std::string utf8)
{
    return PropertyList (Value (Shared<std::string> (std::move (utf8))));
}

PropertyList PropertyList::integer (int64_t number)
{
    // The bits are kept as they are: -1 is stored as 0xFFFFFFFFFFFFFFFF with the flag false, and
    // asInteger () casts it back to -1.
    return PropertyList (Value (Integer {static_cast<uint64_t> (number), false}));
}

PropertyList PropertyList::unsignedInteger (uint64_t number)
{
    // The flag is set only for numbers int64_t cannot hold, so 5 is stored exactly as integer (5)
    // stores it, while 9223372036854775808 gets the flag.
    return PropertyList (Value (Integer {number, number > uint64_t (INT64_MAX)}));
}

PropertyList PropertyList::uid (uint64_t uidValue)
{
    return PropertyList (Value (Uid {uidValue}));
}

PropertyList PropertyList::real (double number)
{
    return PropertyList (Value (std::in_place_type<double>, number));
}

PropertyList PropertyList::boolean (bool flag)
{
    return PropertyList (Value (std::in_place_type<bool>, flag));
}

PropertyList PropertyList::data (Data bytes)
{
    return PropertyList (Value (Shared<Data> (std::move (bytes))));
}

PropertyList PropertyList::data (const void* bytes, size_t length)
{
    const auto* first = static_cast<const uint8_t*> (bytes);
    // A null pointer gives empty data whatever the length says; otherwise the bytes are copied,
    // and the caller keeps its buffer.
    return data (bytes ? Data (first, first + length) : Data ());
}

PropertyList PropertyList::date (double secondsSinceReferenceDate)
{
    return PropertyList (Value (Date {secondsSinceReferenceDate}));
}

const PropertyList::Dictionary& PropertyList::asDictionary () const noexcept
{
    const auto* entries = std::get_if<Shared<Dictionary>> (&value);
    return entries ? entries->get () : kEmptyDictionary;
}

const PropertyList::Array& PropertyList::asArray () const noexcept
{
    const auto* items = std::get_if<Shared<Array>> (&value);
    return items ? items->get () : kEmptyArray;
}

const std::string& PropertyList::asString () const noexcept
{
    const auto* text = std::get_if<Shared<std::string>> (&value);
    return text ? text->get () : kEmptyString;
}

int64_t PropertyList::asInteger () const noexcept
{
    // A number above INT64_MAX comes out negative here: 18446744073709551615 reads as -1. Ask
    // isUnsignedInteger () first where that matters.
    return static_cast<int64_t> (asUnsignedInteger ());
}

uint64_t PropertyList::asUnsignedInteger () const noexcept
{
    const auto* number = std::get_if<Integer> (&value);
    return number ? number->bits : 0;
}

bool PropertyList::isUnsignedInteger () const noexcept
{
    const auto* number = std::get_if<Integer> (&value);
    return number && number->isUnsigned;
}

uint64_t PropertyList::asUid () const noexcept
{
    const auto* reference = std::get_if<Uid> (&value);
    return reference ? reference->value : 0;
}

const void* PropertyList::containerIdentity () const noexcept
{
    if (const auto* entries = std::get_if<Shared<Dictionary>> (&value))
        return &entries->get ();
    if (const auto* items = std::get_if<Shared<Array>> (&value))
        return &items->get ();
    return nullptr;
}

double PropertyList::asReal () const noexcept
{
    const auto* number = std::get_if<double> (&value);
    return number ? *number : 0.0;
}

bool PropertyList::asBoolean () const noexcept
{
    const auto* flag = std::get_if<bool> (&value);
    return flag ? *flag : false;
}

const PropertyList::Data& PropertyList::asData () const noexcept
{
    const auto* bytes = std::get_if<Shared<Data>> (&value);
    return bytes ? bytes->get () : kEmptyData;
}

PropertyList::Date PropertyList::asDate () const noexcept
{
    const auto* when = std::get_if<Date> (&value);
    return when ? *when : Date {};
}

// Counts entries or items only; a string or data gives 0, not its length.
size_t PropertyList::size () const noexcept
{
    if (isDictionary ())
        return asDictionary ().size ();
    if (isArray ())
        return asArray ().size ();
    return 0;
}

const PropertyList* PropertyList::find (const std::string& key) const noexcept
{
    if (!isDictionary ())
        return nullptr;
    const Dictionary& entries = asDictionary ();
    auto found = entries.find (key);
    return found == entries.end () ? nullptr : &found->second;
}

// A missing key and an entry that is itself null look the same here; find () tells them apart.
// Because a reference always comes back, lookups can be chained even when the first key is
// missing.
const PropertyList& PropertyList::operator[] (const std::string& key) const noexcept
{
    const auto* entry = find (key);
    return entry ? *entry : kNull;
}

const PropertyList& PropertyList::operator[] (size_t index) const noexcept
{
    const Array& items = asArray ();
    // For a value that is no array, asArray () is empty, so every index is out of range and gives
    // kNull.
    return index < items.size () ? items[index] : kNull;
}

bool PropertyList::set (std::string key, PropertyList entry)
{
    auto* entries = std::get_if<Shared<Dictionary>> (&value);
    if (!entries)
        return false;
    // An entry already under this key is replaced. A value that is no dictionary was refused above
    // and stays unchanged.
    entries->unique ()[std::move (key)] = std::move (entry);
    return true;
}

bool PropertyList::append (PropertyList item)
{
    auto* items = std::get_if<Shared<Array>> (&value);
    if (!items)
        return false;
    items->unique ().push_back (std::move (item));
    return true;
}

bool operator== (PropertyList::Date a, PropertyList::Date b) noexcept
{
    return sameNumber (a.secondsSinceReferenceDate, b.secondsSinceReferenceDate);
}

bool operator== (const PropertyList& a, const PropertyList& b)
{
    // Reals are taken out first because the variant would compare them with plain ==, under which
    // NaN differs from itself. Kinds are not converted: real 1.0 and integer 1 are unequal.
    if (a.isReal () && b.isReal ())
        return sameNumber (a.asReal (), b.asReal ());
    // Same kind and equal alternative; containers compare element by element
    // (a dictionary in key order), which comes back here for nested values.
    return a.value == b.value;
}

} // namespace Pelmora::platform
