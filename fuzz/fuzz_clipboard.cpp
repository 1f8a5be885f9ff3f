// fuzz-libs: qv_market qv_formula
//
// Any bytes as a copied text (invalid UTF-8, full-width forms, digit runs,
// markup) through the road of clipboard recognition: the cleaning the
// manager applies, the parser's search over the keywords of a small market
// and the manager's resolution of what it found into entries. Nothing may
// crash; every keyword found must stand in the cleaned text, every entry
// must be "code   name", and the stocks-only filter must hold.
//
// Seeds in corpus/clipboard/: codes inside text and markup, full-width
// digits and letters, lower-case futures codes with blanks, names, invalid
// UTF-8 and a long digit run.
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "basekit/logcenter.h"
#include "basekit/markets.h"
#include "codehelp/keywordtext.h"
#include "formula/icmetatypes.h"
#include "hubcore/tradercenter.h"
#include "market/clipboardmanager.h"
#include "market/parsestockcodethread.h"
#include "mktinfo/exchangeclient.h"
#include "seatcfg/userconfig.h"

namespace {

KQ::CParseStockCodeThread* g_parser = nullptr;
QVector<QString> g_entries;

std::vector<mwservice::CInstrumentDetailPtr> market()
{
    std::vector<mwservice::CInstrumentDetailPtr> out;
    auto add = [&out](const char* m, const std::string& c, const std::string& n) {
        out.push_back(mwservice::CInstrumentDetailPtr(new mwservice::CInstrumentDetail(m, c, n)));
    };
    for (int i = 0; i < 200; ++i) {
        add("SH", std::to_string(600000 + i), "浦发" + std::to_string(i));
        add("SZ", std::to_string(1000000 + i).substr(1), "平安 " + std::to_string(i));
    }
    add("SH", "000001", "上证指数");
    add("SF", "cu2409", "沪铜2409");
    add("SZ", "000002", "万科Ａ");
    add("DF", "m2409-C-3000", "豆粕购");
    add("DF", "SP a2409&a2501", "豆一价差");
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    utils::CLogCenter::setLogEnabled(false);
    KQ::registerIcMetaTypes();
    const std::vector<mwservice::CInstrumentDetailPtr> records = market();
    mwservice::TraderCenter::instance()->installInstruments(records);
    utils::CManualSingletonT<KQ::CExchangeClient>::instance()->setInstruments(records);
    KQ::getUserConfig()->setClipboardEnabled(false); // no clipboard watching: parses are driven here
    KQ::CClipboardManager* manager = utils::CSingletonT<KQ::CClipboardManager>::instance();
    QObject::connect(manager, &KQ::CClipboardManager::sigAddStock, manager,
                     [](QVector<QString> entries) { g_entries += entries; }, Qt::DirectConnection);
    g_parser = new KQ::CParseStockCodeThread(manager);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KQ::CClipboardManager* manager = utils::CSingletonT<KQ::CClipboardManager>::instance();
    const bool onlyStock = size > 0 && (data[0] & 1);
    manager->setOnlyStock(onlyStock);
    const QString copied = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const std::string cleaned = KQ::toKeywordText(copied);
    g_entries.clear();
    g_parser->setText(cleaned);
    g_parser->start();
    g_parser->wait();

    for (const std::string& keyword : g_parser->matchResult()) {
        if (keyword.empty() || cleaned.find(keyword) == std::string::npos)
            std::abort();
    }
    for (const QString& entry : g_entries) {
        const int gap = entry.indexOf(QStringLiteral("   "));
        if (gap <= 0)
            std::abort();
        if (onlyStock) {
            const QString code = entry.left(gap);
            if (!isStock("SH", code.toStdString()) && !isStock("SZ", code.toStdString()))
                std::abort();
        }
    }
    manager->clear();
    return 0;
}
