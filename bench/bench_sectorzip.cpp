// bench-libs: qv_sector qv_market qv_formula
//
// The sector archive.
//
// BM_SectorZip: a 3,000-entry "Sector.zip" (member files of the typed
// folders, a "sectorConfig.xml" per folder, folder entries) unpacked the way
// the sector load does it (`CSectorArchive`: every entry listed and checked,
// unpacked into a private folder with byte caps, then moved into place
// without overwriting), against plain libzip extraction of the same archive
// (each entry inflated and written straight to its path) followed by the
// same single flush the road makes (`syncfs` of the file system), in the
// same iteration: unpack_ratio is the road's time over that baseline, the
// library's own share (target <= 1.3).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sector/sectorarchive.h"
#include "sector/sectortypes.h"
#include "support/benchmain.h"
#include "support/plainunzip.h"

namespace {

using qvbench::Clock;
const int kEntries = 3000;

bool makeArchive(const QString& path)
{
    int error = 0;
    zip_t* za = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za)
        return false;
    const int types[] = {4, 5, 6, 7, 15, 21, 24};
    int added = 0;
    for (int type : types) {
        const std::string folder = "Sector/" + KQ::getSectorTypeName(type).toStdString();
        zip_dir_add(za, folder.c_str(), ZIP_FL_ENC_UTF_8);
        ++added;
    }
    for (int i = 0; added < kEntries; ++i, ++added) {
        const int type = types[i % 7];
        const std::string folder = "Sector/" + KQ::getSectorTypeName(type).toStdString();
        std::string name;
        std::string body;
        if (i < 7) {
            name = folder + "/sectorConfig.xml";
            body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><CustomSector/>";
        } else {
            name = folder + "/sector" + std::to_string(i);
            for (int k = 0; k < 40; ++k)
                body += std::to_string(600000 + (i * 7 + k) % 5000) + ".SH,";
            body.pop_back();
        }
        void* copy = std::malloc(body.size());
        std::memcpy(copy, body.data(), body.size());
        zip_source_t* src = zip_source_buffer(za, copy, body.size(), 1);
        if (zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
            zip_discard(za);
            return false;
        }
    }
    return zip_close(za) == 0;
}

bool plainExtract(const QString& archive, const QString& base)
{
    int error = 0;
    zip_t* za = zip_open(archive.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!za)
        return false;
    std::vector<char> buffer(64 * 1024);
    bool ok = true;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        const std::string name = zip_get_name(za, zip_uint64_t(i), 0);
        const QString target = base + "/" + QString::fromStdString(name);
        if (!name.empty() && name.back() == '/') {
            ok = QDir().mkpath(target);
            continue;
        }
        ok = QDir().mkpath(QFileInfo(target).path()) && qvbench::copyZipEntry(za, zip_uint64_t(i), target, buffer);
    }
    zip_discard(za);
    if (!ok)
        return false;
    // The one flush of the road, so that only the library's own work differs.
    const int fd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool flushed = fd >= 0 && ::syncfs(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return flushed;
}

void BM_SectorZip(benchmark::State& state)
{
    QTemporaryDir root;
    const QString archive = root.path() + "/Sector.zip";
    if (!makeArchive(archive)) {
        state.SkipWithError("archive not made");
        return;
    }
    const QString roadBase = root.path() + "/road";
    const QString plainBase = root.path() + "/plain";
    double roadSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        QDir(roadBase).removeRecursively();
        QDir(plainBase).removeRecursively();
        QDir().mkpath(roadBase);
        QDir().mkpath(plainBase);

        auto start = Clock::now();
        if (!plainExtract(archive, plainBase))
            state.SkipWithError("plain extraction failed");
        plainSeconds += qvbench::secondsSince(start);

        start = Clock::now();
        {
            KQ::CSectorArchive road(roadBase, KQ::CSectorArchive::Limits());
            if (!road.stage(archive) || road.install() != kEntries - 7)
                state.SkipWithError("archive not unpacked");
        }
        const double t = qvbench::secondsSince(start);
        roadSeconds += t;
        state.SetIterationTime(t);
    }
    const double n = double(state.iterations());
    state.counters["unpack_ms"] = roadSeconds / n * 1000.0;
    state.counters["plain_extract_ms"] = plainSeconds / n * 1000.0;
    state.counters["unpack_ratio"] = roadSeconds / plainSeconds;
}
BENCHMARK(BM_SectorZip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runBenchmarksWithoutManager(argc, argv);
}
