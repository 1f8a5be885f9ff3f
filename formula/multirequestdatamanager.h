#pragma once

#include "common/qvexport.h"
#include "common/singleton.h"
#include "rpcdefs/rpcformulametaresult.h"
#include "rpcdefs/rpcformularesult.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <boost/shared_ptr.hpp>

namespace KQ {
class CMultiRequestDataManager;
}

// The singleton's pointer lives in the library (and is exported from it), so
// that the host and the library reach one cache.
extern template class QV_EXPORT utils::CSingletonT<KQ::CMultiRequestDataManager>;

namespace KQ {

/** One cached history result: the output columns and the series, shared with whoever stored them. */
struct FormulaHistoryData
{
    boost::shared_ptr<se::RPCFormulaMetaResult> meta;
    boost::shared_ptr<se::RPCFormulaResult> result;
};

/**
 * Process-wide cache of formula history results, kept by the host under two
 * text keys (an outer and an inner key, compared exactly) so that several
 * windows asking for the same formula data share one result. The cache holds
 * the engine's records themselves: storing and fetching copy only the
 * pointers, so a record changed through one holder's pointer is seen changed
 * by every other. Entries live until they are replaced, removed or cleared;
 * there is no size limit and no expiry.
 *
 * Reached through `utils::CSingletonT<KQ::CMultiRequestDataManager>::instance()`
 * (created on first use) and freed by `release()`, which drops the cache's
 * references to the records.
 *
 * Threads: GUI thread only. No member takes a lock; the library itself never
 * calls the cache, so no engine thread reaches it.
 */
class QV_EXPORT CMultiRequestDataManager : public QObject, public utils::CSingletonT<CMultiRequestDataManager>
{
    Q_OBJECT

public:
    ~CMultiRequestDataManager() override;

    /**
     * Stores a result under the two keys, creating the entries when absent and
     * replacing any earlier pair. Null pointers are stored as given.
     */
    void addFormulaHistoryData(const QString& outerKey, const QString& innerKey,
                               boost::shared_ptr<se::RPCFormulaMetaResult> meta,
                               const boost::shared_ptr<se::RPCFormulaResult>& result);

    /**
     * Copies the pair stored under the two keys into `meta` and `result` and
     * returns true (a stored null comes back null, still with true). Returns
     * false and leaves both out-parameters as they were when either key is
     * absent.
     */
    bool getFormulaHistoryData(const QString& outerKey, const QString& innerKey,
                               boost::shared_ptr<se::RPCFormulaMetaResult>& meta,
                               boost::shared_ptr<se::RPCFormulaResult>& result) const;

    /**
     * Removes the entry under the two keys; absent keys are no error. The
     * outer entry stays even when this leaves it empty.
     */
    void removeHistoryData(const QString& outerKey, const QString& innerKey);

    /** Removes every entry. */
    void clear();

private:
    friend class utils::CSingletonT<CMultiRequestDataManager>;
    CMultiRequestDataManager();

    QMap<QString, QMap<QString, FormulaHistoryData>> m_mapHistoryData;
};

} // namespace KQ
