// The parameter tree: structure, lookup, values, observers and the
// implementor's hooks.
#include "platform/auparametertree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace Pelmora::platform::tests {
namespace {

// Checks a parameter tree from three sides: how nested groups are flattened and searched, what a
// parameter stores, and who hears of a change. A change runs through setValue: the value is
// stored, the implementor's observer is called, and then the registered observers are called on
// the same thread, leaving out the one whose token came with the call. Reading asks the
// implementor's provider while one is set and otherwise returns the stored value. Observers here
// capture test locals by reference, so changes must end before those locals go.
StrongRef<AUParameter> makeParameter (AUParameterAddress address, const char* identifier = "p", AUValue initial = 0.f)
{
    return AUParameterTree::createParameterWithIdentifier (
        identifier, identifier, address, 0.f, 100.f, kAudioUnitParameterUnit_Generic, nullptr,
        kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable, initial);
}

// Turns an array into a list of addresses in the same order, so that a test can compare the whole
// list at once. An entry that is not a parameter, such as a group, casts to null: it fails the
// test without ending it and is skipped.
std::vector<AUParameterAddress> addressesOf (const NSArray& parameters)
{
    std::vector<AUParameterAddress> addresses;
    for (const auto& object : parameters)
    {
        const auto* parameter = dynamic_cast<const AUParameter*> (object.get ());
        EXPECT_NE (parameter, nullptr) << "allParameters holds parameters only";
        if (parameter)
            addresses.push_back (parameter->address ());
    }
    return addresses;
}

// global: 1, 2; voice: 3, filter: [4, 5]; 6; an empty group; 7
StrongRef<AUParameterTree> makeNestedTree ()
{
    using Nodes = std::vector<StrongRef<AUParameterNode>>;
    // Addresses rise in depth-first order, so a flattened list of 1 to 7 proves the order of the
    // walk. A walk level by level would give 7, 1, 2, 3, 6, 4, 5 instead.
    return AUParameterTree::createTreeWithChildren ({
        AUParameterTree::createGroupWithIdentifier ("global", "Global", Nodes {makeParameter (1), makeParameter (2)}),
        AUParameterTree::createGroupWithIdentifier (
            "voice", "Voice",
            Nodes {makeParameter (3),
                   AUParameterTree::createGroupWithIdentifier ("filter", "Filter",
                                                               Nodes {makeParameter (4), makeParameter (5)}),
                   makeParameter (6)}),
        AUParameterTree::createGroupWithIdentifier ("empty", "Empty", Nodes {}),
        nullptr,
        makeParameter (7),
    });
}

TEST (AUParameterTree, AllParametersFlattensGroupsInTreeOrder)
{
    const auto tree = makeNestedTree ();
    EXPECT_EQ (addressesOf (*tree->allParameters ()), (std::vector<AUParameterAddress> {1, 2, 3, 4, 5, 6, 7}));
    // Five children were passed and one was null, so four remain. The null came after the voice
    // group, which therefore keeps index 1.
    EXPECT_EQ (tree->children ().size (), 4u) << "null children are left out";

    const auto* voice = dynamic_cast<const AUParameterGroup*> (tree->children ()[1].get ());
    ASSERT_NE (voice, nullptr);
    EXPECT_STREQ (voice->identifier ()->UTF8String (), "voice");
    EXPECT_STREQ (voice->displayName ()->UTF8String (), "Voice");
    // A group flattens only what lies below it: 3, then 4 and 5 from the nested filter group, then
    // 6.
    EXPECT_EQ (addressesOf (*voice->allParameters ()), (std::vector<AUParameterAddress> {3, 4, 5, 6}));
}

TEST (AUParameterTree, ParameterWithAddressFindsNestedParametersAndAnswersNullOtherwise)
{
    const auto tree = makeNestedTree ();
    for (AUParameterAddress address = 1; address <= 7; ++address)
    {
        const AUParameter* parameter = tree->parameterWithAddress (address);
        // Ends the test on a null result, because the next line dereferences it.
        ASSERT_NE (parameter, nullptr) << address;
        EXPECT_EQ (parameter->address (), address);
    }
    // 0 and 8 lie just outside the used range, and the complement of 0 has all bits set, the
    // largest address there is. None of them may fall back to a nearby parameter.
    EXPECT_EQ (tree->parameterWithAddress (0), nullptr);
    EXPECT_EQ (tree->parameterWithAddress (8), nullptr);
    EXPECT_EQ (tree->parameterWithAddress (~AUParameterAddress (0)), nullptr);
}

TEST (AUParameterTree, DuplicateAddressFindsTheFirstInTreeOrder)
{
    // Held in a local so that the lookup can be compared by pointer; the address could not tell
    // the two parameters apart.
    const auto first = makeParameter (5, "first");
    const auto tree = AUParameterTree::createTreeWithChildren ({first, makeParameter (5, "second")});
    EXPECT_EQ (tree->parameterWithAddress (5), first.get ());
    // The tree accepts the duplicate and still lists both, although lookup by address reaches only
    // the first.
    EXPECT_EQ (tree->allParameters ()->count (), 2u);
}

TEST (AUParameter, KeepsWhatItWasMadeWith)
{
    // The minimum 20, the initial value 440 and the maximum 20000 all differ, so arguments that
    // get swapped on the way into the parameter show up.
    const auto parameter = AUParameterTree::createParameterWithIdentifier ("cutoff", "Cutoff", 0x9000, 20.f, 20000.f,
                                                                           kAudioUnitParameterUnit_Hertz, "Hz",
                                                                           kAudioUnitParameterFlag_IsReadable, 440.f);
    EXPECT_STREQ (parameter->identifier ()->UTF8String (), "cutoff");
    EXPECT_STREQ (parameter->displayName ()->UTF8String (), "Cutoff");
    EXPECT_STREQ (parameter->unitName ()->UTF8String (), "Hz");
    EXPECT_EQ (parameter->address (), 0x9000u);
    EXPECT_EQ (parameter->minValue (), 20.f);
    EXPECT_EQ (parameter->maxValue (), 20000.f);
    EXPECT_EQ (parameter->unit (), kAudioUnitParameterUnit_Hertz);
    EXPECT_EQ (parameter->flags (), kAudioUnitParameterFlag_IsReadable);
    EXPECT_EQ (parameter->value (), 440.f);

    // Null texts stay null and do not become empty strings, so code that reads them has to check
    // before it calls UTF8String.
    const auto unnamed = AUParameterTree::createParameterWithIdentifier (nullptr, nullptr, 1, 0.f, 1.f,
                                                                         kAudioUnitParameterUnit_Generic, nullptr, 0,
                                                                         0.f);
    EXPECT_FALSE (unnamed->identifier ());
    EXPECT_FALSE (unnamed->displayName ());
    EXPECT_FALSE (unnamed->unitName ());
    EXPECT_FALSE (unnamed->valueStrings ());

    const auto indexed = AUParameterTree::createParameterWithIdentifier (
        "mode", "Mode", 2, 0.f, 1.f, kAudioUnitParameterUnit_Indexed, nullptr, 0, 0.f,
        NSArray::arrayWithObjects ({NSString::stringWithUTF8String ("Soft"),
                                    NSString::stringWithUTF8String ("Hard")}));
    // Both assertions end the test before index 1 is read, which needs a list of at least two
    // entries.
    ASSERT_TRUE (indexed->valueStrings ());
    ASSERT_EQ (indexed->valueStrings ()->count (), 2u);
    EXPECT_STREQ (static_cast<NSString*> (indexed->valueStrings ()->objectAtIndex (1))->UTF8String (), "Hard");
}

// The parameter holds its own value and needs the tree only for observers and the provider. It
// must therefore work before it joins a tree and after that tree is destroyed.
TEST (AUParameter, SetValueStoresOutsideAnyTreeAndAfterTheTreeIsGone)
{
    const auto loose = makeParameter (1);
    loose->setValue (3.f);
    EXPECT_EQ (loose->value (), 3.f);

    const auto kept = makeParameter (2);
    int notified = 0;
    {
        const auto tree = AUParameterTree::createTreeWithChildren ({kept});
        tree->tokenByAddingParameterObserver ([&] (AUParameterAddress, AUValue) { ++notified; });
        // The provider hides the stored value while it is set: setValue stores 4, yet reading
        // gives 99.
        tree->setImplementorValueProvider ([] (AUParameter*) { return 99.f; });
        kept->setValue (4.f);
        EXPECT_EQ (notified, 1);
        EXPECT_EQ (kept->value (), 99.f);
    }
    // The tree has gone out of scope while the parameter lives on, so the parameter must no longer
    // reach the tree's observer or provider. Reading gives the stored 5, and the count stays at 1.
    kept->setValue (5.f);
    EXPECT_EQ (kept->value (), 5.f);
    EXPECT_EQ (notified, 1);
}

// One observer's record of what it was told.
struct ObservedChange
{
    AUParameterAddress address;
    AUValue value;
    // The thread on which the observer was called, to show that a notification does not move to
    // another thread.
    std::thread::id thread;
    // Compares values exactly, without a tolerance. This works because the tests use values that a
    // float holds exactly, such as 12.5.
    bool operator== (const ObservedChange& other) const
    {
        return address == other.address && value == other.value && thread == other.thread;
    }
};

// Gives each test a fresh nested tree, so that observers and implementor hooks do not carry over
// from one test to the next.
class ParameterObservers : public testing::Test
{
protected:
    // The observer keeps a reference to the caller's vector and appends to it without a lock. The
    // vector must outlive the changes made to the tree, and a thread that makes changes must be
    // joined before the vector is read.
    AUParameterObserverToken addRecordingObserver (std::vector<ObservedChange>& changes)
    {
        return tree->tokenByAddingParameterObserver ([&changes] (AUParameterAddress address, AUValue value) {
            changes.push_back ({address, value, std::this_thread::get_id ()});
        });
    }

    StrongRef<AUParameterTree> tree {makeNestedTree ()};
};

TEST_F (ParameterObservers, EveryObserverButTheOriginatorIsToldOnTheChangingThread)
{
    std::vector<ObservedChange> own, other, third;
    const AUParameterObserverToken ownToken = addRecordingObserver (own);
    addRecordingObserver (other);
    addRecordingObserver (third);

    // The token marks the originator. Parameter 4 sits in a group inside a group, so its change
    // has to reach the observers at the root through both levels.
    tree->parameterWithAddress (4)->setValue (12.5f, ownToken);
    EXPECT_TRUE (own.empty ()) << "the originator is not told of its own change";
    const std::vector<ObservedChange> expected {{4, 12.5f, std::this_thread::get_id ()}};
    EXPECT_EQ (other, expected);
    EXPECT_EQ (third, expected);
    EXPECT_EQ (tree->parameterWithAddress (4)->value (), 12.5f);

    std::thread changer ([&] { tree->parameterWithAddress (7)->setValue (1.f); });
    // The id has to be read before the join, because a joined thread object no longer reports the
    // id it had.
    const std::thread::id changerId = changer.get_id ();
    changer.join ();
    ASSERT_EQ (own.size (), 1u) << "without an originator everybody is told";
    EXPECT_EQ (own[0], (ObservedChange {7, 1.f, changerId}));
    // One entry comes from the change of parameter 4 and one from parameter 7.
    EXPECT_EQ (other.size (), 2u);
}

TEST_F (ParameterObservers, RemovedObserverIsNotToldAnyMore)
{
    std::vector<ObservedChange> removed, kept;
    const AUParameterObserverToken token = addRecordingObserver (removed);
    addRecordingObserver (kept);
    // This first change reaches both observers and the second only the kept one, which gives the
    // counts 1 and 2.
    tree->parameterWithAddress (1)->setValue (1.f);
    tree->removeParameterObserver (token);
    tree->parameterWithAddress (1)->setValue (2.f);
    EXPECT_EQ (removed.size (), 1u);
    EXPECT_EQ (kept.size (), 2u);

    tree->removeParameterObserver (token); // twice, unknown and null are ignored
    // This token points to no object, so removal may compare it but must not dereference it.
    tree->removeParameterObserver (reinterpret_cast<AUParameterObserverToken> (0x1234));
    tree->removeParameterObserver (nullptr);
    tree->parameterWithAddress (1)->setValue (3.f);
    EXPECT_EQ (kept.size (), 3u);
}

TEST_F (ParameterObservers, TokensAreUniqueAndNotNull)
{
    const auto otherTree = makeNestedTree ();
    std::vector<AUParameterObserverToken> tokens;
    for (int i = 0; i < 50; ++i)
    {
        // Even values of i register with otherTree and odd ones with tree, so tokens have to be
        // unique across trees and not just within one.
        const AUParameterObserverToken token = (i % 2 ? tree : otherTree)->tokenByAddingParameterObserver (nullptr);
        EXPECT_NE (token, nullptr);
        tokens.push_back (token);
        if (i % 3 == 0)
            (i % 2 ? tree : otherTree)->removeParameterObserver (token); // freed tokens are not given out again
    }
    // Sorting puts equal tokens side by side, so one pass over neighbours finds a duplicate among
    // all 50.
    std::sort (tokens.begin (), tokens.end ());
    EXPECT_EQ (std::adjacent_find (tokens.begin (), tokens.end ()), tokens.end ());
    tree->parameterWithAddress (1)->setValue (1.f); // null observers are not called
}

TEST_F (ParameterObservers, ImplementorObserverHearsEveryChangeFirst)
{
    std::vector<std::string> calls;
    tree->setImplementorValueObserver ([&] (AUParameter* parameter, AUValue value) {
        calls.push_back ("implementor " + std::to_string (parameter->address ()) + " " + std::to_string (int (value)));
        EXPECT_EQ (parameter->value (), value) << "the value is stored before anybody hears of it";
    });
    const AUParameterObserverToken token = tree->tokenByAddingParameterObserver (
        [&] (AUParameterAddress address, AUValue) { calls.push_back ("observer " + std::to_string (address)); });

    tree->parameterWithAddress (3)->setValue (42.f);
    // The token leaves out the ordinary observer but not the implementor's hook, so the expected
    // list ends with "implementor 5 7" and has no observer entry for 5.
    tree->parameterWithAddress (5)->setValue (7.f, token);
    EXPECT_EQ (calls, (std::vector<std::string> {"implementor 3 42", "observer 3", "implementor 5 7"}));
}

TEST_F (ParameterObservers, ImplementorProviderAnswersValues)
{
    AUParameter* parameter = tree->parameterWithAddress (2);
    parameter->setValue (10.f);
    EXPECT_EQ (parameter->value (), 10.f);
    // Answers from the address alone: parameter 2 gives 200 and parameter 6 gives 600, whatever is
    // stored in them.
    tree->setImplementorValueProvider ([] (AUParameter* p) { return AUValue (p->address ()) * 100.f; });
    EXPECT_EQ (parameter->value (), 200.f);
    EXPECT_EQ (tree->parameterWithAddress (6)->value (), 600.f);
    tree->setImplementorValueProvider (nullptr);
    // The stored 10 comes back once the provider is cleared, so the provider's answers were not
    // written into the parameter.
    EXPECT_EQ (parameter->value (), 10.f);
}

TEST_F (ParameterObservers, ObserverMayRemoveItselfDuringItsCall)
{
    int calls = 0;
    AUParameterObserverToken token = nullptr;
    // The token is captured by reference because it is known only after registration returns. A
    // copy taken here would still be null when the observer removes itself.
    token = tree->tokenByAddingParameterObserver ([&] (AUParameterAddress, AUValue) {
        ++calls;
        tree->removeParameterObserver (token);
    });
    std::vector<ObservedChange> other;
    addRecordingObserver (other);
    tree->parameterWithAddress (1)->setValue (1.f);
    tree->parameterWithAddress (1)->setValue (2.f);
    EXPECT_EQ (calls, 1);
    // This observer was registered after the one that removes itself. A removal in the middle of a
    // notification must not make the tree skip it.
    EXPECT_EQ (other.size (), 2u);
}

TEST_F (ParameterObservers, ObserverMayAddAnotherDuringItsCall)
{
    std::vector<ObservedChange> added;
    bool addedOnce = false;
    tree->tokenByAddingParameterObserver ([&] (AUParameterAddress, AUValue) {
        // The adding observer hears both changes, and this flag limits it to one registration.
        if (!addedOnce)
        {
            addedOnce = true;
            addRecordingObserver (added);
        }
    });
    tree->parameterWithAddress (1)->setValue (1.f);
    EXPECT_TRUE (added.empty ()) << "an observer added during a notification starts with the next change";
    tree->parameterWithAddress (2)->setValue (2.f);
    ASSERT_EQ (added.size (), 1u);
    EXPECT_EQ (added[0].address, 2u);
}

TEST_F (ParameterObservers, ObserverMaySetOtherValuesOfTheTree)
{
    // A preset-like parameter whose change sets others.
    tree->tokenByAddingParameterObserver ([&] (AUParameterAddress address, AUValue value) {
        if (address == 1)
            for (AUParameterAddress other = 2; other <= 4; ++other)
                tree->parameterWithAddress (other)->setValue (value + static_cast<AUValue> (other));
    });
    std::vector<ObservedChange> seen;
    addRecordingObserver (seen);
    tree->parameterWithAddress (1)->setValue (10.f);
    EXPECT_EQ (tree->parameterWithAddress (4)->value (), 14.f);
    EXPECT_EQ (seen.size (), 4u);
}

} // namespace
} // namespace Pelmora::platform::tests
