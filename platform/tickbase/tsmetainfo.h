#pragma once

#include "tickbase/bsoninterface.h"

#include <cstdint>
#include <string>

namespace quoter {

/**
 * What a quote series is: market and code in the caller's notation, the data
 * kind (3000 snapshots, 1010 closes, 1011 auxiliary values, 3001 external
 * data, 4000 ex-rights records, ...), the period in milliseconds, and the
 * market and code in the engine's notation. Fields in declaration order:
 * `m_strMarket`, `m_strCode`, `m_nMetaId`, `m_nPeriod`, `m_strEngineMarket`,
 * `m_strEngineCode`. Plain value.
 */
class TSMetaInfo : public BsonInterface
{
public:
    std::string m_strMarket;
    std::string m_strCode;
    int32_t m_nMetaId = 0;
    int64_t m_nPeriod = 0;
    std::string m_strEngineMarket;
    std::string m_strEngineCode;

    TSMetaInfo() = default;
    TSMetaInfo(const std::string& market, const std::string& code, int32_t metaId, int64_t period)
        : m_strMarket(market), m_strCode(code), m_nMetaId(metaId), m_nPeriod(period)
    {
    }

    bool operator==(const TSMetaInfo& o) const;
    bool operator!=(const TSMetaInfo& o) const { return !(*this == o); }

    void appendElements(bson::BSONObjBuilder& builder) const override;
    bool bsonValueFromObj(const bson::BSONObj& obj) override;
};

} // namespace quoter
