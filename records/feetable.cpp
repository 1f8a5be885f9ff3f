#include "records/feetable.h"

#include <boost/make_shared.hpp>

#include "recbase/keysplitter.h"
#include "records/recordkey.h"

namespace mwservice {

CFeeTable::CFeeTable()
{
    constructor(structDes().typeId());
}

CFeeTable::CFeeTable(const CFeeTable& other)
    : IData()
    , m_sStockMarket(other.m_sStockMarket)
    , m_sStockType(other.m_sStockType)
    , m_sBusinessType(other.m_sBusinessType)
    , m_sStockCode(other.m_sStockCode)
    , m_dSXF(other.m_dSXF)
    , m_dGHF(other.m_dGHF)
    , m_dYHS(other.m_dYHS)
    , m_dZGF(other.m_dZGF)
    , m_dJSF(other.m_dJSF)
    , m_dYJL(other.m_dYJL)
{
    constructor(structDes().typeId());
    if (this != &other)
        m_strTag = other.m_strTag;
}

CFeeTable& CFeeTable::operator=(const CFeeTable& other)
{
    assign(&other);
    return *this;
}

CFeeTable::~CFeeTable()
{
    destruct(structDes().typeId());
}

StructDes& CFeeTable::structDes()
{
    // Never destroyed, so records released late in process exit still find it.
    static StructDes* const des = new StructDes(kTypeId, -1, "CFeeTable", nullptr);
    return *des;
}

boost::shared_ptr<IData> CFeeTable::create()
{
    return boost::make_shared<CFeeTable>();
}

std::string CFeeTable::makeKey(const std::string& market, const std::string& stockType,
                              const std::string& businessType, const std::string& code)
{
    std::string key;
    key.reserve(market.size() + stockType.size() + businessType.size() + code.size() + 3 * (sizeof KEY_SPLITTER - 1));
    key.append(market).append(KEY_SPLITTER).append(stockType).append(KEY_SPLITTER);
    key.append(businessType).append(KEY_SPLITTER).append(code);
    return key;
}

long long CFeeTable::makeHashKey(const std::string& market, const std::string& stockType,
                                const std::string& businessType, const std::string& code, long long seed)
{
    static constexpr char gap[] = "____";
    long long h = recordkey::hashText(seed, market);
    h = recordkey::hashText(h, gap, 4);
    h = recordkey::hashText(h, stockType);
    h = recordkey::hashText(h, gap, 4);
    h = recordkey::hashText(h, businessType);
    h = recordkey::hashText(h, gap, 4);
    return recordkey::hashText(h, code);
}

const StructDes& CFeeTable::getStructDes() const
{
    return structDes();
}

boost::shared_ptr<IData> CFeeTable::copy() const
{
    return boost::make_shared<CFeeTable>(*this);
}

std::ostringstream& CFeeTable::toStream(std::ostringstream& stream) const
{
    stream << m_sStockMarket << KEY_SPLITTER << m_sStockType << KEY_SPLITTER << m_sBusinessType << KEY_SPLITTER
           << m_sStockCode;
    return stream;
}

std::ostringstream& CFeeTable::toLogStream(std::ostringstream& stream) const
{
    return stream;
}

long long CFeeTable::getHashKey(long long seed) const
{
    return makeHashKey(m_sStockMarket, m_sStockType, m_sBusinessType, m_sStockCode, seed);
}

} // namespace mwservice
