#include "records/clearmoduleconfig.h"

#include <boost/make_shared.hpp>

#include "records/recordkey.h"

namespace mwservice {

CClearModuleConfig::CClearModuleConfig()
{
    constructor(structDes().typeId());
}

CClearModuleConfig::CClearModuleConfig(const CClearModuleConfig& other)
    : IData()
    , m_nID(other.m_nID)
    , m_strGuid(other.m_strGuid)
    , m_nSubId(other.m_nSubId)
    , m_strSubGuid(other.m_strSubGuid)
    , m_strCode(other.m_strCode)
    , m_strName(other.m_strName)
    , m_strFilterCond(other.m_strFilterCond)
    , m_strGroupField(other.m_strGroupField)
    , m_strStasticField(other.m_strStasticField)
    , m_strValidCond(other.m_strValidCond)
    , m_strCreateTime(other.m_strCreateTime)
    , m_vFields(other.m_vFields)
{
    constructor(structDes().typeId());
    if (this != &other)
        m_strTag = other.m_strTag;
}

CClearModuleConfig& CClearModuleConfig::operator=(const CClearModuleConfig& other)
{
    assign(&other);
    return *this;
}

CClearModuleConfig::~CClearModuleConfig()
{
    destruct(structDes().typeId());
}

StructDes& CClearModuleConfig::structDes()
{
    // Never destroyed, so records released late in process exit still find it.
    static StructDes* const des = new StructDes(kTypeId, -1, "CClearModuleConfig", nullptr);
    return *des;
}

boost::shared_ptr<IData> CClearModuleConfig::create()
{
    return boost::make_shared<CClearModuleConfig>();
}

std::string CClearModuleConfig::makeKey(long long id)
{
    return recordkey::decimalText(id);
}

long long CClearModuleConfig::makeHashKey(long long seed, long long id)
{
    return recordkey::hashText(seed, recordkey::decimalText(id));
}

const StructDes& CClearModuleConfig::getStructDes() const
{
    return structDes();
}

boost::shared_ptr<IData> CClearModuleConfig::copy() const
{
    return boost::make_shared<CClearModuleConfig>(*this);
}

std::ostringstream& CClearModuleConfig::toStream(std::ostringstream& stream) const
{
    stream << m_nID;
    return stream;
}

std::ostringstream& CClearModuleConfig::toLogStream(std::ostringstream& stream) const
{
    return stream;
}

long long CClearModuleConfig::getHashKey(long long seed) const
{
    return makeHashKey(seed, m_nID);
}

} // namespace mwservice
