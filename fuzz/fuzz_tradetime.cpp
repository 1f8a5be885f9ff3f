// fuzz-libs: qv_market qv_formula
//
// The trading-session file "tradeTime.txt" on arbitrary bytes: reading it
// never crashes, every stored record answers lookups, and the engine gets
// its night-session table.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/logcenter.h"
#include "calcor/enginedriver.h"
#include "calcor/formuladispatch.h"
#include "formula/formulamanager.h"
#include "formula/icmetatypes.h"
#include "market/tradeopenclosetimemanager.h"
#include "runsite/appfolders.h"

namespace {

// The folder is created on first use and shared by the initializer and every input, so each run
// rewrites the same file.
QTemporaryDir* folder()
{
    static QTemporaryDir dir;
    return &dir;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    utils::CLogCenter::setLogEnabled(false);
    KQ::registerIcMetaTypes();
    // Points the config folder at the temporary one, so the table's init reads the file written
    // for each input.
    KQ::setAppFolder(KQ::EAppFolder::IndexConfig, folder()->path());
    utils::CSingletonT<KQ::CFormulaManager>::instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QFile file(folder()->path() + QDir::separator() + "tradeTime.txt");
    // Truncating matters when an input is shorter than the last one, whose tail would otherwise
    // remain.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    // Closing flushes the buffered bytes before init opens the file separately.
    file.close();

    // The engine outlives each input, so its call counts must be reset before init for the count
    // below to cover this input alone.
    se::EngineDriver::getInstance()->reset();
    // Dropping the previous instance makes the next call build a table without earlier records.
    utils::CSingletonT<KQ::CTradeOpenCloseTimeManager>::release();
    KQ::CTradeOpenCloseTimeManager* table = utils::CSingletonT<KQ::CTradeOpenCloseTimeManager>::instance();
    table->init();
    if (se::EngineDriver::getInstance()->callCount("setNightOpenCloseTime") != 1)
        std::abort();
    static const char* const kCodes[][2] = {{"SF", "rb2410"}, {"SHFE", "RB"}, {"WP", "ESmain.CME"},
                                            {"WP", "main.NYM"}, {"WP", "ABC"}, {"DF", ""}, {"", ""}};
    for (const auto& c : kCodes) {
        QVector<QPair<int, int>> times;
        int value = 0;
        // Both lookups must agree on whether a pair is found, including for empty texts.
        if (table->getTradeTime(c[0], c[1], times, value) != table->hasNightQuoter(c[0], c[1]))
            std::abort();
    }
    table->isMarketOpen("SH");
    return 0;
}
