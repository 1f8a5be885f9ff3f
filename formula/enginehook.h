#pragma once

#include <boost/function.hpp>

#include <mutex>
#include <utility>

#include "calcor/enginehooks.h"

namespace KQ {

/**
 * Installs `fn` as the engine hook `hook` (one of the `se::s_...` hooks of
 * calcor/enginehooks.h), or withdraws the hook when `fn` is empty. The one
 * place of the library that takes the engine's hook lock: the engine copies a
 * hook under that lock on its own threads before calling it, so a hook being
 * replaced may still run once more from such a copy after this returns.
 * Any thread; never throws.
 */
template <typename Signature>
void setEngineHook(boost::function<Signature>& hook, boost::function<Signature> fn)
{
    {
        std::lock_guard<std::mutex> lock(se::engineHookMutex());
        hook.swap(fn);
    }
    // `fn` now holds the old hook, released outside the lock.
}

} // namespace KQ
