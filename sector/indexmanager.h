#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

#include <boost/function.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <atomic>
#include <string>

#include "codehelp/indexdetail.h"
#include "common/qvexport.h"
#include "common/singleton.h"
#include "market/sectorservices.h"
#include "rpcdefs/rpcindexparam.h"

namespace KQ {

/**
 * The user's weighted indices: a code and a name, member instruments with a
 * weight and an amount each, a start time, an initial value and a few
 * computation options. They are stored in the "CustomIndex" element of the
 * user's settings, registered with the formula engine under their code,
 * announced in the sector "板块指数" and carried between installations as
 * index files chosen in modal dialogs.
 *
 * Records are kept by upper-cased code. Every record made stays allocated
 * until the process exits (removal and the manager's destruction only drop
 * it from the map), so a pointer from `getIndex`, `getIndexList` or
 * `addIndex` stays valid for good.
 *
 * Reached through `utils::CSingletonT<KQ::CIndexManager>::instance()`;
 * registers itself with `CSectorServices` (the market views' road to the
 * indices) and withdraws when destroyed.
 *
 * Threads: everything runs on the GUI thread, except the three look-ups
 * `isExistByCode`, `getIndex` and `getIndexList`, which the market views
 * also call from their strands: the map is guarded for them. The records'
 * fields are changed on the GUI thread only.
 *
 * Signals, on the GUI thread: `sigIndexInited` after `loadSettings`;
 * `sigIndexChanged` (0 added, 1 removed; the record's key) once
 * `loadSettings` has run.
 */
class QV_EXPORT CIndexManager : public QObject, public utils::CSingletonT<CIndexManager>, public IUserIndexLookup
{
    Q_OBJECT

public:
    typedef boost::function<void(std::string, std::string, int)> AddCallback;

    CIndexManager();
    ~CIndexManager() override;

    /** Does nothing. */
    void init();

    /**
     * Reads the records of every "CustomIndex" element below `element` (a
     * later record of a code replaces an earlier one), registers every
     * stored record with the engine (`IndexInsert` with its code, a day and
     * false), then marks the manager loaded and emits `sigIndexInited`,
     * also when no element was found.
     */
    void loadSettings(QDomElement& element);
    /** Appends one "Index" element per record, in code order, to `parent`. */
    void saveSettings(QDomElement& parent, QDomDocument& doc);

    /** Whether some record's name equals `name` ignoring case. */
    bool isExist(QString name);
    /** Any thread. Whether a record is stored under exactly that code (no case conversion). */
    bool isExistByCode(QString code) override;
    /** Any thread. The record stored under the upper-cased code, or null. */
    CIndexDetail* getIndex(QString code) override;
    /** Any thread. Every record in ascending key order. */
    QList<CIndexDetail*> getIndexList();

    /**
     * Makes a record with an empty market, the code and the name, stores it
     * under the upper-cased code, tells the sector tree ("板块指数") and
     * emits kind 0. Null, and nothing changed, when the code is taken (any
     * letter case). The record is not registered with the engine: the
     * caller completes it and calls `addIndexwithstocks`.
     */
    CIndexDetail* addIndex(QString code, QString name);
    /**
     * Takes a record the caller made with `new` (it then belongs to the
     * manager and is never freed). False for null or a taken code: the
     * caller keeps its record.
     */
    bool addIndex(CIndexDetail* record);
    /** Hands the complete record to the engine (`Indexadd` with its code, a day and false); nothing for null. */
    void addIndexwithstocks(CIndexDetail* record, AddCallback callback);
    /** Removes the record of the code (any letter case) from the map and from "板块指数"; false when there is none. */
    bool removeIndex(QString code);

    /**
     * Writes one index file per code, named code + ".txt", into a folder the
     * user picks (nothing when cancelled). A code without an index writes an
     * empty file. A code that cannot be a file name (holding "/", "\" or NUL)
     * writes nothing; both are logged.
     */
    void exportCustomIndex(QVector<QString> codes);
    /**
     * Reads index files the user picks, asking before an existing index is
     * replaced, registers each with the engine and shows how many succeeded
     * (nothing at all when the dialog is cancelled). A file that cannot be
     * read (also one that is no regular file, or over 16 MiB), is not JSON or
     * holds a value of the wrong type counts as a failure and the run goes
     * on; a file without code or name, a refusal to replace, or a file
     * without its member strings ends the run without a summary.
     */
    void importCustomIndex();

signals:
    void sigIndexInited();
    void sigIndexChanged(int kind, QString key);

protected:
    /** The engine record of a user index; members the exchange client does not know are left out. */
    void indexDetailToParam(CIndexDetail* record, se::RPCIndexParam& param);

    QMap<QString, CIndexDetail*> m_mapIndex; // writes on the GUI thread under m_lock
    std::atomic<bool> m_bInited{false};

private:
    /** Stores a record under its upper-cased code, announces it; false when the code is taken. */
    bool store(CIndexDetail* record);

    mutable boost::shared_mutex m_lock;
};

} // namespace KQ
