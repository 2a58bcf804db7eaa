// Property-list values: what Foundation models with NSDictionary, NSArray,
// NSString, NSNumber, NSData and NSDate.
//
// A PropertyList is a plain value (copying it copies the whole tree). The
// default value is the null kind, which stands for nil. Dictionaries keep
// their keys sorted, so that two dictionaries with the same entries are equal
// whatever order the entries were added in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class PropertyList
{
public:
    // The kinds, in the order of the alternatives of `value`.
    enum class Kind { Null, Dictionary, Array, String, Integer, Real, Boolean, Data, Date };

    using Dictionary = std::map<std::string, PropertyList>;
    using Array = std::vector<PropertyList>;
    using Data = std::vector<uint8_t>;
    // A point in time as seconds since 2001-01-01 00:00:00 UTC, the
    // reference date of NSDate.
    struct Date
    {
        double secondsSinceReferenceDate {0.0};
        friend bool operator== (Date a, Date b) noexcept;
        friend bool operator!= (Date a, Date b) noexcept { return !(a == b); }
    };

    PropertyList () = default; // null

    static PropertyList dictionary (Dictionary entries = {});
    static PropertyList array (Array items = {});
    static PropertyList string (std::string utf8);
    static PropertyList integer (int64_t number);
    static PropertyList real (double number);
    static PropertyList boolean (bool flag);
    static PropertyList data (Data bytes);
    static PropertyList data (const void* bytes, size_t length);
    static PropertyList date (double secondsSinceReferenceDate);

    Kind kind () const noexcept { return static_cast<Kind> (value.index ()); }
    bool isNull () const noexcept { return kind () == Kind::Null; }
    bool isDictionary () const noexcept { return kind () == Kind::Dictionary; }
    bool isArray () const noexcept { return kind () == Kind::Array; }
    bool isString () const noexcept { return kind () == Kind::String; }
    bool isInteger () const noexcept { return kind () == Kind::Integer; }
    bool isReal () const noexcept { return kind () == Kind::Real; }
    bool isBoolean () const noexcept { return kind () == Kind::Boolean; }
    bool isData () const noexcept { return kind () == Kind::Data; }
    bool isDate () const noexcept { return kind () == Kind::Date; }

    // Each accessor gives the value when the kind matches, and otherwise an
    // empty container, an empty string, zero or false, the way a message to
    // nil answers.
    const Dictionary& asDictionary () const noexcept;
    const Array& asArray () const noexcept;
    const std::string& asString () const noexcept;
    int64_t asInteger () const noexcept;
    double asReal () const noexcept;
    bool asBoolean () const noexcept;
    const Data& asData () const noexcept;
    Date asDate () const noexcept;

    // Entries of a dictionary or items of an array; 0 for the other kinds.
    size_t size () const noexcept;
    // The value under a key of a dictionary; null when there is none.
    const PropertyList& operator[] (const std::string& key) const noexcept;
    // The item at an index of an array; null when out of range.
    const PropertyList& operator[] (size_t index) const noexcept;
    // The value under a key of a dictionary, or nullptr.
    const PropertyList* find (const std::string& key) const noexcept;

    // Builders. set() adds or replaces an entry of a dictionary, append()
    // adds an item to an array; both answer false and change nothing when
    // this value is of another kind.
    bool set (std::string key, PropertyList entry);
    bool append (PropertyList item);

    // Equal kinds and equal contents. Reals (and dates) compare by value,
    // except that NaN equals NaN, so that every value equals its own copy.
    friend bool operator== (const PropertyList& a, const PropertyList& b);
    friend bool operator!= (const PropertyList& a, const PropertyList& b) { return !(a == b); }

private:
    using Value = std::variant<std::monostate, Dictionary, Array, std::string, int64_t, double,
                               bool, Data, Date>;
    explicit PropertyList (Value v) : value (std::move (v)) {}

    Value value;
};

// The platform's kind-of-class test for NSDictionary.
inline bool isKindOfDictionary (const PropertyList& object) noexcept
{
    return object.isDictionary ();
}

} // namespace platform
