#pragma once

#include <QString>

#include "common/qvexport.h"
#include "rpcdefs/rpcsystemindex.h"

namespace KQ {

/** Description of a built-in index; goes to the engine only (`toRPCSystemIndex`). */
struct QV_EXPORT CSystemIndex
{
    CSystemIndex();
    ~CSystemIndex();
    CSystemIndex(const CSystemIndex& other);
    CSystemIndex(CSystemIndex&& other) noexcept;
    CSystemIndex& operator=(const CSystemIndex& other);
    CSystemIndex& operator=(CSystemIndex&& other) noexcept;

    /**
     * The engine record's five texts get texts 1, 2, 4, 5 and 6 (UTF-8) and
     * its number gets `m_nValue1`; texts 3 and 7, `m_nValue2` and both flags
     * are not sent.
     */
    se::RPCSystemIndex toRPCSystemIndex();

    QString m_strText1;
    QString m_strText2;
    QString m_strText3;
    QString m_strText4;
    QString m_strText5;
    QString m_strText6;
    QString m_strText7;
    int m_nValue1 = 0;
    int m_nValue2 = 0;
    bool m_bFlag1 = false;
    bool m_bFlag2 = false;
};

} // namespace KQ
