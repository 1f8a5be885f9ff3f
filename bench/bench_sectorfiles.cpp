// bench-libs: qv_sector qv_market qv_formula qv_records
//
// The sector files.
//
// BM_VendorImport: `init`'s take-over of the vendor exports: a BLOCK.DEF of
// 2,000 admitted blocks, 2,000 ".BLK" files of 50 records each and a
// 6,000-line industry table with three categories a line. step4_ms is the
// time `init` takes with these files less the time it takes without them;
// bytes_ms the time to read the same files' bytes; step4_ratio the two
// divided.
//
// BM_TypedGroupLoad: 2,000 sectors in the "sectorConfig.xml" files of ten
// typed groups, with their 2,000 member files: `testLoadCustomSector` of
// each group and one `getStockSizeBySector` of each sector (load_ms),
// against reading the same files' bytes (load_ratio).
//
// BM_SaveSettings: `saveSettings()` with 2,000 dirty member caches
// (save_ms).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>

#include "calcor/authcenter.h"
#include "formula/formulamanager.h"
#include "hubcore/datacenter.h"
#include "hubcore/tradercenter.h"
#include "market/stockmanager.h"
#include "mktinfo/exchangeclient.h"
#include "runsite/appfolders.h"
#include "sector/sectormanager.h"
#include "support/sectorbenchmain.h"

namespace {

typedef mwservice::CInstrumentDetailPtr Ptr;
using qvbench::Clock;

// Reaches the protected testLoadCustomSector: the member is named through the derived class but
// called on the plain manager, so no Access object is needed.
struct Access : public KQ::CSectorManager
{
    static void load(KQ::CSectorManager* m, KQ::CSectorDetail* group) { (m->*(&Access::testLoadCustomSector))(group); }
};

// Creates the parent folder from the part before the last '/', so the path must contain one. An
// existing file is replaced, and a file that cannot be opened is silently left unwritten.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

/** Bytes of every file below a folder, read whole: the baseline. */
double readAllBytes(const QString& folder)
{
    // The clock covers the folder walk and the opening of each file as well as the reading, so the
    // baseline carries the same per-file cost that a loader cannot avoid.
    auto start = Clock::now();
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            total += file.readAll().size();
    }
    benchmark::DoNotOptimize(total);
    return qvbench::secondsSince(start);
}

// Callers keep i below 8,000, the number of instruments installed, so each code written to a file
// belongs to a known instrument.
std::string code(int i)
{
    return std::to_string(600000 + i);
}

// Registers 8,000 Shanghai instruments with the data centre and the exchange client. It leaves out
// init(), because BM_VendorImport times that call itself; the other benchmarks call it on their
// own.
struct Installation
{
    QTemporaryDir root;
    Installation()
    {
        KQ::setRootDir(root.path());
        std::vector<Ptr> records;
        for (int i = 0; i < 8000; ++i)
            records.push_back(Ptr(new mwservice::CInstrumentDetail("SH", code(i))));
        mwservice::DataCenterPtr dc(new mwservice::DataCenter);
        dc->addInstruments(records);
        KQ::CStockManager::instance()->initInstrumentsToDataCenter(dc);
        utils::CManualSingletonT<KQ::CExchangeClient>::instance()->setInstruments(records);
        utils::CSingletonT<se::CAuthCenter>::instance()->setAuthrisedMarkets({"SH"});
    }
    // Runs before the temporary folder member is destroyed, so the managers are released while
    // their files still exist.
    ~Installation()
    {
        KQ::CSectorManager::release();
        KQ::CStockManager::release();
        mwservice::TraderCenter::instance()->clear();
        utils::CManualSingletonT<KQ::CExchangeClient>::instance()->clear();
        KQ::resetAppFolders();
    }
};

void writeVendorFiles(const QString& config)
{
    QByteArray table("代码,名称,行业\n");
    for (int i = 0; i < 6000; ++i) {
        table += QByteArray::fromStdString(code(i)) + ".SH,n,";
        table += QStringLiteral("行业%1-子行业%2;概念%3;地区%4-城市%5")
                     .arg(i % 40).arg(i % 400).arg(i % 300).arg(i % 30).arg(i % 200).toUtf8();
        table += '\n';
    }
    writeFile(config + QStringLiteral("/additionalSectors/同花顺行业.csv"), table);
    QByteArray def("[大智慧概念]\n");
    for (int b = 0; b < 2000; ++b) {
        // The second group heading comes halfway, so blocks 0 to 999 belong to the first group and
        // 1000 to 1999 to the second.
        if (b == 1000)
            def += "[地区板块]\n";
        const QString name = QStringLiteral("板块%1").arg(b);
        def += name.toUtf8() + '\n';
        // The length is given explicitly because a QByteArray made from the literal alone would
        // stop at the first zero byte and be empty.
        QByteArray blk("\0\0\0\0", 4);
        for (int r = 0; r < 50; ++r) {
            // Blocks overlap on purpose of the formula: block 0 starts at 600000 and block 1 at
            // 600007, so they share 43 codes. The remainder keeps late blocks inside the installed
            // range.
            QByteArray record = QByteArray("SH") + QByteArray::fromStdString(code((b * 7 + r) % 8000));
            // Pads each record to a fixed 12 bytes: "SH" and six digits are 8, so 4 zeros follow.
            // With the 4 leading bytes a file is 4 + 50 * 12 = 604 bytes long.
            record.append(QByteArray(12 - record.size(), '\0'));
            blk += record;
        }
        writeFile(config + QStringLiteral("/additionalSectors/block/") + name + QStringLiteral(".BLK"), blk);
    }
    writeFile(config + QStringLiteral("/additionalSectors/block/BLOCK.DEF"), def);
}

void BM_VendorImport(benchmark::State& state)
{
    Installation installation;
    KQ::CSectorManager* manager = KQ::CSectorManager::instance();
    const QString config = KQ::getConfigDir();
    double withFiles = 0, without = 0, bytes = 0;
    for (auto _ : state) {
        // The files are written anew in every iteration because the folder is removed below,
        // before the second init().
        writeVendorFiles(config);
        bytes += readAllBytes(config + QStringLiteral("/additionalSectors"));
        auto start = Clock::now();
        manager->init();
        const double t = qvbench::secondsSince(start);
        withFiles += t;
        // Removing the exports makes the next init() do the same work without the import, so the
        // difference of the two times is the import alone.
        QDir(config + QStringLiteral("/additionalSectors")).removeRecursively();
        start = Clock::now();
        manager->init();
        const double plain = qvbench::secondsSince(start);
        without += plain;
        state.SetIterationTime(t - plain);
        manager->saveSettings(); // the imported members written out, outside the timing
    }
    const double n = double(state.iterations());
    state.counters["step4_ms"] = (withFiles - without) / n * 1000.0;
    state.counters["init_without_ms"] = without / n * 1000.0;
    state.counters["bytes_ms"] = bytes / n * 1000.0;
    state.counters["step4_ratio"] = (withFiles - without) / bytes;
}
BENCHMARK(BM_VendorImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TypedGroupLoad(benchmark::State& state)
{
    Installation installation;
    KQ::CSectorManager* manager = KQ::CSectorManager::instance();
    manager->init();
    // Ten typed groups of 200 sectors in 20 folders each, 30 members a sector.
    const int types[] = {4, 7, 10, 11, 12, 13, 14, 21, 22, 23};
    for (int type : types) {
        const QString folder = KQ::getSectorTypePath(type);
        QByteArray xml("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CustomSector>\n    <Item name=\"G\" type=\"0\" "
                       "authority=\"3\">\n");
        for (int f = 0; f < 20; ++f) {
            xml += QStringLiteral("        <Item name=\"F%1_%2\" type=\"0\" authority=\"3\">\n").arg(type).arg(f).toUtf8();
            for (int s = 0; s < 10; ++s) {
                // Type, folder and number all go into the name because the sizes are later asked
                // for by sector name alone; names shared between groups could not be told apart.
                const QString name = QStringLiteral("S%1_%2_%3").arg(type).arg(f).arg(s);
                xml += QStringLiteral("            <Item name=\"%1\" type=\"2\" authority=\"3\"/>\n").arg(name).toUtf8();
                QByteArray members;
                for (int m = 0; m < 30; ++m) {
                    if (m)
                        members += ',';
                    // The codes within a sector are consecutive and so never repeat: type 4,
                    // folder 1, sector 2 starts at 524 + 17 + 6 = 547, code 600547.
                    members += QByteArray::fromStdString(code((type * 131 + f * 17 + s * 3 + m) % 8000)) + ".SH";
                }
                writeFile(folder + QLatin1Char('/') + name, members);
            }
            xml += "        </Item>\n";
        }
        xml += "    </Item>\n</CustomSector>\n";
        writeFile(folder + QStringLiteral("/sectorConfig.xml"), xml);
    }
    KQ::CSectorDetail* index = manager->getSector(QStringLiteral("指数板块"));
    double load = 0, bytes = 0;
    long members = 0;
    for (auto _ : state) {
        manager->init();
        manager->saveSettings(); // an empty cache set: every member file is read again
        bytes += readAllBytes(KQ::getExternalDataDir() + QStringLiteral("/Sector"));
        // Looked up again after init() instead of reusing the earlier pointer, since init() may
        // have rebuilt the tree.
        index = manager->getSector(QStringLiteral("指数板块"));
        std::vector<KQ::CSectorDetail*> groups;
        // The group nodes are added before the clock starts, so the timing covers loading their
        // contents and not creating them.
        for (int type : types)
            groups.push_back(manager->addSector(index, KQ::getSectorTypeName(type), 3, 0, type));
        auto start = Clock::now();
        // Groups are handled one after the other: load the tree, collect its sectors, then ask for
        // each sector's size, which is what brings in the member files.
        for (KQ::CSectorDetail* group : groups) {
            Access::load(manager, group);
            QMap<QString, KQ::CSectorDetail*> sectors;
            manager->getSectorsByRoot(group, sectors);
            for (KQ::CSectorDetail* sector : sectors)
                members += manager->getStockSizeBySector(sector->sectorName());
        }
        const double t = qvbench::secondsSince(start);
        load += t;
        state.SetIterationTime(t);
    }
    const double n = double(state.iterations());
    state.counters["load_ms"] = load / n * 1000.0;
    state.counters["bytes_ms"] = bytes / n * 1000.0;
    state.counters["load_ratio"] = load / bytes;
    // Members per iteration. The files hold 2,000 * 30 = 60,000 codes, the figure to compare it
    // with: a lower one means some files were not read and the load time is too good.
    state.counters["members"] = double(members) / n;
}
BENCHMARK(BM_TypedGroupLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveSettings(benchmark::State& state)
{
    Installation installation;
    KQ::CSectorManager* manager = KQ::CSectorManager::instance();
    manager->init();
    KQ::CSectorDetail* mine = manager->getUserSector();
    // The pointers are reused in every iteration, which relies on the tree not being rebuilt in
    // between; init() is therefore called only once, above.
    std::vector<KQ::CSectorDetail*> sectors;
    for (int s = 0; s < 2000; ++s)
        sectors.push_back(manager->addSector(mine, QStringLiteral("U%1").arg(s), 2, 2, 3));
    double save = 0;
    for (auto _ : state) {
        // Removing the two keys before adding them makes a real change in every iteration. Adding
        // alone would find both members already there from the second iteration on, and there
        // would be nothing new to save.
        for (int s = 0; s < 2000; ++s) {
            // Neighbouring instruments: sector 5 gets "SH600005" and "SH600006". The highest
            // number used is 2000, well inside the 8,000 installed.
            QVector<QString> keys{QStringLiteral("SH") + QString::fromStdString(code(s)),
                                  QStringLiteral("SH") + QString::fromStdString(code(s + 1))};
            manager->removeStockListFromSector(sectors[s], keys);
            manager->addStockListToSector(sectors[s]->sectorName(), keys);
        }
        // Only the save is timed; the 4,000 member changes that prepare it stay outside.
        auto start = Clock::now();
        manager->saveSettings();
        const double t = qvbench::secondsSince(start);
        save += t;
        state.SetIterationTime(t);
    }
    state.counters["save_ms"] = save / double(state.iterations()) * 1000.0;
}
BENCHMARK(BM_SaveSettings)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runSectorBenchmarks(argc, argv);
}
