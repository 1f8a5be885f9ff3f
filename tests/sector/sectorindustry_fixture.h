#pragma once

#include <QString>

#include <string>
#include <vector>

#include "common/textutil.h"
#include "feedhub/proxyconns.h"
#include "hubcore/tradercenter.h"
#include "runsite/appfolders.h"
#include "runsite/msgservice.h"
#include "sector_fixture.h"
#include "wirecall/rpcclientdriver.h"

namespace sectortest {

/** Reaches the download's protected steps and its tables. */
struct IndustryAccess : public KQ::CSectorManager
{
    static void callProcess(KQ::CSectorManager* m, const bson::BSONObj& reply)
    {
        (m->*(&IndustryAccess::processAllSectorList))(reply);
    }
    static void callSave(KQ::CSectorManager* m) { (m->*(&IndustryAccess::saveIndustryDataInfo))(); }
    static IndustryStockMap& stocks(KQ::CSectorManager* m) { return m->*(&IndustryAccess::m_mapSwIndustryStock); }
    static IndustryLevelMap& levels(KQ::CSectorManager* m) { return m->*(&IndustryAccess::m_mapIndustryByCode); }
    static bool requested(KQ::CSectorManager* m) { return (m->*(&IndustryAccess::m_bSectorDataRequested)).load(); }
    /** As a new trading day would: lets the next start download again. */
    static void clearRequested(KQ::CSectorManager* m) { (m->*(&IndustryAccess::m_bSectorDataRequested)) = false; }
};

/** One industry record of a reply, as an object with the fields "1", "2" and "4". */
inline bson::BSONObj industryRecord(const std::string& name, const std::string& members,
                                    const std::string& system = "申万行业")
{
    return BSON("1" << name << "2" << system << "4" << members);
}

/** A reply holding the records as embedded objects "0", "1", ... */
inline bson::BSONObj industryReply(const std::vector<bson::BSONObj>& records)
{
    bson::BSONObjBuilder builder;
    for (size_t i = 0; i < records.size(); ++i)
        builder.append(std::to_string(i), records[i]);
    return builder.obj();
}

/**
 * The sector fixture with an empty proxy-connection registry and a data
 * centre whose trading day is `tradeDay()`; `quoteClient` installs a
 * scripted client as the proxy registry's quote client.
 */
class IndustryFixture : public SectorFixture
{
protected:
    void SetUp() override
    {
        SectorFixture::SetUp();
        KQ::ensureBsonDriver();
        utils::CSingletonT<se::CProxyConns>::instance()->clear();
        m_days.reset(new mwservice::DataCenter);
        m_days->setCurrentTradeDate(tradeDay());
        mwservice::TraderCenter::instance()->setDataCenter(m_days);
    }
    void TearDown() override
    {
        SectorFixture::TearDown();
        utils::CSingletonT<se::CProxyConns>::instance()->clear();
        m_days.reset();
    }

    static std::string tradeDay() { return "20240614"; }
    static QString industryFile() { return KQ::getExternalDataDir() + QStringLiteral("/Industry/IndustryData.txt"); }

    static net::ScriptedRPCClientPtr quoteClient(bool connected = true)
    {
        net::ScriptedRPCClientPtr client(new net::ScriptedRPCClient(connected));
        utils::CSingletonT<se::CProxyConns>::instance()->setRPCClient(se::EProxyType_Quote, client);
        return client;
    }

    static QStringList messageTexts()
    {
        QStringList texts;
        for (const KQ::CMsgService::Message& message : KQ::getMsgService()->messages())
            texts << message.text;
        return texts;
    }

    boost::shared_ptr<mwservice::DataCenter> m_days;
};

} // namespace sectortest
