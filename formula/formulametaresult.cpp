/*
 * Converts the engine's description of formula output columns into Qt containers that the client
 * can keep and copy. The names decide how many columns there are; every other list is read by the
 * same index and padded where it is too short. The conversion works in one direction only, since
 * the way back yields a default record.
 */
#include "formula/formulametaresult.h"

#include "strkit/strconv.h"

namespace KQ {

namespace {

// Bounds-checked read that lets each engine list be shorter than the names without shifting later
// columns.
int elementOr0(const std::vector<int>& list, size_t i)
{
    return i < list.size() ? list[i] : 0;
}

} // namespace

CFormulaMetaResult::CFormulaMetaResult() = default;
CFormulaMetaResult::~CFormulaMetaResult() = default;
CFormulaMetaResult::CFormulaMetaResult(const CFormulaMetaResult& other) = default;
CFormulaMetaResult::CFormulaMetaResult(CFormulaMetaResult&& other) noexcept = default;
CFormulaMetaResult& CFormulaMetaResult::operator=(const CFormulaMetaResult& other) = default;
CFormulaMetaResult& CFormulaMetaResult::operator=(CFormulaMetaResult&& other) noexcept = default;

CFormulaMetaResult::CFormulaMetaResult(const se::RPCFormulaMetaResult& rpc) : m_nMetaFlag(rpc.m_nMetaFlag)
{
    const int count = static_cast<int>(rpc.m_vecNames.size());
    m_vecNames.reserve(count);
    m_vecColumnInts.reserve(count);
    for (size_t i = 0; i < rpc.m_vecNames.size(); ++i) {
        m_vecNames.append(ZB::sUtf8ToQs(rpc.m_vecNames[i]));
        // An empty list is appended for a missing one, because skipping it would break the match
        // by index. With three names and two integer lists, the third column gets an empty list.
        if (i < rpc.m_vecColumnInts.size()) {
            const std::vector<int>& ints = rpc.m_vecColumnInts[i];
            m_vecColumnInts.append(QVector<int>(ints.begin(), ints.end()));
        } else {
            m_vecColumnInts.append(QVector<int>());
        }
        // The client's sixth attribute is the engine's third list.
        m_vecColumnAttr1.append(elementOr0(rpc.m_vecE1, i));
        m_vecColumnAttr2.append(elementOr0(rpc.m_vecE2, i));
        m_vecColumnAttr3.append(elementOr0(rpc.m_vecE4, i));
        m_vecColumnAttr4.append(elementOr0(rpc.m_vecE5, i));
        m_vecColumnAttr5.append(elementOr0(rpc.m_vecE6, i));
        m_vecColumnAttr6.append(elementOr0(rpc.m_vecE3, i));
    }
}

se::RPCFormulaMetaResult CFormulaMetaResult::toRPCFormulaMetaResult()
{
    return se::RPCFormulaMetaResult();
}

} // namespace KQ
