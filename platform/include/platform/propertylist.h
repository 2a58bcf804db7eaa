// Property-list values: what Foundation models with NSDictionary, NSArray,
// NSString, NSNumber, NSData and NSDate, and the UIDs of keyed archives.
// Knowingly different: NSNumber's integers, reals and booleans are kinds
// of their own here (the real classes compare 1, 1.0 and YES equal), and
// there are no mutable subclasses.
//
// A PropertyList is a plain value. Its containers, strings and data bytes are
// shared between copies until one of them is changed, the way copying an immutable
// NSDictionary only retains it: handing a large state from one owner to the
// next costs no copy of its entries. Copies may be used and dropped on
// different threads. The default value is the null kind, which stands for nil. Dictionaries keep
// their keys sorted, so that two dictionaries with the same entries are equal
// whatever order the entries were added in.
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Pelmora::platform {

class PropertyList
{
public:
    // The kinds, in the order of the alternatives of `value`.
    enum class Kind
    {
        Null,
        Dictionary,
        Array,
        String,
        Integer,
        Real,
        Boolean,
        Data,
        Date,
        Uid
    };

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
    // An integer as NSNumber holds one: signed 64 bits, or unsigned 64 bits
    // for values above INT64_MAX (isUnsigned is set for those only, so that
    // equal numbers are equal however they were made).
    struct Integer
    {
        uint64_t bits {0};
        bool isUnsigned {false};
        friend bool operator== (Integer a, Integer b) noexcept
        {
            return a.bits == b.bits && a.isUnsigned == b.isUnsigned;
        }
    };
    // A keyed archiver's object reference (CF$UID), which binary lists hold
    // as a value of its own.
    struct Uid
    {
        uint64_t value {0};
        friend bool operator== (Uid a, Uid b) noexcept { return a.value == b.value; }
    };

    PropertyList () = default; // null
    PropertyList (const PropertyList&) = default;
    PropertyList (PropertyList&&) noexcept = default;
    PropertyList& operator= (PropertyList&&) noexcept = default;
    // Copies before it lets go of the old value, so that a value may be
    // assigned a part of itself (list = list[0]).
    PropertyList& operator= (const PropertyList& other)
    {
        Value copy (other.value);
        value = std::move (copy);
        return *this;
    }

    static PropertyList dictionary (Dictionary entries = {});
    static PropertyList array (Array items = {});
    static PropertyList string (std::string utf8);
    static PropertyList integer (int64_t number);
    static PropertyList unsignedInteger (uint64_t number);
    static PropertyList real (double number);
    static PropertyList boolean (bool flag);
    static PropertyList data (Data bytes);
    static PropertyList data (const void* bytes, size_t length);
    static PropertyList date (double secondsSinceReferenceDate);
    static PropertyList uid (uint64_t value);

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
    bool isUid () const noexcept { return kind () == Kind::Uid; }
    // An integer above INT64_MAX.
    bool isUnsignedInteger () const noexcept;

    // Each accessor gives the value when the kind matches, and otherwise an
    // empty container, an empty string, zero or false, the way a message to
    // nil answers.
    const Dictionary& asDictionary () const noexcept;
    const Array& asArray () const noexcept;
    const std::string& asString () const noexcept;
    // asInteger gives an integer above INT64_MAX in two's complement;
    // asUnsignedInteger gives a negative one so.
    int64_t asInteger () const noexcept;
    uint64_t asUnsignedInteger () const noexcept;
    double asReal () const noexcept;
    bool asBoolean () const noexcept;
    const Data& asData () const noexcept;
    Date asDate () const noexcept;
    uint64_t asUid () const noexcept;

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
    // A container held by every copy of a value until one of them changes
    // it; the changing copy then takes its own.
    template <class Container>
    class Shared
    {
    public:
        explicit Shared (Container contents) : node (new Node {{1}, std::move (contents)}) {}
        Shared (const Shared& other) noexcept : node (other.node) { retain (); }
        Shared (Shared&& other) noexcept : node (other.node) { other.node = nullptr; }
        Shared& operator= (Shared other) noexcept
        {
            std::swap (node, other.node);
            return *this;
        }
        ~Shared () { release (); }

        const Container& get () const noexcept { return node ? node->contents : empty (); }
        // The contents for changing, copied first when another value shares them.
        Container& unique ()
        {
            if (!node)
                node = new Node {{1}, Container ()};
            else if (node->references.load (std::memory_order_acquire) != 1)
                *this = Shared (node->contents);
            return node->contents;
        }

        friend bool operator== (const Shared& a, const Shared& b) { return a.node == b.node || a.get () == b.get (); }

    private:
        struct Node
        {
            std::atomic<uint32_t> references;
            Container contents;
        };
        static const Container& empty () noexcept
        {
            static const Container kEmpty;
            return kEmpty;
        }
        void retain () noexcept
        {
            if (node)
                node->references.fetch_add (1, std::memory_order_relaxed);
        }
        void release () noexcept
        {
            if (node && node->references.fetch_sub (1, std::memory_order_acq_rel) == 1)
                delete node;
        }

        Node* node;
    };

    using Value = std::variant<std::monostate, Shared<Dictionary>, Shared<Array>, Shared<std::string>, Integer,
                               double, bool, Shared<Data>, Date, Uid>;
    explicit PropertyList (Value v) : value (std::move (v)) {}

    // The writer keeps one object per shared container.
    friend class BinaryPropertyListWriter;
    const void* containerIdentity () const noexcept;

    Value value;
};

// The platform's kind-of-class test for NSDictionary.
inline bool isKindOfDictionary (const PropertyList& object) noexcept
{
    return object.isDictionary ();
}

} // namespace Pelmora::platform
