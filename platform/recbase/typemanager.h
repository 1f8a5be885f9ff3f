#pragma once

#include <boost/shared_ptr.hpp>

#include <map>
#include <mutex>

namespace mwservice {

class IData;
class StructDes;

/**
 * The registry of record types: for each type id its descriptor and a
 * factory that makes a default record of the type. All members may be called
 * from any thread; the registry's lock is held for the map operation only
 * (factories run after it is released).
 */
class TypeManager
{
public:
    /** A function that returns a new default record of one type. */
    typedef boost::shared_ptr<IData> (*Factory)();

    /** The process-wide registry, created on first use (thread-safe), never destroyed. */
    static TypeManager& instance();

    /**
     * Registers a descriptor with its factory under the descriptor's type id.
     * Registering the same descriptor again changes nothing and returns true.
     * Returns false and logs an error, leaving the registry as it was, when
     * either argument is null, when the descriptor had a field refused (see
     * StructDes::insertField), or when another descriptor holds the type id.
     */
    bool registerType(const StructDes* des, const Factory& factory);

    /** A new default record of that type, or an empty pointer for an unknown id. */
    boost::shared_ptr<IData> create(int typeId) const;

    /** The descriptor registered under the type id, or null. */
    const StructDes* getStructDes(int typeId) const;

private:
    TypeManager() = default;

    struct Entry
    {
        const StructDes* des = nullptr;
        Factory factory = nullptr;
    };

    mutable std::mutex m_mutex;
    std::map<int, Entry> m_mapTypes;
};

} // namespace mwservice
