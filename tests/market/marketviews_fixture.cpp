#include "marketviews_fixture.h"

#include "codehelp/indexdetail.h"
#include "hubcore/datacenter.h"
#include "hubdata/datahelper.h"
#include "market/bigordermanager.h"
#include "market/clipboardmanager.h"
#include "market/stockmanager.h"
#include "seatcfg/userconfig.h"
#include "support/qvtest.h"

namespace markettest {

bool SignalCounter::waitFor(int n, int timeoutMs) const
{
    // Succeeds as soon as at least n signals are in, so it cannot show that there were too many;
    // settled is for that.
    return qvtest::waitFor([this, n] { return m_count >= n; }, timeoutMs);
}

int SignalCounter::settled(int ms) const
{
    // Waits the full time even if signals come early, so that late or surplus ones are counted
    // too.
    qvtest::spin(ms);
    return m_count;
}

bool FakeSectorLists::getSectorStockList(const QString& name, QList<mwservice::CInstrumentDetailPtr>& out)
{
    // The name is put in upper case before the search, so a test has to store its sectors under
    // upper-case keys.
    auto it = sectors.constFind(name.toUpper());
    if (it == sectors.constEnd())
        return false;
    // Appends to the list and keeps what the caller had in it. An unknown sector returns false and
    // leaves the list as it was.
    out += it.value();
    return true;
}

bool FakeUserIndices::isExistByCode(QString code)
{
    return indices.contains(code);
}

KQ::CIndexDetail* FakeUserIndices::getIndex(QString code)
{
    // Looks up the upper-case form and returns null for an unknown code. The index stays owned by
    // the map, so the pointer is good only while its entry exists.
    auto it = indices.constFind(code.toUpper());
    return it == indices.constEnd() ? nullptr : it.value().get();
}

void MarketViewsFixture::SetUp()
{
    releaseViews();
    MarketFixture::SetUp();
}

void MarketViewsFixture::TearDown()
{
    releaseViews();
    MarketFixture::TearDown();
}

void MarketViewsFixture::releaseViews()
{
    // Sorting first: it reads the aggregates.
    utils::CSingletonT<KQ::CMultiStockManager>::release();
    utils::CSingletonT<KQ::CTemporaryDataManager>::release();
    utils::CSingletonT<KQ::CBigOrderManager>::release();
    utils::CSingletonT<KQ::CClipboardManager>::release();
    // These services and the flags below are global, so lookups installed by one test would
    // otherwise still answer in the next.
    KQ::CSectorServices::setSectorLists(nullptr);
    KQ::CSectorServices::setUserIndexLookup(nullptr);
    mwservice::DataHelper::clearMarkedArbitrage();
    KQ::setUserConfigPresent(true);
}

void MarketViewsFixture::installInstruments(const std::vector<mwservice::CInstrumentDetailPtr>& records)
{
    // Call this after SetUp, which releases the stock manager and with it the instruments
    // installed earlier.
    mwservice::DataCenterPtr dc(new mwservice::DataCenter);
    dc->addInstruments(records);
    utils::CSingletonT<KQ::CStockManager>::instance()->initInstrumentsToDataCenter(dc);
}

se::RPCFormulaMetaResultPtr tableMeta(const std::vector<std::pair<std::string, int>>& columns)
{
    se::RPCFormulaMetaResultPtr meta(new se::RPCFormulaMetaResult);
    // The flag carries the number of columns, and each column number is wrapped in a list of its
    // own: {"a", 1} and {"b", 2} give the names a, b and the lists {1}, {2}.
    meta->m_nMetaFlag = static_cast<int>(columns.size());
    for (const auto& c : columns) {
        meta->m_vecNames.push_back(c.first);
        meta->m_vecColumnInts.push_back({c.second});
    }
    return meta;
}

se::RPCFormulaResultPtr tableResult(const std::vector<int>& identifiers,
                                    const std::vector<std::vector<std::string>>& texts,
                                    const std::vector<std::vector<double>>& values)
{
    se::RPCFormulaResultPtr result(new se::RPCFormulaResult);
    // The three parts are stored as given, without comparing their sizes, so a test can also build
    // a table with uneven rows.
    result->m_vecInts2 = identifiers;
    result->m_vecTexts = texts;
    result->m_vecValues = values;
    return result;
}

quoter::QuoterAllDataPtr quote(double last, double preClose)
{
    quoter::QuoterAllDataPtr q(new quoter::QuoterAllData);
    q->m_dLastPrice = last;
    q->m_dPreClose = preClose;
    q->m_nVolume = 1000;
    // Only the first level is filled, one cent either side of the last price: 10.00 gives 9.99 and
    // 10.01.
    q->m_dBidPrice[0] = last - 0.01;
    q->m_dAskPrice[0] = last + 0.01;
    return q;
}

} // namespace markettest
