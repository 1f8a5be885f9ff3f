#include "records/cleartablefield.h"

#include <boost/make_shared.hpp>

#include "records/recordkey.h"

namespace mwservice {

CClearTableField::CClearTableField()
{
    constructor(structDes().typeId());
}

CClearTableField::CClearTableField(const CClearTableField& other)
    : IData()
    , m_nID(other.m_nID)
    , m_nTableId(other.m_nTableId)
    , m_strName(other.m_strName)
    , m_strTableGuid(other.m_strTableGuid)
    , m_strFieldName(other.m_strFieldName)
    , m_nFieldType(other.m_nFieldType)
    , m_strDesc(other.m_strDesc)
    , m_strCreateTime(other.m_strCreateTime)
{
    constructor(structDes().typeId());
    if (this != &other)
        m_strTag = other.m_strTag;
}

CClearTableField& CClearTableField::operator=(const CClearTableField& other)
{
    assign(&other);
    return *this;
}

CClearTableField::~CClearTableField()
{
    destruct(structDes().typeId());
}

StructDes& CClearTableField::structDes()
{
    // Never destroyed, so records released late in process exit still find it.
    static StructDes* const des = new StructDes(kTypeId, -1, "CClearTableField", nullptr);
    return *des;
}

boost::shared_ptr<IData> CClearTableField::create()
{
    return boost::make_shared<CClearTableField>();
}

std::string CClearTableField::makeKey(long long id)
{
    return recordkey::decimalText(id);
}

long long CClearTableField::makeHashKey(long long seed, long long id)
{
    return recordkey::hashText(seed, recordkey::decimalText(id));
}

const StructDes& CClearTableField::getStructDes() const
{
    return structDes();
}

boost::shared_ptr<IData> CClearTableField::copy() const
{
    return boost::make_shared<CClearTableField>(*this);
}

std::ostringstream& CClearTableField::toStream(std::ostringstream& stream) const
{
    stream << m_nID;
    return stream;
}

std::ostringstream& CClearTableField::toLogStream(std::ostringstream& stream) const
{
    return stream;
}

long long CClearTableField::getHashKey(long long seed) const
{
    return makeHashKey(seed, m_nID);
}

} // namespace mwservice
