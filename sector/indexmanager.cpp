#include "sector/indexmanager.h"

#include "sector/sectormanager.h"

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

CIndexDetail* CIndexManager::addIndex(QString code, QString name)
{
    const QString key = code.toUpper();
    if (m_mapIndex.contains(key))
        return nullptr;
    CIndexDetail* record = new CIndexDetail(QString(), code, name);
    m_mapIndex.insert(key, record);
    utils::CSingletonT<CSectorManager>::instance()->addIndexToSector(QStringLiteral("板块指数"), record->key());
    return record;
}

} // namespace KQ
