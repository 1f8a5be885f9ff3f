#include "strategy/strategytrademanager.h"

#include <QDomNodeList>

#include <algorithm>
#include <iterator>

#include "catalog/fromulaexpanddata.h"
#include "common/log.h"
#include "common/textutil.h"
#include "common/xmlwrite.h"
#include "strategy/gridfields_p.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {

// The attributes that hold the record's own fields, in the order they are written.
const char* const kRecordAttributes[] = {
    "nScriptType", "id",          "name",           "stock",          "peroid",         "runMode",         "eStrategyType",
    "account",     "accountType", "startupAutorun", "m_bAutoBalance", "m_nBalanceTime", "FromulaExpandData",
};

/**
 * Whether a panel entry of that key may be written over what was written
 * for the record. Only "account" may (the panel's account is the one the
 * strategy trades); any other of the thirteen would corrupt the record on
 * reading ("accountType" = "STOCK" reads as 0, a key "id" moves it).
 */
bool mayWriteOver(const QString& key)
{
    if (key == QLatin1String("account"))
        return true;
    return std::none_of(std::begin(kRecordAttributes), std::end(kRecordAttributes),
                        [&](const char* name) { return key == QLatin1String(name); });
}

int intAttribute(const QDomElement& item, const char* name)
{
    return item.attribute(QString::fromLatin1(name)).toInt(nullptr, 10);
}

} // namespace

void CStrategyTradeManager::saveSettings(QDomElement& element, QDomDocument& document)
{
    boost::recursive_mutex::scoped_lock lock(m_strategyMutex);
    for (const StrategyPtr& strategy : m_mapStrategy) {
        QDomElement item = document.createElement(QStringLiteral("item"));
        item.setAttribute(QStringLiteral("nScriptType"), strategy->m_nScriptType);
        item.setAttribute(QStringLiteral("id"), strategy->m_nID);
        setXmlAttribute(item, QStringLiteral("name"), strategy->m_qsName);
        setXmlAttribute(item, QStringLiteral("stock"), strategy->m_qsStock);
        item.setAttribute(QStringLiteral("peroid"), QString::number(strategy->m_nPeriod));
        item.setAttribute(QStringLiteral("runMode"), strategy->m_nRunMode);
        item.setAttribute(QStringLiteral("eStrategyType"), strategy->m_eStrategyType);
        setXmlAttribute(item, QStringLiteral("account"), strategy->m_qsAccount);
        item.setAttribute(QStringLiteral("accountType"), strategy->m_nAccountType);
        item.setAttribute(QStringLiteral("startupAutorun"), strategy->m_bStartupAutorun ? 1 : 0);
        item.setAttribute(QStringLiteral("m_bAutoBalance"), strategy->m_bAutoBalance ? 1 : 0);
        item.setAttribute(QStringLiteral("m_nBalanceTime"), strategy->m_nBalanceTime);
        if (strategy->m_pExpandData) {
            setXmlAttribute(item, QStringLiteral("FromulaExpandData"), ZB::sToQs(strategy->m_pExpandData->getParam()));
            strategy->m_mapUiParams =
                strategy->expandDataTomapData(strategy->m_pExpandData, strategy->m_mapUiParams, strategy->m_qsStock);
            // Keys come from the host and may be any text: one that is not an
            // XML name is written escaped (xmlAttributeName, which names its
            // decoder). What may be written over goes by the written name.
            for (auto it = strategy->m_mapUiParams.constBegin(); it != strategy->m_mapUiParams.constEnd(); ++it) {
                const QString name = xmlAttributeName(it.key());
                if (name.isEmpty()) {
                    QV_WARN(g_MWStdLogger, utils::logPrefix(this, "KQ::CStrategyTradeManager::saveSettings") +
                                               "a parameter with an empty key is left out");
                    continue;
                }
                if (mayWriteOver(name))
                    setXmlAttribute(item, name, it.value());
            }
        }
        element.appendChild(item);
    }
}

void CStrategyTradeManager::loadSettings(QDomElement& element)
{
    const QDomNodeList found = element.elementsByTagName(QStringLiteral("strategyTrade"));
    if (found.isEmpty())
        return;
    const QDomElement root = found.at(0).toElement();
    std::vector<int> startup;
    for (QDomElement item = root.firstChildElement(); !item.isNull(); item = item.nextSiblingElement()) {
        StrategyPtr strategy(new CTradeStrategyData);
        strategy->m_nScriptType = intAttribute(item, "nScriptType");
        strategy->m_nID = intAttribute(item, "id");
        strategy->m_qsName = item.attribute(QStringLiteral("name"));
        strategy->m_qsStock = item.attribute(QStringLiteral("stock"));
        // Read as 32 bits and widened: a saved value beyond them reads as 0.
        strategy->m_nPeriod = static_cast<int64_t>(intAttribute(item, "peroid"));
        if (item.hasAttribute(QStringLiteral("eStrategyType")))
            strategy->m_eStrategyType = intAttribute(item, "eStrategyType");
        if (item.hasAttribute(QStringLiteral("runMode")))
            strategy->m_nRunMode = intAttribute(item, "runMode");
        if (item.hasAttribute(QStringLiteral("startupAutorun")))
            strategy->m_bStartupAutorun = intAttribute(item, "startupAutorun") != 0;
        if (item.hasAttribute(QStringLiteral("m_bAutoBalance")))
            strategy->m_bAutoBalance = intAttribute(item, "m_bAutoBalance") != 0;
        if (item.hasAttribute(QStringLiteral("m_nBalanceTime")))
            strategy->m_nBalanceTime = intAttribute(item, "m_nBalanceTime");
        strategy->m_qsAccount = item.attribute(QStringLiteral("account"));
        if (item.hasAttribute(QStringLiteral("accountType")))
            strategy->m_nAccountType = intAttribute(item, "accountType");
        if (item.hasAttribute(QStringLiteral("FromulaExpandData"))) {
            boost::shared_ptr<CFromulaExpandData> panel(new CFromulaExpandData(strategy->m_qsName));
            std::string text = toUtf8(item.attribute(QStringLiteral("FromulaExpandData")));
            panel->setParam(text);
            gridfields::readAttributes(item, *panel);
            strategy->m_pExpandData = panel;
        }

        StrategyPtr replaced;
        {
            boost::recursive_mutex::scoped_lock lock(m_strategyMutex);
            auto it = m_mapStrategy.find(strategy->m_nID);
            if (it != m_mapStrategy.end())
                replaced = it.value();
            m_mapStrategy.insert(strategy->m_nID, strategy);
            m_nLastID = std::max(m_nLastID, strategy->m_nID);
            if (strategy->m_bStartupAutorun)
                startup.push_back(strategy->m_nID);
        }
        // A record replaced by an item of the same id goes here, outside the lock.
        replaced.reset();
    }
    for (int id : startup)
        runStrategy(id);
}

} // namespace KQ
