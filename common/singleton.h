#pragma once

#include <QObject>

#include <mutex>
#include <type_traits>
#include <typeinfo>

#include "common/qvexport.h"

namespace utils {

namespace detail {
/**
 * Moves a manager created on a thread other than the GUI thread (the
 * application object's thread) to the GUI thread, with a log line at WARN:
 * its queued self-connections then deliver there. Nothing without an
 * application object or on the GUI thread, and nothing (no line either)
 * for a manager that no longer lives on the thread that created it: it
 * moved itself to a thread of its own in its constructor. Called on the
 * creating thread, right after the constructor.
 */
QV_EXPORT void adoptOnGuiThread(QObject* object, const char* typeName);

template <typename T>
void adoptManager(T* object)
{
    if constexpr (std::is_base_of<QObject, T>::value)
        adoptOnGuiThread(object, typeid(T).name());
    else
        (void)object;
}
} // namespace detail

/**
 * Lazy singleton base of the managers: `class CFoo : public QObject,
 * public utils::CSingletonT<CFoo>`.
 *
 * `instance` creates the object with its default constructor on the first
 * call and returns the same object afterwards. There is deliberately no lock:
 * the managers are created on the GUI thread (or by whichever caller needs one
 * first while the host is starting up), and the first call must not race
 * another first call. A QObject manager first asked for on another thread
 * is moved to the GUI thread right after its construction (logged at WARN),
 * so its queued connections deliver on the GUI thread.
 *
 * `release` deletes the object through its virtual destructor when it exists
 * and clears the pointer, so the next `instance` builds a fresh one. Only the
 * host calls it, when nothing else uses the manager any more.
 *
 * The template has default visibility, so an instantiation on an exported
 * class (`QV_EXPORT`) is exported with it: the host's `instance` calls then
 * reach the library's one pointer instead of a copy of their own.
 */
template <typename T>
class QV_EXPORT CSingletonT
{
public:
    static T* instance()
    {
        if (!s_pInstance) {
            s_pInstance = new T();
            detail::adoptManager(s_pInstance);
        }
        return s_pInstance;
    }

    static void release()
    {
        T* p = s_pInstance;
        s_pInstance = nullptr;
        delete p;
    }

    // Whether the object exists; never creates it.
    static bool exists() { return s_pInstance != nullptr; }

protected:
    CSingletonT() = default;
    virtual ~CSingletonT() = default;
    CSingletonT(const CSingletonT&) = delete;
    CSingletonT& operator=(const CSingletonT&) = delete;

    static T* s_pInstance;
};

template <typename T>
T* CSingletonT<T>::s_pInstance = nullptr;

/**
 * Singleton of the platform services that are reached from several threads
 * (the exchange client and the like). Unlike `CSingletonT`, the first
 * `instance` call is guarded, so concurrent first calls get one object.
 * `release` must not race `instance`.
 */
template <typename T>
class QV_EXPORT CManualSingletonT
{
public:
    static T* instance()
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (!s_pInstance)
            s_pInstance = new T();
        return s_pInstance;
    }

    static void release()
    {
        T* p = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex());
            p = s_pInstance;
            s_pInstance = nullptr;
        }
        delete p;
    }

protected:
    CManualSingletonT() = default;
    virtual ~CManualSingletonT() = default;
    CManualSingletonT(const CManualSingletonT&) = delete;
    CManualSingletonT& operator=(const CManualSingletonT&) = delete;

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static T* s_pInstance;
};

template <typename T>
T* CManualSingletonT<T>::s_pInstance = nullptr;

} // namespace utils
