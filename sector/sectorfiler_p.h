#pragma once

#include <QHash>
#include <QMap>
#include <QString>

#include <string>
#include <unordered_map>

#include <algorithm>

#include "codehelp/instrumentkeys.h"
#include "sector/sectormanager.h"

namespace KQ {

/**
 * Files instrument records into named member lists for one classification
 * run. A record filed under a name whose list already holds its (market,
 * code) replaces that record in place, so a list never holds one
 * instrument twice however often the classification runs. Each list's key
 * index is built on its first filing of the run (from what the list holds
 * then), so a run costs one hash look-up per filing.
 *
 * Lists are keyed by the upper-cased name, as every look-up of a sector
 * name upper-cases it ("Qv一级行业板块指数" is listed as "QV一级行业板块指数").
 *
 * The filer writes straight into the map it is given; the caller holds
 * whatever lock guards that map for the filer's whole life and makes sure
 * the map is not shared (detached) while a filer points into it.
 */
class CSectorFiler
{
public:
    typedef CSectorManager::StockList StockList;
    typedef CSectorManager::DetailPtr DetailPtr;

    /**
     * `sortedRun`: the caller sorts every list when the run ends
     * (`finishSorted`); filing then only appends, and a repeated filing is
     * dropped at the end instead of being looked up each time.
     */
    explicit CSectorFiler(QMap<QString, StockList>& target, bool sortedRun = false)
        : m_target(target), m_bSortedRun(sortedRun)
    {
        m_target.detach();
    }

    /**
     * Ends a sorted run: every list of the map is sorted stably by
     * (ExchangeID, InstrumentID) and keeps, of the records of one
     * instrument, the one filed last (what replacing it in place gives once
     * sorted).
     */
    void finishSorted()
    {
        for (auto it = m_target.begin(); it != m_target.end(); ++it) {
            StockList& list = it.value();
            std::stable_sort(list.begin(), list.end(), instrumentPtrLessThan);
            int kept = 0;
            for (int i = 0; i < list.size(); ++i) {
                const bool lastOfItsKey =
                    i + 1 == list.size() || instrumentPtrLessThan(list.at(i), list.at(i + 1));
                if (lastOfItsKey)
                    list[kept++] = list.at(i);
            }
            list.erase(list.begin() + kept, list.end());
        }
    }

    /** Files a non-null record under a name (the list is made when missing). */
    void file(const QString& name, const DetailPtr& record)
    {
        if (record)
            fileInto(slotOf(name), record);
    }

    /**
     * The same for a name given as a UTF-8 literal: the literal is turned
     * into its list once per run, then found by its address.
     */
    void file(const char* literal, const DetailPtr& record)
    {
        if (!record)
            return;
        Slot*& slot = m_literals[literal];
        if (!slot)
            slot = &slotOf(QString::fromUtf8(literal));
        fileInto(*slot, record);
    }

    /** Empties the list of that name (made when missing) before it is filed again. */
    void replace(const QString& name)
    {
        Slot& slot = slotOf(name);
        slot.list->clear();
        slot.positions.clear();
    }

    /** Makes an empty list of that name when it is missing. */
    void ensure(const QString& name) { slotOf(name); }

    /** The identity of a record in a list: its market and its code. */
    static std::string identity(const mwservice::CInstrumentDetail& record)
    {
        std::string key;
        key.reserve(record.ExchangeID.size() + 1 + record.InstrumentID.size());
        key += record.ExchangeID;
        key += '\0';
        key += record.InstrumentID;
        return key;
    }

private:
    struct Slot
    {
        StockList* list = nullptr;
        std::unordered_map<std::string, int> positions;
    };
    struct NameHash
    {
        size_t operator()(const QString& name) const { return qHash(name); }
    };

    void fileInto(Slot& slot, const DetailPtr& record)
    {
        if (m_bSortedRun) {
            slot.list->append(record);
            return;
        }
        std::string key = identity(*record);
        auto it = slot.positions.find(key);
        if (it != slot.positions.end()) {
            (*slot.list)[it->second] = record;
            return;
        }
        slot.positions.emplace(std::move(key), slot.list->size());
        slot.list->append(record);
    }

    Slot& slotOf(const QString& name)
    {
        auto it = m_slots.find(name);
        if (it != m_slots.end())
            return it->second;
        Slot& slot = m_slots[name];
        // QMap nodes do not move when other keys are inserted, and the map
        // was detached above, so the pointer stays good for the run.
        slot.list = &m_target[name.toUpper()];
        if (m_bSortedRun)
            return slot;
        slot.positions.reserve(slot.list->size());
        for (int i = 0; i < slot.list->size(); ++i) {
            if (const DetailPtr& held = slot.list->at(i))
                slot.positions[identity(*held)] = i;
        }
        return slot;
    }

    QMap<QString, StockList>& m_target;
    bool m_bSortedRun = false;
    // Node-based: a slot's address stays good while other names are added.
    std::unordered_map<QString, Slot, NameHash> m_slots;
    QHash<const void*, Slot*> m_literals;
};

} // namespace KQ
