/*
 * Converts a formula's history series from the engine's standard containers to Qt ones. Flat lists
 * are converted in the initialiser list, the lists per output in the constructor body. List
 * lengths are not compared with each other, so rows and outputs line up only as far as the engine
 * record does.
 */
#include "formula/formularesult.h"

#include "formula/textconv_p.h"

namespace KQ {

namespace {

// Copies element by element without changing the type, so it suits numbers and times but not
// texts, which need decoding. An empty list gives an empty vector.
template <typename T>
QVector<T> toQVector(const std::vector<T>& list)
{
    return QVector<T>(list.begin(), list.end());
}

} // namespace

CFormulaResult::CFormulaResult() = default;
CFormulaResult::~CFormulaResult() = default;
CFormulaResult::CFormulaResult(const CFormulaResult& other) = default;
CFormulaResult::CFormulaResult(CFormulaResult&& other) noexcept = default;
CFormulaResult& CFormulaResult::operator=(const CFormulaResult& other) = default;
CFormulaResult& CFormulaResult::operator=(CFormulaResult&& other) noexcept = default;

CFormulaResult::CFormulaResult(const se::RPCFormulaResult& rpc)
    : m_vecTimes(toQVector(rpc.m_vecTimes))
    , m_vecRowInts1(toQVector(rpc.m_vecInts1))
    , m_vecRowInts2(toQVector(rpc.m_vecInts2))
    , m_vecRowInts3(toQVector(rpc.m_vecInts3))
    , m_vecRowInts4(toQVector(rpc.m_vecInts4))
    , m_nExtra1(rpc.m_nExtra1)
    , m_nExtra2(rpc.m_nExtra2)
{
    // The inner lists need converting one at a time, since toQVector handles a single level. Empty
    // ones are appended as well, which keeps each output at its engine index.
    m_vecValues.reserve(static_cast<int>(rpc.m_vecValues.size()));
    for (const std::vector<double>& values : rpc.m_vecValues)
        m_vecValues.append(toQVector(values));
    m_vecTexts.reserve(static_cast<int>(rpc.m_vecTexts.size()));
    for (const std::vector<std::string>& texts : rpc.m_vecTexts) {
        QVector<QString> column;
        column.reserve(static_cast<int>(texts.size()));
        for (const std::string& text : texts)
            column.append(detail::fromEngineText(text));
        m_vecTexts.append(column);
    }
}

se::RPCFormulaResult CFormulaResult::toRPCFormulaResult()
{
    return se::RPCFormulaResult();
}

} // namespace KQ
