#include "records/productbasicinfo.h"

#include <boost/make_shared.hpp>

#include "records/recordkey.h"

namespace mwservice {

CProductBasicInfo::CProductBasicInfo()
{
    constructor(structDes().typeId());
}

CProductBasicInfo::CProductBasicInfo(const CProductBasicInfo& other)
    : IData()
    , m_strProductName(other.m_strProductName)
    , m_nProductID(other.m_nProductID)
    , m_nInitDate(other.m_nInitDate)
    , m_dInitShare(other.m_dInitShare)
    , m_dInitFund(other.m_dInitFund)
    , m_dDepositFee(other.m_dDepositFee)
{
    constructor(structDes().typeId());
    if (this != &other)
        m_strTag = other.m_strTag;
}

CProductBasicInfo& CProductBasicInfo::operator=(const CProductBasicInfo& other)
{
    assign(&other);
    return *this;
}

CProductBasicInfo::~CProductBasicInfo()
{
    destruct(structDes().typeId());
}

StructDes& CProductBasicInfo::structDes()
{
    // Never destroyed, so records released late in process exit still find it.
    static StructDes* const des = new StructDes(kTypeId, -1, "CProductBasicInfo", nullptr);
    return *des;
}

boost::shared_ptr<IData> CProductBasicInfo::create()
{
    return boost::make_shared<CProductBasicInfo>();
}

std::string CProductBasicInfo::makeKey(long long id)
{
    return recordkey::decimalText(id);
}

long long CProductBasicInfo::makeHashKey(long long seed, long long id)
{
    return recordkey::hashText(seed, recordkey::decimalText(id));
}

const StructDes& CProductBasicInfo::getStructDes() const
{
    return structDes();
}

boost::shared_ptr<IData> CProductBasicInfo::copy() const
{
    return boost::make_shared<CProductBasicInfo>(*this);
}

std::ostringstream& CProductBasicInfo::toStream(std::ostringstream& stream) const
{
    stream << m_nProductID;
    return stream;
}

std::ostringstream& CProductBasicInfo::toLogStream(std::ostringstream& stream) const
{
    return stream;
}

long long CProductBasicInfo::getHashKey(long long seed) const
{
    return makeHashKey(seed, m_nProductID);
}

} // namespace mwservice
