// bench-libs: qv_userdata qv_formula qv_market qv_records
//
// The external-data store.
//
// BM_InitDescriptors: `loadSettings` (the catalog and `init`'s scan of the
// period folders) over 10,000 descriptors, against listing, reading and
// parsing the same files alone in the same iteration: init_ratio is the
// store's time over the bare reading (target <= 1.5).
//
// BM_SuccessiveAdds: 1,000 `addData` calls into one catalog (each writes
// its descriptor); late_over_early is the time of the last 100 over the
// first 100 (target <= 2: no walk of the whole catalog per add). The data
// folder is on a memory file system ("/dev/shm"; memory_fs is 1 there, 0
// when it could not be had and the system's temporary folder served), so
// the figure is the library's own growth: on a disk file system each
// descriptor's temporary file costs an inode allocation whose time grows
// with the inodes freed shortly before by other programs on the same disk.
// BM_SuccessiveAddsOnDisk: the same adds in the system's temporary folder,
// a figure without a target.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>

#include "codehelp/filehelpers.h"
#include "common/textutil.h"
#include "formula/formulamanager.h"
#include "formula/mergerequestmanager.h"
#include "formula/messagecentermanager.h"
#include "runsite/appfolders.h"
#include "userdata/externaldatadescriptor.h"
#include "userdata/externaldatamanager.h"
#include "support/benchmain.h"

namespace {

using qvbench::Clock;

const int kDescriptors = 10000;
const int kAdds = 1000;
const int kSlice = 100;
const char* const kPeriods[] = {"0", "60", "300", "86400"};
const int kPeriodSeconds[] = {0, 60, 300, 86400};

KQ::CExternalDataManager* manager()
{
    return utils::CSingletonT<KQ::CExternalDataManager>::instance();
}

void loadEmptySettings()
{
    QDomDocument doc;
    QDomElement root = doc.createElement("settings");
    doc.appendChild(root);
    manager()->loadSettings(root);
    QCoreApplication::sendPostedEvents(); // frees the previous catalog's nodes
}

void writeDescriptors()
{
    const QString ed = KQ::getExternalDataDir() + "/ED/";
    for (int i = 0; i < kDescriptors; ++i) {
        KQ::CExternalDataInfo info;
        info.name = QString("series%1").arg(i);
        info.period = kPeriodSeconds[i % 4];
        info.parentname = i % 10 == 0 ? QString("Folder%1").arg(i % 50) : QString();
        info.productid = 1000 + i;
        const QString folder = ed + kPeriods[i % 4];
        QDir().mkpath(folder);
        KQ::stdWriteFile(KQ::toUtf8(folder + "/" + info.name + ".info"), KQ::CExternalDataDescriptor::toText(info),
                         "wb");
    }
}

// What any reader of the descriptors has to do: list, read, parse.
int readAndParseAlone()
{
    int parsed = 0;
    for (const char* period : kPeriods) {
        const QString folder = KQ::getExternalDataDir() + "/ED/" + period;
        QStringList names = QDir(folder).entryList(QDir::Files, QDir::NoSort);
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
        for (const QString& name : names) {
            std::string text;
            if (!KQ::stdReadFile(KQ::toUtf8(folder + "/" + name), text))
                continue;
            KQ::CExternalDataInfo info;
            KQ::CExternalDataDescriptor::Extras extras;
            if (KQ::CExternalDataDescriptor::fromText(text, info, extras, nullptr))
                ++parsed;
        }
    }
    return parsed;
}

void BM_InitDescriptors(benchmark::State& state)
{
    QTemporaryDir root;
    KQ::setRootDir(root.path());
    writeDescriptors();
    double storeSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(readAndParseAlone());
        bareSeconds += qvbench::secondsSince(start);
        start = Clock::now();
        loadEmptySettings();
        const double t = qvbench::secondsSince(start);
        storeSeconds += t;
        state.SetIterationTime(t);
        if (manager()->getDataKeyList().size() < kDescriptors)
            state.SkipWithError("descriptors were lost");
    }
    const double n = double(state.iterations());
    state.counters["init_ms"] = storeSeconds / n * 1000.0;
    state.counters["read_parse_ms"] = bareSeconds / n * 1000.0;
    state.counters["init_ratio"] = storeSeconds / bareSeconds;
    utils::CSingletonT<KQ::CExternalDataManager>::release();
    KQ::resetAppFolders();
}
BENCHMARK(BM_InitDescriptors)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void successiveAdds(benchmark::State& state, const QString& rootPattern)
{
    QTemporaryDir root(rootPattern);
    if (!root.isValid()) {
        state.SkipWithError("no data folder");
        return;
    }
    KQ::setRootDir(root.path());
    double early = 0, late = 0;
    for (auto _ : state) {
        QDir(KQ::getExternalDataDir()).removeRecursively();
        loadEmptySettings();
        const auto begin = Clock::now();
        auto sliceStart = begin;
        for (int i = 0; i < kAdds; ++i) {
            if (i == kAdds - kSlice)
                sliceStart = Clock::now();
            manager()->addData(QString("s%1_60").arg(i), QString());
            if (i == kSlice - 1)
                early += qvbench::secondsSince(begin);
        }
        late += qvbench::secondsSince(sliceStart);
        state.SetIterationTime(qvbench::secondsSince(begin));
    }
    state.counters["first100_ms"] = early / double(state.iterations()) * 1000.0;
    state.counters["last100_ms"] = late / double(state.iterations()) * 1000.0;
    state.counters["late_over_early"] = late / early;
    utils::CSingletonT<KQ::CExternalDataManager>::release();
    KQ::resetAppFolders();
}

void BM_SuccessiveAdds(benchmark::State& state)
{
    const QString memory = QStringLiteral("/dev/shm");
    const bool onMemory = QFileInfo(memory).isDir() && QFileInfo(memory).isWritable();
    successiveAdds(state, (onMemory ? memory : QDir::tempPath()) + QStringLiteral("/qv-bench-XXXXXX"));
    state.counters["memory_fs"] = onMemory ? 1 : 0;
}
BENCHMARK(BM_SuccessiveAdds)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SuccessiveAddsOnDisk(benchmark::State& state)
{
    successiveAdds(state, QDir::tempPath() + QStringLiteral("/qv-bench-XXXXXX"));
}
BENCHMARK(BM_SuccessiveAddsOnDisk)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runBenchmarks(
        argc, argv, qvbench::engineCallLogOff,
        [] {
            utils::CSingletonT<KQ::CExternalDataManager>::release();
            utils::CSingletonT<KQ::CMessageCenterManager>::release();
            utils::CSingletonT<KQ::CMergeRequestManager>::release();
        });
}
