#include "records/clearfieldconfig.h"

#include <boost/make_shared.hpp>

#include "records/recordkey.h"

namespace mwservice {

CClearFieldConfig::CClearFieldConfig()
{
    constructor(structDes().typeId());
}

CClearFieldConfig::CClearFieldConfig(const CClearFieldConfig& other)
    : IData()
    , m_nID(other.m_nID)
    , m_nModuleId(other.m_nModuleId)
    , m_strModuleGuid(other.m_strModuleGuid)
    , m_nIndex(other.m_nIndex)
    , m_strDesTable(other.m_strDesTable)
    , m_strName(other.m_strName)
    , m_strSrcField(other.m_strSrcField)
    , m_strDesField(other.m_strDesField)
    , m_nDesFieldType(other.m_nDesFieldType)
    , m_strDesc(other.m_strDesc)
    , m_strCreateTime(other.m_strCreateTime)
{
    constructor(structDes().typeId());
    if (this != &other)
        m_strTag = other.m_strTag;
}

CClearFieldConfig& CClearFieldConfig::operator=(const CClearFieldConfig& other)
{
    assign(&other);
    return *this;
}

CClearFieldConfig::~CClearFieldConfig()
{
    destruct(structDes().typeId());
}

StructDes& CClearFieldConfig::structDes()
{
    // Never destroyed, so records released late in process exit still find it.
    static StructDes* const des = new StructDes(kTypeId, -1, "CClearFieldConfig", nullptr);
    return *des;
}

boost::shared_ptr<IData> CClearFieldConfig::create()
{
    return boost::make_shared<CClearFieldConfig>();
}

std::string CClearFieldConfig::makeKey(long long id)
{
    return recordkey::decimalText(id);
}

long long CClearFieldConfig::makeHashKey(long long seed, long long id)
{
    return recordkey::hashText(seed, recordkey::decimalText(id));
}

const StructDes& CClearFieldConfig::getStructDes() const
{
    return structDes();
}

boost::shared_ptr<IData> CClearFieldConfig::copy() const
{
    return boost::make_shared<CClearFieldConfig>(*this);
}

std::ostringstream& CClearFieldConfig::toStream(std::ostringstream& stream) const
{
    stream << m_nID;
    return stream;
}

std::ostringstream& CClearFieldConfig::toLogStream(std::ostringstream& stream) const
{
    return stream;
}

long long CClearFieldConfig::getHashKey(long long seed) const
{
    return makeHashKey(seed, m_nID);
}

} // namespace mwservice
