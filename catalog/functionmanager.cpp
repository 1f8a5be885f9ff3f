/*
 * Loads the formula functions' help from an XML file into two maps and answers lookups by name.
 * init stores a copy of each item under its upper-cased name and another in its group's list, and
 * getFunData reads the name map alone. Until init has run, every lookup on a fresh object fails.
 */
#include "catalog/functionmanager.h"

#include <QDomDocument>
#include <QFileInfo>

#include "catalog/catalogfiles_p.h"
#include "codehelp/filehelpers.h"
#include "common/xmlread.h"
#include "runsite/appfolders.h"

namespace KQ {

CFunctionManager::CFunctionManager() = default;
CFunctionManager::~CFunctionManager() = default;

void CFunctionManager::init()
{
    const QString path = getRootDir() + QStringLiteral("/indexConfig/fun.xml");
    if (!QFileInfo(path).isFile())
        return;
    QDomDocument doc;
    {
        QByteArray bytes; // freed before the walk: the document holds what it needs
        if (!QReadRegularFile(path, detail::kMaxCatalogFileBytes, QStringLiteral("[catalog] function help"), bytes)
            || !readXmlDocument(bytes, doc))
            return;
    }

    // Starts at the second top-level node, normally the root after the XML declaration; with only
    // one top-level node nothing is added.
    QDomNode node = doc.firstChild().nextSibling();
    for (int depth = 0; !node.isNull() && node.nodeName() != QLatin1String("Func"); ++depth) {
        if (depth > kMaxXmlDepth)
            return; // cannot happen for a document the reader accepted
        node = node.firstChild();
    }
    for (; !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement())
            continue;
        const QDomElement group = node.toElement();
        const QString tag = group.attribute(QStringLiteral("tag")).toUpper();
        QVector<FunDescData>* list = nullptr; // the group's list, made at its first item
        for (QDomElement item = group.firstChildElement(); !item.isNull(); item = item.nextSiblingElement()) {
            if (item.tagName() != QLatin1String("item"))
                continue;
            FunDescData data;
            data.name = item.attribute(QStringLiteral("name"));
            data.desc = item.attribute(QStringLiteral("desc"));
            data.text = item.text().trimmed().remove(QLatin1Char(' '));
            // Tested after the blanks are gone, so "MA (X, N)" becomes "MA(X,N)" and counts as
            // having a parenthesis.
            data.withParen = data.text.contains(data.name + QLatin1Char('('), Qt::CaseSensitive);
            m_mapFun.insert(data.name.toUpper(), data);
            // Made on demand, so a group without items leaves no empty entry; groups with the same
            // tag share one list.
            if (!list)
                list = &m_mapGroup[tag];
            list->append(data);
        }
    }
}

bool CFunctionManager::getFunData(QString name, FunDescData& data) const
{
    // Upper-cased to match the keys init stores.
    auto it = m_mapFun.constFind(name.toUpper());
    if (it == m_mapFun.constEnd())
        return false;
    data = it.value();
    return true;
}

} // namespace KQ
