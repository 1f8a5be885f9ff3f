#include "records/cleardestable.h"

#include <boost/make_shared.hpp>

#include "records/recordkey.h"

namespace mwservice {

CClearDesTable::CClearDesTable()
{
    constructor(structDes().typeId());
}

CClearDesTable::CClearDesTable(const CClearDesTable& other)
    : IData()
    , m_nID(other.m_nID)
    , m_nCfgId(other.m_nCfgId)
    , m_strCfgGuid(other.m_strCfgGuid)
    , m_nIndex(other.m_nIndex)
    , m_strTable(other.m_strTable)
    , m_strDelete(other.m_strDelete)
    , m_strCreateTime(other.m_strCreateTime)
{
    constructor(structDes().typeId());
    if (this != &other)
        m_strTag = other.m_strTag;
}

CClearDesTable& CClearDesTable::operator=(const CClearDesTable& other)
{
    assign(&other);
    return *this;
}

CClearDesTable::~CClearDesTable()
{
    destruct(structDes().typeId());
}

StructDes& CClearDesTable::structDes()
{
    // Never destroyed, so records released late in process exit still find it.
    static StructDes* const des = new StructDes(kTypeId, -1, "CClearDesTable", nullptr);
    return *des;
}

boost::shared_ptr<IData> CClearDesTable::create()
{
    return boost::make_shared<CClearDesTable>();
}

std::string CClearDesTable::makeKey(long long id)
{
    return recordkey::decimalText(id);
}

long long CClearDesTable::makeHashKey(long long seed, long long id)
{
    return recordkey::hashText(seed, recordkey::decimalText(id));
}

const StructDes& CClearDesTable::getStructDes() const
{
    return structDes();
}

boost::shared_ptr<IData> CClearDesTable::copy() const
{
    return boost::make_shared<CClearDesTable>(*this);
}

std::ostringstream& CClearDesTable::toStream(std::ostringstream& stream) const
{
    stream << m_nID;
    return stream;
}

std::ostringstream& CClearDesTable::toLogStream(std::ostringstream& stream) const
{
    return stream;
}

long long CClearDesTable::getHashKey(long long seed) const
{
    return makeHashKey(seed, m_nID);
}

} // namespace mwservice
