/*
 * Builds the text key and the hash key of a fee record from its four key texts. The static
 * functions work on loose texts and the members on the record's own fields, so a lookup key made
 * without a record matches the one the record gives.
 */
#include "records/feetable.h"

#include "recbase/keysplitter.h"
#include "records/recordkey.h"

namespace mwservice {

std::string CFeeTable::makeKey(const std::string& market, const std::string& stockType,
                              const std::string& businessType, const std::string& code)
{
    std::string key;
    // The splitter's terminating zero is left out of each count.
    key.reserve(market.size() + stockType.size() + businessType.size() + code.size() + 3 * (sizeof KEY_SPLITTER - 1));
    key.append(market).append(KEY_SPLITTER).append(stockType).append(KEY_SPLITTER);
    key.append(businessType).append(KEY_SPLITTER).append(code);
    return key;
}

long long CFeeTable::makeHashKey(const std::string& market, const std::string& stockType,
                                const std::string& businessType, const std::string& code, long long seed)
{
    static constexpr char gap[] = "____";
    // Each result seeds the next call, so the order of the texts matters. The gap marks where a
    // text ends: "SH" with "A" hashes "SH____A", "S" with "HA" hashes "S____HA".
    long long h = recordkey::hashText(seed, market);
    h = recordkey::hashText(h, gap, 4);
    h = recordkey::hashText(h, stockType);
    h = recordkey::hashText(h, gap, 4);
    h = recordkey::hashText(h, businessType);
    h = recordkey::hashText(h, gap, 4);
    return recordkey::hashText(h, code);
}

std::ostringstream& CFeeTable::toStream(std::ostringstream& stream) const
{
    // Field order and splitters must stay those of makeKey.
    stream << m_sStockMarket << KEY_SPLITTER << m_sStockType << KEY_SPLITTER << m_sBusinessType << KEY_SPLITTER
           << m_sStockCode;
    return stream;
}

long long CFeeTable::getHashKey(long long seed) const
{
    return makeHashKey(m_sStockMarket, m_sStockType, m_sBusinessType, m_sStockCode, seed);
}

} // namespace mwservice
