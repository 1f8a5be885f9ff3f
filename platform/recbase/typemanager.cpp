/*
 * Maps type ids to descriptors and factories, so that a record can be made from its id alone.
 * Registration adds entries, and create and getStructDes look them up under the same mutex.
 * Entries are neither replaced nor removed, and they hold plain pointers, so a registered
 * descriptor must stay alive.
 */
#include "recbase/typemanager.h"

#include "common/log.h"
#include "recbase/idata.h"
#include "recbase/structdes.h"

namespace mwservice {

TypeManager& TypeManager::instance()
{
    static TypeManager* registry = new TypeManager; // never destroyed: records may outlive static destruction
    return *registry;
}

bool TypeManager::registerType(const StructDes* des, const Factory& factory)
{
    if (!des || !factory) {
        QV_ERROR(g_MWStdLogger, "[TypeManager::registerType] refused: no descriptor or no factory");
        return false;
    }
    // A refused field shifts the positions of those inserted after it: if the third is refused,
    // the next one takes key "2".
    if (des->hasRefusedField()) {
        QV_ERROR(g_MWStdLogger, utils::bfmt("[TypeManager::registerType] type %1% (%2%) refused: a field of it was refused",
                                            des->typeId(), des->name()));
        return false;
    }
    const StructDes* holder = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_mapTypes.find(des->typeId());
        if (it == m_mapTypes.end()) {
            m_mapTypes[des->typeId()] = Entry{des, factory};
            return true;
        }
        // The factory given first stays in place, even if this call brings another.
        if (it->second.des == des)
            return true;
        holder = it->second.des;
    }
    QV_ERROR(g_MWStdLogger, utils::bfmt("[TypeManager::registerType] type %1% (%2%) refused: the id is held by %3%",
                                        des->typeId(), des->name(), holder->name()));
    return false;
}

boost::shared_ptr<IData> TypeManager::create(int typeId) const
{
    // The pointer is copied out because the mutex is not recursive: a factory that used the
    // registry under the lock would deadlock.
    Factory factory = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_mapTypes.find(typeId);
        if (it != m_mapTypes.end())
            factory = it->second.factory;
    }
    return factory ? factory() : boost::shared_ptr<IData>();
}

const StructDes* TypeManager::getStructDes(int typeId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_mapTypes.find(typeId);
    return it == m_mapTypes.end() ? nullptr : it->second.des;
}

} // namespace mwservice
