#pragma once

#include <QObject>
#include <QString>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "common/qvexport.h"
#include "rpcdefs/rpcstdoutputdata.h"

namespace KQ {

/** Receives the Python output records of one run: (the filter's own id, the record). */
typedef boost::function<void(QString& id, boost::shared_ptr<se::RPCStdOutPutData>)> PythonOutputCallback;

/**
 * Follows the Python output of one run: every record that the formula
 * service re-emits (`CFormulaManager::sig_outputPythonInfo`, created on
 * first use) whose id text equals the subscribed id goes to the callback.
 *
 * Create it on the GUI thread: the records arrive queued (or, when the
 * service emits on the GUI thread, directly) and the callback runs there,
 * in the order the records were produced. Not thread-safe otherwise. Before
 * `subscribe` the id is the empty text, so records with an empty id pass.
 */
class QV_EXPORT CSubScriptLogInfo : public QObject
{
public:
    CSubScriptLogInfo();
    ~CSubScriptLogInfo() override;

    /** Stores the formula name and the callback (replacing an earlier one). */
    void setInfo(const QString& formula, PythonOutputCallback callback);
    /** Takes `id` as the run to follow when `formula` is the stored formula name; otherwise nothing. */
    void subscribe(const QString& formula, const QString& id);
    QString getFormula() const;

    /**
     * The filter. The callback gets the filter's own id member by
     * reference: changing it changes what the filter passes from then on.
     */
    void onPythonLog(se::RPCStdOutPutDataPtr record);

private:
    QString m_qsSubscribeID;
    QString m_qsFormula;
    PythonOutputCallback m_funcCallback;
};

} // namespace KQ
