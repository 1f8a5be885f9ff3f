// Parses on the parser thread while the GUI thread changes the clipboard,
// the filter and the reported entries; then the manager goes mid-parse.
#include "marketviews_fixture.h"

#include <QClipboard>
#include <QGuiApplication>

#include "market/clipboardmanager.h"
#include "mktinfo/exchangeclient.h"
#include "seatcfg/userconfig.h"
#include "support/qvtest.h"

namespace {

using KQ::CClipboardManager;

class ClipboardManagerThreadsTest : public markettest::MarketViewsFixture
{
};

TEST_F(ClipboardManagerThreadsTest, ParsesAgainstHostCallsAndRelease)
{
    std::vector<mwservice::CInstrumentDetailPtr> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(markettest::inst("SH", std::to_string(600000 + i), "name" + std::to_string(i)));
    installInstruments(records);
    utils::CManualSingletonT<KQ::CExchangeClient>::instance()->setInstruments(records);
    KQ::getUserConfig()->setClipboardEnabled(true);

    CClipboardManager* manager = utils::CSingletonT<CClipboardManager>::instance();
    int added = 0;
    QObject receiver;
    // The receiver lives on the GUI thread and is the context of the connection, so the counter is
    // changed only there and needs no lock.
    QObject::connect(manager, &CClipboardManager::sigAddStock, &receiver,
                     [&added](QVector<QString> e) { added += e.size(); });
    for (int i = 0; i < 100; ++i) {
        // For i = 5 the text is "x 600005 NAME5 y", which names one instrument by code and by
        // name.
        QGuiApplication::clipboard()->setText(QString("x %1 NAME%2 y").arg(600000 + i % 300).arg(i % 300));
        manager->setOnlyStock(i % 2 == 0);
        if (i % 7 == 0)
            manager->clear();
        // Uses the reported form with three blanks, such as "600005   name5". It may run before
        // the parse of the same text has ended, so the return value is not checked.
        manager->remove(QString("%1   name%2").arg(600000 + i % 300).arg(i % 300));
        mwservice::CInstrumentDetailPtr d = records[static_cast<size_t>(i)];
        manager->insertStock(d);
        qvtest::spin(1);
    }
    qvtest::spin(50);
    // The timing decides how many entries arrive, so only the presence of some is certain.
    EXPECT_GT(added, 0);
    QGuiApplication::clipboard()->setText("600001 600002");
    // There is no wait after the new text, so the release can meet a parse that is still running.
    utils::CSingletonT<CClipboardManager>::release();
    QGuiApplication::clipboard()->clear();
}

} // namespace
