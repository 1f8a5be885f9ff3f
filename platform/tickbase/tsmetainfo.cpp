/*
 * Compares series descriptions over six fields and converts them to and from BSON under keys equal
 * to the member names. Reading is a merge: an absent key leaves its member as it was, and a key of
 * the wrong type makes the result false while the others are still applied. A failed call can
 * therefore leave the object partly updated.
 */
#include "tickbase/tsmetainfo.h"

namespace quoter {

bool TSMetaInfo::operator==(const TSMetaInfo& o) const
{
    return m_strMarket == o.m_strMarket && m_strCode == o.m_strCode && m_nMetaId == o.m_nMetaId
        && m_nPeriod == o.m_nPeriod && m_strEngineMarket == o.m_strEngineMarket
        && m_strEngineCode == o.m_strEngineCode;
}

void TSMetaInfo::appendElements(bson::BSONObjBuilder& b) const
{
    b.append("m_strMarket", m_strMarket);
    b.append("m_strCode", m_strCode);
    b.append("m_nMetaId", static_cast<int>(m_nMetaId));
    b.append("m_nPeriod", static_cast<long long>(m_nPeriod));
    b.append("m_strEngineMarket", m_strEngineMarket);
    b.append("m_strEngineCode", m_strEngineCode);
}

bool TSMetaInfo::bsonValueFromObj(const bson::BSONObj& obj)
{
    bool ok = true;
    auto text = [&](const char* key, std::string& out) {
        bson::BSONElement e = obj.getField(key);
        if (e.eoo())
            return;
        if (e.type() == bson::String)
            out = e.String();
        else
            ok = false;
    };
    text("m_strMarket", m_strMarket);
    text("m_strCode", m_strCode);
    text("m_strEngineMarket", m_strEngineMarket);
    text("m_strEngineCode", m_strEngineCode);
    bson::BSONElement id = obj.getField("m_nMetaId");
    if (!id.eoo()) {
        if (id.isNumber())
            m_nMetaId = id.numberInt();
        else
            ok = false;
    }
    bson::BSONElement period = obj.getField("m_nPeriod");
    // Any BSON number type is accepted, so a period stored as a 32-bit int reads as well as a
    // 64-bit one.
    if (!period.eoo()) {
        if (period.isNumber())
            m_nPeriod = period.numberLong();
        else
            ok = false;
    }
    return ok;
}

} // namespace quoter
