#include "sector/indexmanager.h"

namespace KQ {

CIndexManager::CIndexManager()
{
    CSectorServices::setUserIndexLookup(this);
}

CIndexManager::~CIndexManager()
{
    if (CSectorServices::userIndexLookup() == this)
        CSectorServices::setUserIndexLookup(nullptr);
}

bool CIndexManager::isExistByCode(QString code)
{
    return m_mapIndex.contains(code);
}

CIndexDetail* CIndexManager::getIndex(QString code)
{
    return m_mapIndex.value(code.toUpper(), nullptr);
}

QList<CIndexDetail*> CIndexManager::getIndexList()
{
    return m_mapIndex.values();
}

} // namespace KQ
