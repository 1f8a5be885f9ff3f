#include "records/cleartableconfig.h"

#include <boost/make_shared.hpp>

#include "records/recordkey.h"

namespace mwservice {

CClearTableConfig::CClearTableConfig()
{
    constructor(structDes().typeId());
}

CClearTableConfig::CClearTableConfig(const CClearTableConfig& other)
    : IData()
    , m_nID(other.m_nID)
    , m_strGuid(other.m_strGuid)
    , m_strName(other.m_strName)
    , m_strDesc(other.m_strDesc)
    , m_strCreateTime(other.m_strCreateTime)
    , m_vFields(other.m_vFields)
{
    constructor(structDes().typeId());
    if (this != &other)
        m_strTag = other.m_strTag;
}

CClearTableConfig& CClearTableConfig::operator=(const CClearTableConfig& other)
{
    assign(&other);
    return *this;
}

CClearTableConfig::~CClearTableConfig()
{
    destruct(structDes().typeId());
}

StructDes& CClearTableConfig::structDes()
{
    // Never destroyed, so records released late in process exit still find it.
    static StructDes* const des = new StructDes(kTypeId, -1, "CClearTableConfig", nullptr);
    return *des;
}

boost::shared_ptr<IData> CClearTableConfig::create()
{
    return boost::make_shared<CClearTableConfig>();
}

std::string CClearTableConfig::makeKey(long long id)
{
    return recordkey::decimalText(id);
}

long long CClearTableConfig::makeHashKey(long long seed, long long id)
{
    return recordkey::hashText(seed, recordkey::decimalText(id));
}

const StructDes& CClearTableConfig::getStructDes() const
{
    return structDes();
}

boost::shared_ptr<IData> CClearTableConfig::copy() const
{
    return boost::make_shared<CClearTableConfig>(*this);
}

std::ostringstream& CClearTableConfig::toStream(std::ostringstream& stream) const
{
    stream << m_nID;
    return stream;
}

std::ostringstream& CClearTableConfig::toLogStream(std::ostringstream& stream) const
{
    return stream;
}

long long CClearTableConfig::getHashKey(long long seed) const
{
    return makeHashKey(seed, m_nID);
}

} // namespace mwservice
