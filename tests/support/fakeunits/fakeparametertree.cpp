/*
 * Builds the parameter tree of a fake unit from its FakeUnitConfig, turning each FakeParameter
 * into a node and missing texts into null. When the config lists positions for non-parameters, the
 * tree is a subclass whose allParameters mixes plain strings in among the parameters, so that a
 * caller meets entries of another type.
 */
#include "fakeparametertree.h"

#include <algorithm>

namespace Pelmora::FakeUnits {

using namespace platform;

namespace {

constexpr AudioUnitParameterOptions kReadWrite = kAudioUnitParameterFlag_IsReadable |
                                                 kAudioUnitParameterFlag_IsWritable;
constexpr const char* kNonParameterText = "not a parameter";

class TreeWithNonParameters : public AUParameterTree
{
public:
    TreeWithNonParameters (std::vector<StrongRef<AUParameterNode>> children, std::vector<size_t> positions)
    : AUParameterTree (std::move (children)), nonParameterPositions (std::move (positions))
    {
        // The positions are indices in the finished array, which holds only when inserting from
        // the front. Two parameters with positions {2, 0} give string, parameter, string,
        // parameter; unsorted, the first string inserted would be pushed from 2 to 3.
        std::sort (nonParameterPositions.begin (), nonParameterPositions.end ());
    }

    StrongRef<NSArray> allParameters () const override
    {
        StrongRef<NSArray> parameters = AUParameterTree::allParameters ();
        std::vector<StrongRef<Object>> mixed (parameters->begin (), parameters->end ());
        for (size_t position : nonParameterPositions)
        {
            StrongRef<Object> stranger = NSString::stringWithUTF8String (kNonParameterText);
            // A position past the end is cut to the current size, so the string is appended.
            mixed.insert (mixed.begin () + std::ptrdiff_t (std::min (position, mixed.size ())), stranger);
        }
        return NSArray::arrayWithObjects (std::move (mixed));
    }

private:
    std::vector<size_t> nonParameterPositions;
};

StrongRef<NSString> textOrNil (const std::optional<std::string>& text)
{
    // A text that is present but empty still becomes a string; only a missing one gives null.
    return text ? NSString::stringWithUTF8String (text->c_str ()) : nullptr;
}

StrongRef<NSString> displayNameOf (const FakeParameter& parameter)
{
    // A lone surrogate: text the platform cannot give as UTF-8.
    static constexpr char16_t kLoneSurrogate[] = {u'A', 0xD800, u'B'};
    // This flag wins over any displayName. The length is passed because the array has no
    // terminator.
    if (parameter.displayNameWithoutUTF8)
        return NSString::stringWithCharacters (kLoneSurrogate, 3);
    return textOrNil (parameter.displayName);
}

StrongRef<NSArray> stringsOrNil (const std::vector<std::string>& texts)
{
    // An empty list means that the parameter has no value strings at all, so it gives null and not
    // an empty array.
    if (texts.empty ())
        return nullptr;
    std::vector<StrongRef<Object>> strings;
    strings.reserve (texts.size ());
    for (const std::string& text : texts)
        strings.push_back (NSString::stringWithUTF8String (text.c_str ()));
    return NSArray::arrayWithObjects (std::move (strings));
}

} // namespace

StrongRef<AUParameterTree> makeFakeParameterTree (const FakeUnitConfig& config)
{
    // A null result stands for a unit without a tree, which differs from a tree without
    // parameters.
    if (!config.hasTree)
        return nullptr;
    std::vector<StrongRef<AUParameterNode>> children;
    for (const FakeParameter& parameter : config.parameters)
        children.push_back (AUParameterTree::createParameterWithIdentifier (
            textOrNil (parameter.identifier), displayNameOf (parameter), parameter.address, parameter.minValue,
            parameter.maxValue, AudioUnitParameterUnit (parameter.unit),
            parameter.unitName ? parameter.unitName->c_str () : nullptr, kReadWrite, parameter.value,
            stringsOrNil (parameter.valueStrings)));
    if (config.nonParameterPositions.empty ())
        return AUParameterTree::createTreeWithChildren (std::move (children));
    return makeObject<TreeWithNonParameters> (std::move (children), config.nonParameterPositions);
}

} // namespace Pelmora::FakeUnits
