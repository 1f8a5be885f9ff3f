#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <map>
#include <ostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "calcor/enginedriver.h"
#include "calcor/formuladispatch.h"
#include "dealrecs/instrumentdetail.h"
#include "formula/formulamanager.h"
#include "hubcore/datacenter.h"
#include "sector/sectormanager.h"

// Readable failure output of texts and text lists.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace sectortest {

/**
 * Each test starts and ends with no manager of the formula, market and
 * sector subsystems, a reset engine, empty trader centre and exchange
 * client, the default rights, edition and user, and the application folders
 * below a fresh temporary root. `sectors()` creates the sector manager.
 */
class SectorFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static se::EngineDriver* engine() { return se::EngineDriver::getInstance(); }
    static KQ::CSectorManager* sectors() { return KQ::CSectorManager::instance(); }
    static void releaseManagers();
    static void resetServices();

    /**
     * Installs instruments in the trader centre's data centre (the instrument
     * list) and in the exchange client; later calls add to what is there.
     */
    void install(const std::vector<mwservice::CInstrumentDetailPtr>& records);
    /** Sets the authorised markets of the rights centre. */
    static void setMarkets(const std::set<std::string>& markets);
    /** The root of the temporary application folders. */
    QString root() const { return m_root->path(); }
    /** Writes a file below the root (folders made); the path relative to the root. */
    QString writeFile(const QString& relative, const QByteArray& bytes) const;
    static QByteArray readFile(const QString& path);

    std::unique_ptr<QTemporaryDir> m_root;
    boost::shared_ptr<mwservice::DataCenter> m_dataCenter;
};

/** A record with market, code and name (ExchangeInstrumentID = code). */
mwservice::CInstrumentDetailPtr inst(const std::string& market, const std::string& code,
                                     const std::string& name = std::string());

/** The names of a node's children, in order. */
QStringList childNames(const KQ::CSectorDetail* node);
/** The keys (market followed by code) of a member list, in order. */
QStringList keysOf(const QList<mwservice::CInstrumentDetailPtr>& list);

/**
 * Reaches the manager's protected members for tests: the classification
 * steps, the weighted table and the members the Parts keep protected.
 */
struct SectorAccess : public KQ::CSectorManager
{
    static void callLoadSystemStockList(KQ::CSectorManager* m) { (m->*(&SectorAccess::loadSystemStockList))(); }
    static bool callInitWeightShares(KQ::CSectorManager* m) { return (m->*(&SectorAccess::initWeightShares))(); }
    static bool callIsSystemSector(KQ::CSectorManager* m, const std::string& name)
    {
        bool (KQ::CSectorManager::*fn)(const std::string&) = &SectorAccess::isSystemSector;
        return (m->*fn)(name);
    }
    static bool callTryAddNightFutureOption(KQ::CSectorManager* m, const std::string& market, const std::string& code,
                                            mwservice::CInstrumentDetailPtr& record, std::set<std::string>& board)
    {
        return (m->*(&SectorAccess::tryAddNightFutureOption))(market, code, record, board);
    }
    static QStringList systemListNames(KQ::CSectorManager* m) { return (m->*(&SectorAccess::m_mapSystemStock)).keys(); }
    static void callTestLoadCustomSector(KQ::CSectorManager* m, KQ::CSectorDetail* group)
    {
        (m->*(&SectorAccess::testLoadCustomSector))(group);
    }
    static void callTestSaveCustomSector(KQ::CSectorManager* m) { (m->*(&SectorAccess::testSaveCustomSector))(); }
    static void callRecursiveLoadSettings(KQ::CSectorManager* m, KQ::CSectorDetail* parent, QDomElement& e)
    {
        (m->*(&SectorAccess::recursiveLoadSettings))(parent, e);
    }
    static QMap<QString, QMap<QString, QVector<QString>>>& industrySectors(KQ::CSectorManager* m)
    {
        return m->*(&SectorAccess::m_mapIndustrySectorStock);
    }
    static QList<std::string> hsgtCodes(KQ::CSectorManager* m) { return m->*(&SectorAccess::m_listHSgtCode); }
    static QMap<QString, QString> bkzsCodes(KQ::CSectorManager* m) { return m->*(&SectorAccess::m_mapBkzsCode); }
    static QMap<QString, QString> indexSectorTypes(KQ::CSectorManager* m)
    {
        return m->*(&SectorAccess::m_mapIndexSectorType);
    }
    static QMap<QString, KQ::CSectorManager::StockList> historyLists(KQ::CSectorManager* m)
    {
        return m->*(&SectorAccess::m_mapHistoryStock);
    }
    static std::map<int, QMap<std::string, QString>>& industryByCode(KQ::CSectorManager* m)
    {
        return m->*(&SectorAccess::m_mapIndustryByCode);
    }
    static QMap<QString, QSet<QString>>& convertibles(KQ::CSectorManager* m, int which)
    {
        return which == 1 ? m->*(&SectorAccess::m_mapStockConvertible) : m->*(&SectorAccess::m_mapStockConvertible2);
    }
};

} // namespace sectortest
