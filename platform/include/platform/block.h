// Blocks: the platform's callable objects.
//
// Block<R(Args...)> is a reference-counted, immutable callable: copying it
// shares the same closure (as copying a heap block retains it), and calling
// it never allocates. StackBlock<R(Args...)> is a non-owning reference to a
// callable that lives on the caller's stack, valid only during the call it
// is handed to (as a stack block that is never copied).
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace Pelmora::platform {

template <class Signature>
class Block;

template <class R, class... Args>
class Block<R (Args...)>
{
public:
    Block () noexcept = default;
    Block (std::nullptr_t) noexcept {}
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Block>>>
    Block (F&& callable) : closure (std::make_shared<const std::function<R (Args...)>> (std::forward<F> (callable)))
    {
    }

    R operator() (Args... args) const { return (*closure) (std::forward<Args> (args)...); }
    explicit operator bool () const noexcept { return closure != nullptr; }
    void reset () noexcept { closure.reset (); }

private:
    std::shared_ptr<const std::function<R (Args...)>> closure;
};

template <class Signature>
class StackBlock;

template <class R, class... Args>
class StackBlock<R (Args...)>
{
public:
    StackBlock () noexcept = default;
    StackBlock (std::nullptr_t) noexcept {}
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, StackBlock>>>
    StackBlock (F& callable) noexcept
    : object (static_cast<void*> (std::addressof (callable)))
    , invoke ([] (void* o, Args... args) -> R { return (*static_cast<F*> (o)) (std::forward<Args> (args)...); })
    {
    }

    R operator() (Args... args) const { return invoke (object, std::forward<Args> (args)...); }
    explicit operator bool () const noexcept { return invoke != nullptr; }

private:
    void* object {nullptr};
    R (*invoke) (void*, Args...) {nullptr};
};

} // namespace Pelmora::platform
