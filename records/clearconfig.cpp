#include "records/clearconfig.h"

#include <boost/make_shared.hpp>

#include "records/recordkey.h"

namespace mwservice {

CClearConfig::CClearConfig()
{
    constructor(structDes().typeId());
}

CClearConfig::CClearConfig(const CClearConfig& other)
    : IData()
    , m_nID(other.m_nID)
    , m_strGuid(other.m_strGuid)
    , m_strCode(other.m_strCode)
    , m_strName(other.m_strName)
    , m_nType(other.m_nType)
    , m_nIndex(other.m_nIndex)
    , m_strDesc(other.m_strDesc)
    , m_strCreateTime(other.m_strCreateTime)
    , m_vSubConfigs(other.m_vSubConfigs)
    , m_vDesTables(other.m_vDesTables)
{
    constructor(structDes().typeId());
    if (this != &other)
        m_strTag = other.m_strTag;
}

CClearConfig& CClearConfig::operator=(const CClearConfig& other)
{
    assign(&other);
    return *this;
}

CClearConfig::~CClearConfig()
{
    destruct(structDes().typeId());
}

StructDes& CClearConfig::structDes()
{
    // Never destroyed, so records released late in process exit still find it.
    static StructDes* const des = new StructDes(kTypeId, -1, "CClearConfig", nullptr);
    return *des;
}

boost::shared_ptr<IData> CClearConfig::create()
{
    return boost::make_shared<CClearConfig>();
}

std::string CClearConfig::makeKey(long long id)
{
    return recordkey::decimalText(id);
}

long long CClearConfig::makeHashKey(long long seed, long long id)
{
    return recordkey::hashText(seed, recordkey::decimalText(id));
}

const StructDes& CClearConfig::getStructDes() const
{
    return structDes();
}

boost::shared_ptr<IData> CClearConfig::copy() const
{
    return boost::make_shared<CClearConfig>(*this);
}

std::ostringstream& CClearConfig::toStream(std::ostringstream& stream) const
{
    stream << m_nID;
    return stream;
}

std::ostringstream& CClearConfig::toLogStream(std::ostringstream& stream) const
{
    return stream;
}

long long CClearConfig::getHashKey(long long seed) const
{
    return makeHashKey(seed, m_nID);
}

} // namespace mwservice
