// bench-libs: qv_userdata qv_formula qv_market qv_records
//
// The external-data archives.
//
// BM_Import200MB: `importData` of an ".etl" archive holding a 200 MB
// ".DAT2" (staging under a byte cap, placing into the period folder,
// replacing the existing item after the overwrite question), against plain
// libzip extraction of the same entry to a file in the same iteration:
// import_ratio is the import's time over the plain extraction (target <= 1.3).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "formula/formulamanager.h"
#include "formula/mergerequestmanager.h"
#include "formula/messagecentermanager.h"
#include "msgbox/dialogseam.h"
#include "runsite/appfolders.h"
#include "strkit/zipkit.h"
#include "userdata/externaldatamanager.h"
#include "support/benchmain.h"
#include "support/plainunzip.h"

namespace {

using qvbench::Clock;
const qint64 kSeriesBytes = 200LL * 1000 * 1000;

KQ::CExternalDataManager* manager()
{
    return utils::CSingletonT<KQ::CExternalDataManager>::instance();
}

// Series-like bytes: bars of doubles that change slowly, as a ".DAT2" holds them.
void writeSeries(const QString& path)
{
    // The value carries on from block to block, so no two blocks of the series hold the same
    // bytes.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    std::vector<double> bar(4096);
    double value = 1.0;
    for (qint64 written = 0; written < kSeriesBytes;) {
        for (double& v : bar) {
            value += 0.001;
            v = value;
        }
        // The buffer holds 4096 doubles, or 32,768 bytes. After 6,103 full blocks 16,896 bytes
        // remain, and the minimum cuts the last write to that, so the count ends at exactly
        // kSeriesBytes.
        const qint64 n = std::min<qint64>(qint64(bar.size() * sizeof(double)), kSeriesBytes - written);
        file.write(reinterpret_cast<const char*>(bar.data()), n);
        written += n;
    }
}

bool plainExtract(const QString& archive, const QString& target)
{
    int error = 0;
    zip_t* za = zip_open(archive.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!za)
        return false;
    std::vector<char> buffer(256 * 1024);
    // Entry 0 is "series.DAT2" because the benchmark adds it to the archive before "series.info";
    // swapping the two would time the tiny descriptor instead.
    const bool ok = qvbench::copyZipEntry(za, 0, target, buffer);
    zip_discard(za);
    return ok;
}

void BM_Import200MB(benchmark::State& state)
{
    QTemporaryDir root;
    // The root is set before the first manager() call below, so the store works inside the
    // temporary folder.
    KQ::setRootDir(root.path() + "/app");
    QDir().mkpath(root.path() + "/app");
    QDomDocument doc;
    QDomElement settings = doc.createElement("settings");
    manager()->loadSettings(settings);
    // Matches the name and period written to "series.info" below ("series", 86400), so even the
    // first import meets an existing item and has to replace it.
    manager()->addData("series_86400", QString());

    const QString source = root.path() + "/source.DAT2";
    const QString info = root.path() + "/series.info";
    const QString archive = root.path() + "/series.etl";
    writeSeries(source);
    {
        // The inner scope closes the file, and so flushes it, before ZipAdd is given its path.
        QFile f(info);
        f.open(QIODevice::WriteOnly);
        f.write("{ \"name\" : \"series\", \"period\" : 86400 }");
    }
    HZIP zip = CreateZip(archive);
    ZipAdd(zip, "series.DAT2", source);
    ZipAdd(zip, "series.info", info);
    if (CloseZipZ(zip) != ZR_OK) {
        state.SkipWithError("archive not made");
        return;
    }
    QFile::remove(source);

    ZB::CDialogSeam::setScripted(true);
    double importSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        if (!plainExtract(archive, root.path() + "/plain.DAT2"))
            state.SkipWithError("plain extraction failed");
        plainSeconds += qvbench::secondsSince(start);
        QFile::remove(root.path() + "/plain.DAT2");

        // Each import uses up its own answers: clearing drops leftovers, then the archive's path
        // comes first and the Ok to the overwrite question second. The clock starts only after
        // this.
        ZB::CDialogSeam::clear();
        ZB::CDialogSeam::queueAnswer(ZB::DialogAnswer::withPaths({archive}));
        ZB::CDialogSeam::queueAnswer(ZB::DialogAnswer::withButton(QMessageBox::Ok));
        start = Clock::now();
        if (!manager()->importData(QString()))
            state.SkipWithError("import failed");
        const double t = qvbench::secondsSince(start);
        importSeconds += t;
        state.SetIterationTime(t);
        // Runs what the import left posted, outside the measured time and before the next
        // iteration starts.
        QCoreApplication::sendPostedEvents();
    }
    ZB::CDialogSeam::setScripted(false);
    const double n = double(state.iterations());
    state.counters["import_ms"] = importSeconds / n * 1000.0;
    state.counters["plain_extract_ms"] = plainSeconds / n * 1000.0;
    // A ratio of totals, not a mean of ratios: 3.6 s of imports over 3.0 s of extraction gives
    // 1.2.
    state.counters["import_ratio"] = importSeconds / plainSeconds;
    // Released while the temporary root is still set and still on disk; the folder goes when this
    // function returns.
    utils::CSingletonT<KQ::CExternalDataManager>::release();
    KQ::resetAppFolders();
}
BENCHMARK(BM_Import200MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runBenchmarks(argc, argv, {}, [] {
        // Repeated here because the benchmark's early return, when the archive cannot be made,
        // skips its own release.
        utils::CSingletonT<KQ::CExternalDataManager>::release();
        utils::CSingletonT<KQ::CMessageCenterManager>::release();
        utils::CSingletonT<KQ::CMergeRequestManager>::release();
    });
}
