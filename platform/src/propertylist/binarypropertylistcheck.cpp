#include "binarypropertylistcheck.h"

#include "binarypropertylistformat.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Pelmora::platform {

namespace {

using BinaryPropertyListFormat::kHeaderSize;
using BinaryPropertyListFormat::kTrailerSize;

// Estimated memory of what the reader makes from a list, on top of the
// bytes it copies out of it. Every object that the reader shares by its
// index (a string, data, a container) is made once, whatever refers to it;
// a reference to an object costs a value in an array or an entry in a
// dictionary's map; a key longer than a string keeps inline is copied into
// every dictionary that has it. Each figure is at least what it stands for.
constexpr uint64_t kSharedObjectCost = 128; // its shared node and its place in the reader's table
constexpr uint64_t kArrayValueCost = 32;
constexpr uint64_t kDictionaryEntryCost = 96; // the map's node with a short key inline
constexpr uint64_t kInlineKeyBytes = 15;
// The expansion budget: a fixed allowance plus a share per input byte. Each
// object and each reference takes at least one byte of the list (offsets
// and references of one byte, the smallest objects two), so no list costs
// more than this share per byte when sharing is counted as the reader
// shares: every well-formed list of any size is admitted, and memory stays
// within this multiple of the input. What lies beyond it copies long keys
// over and over.
constexpr uint64_t kBaseExpansionBudget = uint64_t {16} << 20;
constexpr uint64_t kExpansionBudgetPerInputByte = 64;

// Object markers: the high nibble is the type, the low nibble a size or a
// count (0xF: the count follows as an integer object).
constexpr uint8_t kTypeSimple = 0x0, kTypeInteger = 0x1, kTypeReal = 0x2, kTypeDate = 0x3, kTypeData = 0x4,
                  kTypeAsciiString = 0x5, kTypeUtf16String = 0x6, kTypeUid = 0x8, kTypeArray = 0xA, kTypeSet = 0xC,
                  kTypeDictionary = 0xD;
constexpr uint8_t kSimpleFalse = 0x8, kSimpleTrue = 0x9, kCountFollows = 0xF;

using BinaryPropertyListFormat::readBigEndian;

uint64_t addSaturated (uint64_t a, uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// One object as far as the graph walk needs it.
struct ObjectShape
{
    uint8_t type {0};
    uint64_t ownCost {0};                // made once: scalars cost only where they are referred to
    uint64_t copyCost {0};               // a key's copy in one dictionary
    const uint8_t* content {nullptr};    // strings, data and containers
    uint64_t count {0};                  // their bytes, units or entries
    const uint8_t* references {nullptr}; // containers only
    uint64_t referenceCount {0};
    uint64_t keyCount {0}; // dictionaries: the first keyCount references are keys
};

class GraphCheck
{
public:
    GraphCheck (const uint8_t* listBytes, size_t listLength, uint32_t depthLimit)
    : bytes (listBytes), length (listLength), maxDepth (depthLimit)
    {
    }

    BinaryPropertyListCheck run ()
    {
        if (length < kHeaderSize + kTrailerSize)
            return BinaryPropertyListCheck::Corrupt;
        if (std::memcmp (bytes + 6, "00", 2) != 0)
            return BinaryPropertyListCheck::UnknownVersion;
        if (!readTrailer () || !walkFromRoot ())
            return BinaryPropertyListCheck::Corrupt;
        return BinaryPropertyListCheck::Valid;
    }

private:
    bool readTrailer ()
    {
        BinaryPropertyListFormat::Trailer trailer;
        if (!BinaryPropertyListFormat::readTrailer (bytes, length, trailer))
            return false;
        offsetSize = trailer.offsetSize;
        referenceSize = trailer.referenceSize;
        objectCount = trailer.objectCount;
        rootIndex = trailer.rootIndex;
        tableOffset = trailer.tableOffset;
        return true;
    }

    // Reads the count of a data, string or container object, advancing `p`.
    bool readCount (uint8_t info, const uint8_t*& p, const uint8_t* end, uint64_t& count) const
    {
        if (info != kCountFollows)
        {
            count = info;
            return true;
        }
        if (p >= end || (*p >> 4) != kTypeInteger || (*p & 0x0F) > 3)
            return false;
        const size_t width = size_t {1} << (*p & 0x0F);
        ++p;
        if (static_cast<size_t> (end - p) < width)
            return false;
        count = readBigEndian (p, width);
        p += width;
        return true;
    }

    // Checks that object `index` lies within the object area and describes it.
    bool describe (uint64_t index, ObjectShape& shape) const
    {
        const uint64_t offset = readBigEndian (bytes + tableOffset + index * offsetSize, offsetSize);
        if (offset < kHeaderSize || offset >= tableOffset)
            return false;
        const uint8_t* p = bytes + offset;
        const uint8_t* end = bytes + tableOffset;
        const uint8_t type = *p >> 4;
        const uint8_t info = *p & 0x0F;
        ++p;
        const auto available = static_cast<uint64_t> (end - p);
        shape = ObjectShape {};
        shape.type = type;

        switch (type)
        {
            case kTypeSimple: return info == kSimpleFalse || info == kSimpleTrue;
            case kTypeInteger: return info <= 4 && (uint64_t {1} << info) <= available;
            case kTypeReal: return (info == 2 || info == 3) && (uint64_t {1} << info) <= available;
            case kTypeDate: return info == 3 && 8 <= available;
            case kTypeUid: return uint64_t {info} + 1 <= available;
            default: break;
        }

        uint64_t count = 0;
        if (!readCount (info, p, end, count))
            return false;
        const auto remaining = static_cast<uint64_t> (end - p);
        shape.content = p;
        shape.count = count;
        // What the text or bytes take once read (UTF-16 becomes at most
        // three bytes of UTF-8 per unit), and a container's own node.
        const uint64_t contentBytes = type == kTypeUtf16String ? 3 * count + 1 : count + 1;
        shape.ownCost = addSaturated (kSharedObjectCost, contentBytes);
        shape.copyCost = contentBytes > kInlineKeyBytes + 1 ? contentBytes : 0;
        switch (type)
        {
            case kTypeData:
            case kTypeAsciiString: return count <= remaining;
            case kTypeUtf16String: return count <= remaining / 2;
            case kTypeArray:
            case kTypeSet:
                shape.ownCost = kSharedObjectCost;
                shape.references = p;
                shape.referenceCount = count;
                return count <= remaining / referenceSize;
            case kTypeDictionary:
                shape.ownCost = kSharedObjectCost;
                shape.references = p; // all keys, then all values
                shape.referenceCount = 2 * count;
                shape.keyCount = count;
                return count <= remaining / (uint64_t {2} * referenceSize);
            default: return false;
        }
    }

    // Dictionary keys are strings; NUL characters in them are fine.
    static bool isAcceptableKey (const ObjectShape& shape)
    {
        return shape.type == kTypeAsciiString || shape.type == kTypeUtf16String;
    }

    // Depth-first walk over the object graph with memoised results, so that
    // a shared object is looked at once however often it is referenced.
    bool walkFromRoot ()
    {
        const uint64_t budget = addSaturated (kBaseExpansionBudget, length > UINT64_MAX / kExpansionBudgetPerInputByte
                                                                        ? UINT64_MAX
                                                                        : length * kExpansionBudgetPerInputByte);
        // One allocation for the whole walk's memo; the path never holds
        // more containers than the list has or the depth allows.
        memo.assign (objectCount, Memo {});
        path.reserve (std::min<uint64_t> (maxDepth, objectCount));

        uint32_t rootHeight = 0;
        uint64_t rootCost = 0;
        if (!enter (rootIndex, false, rootHeight, rootCost))
            return false;

        while (!path.empty ())
        {
            Frame& frame = path.back ();
            if (frame.nextReference < frame.shape.referenceCount)
            {
                const uint64_t child =
                    readBigEndian (frame.shape.references + frame.nextReference * referenceSize, referenceSize);
                const bool isKey = frame.nextReference < frame.shape.keyCount;
                ++frame.nextReference;
                if (child >= objectCount || memo[child].mark == kOnPath)
                    return false; // dangling reference or cycle
                // The place the reference takes in its container; a key's
                // is its dictionary entry, counted with the value.
                if (!isKey)
                    frame.cost =
                        addSaturated (frame.cost, frame.shape.keyCount > 0 ? kDictionaryEntryCost : kArrayValueCost);
                uint32_t height = 0;
                uint64_t cost = 0;
                // The frame is not used again once a child container goes
                // onto the path, which may move the frames.
                if (!enter (child, isKey, height, cost))
                    return false;
                if (memo[child].mark != kOnPath) // finished at once: shared or a scalar
                    frame.absorb (height, cost);
            }
            else
            {
                const uint32_t height = frame.maxChildHeight + 1;
                const uint64_t cost = frame.cost;
                const uint64_t index = frame.index;
                path.pop_back ();
                if (height > maxDepth || cost > budget)
                    return false;
                memo[index] = Memo {kFinished + height, cost};
                if (!path.empty ())
                    path.back ().absorb (height, cost);
            }
        }
        return memo[rootIndex].cost <= budget;
    }

    // Starts on an object: a finished one gives its memoised result, a
    // scalar is finished at once, and a container goes onto the path. A key
    // is described once whether or not it was met before, for its check.
    bool enter (uint64_t index, bool isKey, uint32_t& height, uint64_t& cost)
    {
        Memo& entry = memo[index];
        if (entry.mark >= kFinished && !isKey)
        {
            // Made already, and shared by this reference (or a scalar,
            // which costs only its place).
            height = entry.mark - kFinished;
            cost = 0;
            return true;
        }
        ObjectShape shape;
        if (!describe (index, shape) || (isKey && !isAcceptableKey (shape)))
            return false;
        if (isKey)
        {
            // Keys are copied into each dictionary, not shared; the object
            // stays unmade for a reference to it as a value.
            cost = shape.copyCost;
            height = 0;
            return true;
        }
        if (!shape.references)
        {
            entry = Memo {kFinished, shape.ownCost};
            cost = shape.ownCost;
            height = 0;
            return true;
        }
        if (path.size () >= maxDepth)
            return false;
        entry.mark = kOnPath;
        path.push_back (Frame {index, shape, 0, 0, shape.ownCost});
        return true;
    }

    struct Frame
    {
        uint64_t index;
        ObjectShape shape;
        uint64_t nextReference;
        uint32_t maxChildHeight;
        uint64_t cost;

        void absorb (uint32_t childHeight, uint64_t childCost)
        {
            maxChildHeight = std::max (maxChildHeight, childHeight);
            cost = addSaturated (cost, childCost);
        }
    };

    static constexpr uint32_t kUnvisited = 0;
    static constexpr uint32_t kOnPath = 1;
    static constexpr uint32_t kFinished = 2; // + the object's height

    const uint8_t* bytes;
    const size_t length;
    const uint32_t maxDepth;

    uint8_t offsetSize {0};
    uint8_t referenceSize {0};
    uint64_t objectCount {0};
    uint64_t rootIndex {0};
    uint64_t tableOffset {0};

    // An object's state in the walk and, once finished, its expansion cost.
    struct Memo
    {
        uint32_t mark {kUnvisited};
        uint64_t cost {0};
    };

    std::vector<Memo> memo;
    std::vector<Frame> path;
};

} // namespace

BinaryPropertyListCheck checkBinaryPropertyList (const uint8_t* bytes, size_t length, uint32_t maxDepth)
{
    return GraphCheck (bytes, length, maxDepth).run ();
}

} // namespace Pelmora::platform
