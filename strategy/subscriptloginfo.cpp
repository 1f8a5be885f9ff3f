/*
 * Narrows the formula service's Python output to one run: setInfo stores the formula name and
 * callback, subscribe then picks the id, and onPythonLog forwards the matching records.
 */
#include "strategy/subscriptloginfo.h"

#include "formula/formulamanager.h"
#include "strkit/strconv.h"

namespace KQ {

CSubScriptLogInfo::CSubScriptLogInfo()
{
    // With this as the context object, the connection ends when the QObject does.
    connect(utils::CSingletonT<CFormulaManager>::instance(), &CFormulaManager::sig_outputPythonInfo, this,
            &CSubScriptLogInfo::onPythonLog);
}

CSubScriptLogInfo::~CSubScriptLogInfo()
{
    m_funcCallback.clear();
}

void CSubScriptLogInfo::setInfo(const QString& formula, PythonOutputCallback callback)
{
    m_qsFormula = formula;
    m_funcCallback = std::move(callback);
}

void CSubScriptLogInfo::subscribe(const QString& formula, const QString& id)
{
    // Another formula's name leaves the previous id in force; setInfo does not reset it either.
    if (formula == m_qsFormula)
        m_qsSubscribeID = id;
}

QString CSubScriptLogInfo::getFormula() const
{
    return m_qsFormula;
}

void CSubScriptLogInfo::onPythonLog(se::RPCStdOutPutDataPtr record)
{
    if (!m_funcCallback || !record)
        return;
    if (ZB::sToQs(record->m_strId) != m_qsSubscribeID)
        return;
    // A copy of the function: a callback may replace it (setInfo) while it runs.
    const PythonOutputCallback callback = m_funcCallback;
    callback(m_qsSubscribeID, record);
}

} // namespace KQ
