#include "records/fileitemmsg.h"

#include <boost/make_shared.hpp>

#include "records/recordkey.h"

namespace mwservice {

CFileItemMsg::CFileItemMsg()
{
    constructor(structDes().typeId());
}

CFileItemMsg::CFileItemMsg(const CFileItemMsg& other)
    : IData()
    , m_nCurDate(other.m_nCurDate)
    , m_nInterId(other.m_nInterId)
    , m_nInterSubId(other.m_nInterSubId)
    , m_strName(other.m_strName)
{
    constructor(structDes().typeId());
    if (this != &other)
        m_strTag = other.m_strTag;
}

CFileItemMsg& CFileItemMsg::operator=(const CFileItemMsg& other)
{
    assign(&other);
    return *this;
}

CFileItemMsg::~CFileItemMsg()
{
    destruct(structDes().typeId());
}

StructDes& CFileItemMsg::structDes()
{
    // Never destroyed, so records released late in process exit still find it.
    static StructDes* const des = new StructDes(kTypeId, -1, "CFileItemMsg", nullptr);
    return *des;
}

boost::shared_ptr<IData> CFileItemMsg::create()
{
    return boost::make_shared<CFileItemMsg>();
}

std::string CFileItemMsg::makeKey()
{
    return std::string();
}

long long CFileItemMsg::makeHashKey(long long seed)
{
    return seed;
}

const StructDes& CFileItemMsg::getStructDes() const
{
    return structDes();
}

boost::shared_ptr<IData> CFileItemMsg::copy() const
{
    return boost::make_shared<CFileItemMsg>(*this);
}

std::ostringstream& CFileItemMsg::toStream(std::ostringstream& stream) const
{
    return stream;
}

std::ostringstream& CFileItemMsg::toLogStream(std::ostringstream& stream) const
{
    return stream;
}

long long CFileItemMsg::getHashKey(long long seed) const
{
    return makeHashKey(seed);
}

} // namespace mwservice
