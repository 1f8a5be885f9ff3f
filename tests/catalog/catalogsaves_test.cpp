// The catalog's own files on a full and on a read-only disk: each save
// keeps the earlier file byte for byte, logs one line naming it, and the
// next save once space returns writes it whole.
#include "catalog_fixture.h"

#include <QFileInfo>

#include <functional>

#include "catalog/fromulaexpanddata.h"
#include "runsite/appfolders.h"
#include "support/logcapture.h"
#include "support/qvtest.h"
#include "support/scratchfs.h"

namespace catalogtest {
namespace {

using KQ::CFromulaExpandData;

// Puts the catalog's own files through a failed save and checks that nothing on disk changes and
// that a later save succeeds. Each kind of file is described by a table row of callbacks, and one
// loop runs the rows on a full and then on a read-only scratch file system. Within a round the
// order matters: an earlier save, a snapshot, the blocked save, the comparison, the unblocked
// save, and then a read by a new manager. The managers are released before that read so that it
// can't be answered from memory.
class CatalogSaves : public CatalogFixture
{
};

KQ::ExpandVariableData variable(const QString& name, const QString& value)
{
    KQ::ExpandVariableData v;
    v.name = name;
    v.bind = name;
    v.value = value;
    return v;
}

TEST_F(CatalogSaves, FullOrReadOnlyDiskKeepsEveryFileAndTheNextSaveCatchesUp)
{
    struct Road
    {
        const char* name;
        QString file;                 // below the scratch folder
        std::function<void()> first;  // the earlier save, while there is space
        // The loop rejects only 1, so 0 and -1 both pass. A row whose save returns nothing has to
        // use -1.
        std::function<int()> save;    // 1 true, 0 false, -1 no result
        std::function<bool()> later;  // the next save, once space returns
        std::function<bool()> loaded; // what a new manager reads back
    };
    // The XML built here is thrown away. The call is made because saving the settings also writes
    // the file of initial steps.
    auto saveSettings = [] {
        QDomDocument doc;
        QDomElement element = doc.createElement("FormulaCatalog");
        manager()->saveSettings(element, doc);
    };
    auto panel = [](const QString& value) {
        CFromulaExpandData d("grid");
        d.m_lstVariable = {variable("open", value)};
        d.saveFile();
    };
    const std::vector<Road> roads = {
        {"formula init steps", "config/indexConfig/formulainitstepsinof",
         [saveSettings] {
             manager()->saveFormulaInitSteps("MA", {5});
             saveSettings();
         },
         [saveSettings] {
             manager()->saveFormulaInitSteps("MB", {6});
             // This save has no result to report, so the row returns 1 when MB's steps are lost
             // from memory, which the loop then counts as a failure.
             saveSettings();
             // The steps stay in memory for the next save.
             return manager()->getFormulaInitSteps("MB") == QVector<double>{6} ? -1 : 1;
         },
         [saveSettings] {
             // MB is not set again here, so finding it after the reload proves that the blocked
             // save kept it in memory.
             saveSettings();
             return true;
         },
         [] {
             manager()->init();
             return manager()->getFormulaInitSteps("MA") == QVector<double>{5} &&
                    manager()->getFormulaInitSteps("MB") == QVector<double>{6};
         }},
        {"Python script", "python/STRAT.py", [] { ASSERT_TRUE(manager()->savePythonScript("strat", "old")); },
         [] { return int(manager()->savePythonScript("strat", "new")); },
         [] { return manager()->savePythonScript("strat", "new"); },
         [] {
             QString script;
             return manager()->readPythonScript("strat", script) && script == "new";
         }},
        {"parameter panel", "python/formulaLayout/GRID.xml", [panel] { panel("1"); },
         [panel] {
             panel("2");
             return -1;
         },
         [panel] {
             panel("2");
             return true;
         },
         [] { return CFromulaExpandData("grid").m_lstVariable.value(0).value == "2"; }},
    };
    for (const bool readOnly : {false, true}) {
        for (const Road& road : roads) {
            SCOPED_TRACE(std::string(road.name) + (readOnly ? " on a read-only disk" : " on a full disk"));
            // A new file system of 512 KiB for each round keeps one row's files out of the next
            // row's snapshots.
            qvtest::ScratchFileSystem fs(512 * 1024);
            // Without a mount nothing here can be tested, and the skip ends the whole test, not
            // just this round.
            if (!fs.isMounted())
                GTEST_SKIP() << fs.whyNot().toStdString();
            // The root has to point at the scratch folder before a manager starts, or its files
            // would land elsewhere.
            KQ::setRootDir(fs.path());
            loadFirstRun();
            road.first();
            const QMap<QString, QByteArray> before = qvtest::treeContents(fs.path());
            ASSERT_TRUE(before.contains(road.file)) << road.file.toStdString();
            ASSERT_TRUE(readOnly ? fs.setReadOnly(true) : fs.fill(0));

            // Capturing starts after the setup, so the single expected line naming the file can
            // come only from the blocked save.
            qvtest::LogCapture log;
            EXPECT_NE(1, road.save());
            QMap<QString, QByteArray> after = qvtest::treeContents(fs.path());
            // The ballast that fills the disk is not in the earlier snapshot, so it is taken out.
            // Any other extra file, such as a leftover temporary, still fails the comparison.
            after.remove(".ballast");
            EXPECT_EQ(before, after);
            EXPECT_EQ(1, log.countPart((fs.path() + "/" + road.file).toStdString(), 30000));

            // The comma expression turns release() into a true value, so both branches fit the
            // assertion.
            ASSERT_TRUE(readOnly ? fs.setReadOnly(false) : (fs.release(), true));
            EXPECT_TRUE(road.later());
            releaseManagers();
            EXPECT_TRUE(road.loaded());
            // A name starting with a dot would be a leftover temporary file, or ballast that was
            // not released.
            for (const QString& file : qvtest::treeContents(fs.path()).keys())
                EXPECT_FALSE(QFileInfo(file).fileName().startsWith(".")) << file.toStdString();
            // Ends the managers before fs goes out of scope, so none outlives the folder it works
            // in.
            releaseManagers();
        }
    }
}

} // namespace
} // namespace catalogtest
