#pragma once

#include <QList>
#include <QString>

#include <boost/shared_ptr.hpp>

#include "common/qvexport.h"
#include "dealrecs/instrumentdetail.h"

namespace KQ {

struct CIndexDetail;

/**
 * What the market views (aggregates, multi-stock sorting) ask of the sector
 * tree and of the user-defined weighted indices, which live in a higher
 * layer (sector/). The sector manager and the index manager register
 * themselves here when they are constructed and withdraw when destroyed, so
 * market code never includes sector code and never creates those managers
 * (a sort run on a strand must not create a GUI-thread manager).
 *
 * Lifetime: the host releases the market views before the sector and index
 * managers; a provider withdraws in its destructor. The registry itself is
 * thread-safe.
 */
class QV_EXPORT ISectorLists
{
public:
    virtual ~ISectorLists() = default;
    /**
     * The member instruments of the sector of that (upper-cased) name: a
     * system or other member list replaces `out`; failing those, the
     * sector's cached member codes are turned into instruments and appended
     * to `out`. False with `out` untouched when no sector has that name.
     * Any thread.
     */
    virtual bool getSectorStockList(const QString& name, QList<mwservice::CInstrumentDetailPtr>& out) = 0;
};

class QV_EXPORT IUserIndexLookup
{
public:
    virtual ~IUserIndexLookup() = default;
    /** Whether a user index with exactly that code (not upper-cased) is registered. */
    virtual bool isExistByCode(QString code) = 0;
    /** The user index whose code equals the upper-cased argument, or null; owned by its manager. */
    virtual CIndexDetail* getIndex(QString code) = 0;
};

/** Registry of the two providers; null when the manager does not exist. */
class QV_EXPORT CSectorServices
{
public:
    static void setSectorLists(ISectorLists* provider);
    static ISectorLists* sectorLists();
    static void setUserIndexLookup(IUserIndexLookup* provider);
    static IUserIndexLookup* userIndexLookup();
};

} // namespace KQ
