#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include "codehelp/indexdetail.h"
#include "common/qvexport.h"
#include "common/singleton.h"
#include "market/sectorservices.h"

namespace KQ {

/**
 * The user's weighted indices, kept by upper-cased code for the life of the
 * process. GUI thread. Registers itself with `CSectorServices` in its
 * constructor and withdraws in its destructor.
 */
class QV_EXPORT CIndexManager : public QObject, public utils::CSingletonT<CIndexManager>, public IUserIndexLookup
{
    Q_OBJECT

public:
    CIndexManager();
    ~CIndexManager() override;

    /** Whether a record is stored under exactly that code (no case conversion). */
    bool isExistByCode(QString code) override;
    /** The record stored under the upper-cased code, or null. */
    CIndexDetail* getIndex(QString code) override;
    /** Every record in ascending key order. */
    QList<CIndexDetail*> getIndexList();

    /**
     * Makes a record with an empty market, the code and the name, stores it
     * under the upper-cased code and tells the sector tree ("板块指数").
     * Null, and nothing changed, when the code is taken (any letter case).
     */
    CIndexDetail* addIndex(QString code, QString name);

protected:
    QMap<QString, CIndexDetail*> m_mapIndex;
};

} // namespace KQ
