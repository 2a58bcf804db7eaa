/*
 * Implements a tree of parameters and groups that is linked and indexed by address when it is
 * constructed. Setting a parameter stores the value in the parameter itself, then goes up to the
 * owning tree, which calls the implementor's hook and after it the registered observers. Reading
 * takes the stored value and lets the tree's provider, if there is one, replace it. A parameter
 * without a tree simply stores and returns its value. The nodes point back to the tree without
 * owning it, so the tree clears those links when it is destroyed.
 */
#include "platform/auparametertree.h"

#include "parameterobserverlist.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace Pelmora::platform {

struct AUParameterTree::Impl
{
    // Built once at construction, then only read: no lock needed.
    std::unordered_map<AUParameterAddress, AUParameter*> parametersByAddress;

    // The implementor's hooks are copied out under this lock and called
    // outside it, so a hook may itself set values or replace the hooks.
    mutable std::mutex implementorMutex;
    // Either hook may be empty, which means that there is none.
    AUImplementorValueObserver valueObserver;
    AUImplementorValueProvider valueProvider;

    internal::ParameterObserverList observers;
};

namespace {

// Groups and trees filter their children through this when they are built, because the walks over
// the nodes dereference every entry without checking it.
std::vector<StrongRef<AUParameterNode>> withoutNulls (std::vector<StrongRef<AUParameterNode>> nodes)
{
    nodes.erase (std::remove (nodes.begin (), nodes.end (), StrongRef<AUParameterNode> ()), nodes.end ());
    return nodes;
}

// Every parameter below the nodes, groups flattened depth first.
void collectParameters (const std::vector<StrongRef<AUParameterNode>>& nodes,
                        std::vector<StrongRef<Object>>& parameters)
{
    for (const auto& node : nodes)
    {
        // Groups do not appear in the result themselves: the nodes P1, G(P2, P3), P4 give P1, P2,
        // P3, P4. The parameter stays owned by its parent, so the result retains a reference of
        // its own.
        if (auto* parameter = dynamic_cast<AUParameter*> (node.get ()))
            parameters.push_back (StrongRef<Object>::retain (parameter));
        else if (const auto* group = dynamic_cast<const AUParameterGroup*> (node.get ()))
            collectParameters (group->children (), parameters);
    }
}

} // namespace

//------------------------------------------------------------------------------
AUParameter::AUParameter (StrongRef<NSString> identifier, StrongRef<NSString> name, AUParameterAddress address,
                          AUValue min, AUValue max, AudioUnitParameterUnit unit, StrongRef<NSString> unitName,
                          AudioUnitParameterOptions flags, AUValue initialValue, StrongRef<NSArray> valueStrings)
: AUParameterNode (std::move (identifier), std::move (name))
, parameterAddress (address)
, minimum (min)
, maximum (max)
, parameterUnit (unit)
, unitNameText (std::move (unitName))
, options (flags)
, valueStringList (std::move (valueStrings))
, storedValue (initialValue)
{
}

// A provider's answer wins over the stored value but is not written back, so the stored value
// shows again once the provider is removed.
AUValue AUParameter::value () const
{
    const AUValue stored = storedValue.load (std::memory_order_acquire);
    const AUParameterTree* owner = owningTree ();
    return owner ? owner->providedValue (*this, stored) : stored;
}

void AUParameter::setValue (AUValue value, AUParameterObserverToken originator)
{
    // The value is stored before anyone is told, so a hook or observer that reads the stored value
    // finds the new one. There is no comparison with the old value: setting the same value again
    // notifies again.
    storedValue.store (value, std::memory_order_release);
    if (AUParameterTree* owner = owningTree ())
        owner->valueChanged (*this, value, originator);
}

//------------------------------------------------------------------------------
StrongRef<NSArray> AUParameterGroup::allParameters () const
{
    std::vector<StrongRef<Object>> parameters;
    collectParameters (childNodes, parameters);
    return NSArray::arrayWithObjects (std::move (parameters));
}

//------------------------------------------------------------------------------
StrongRef<AUParameter> AUParameterTree::createParameterWithIdentifier (
    const char* identifier, const char* name, AUParameterAddress address, AUValue min, AUValue max,
    AudioUnitParameterUnit unit, const char* unitName, AudioUnitParameterOptions flags, AUValue initialValue,
    StrongRef<NSArray> valueStrings)
{
    return createParameterWithIdentifier (NSString::stringWithUTF8String (identifier),
                                          NSString::stringWithUTF8String (name), address, min, max, unit, unitName,
                                          flags, initialValue, std::move (valueStrings));
}

StrongRef<AUParameter> AUParameterTree::createParameterWithIdentifier (
    StrongRef<NSString> identifier, StrongRef<NSString> name, AUParameterAddress address, AUValue min, AUValue max,
    AudioUnitParameterUnit unit, const char* unitName, AudioUnitParameterOptions flags, AUValue initialValue,
    StrongRef<NSArray> valueStrings)
{
    // The object comes straight from new and has no other owner yet, so it is adopted rather than
    // retained.
    return StrongRef<AUParameter>::adopt (new AUParameter (std::move (identifier), std::move (name), address, min,
                                                           max, unit, NSString::stringWithUTF8String (unitName),
                                                           flags, initialValue, std::move (valueStrings)));
}

StrongRef<AUParameterGroup> AUParameterTree::createGroupWithIdentifier (
    const char* identifier, const char* name, std::vector<StrongRef<AUParameterNode>> children)
{
    return StrongRef<AUParameterGroup>::adopt (new AUParameterGroup (NSString::stringWithUTF8String (identifier),
                                                                     NSString::stringWithUTF8String (name),
                                                                     withoutNulls (std::move (children))));
}

StrongRef<AUParameterTree> AUParameterTree::createTreeWithChildren (std::vector<StrongRef<AUParameterNode>> children)
{
    return StrongRef<AUParameterTree>::adopt (new AUParameterTree (std::move (children)));
}

// The base class receives the filtered children first and impl is created next; both must exist
// before the indexer runs. The tree is itself a group, with neither identifier nor name.
AUParameterTree::AUParameterTree (std::vector<StrongRef<AUParameterNode>> nodes)
: AUParameterGroup (nullptr, nullptr, withoutNulls (std::move (nodes))), impl (std::make_unique<Impl> ())
{
    // Point every node at this tree and index the parameters; with a
    // duplicate address the first parameter in tree order is found.
    struct Indexer
    {
        AUParameterTree& tree;
        void visit (const std::vector<StrongRef<AUParameterNode>>& nodes)
        {
            for (const auto& node : nodes)
            {
                // A node that already belonged to another tree now reports to this one.
                node->tree = &tree;
                // emplace leaves an existing key alone. If A and, further on, B both have address
                // 5, looking up 5 gives A, though B still belongs to the tree and notifies through
                // it.
                if (auto* parameter = dynamic_cast<AUParameter*> (node.get ()))
                    tree.impl->parametersByAddress.emplace (parameter->address (), parameter);
                else if (const auto* group = dynamic_cast<const AUParameterGroup*> (node.get ()))
                    visit (group->children ());
            }
        }
    };
    Indexer {*this}.visit (children ());
}

AUParameterTree::~AUParameterTree ()
{
    // Nodes held elsewhere must not reach a destroyed tree.
    struct Unlinker
    {
        const AUParameterTree* tree;
        void visit (const std::vector<StrongRef<AUParameterNode>>& nodes)
        {
            for (const auto& node : nodes)
            {
                // The node may have been put into a newer tree since. If it went from tree A to
                // tree B, destroying A must leave its link to B intact.
                if (node->tree == tree)
                    node->tree = nullptr;
                if (const auto* group = dynamic_cast<const AUParameterGroup*> (node.get ()))
                    visit (group->children ());
            }
        }
    };
    // This runs in the destructor body, while the base class still holds the children and the walk
    // can reach them.
    Unlinker {this}.visit (children ());
}

// Returns a plain pointer without adding a reference, or null for an unknown address. A caller
// that keeps the parameter beyond the tree's life needs its own reference.
AUParameter* AUParameterTree::parameterWithAddress (AUParameterAddress address) const
{
    const auto found = impl->parametersByAddress.find (address);
    return found == impl->parametersByAddress.end () ? nullptr : found->second;
}

AUParameterObserverToken AUParameterTree::tokenByAddingParameterObserver (AUParameterObserver observer)
{
    return impl->observers.add (std::move (observer));
}

void AUParameterTree::removeParameterObserver (AUParameterObserverToken token)
{
    // Called outside a notification of this tree, this waits for running observer calls to finish,
    // so the caller must not hold a lock that an observer needs.
    impl->observers.remove (token);
}

void AUParameterTree::setImplementorValueObserver (AUImplementorValueObserver observer)
{
    // The lock covers the exchange, not calls of the hook. A thread that copied the old hook just
    // before may still be running it after this returns.
    std::lock_guard<std::mutex> lock (impl->implementorMutex);
    impl->valueObserver = std::move (observer);
}

void AUParameterTree::setImplementorValueProvider (AUImplementorValueProvider provider)
{
    std::lock_guard<std::mutex> lock (impl->implementorMutex);
    impl->valueProvider = std::move (provider);
}

void AUParameterTree::valueChanged (AUParameter& parameter, AUValue value, AUParameterObserverToken originator)
{
    AUImplementorValueObserver implementor;
    {
        std::lock_guard<std::mutex> lock (impl->implementorMutex);
        implementor = impl->valueObserver;
    }
    // The implementor's hook comes before the observers and ignores the originator, so it also
    // hears changes made by an observer's owner. With originator token 7, the hook runs and the
    // observers other than 7 are called. A null originator becomes 0, which matches no observer
    // because tokens start at 1.
    if (implementor)
        implementor (&parameter, value);
    impl->observers.notify (parameter.address (), value, originator);
}

AUValue AUParameterTree::providedValue (const AUParameter& parameter, AUValue stored) const
{
    AUImplementorValueProvider provider;
    {
        std::lock_guard<std::mutex> lock (impl->implementorMutex);
        provider = impl->valueProvider;
    }
    // The provider takes a non-const pointer although reading is const, hence the cast. A provider
    // must not call value() on the same parameter: that would lead back here and recurse without
    // end.
    return provider ? provider (const_cast<AUParameter*> (&parameter)) : stored;
}

} // namespace Pelmora::platform
