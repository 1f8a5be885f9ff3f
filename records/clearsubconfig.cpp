#include "records/clearsubconfig.h"

#include <boost/make_shared.hpp>

#include "records/recordkey.h"

namespace mwservice {

CClearSubConfig::CClearSubConfig()
{
    constructor(structDes().typeId());
}

CClearSubConfig::CClearSubConfig(const CClearSubConfig& other)
    : IData()
    , m_nID(other.m_nID)
    , m_strGuid(other.m_strGuid)
    , m_nCfgId(other.m_nCfgId)
    , m_strCfgGuid(other.m_strCfgGuid)
    , m_strCode(other.m_strCode)
    , m_strName(other.m_strName)
    , m_nPreId(other.m_nPreId)
    , m_nSourceType(other.m_nSourceType)
    , m_strSource(other.m_strSource)
    , m_strConfig(other.m_strConfig)
    , m_strFilterCond(other.m_strFilterCond)
    , m_strStasticField(other.m_strStasticField)
    , m_strGroupField(other.m_strGroupField)
    , m_strDesc(other.m_strDesc)
    , m_strCreateTime(other.m_strCreateTime)
    , m_vModules(other.m_vModules)
{
    constructor(structDes().typeId());
    if (this != &other)
        m_strTag = other.m_strTag;
}

CClearSubConfig& CClearSubConfig::operator=(const CClearSubConfig& other)
{
    assign(&other);
    return *this;
}

CClearSubConfig::~CClearSubConfig()
{
    destruct(structDes().typeId());
}

StructDes& CClearSubConfig::structDes()
{
    // Never destroyed, so records released late in process exit still find it.
    static StructDes* const des = new StructDes(kTypeId, -1, "CClearSubConfig", nullptr);
    return *des;
}

boost::shared_ptr<IData> CClearSubConfig::create()
{
    return boost::make_shared<CClearSubConfig>();
}

std::string CClearSubConfig::makeKey(long long id)
{
    return recordkey::decimalText(id);
}

long long CClearSubConfig::makeHashKey(long long seed, long long id)
{
    return recordkey::hashText(seed, recordkey::decimalText(id));
}

const StructDes& CClearSubConfig::getStructDes() const
{
    return structDes();
}

boost::shared_ptr<IData> CClearSubConfig::copy() const
{
    return boost::make_shared<CClearSubConfig>(*this);
}

std::ostringstream& CClearSubConfig::toStream(std::ostringstream& stream) const
{
    stream << m_nID;
    return stream;
}

std::ostringstream& CClearSubConfig::toLogStream(std::ostringstream& stream) const
{
    return stream;
}

long long CClearSubConfig::getHashKey(long long seed) const
{
    return makeHashKey(seed, m_nID);
}

} // namespace mwservice
