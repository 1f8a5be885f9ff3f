// Index data and extended data: what reaches the engine, and the script scan
// for extended-data names.
#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <atomic>

#include "calcor/enginehooks.h"
#include "formula_fixture.h"

namespace {

using namespace formulatest;
using KQ::CFormulaManager;
// The form in which engine calls are compared: one rendered text per call, in call order.
typedef std::vector<std::string> Texts;

// Runs every test here with code conversions tagged: a converted code carries its market after an
// "@", so SR2409 in CZCE shows up as SR2409@ZF. Without the tag, a code that went to the engine
// unconverted could look the same as a converted one.
class FormulaIndexDataTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        tagCodeConversions();
    }
};

// Builds a request in exchange spelling that fills the market, the single code and the code list,
// so a test sees whether the conversion covers all three. CZCE with SR2409 and {CF2501, AP2410}
// should print as ZF|SR2409@ZF|[CF2501@ZF, AP2410@ZF].
se::RPCExportDataParam exportRequest()
{
    se::RPCExportDataParam request;
    request.m_strMarket = "CZCE";
    request.m_strCode = "SR2409";
    request.m_vecCodes = {"CF2501", "AP2410"};
    return request;
}

// Runs one member per table row and compares everything the engine recorded for it. The two rows
// with an empty list state that those members must not reach the engine at all.
TEST_F(FormulaIndexDataTest, SynchronousMembersReachTheirEngineOperation)
{
    CFormulaManager* m = manager();
    se::RPCImportDataParam record;
    record.m_strMarket = "CFFEX";
    record.m_strCode = "IF2409";
    se::RPCExportDataParam request = exportRequest();
    se::RPCExtendDataShowParam show;
    se::RPCExtendSheetDataParam sheet;
    std::vector<std::string> names = {"A"};
    KQ::CFormulaManager::IndexTextMap texts;
    // The call is wrapped in a function so that it runs inside the loop, after the record of
    // earlier calls has been cleared.
    struct Case
    {
        const char* name;
        std::function<void()> call;
        Texts expected;
    };
    // The rendered functions matter too. An empty callback given to storeData, removeData or
    // generateExtendDataBySheet arrives as an empty function, while exportData hands the engine a
    // real one even when the caller passed none.
    const Case cases[] = {
        {"store outside data", [&] { m->storeData(record, {}); }, {"se::storeData(IF|IF2409@IF, <empty fn>)"}},
        {"import", [&] { m->importIndexData("/tmp/a.dat"); }, {"importIndexData(/tmp/a.dat)"}},
        {"import general", [&] { m->importIndexGeneral("/tmp/b.dat"); }, {"importIndexGeneral(/tmp/b.dat)"}},
        {"save the index data", [&] { m->saveIndexData(); }, {"IndexSaveData()"}},
        {"list", [&] { m->getIndexDataList(); }, {"getIndexDataList()"}},
        {"remove", [&] { m->removeIndexData("X"); }, {"removeIndexData(X)"}},
        {"rename", [&] { m->renameIndexData("X", "Y"); }, {"renameIndexData(X, Y)"}},
        {"stop generating", [&] { m->stopGenerateIndexData("X"); }, {"stopGenerateIndexData(X)"}},
        {"read a series", [&] { m->getIndexData("X"); }, {"getIndexData(X)"}},
        {"export", [&] { m->exportData(request, {}); },
         {"exportData(ZF|SR2409@ZF|[CF2501@ZF, AP2410@ZF], <fn>)"}},
        {"remove data", [&] { m->removeData(request, {}); },
         {"removeData(ZF|SR2409@ZF|[CF2501@ZF, AP2410@ZF], <empty fn>)"}},
        {"show data", [&] { m->getExtendShowData(show); }, {"getExtendShowData(<se::RPCExtendDataShowParam>)"}},
        {"clear the cache", [&] { m->clearExtendCache("X"); }, {"clearExtendCache(X)"}},
        {"one value", [&] { m->getExtendValue("X", "SH600000", 42); }, {"getExtendValue(X, SH600000, 42)"}},
        {"by sheet", [&] { m->generateExtendDataBySheet(sheet, {}); },
         {"generateExtendDataBySheet(<se::RPCExtendSheetDataParam>, <empty fn>)"}},
        {"download and generate", [&] { m->downServerAndGenerateData(3, names, {}); },
         {"downServerAndGenerateData(3, [A])"}},
        {"update by name does nothing", [&] { m->updateExtendData(std::string("X"), texts, {}); }, {}},
        {"cloud update does nothing", [&] { m->updateCloudExtendData("X", se::RPCIndexDataParam(), {}); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine()->clearCalls();
        c.call();
        // The complete list is compared, so an additional or missing operation fails just as a
        // wrong argument does.
        EXPECT_EQ(engineCalls(), c.expected);
    }
    // storeData converts the caller's record in place; export and remove work on copies.
    EXPECT_EQ(record.m_strMarket, "IF");
    EXPECT_EQ(record.m_strCode, "IF2409@IF");
    EXPECT_EQ(request.m_strMarket, "CZCE");
    EXPECT_EQ(request.m_strCode, "SR2409");
    EXPECT_EQ(request.m_vecCodes, (Texts{"CF2501", "AP2410"}));
}

TEST_F(FormulaIndexDataTest, ExportCallbackGetsTheEngineTexts)
{
    // The queued tuple supplies the three arguments with which the engine calls the export
    // callback.
    engine()->queueAnswer("exportData", std::make_tuple(std::string("a"), std::string("b"), std::string("c")));
    std::atomic<int> ok{0};
    se::RPCExportDataParam request = exportRequest();
    manager()->exportData(request, [&](std::string a, std::string b, std::string& c) {
        // Adds 1 only if all three texts and the thread are right. A wrong value leaves the count
        // at 0 and a second call would make it 2, so the final check for 1 covers both.
        ok += a == "a" && b == "b" && c == "c" && se::EngineDriver::isEngineThread();
        c = "written"; // stays with the adapter
    });
    // The callback captures locals by reference and runs on the engine's thread, so the engine has
    // to be idle before the counter is read and the locals go out of scope.
    engine()->waitIdle();
    EXPECT_EQ(ok.load(), 1);
}

TEST_F(FormulaIndexDataTest, DownloadCallbackRunsOnlyWhenTheEngineSucceeds)
{
    CFormulaManager* m = manager();
    std::vector<std::string> names = {"A", "B"};
    // A plain int is enough because the callback is expected to run inside the call, not later
    // from another thread.
    int calls = 0;
    std::map<std::string, std::vector<std::pair<int64_t, double>>> got;
    auto callback = [&](std::vector<std::string>& n, std::map<std::string, std::vector<std::pair<int64_t, double>>> d) {
        ++calls;
        EXPECT_EQ(&n, &names); // the caller's own vector
        got = d;
    };
    m->downServerAndGenerateData(1, names, callback);
    EXPECT_EQ(calls, 0); // the engine answered false

    // Queuing an answer is what makes the second call succeed; the first one ran with none queued.
    const std::map<std::string, std::vector<std::pair<int64_t, double>>> data = {{"A", {{1, 2.5}}}};
    engine()->queueAnswer("downServerAndGenerateData", data);
    m->downServerAndGenerateData(1, names, callback);
    EXPECT_EQ(calls, 1); // before returning
    EXPECT_EQ(got, data);
}

TEST_F(FormulaIndexDataTest, UploadItemsByKind)
{
    const std::string extend = "\xe6\x89\xa9\xe5\xb1\x95\xe6\x95\xb0\xe6\x8d\xae";   // "扩展数据"
    const std::string external = "\xe5\xa4\x96\xe9\x83\xa8\xe6\x95\xb0\xe6\x8d\xae"; // "外部数据"
    struct Case
    {
        std::string kind;
        Texts items;
    };
    const Case cases[] = {
        {extend, {"EP.0.0.ABC", "EP.0.0.\xe5\x90\x8d"}},
        {external, {"ED.0.3001.ABC", "ED.0.3001.\xe5\x90\x8d"}},
        {"other", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The second name is a single character of three UTF-8 bytes. The expected items end in
        // the same three bytes, which shows that the QString is converted as UTF-8.
        std::vector<QString> names = {"ABC", QString::fromUtf8("\xe5\x90\x8d")};
        engine()->clearCalls();
        manager()->uploadExtendDataToServer(c.kind, names);
        EXPECT_EQ(engine()->lastCall("writeUploadInfo").value<Texts>(0), c.items);
    }
}

TEST_F(FormulaIndexDataTest, ExtendedDataNamesOfAScript)
{
    struct Case
    {
        const char* name;
        const char* script;
        std::vector<QString> expected; // sorted
    };
    // A name runs from the apostrophe after a marker to the next apostrophe, or to the end of the
    // line if there is none, and is then upper-cased. So extdata('abc gives ABC, and a marker that
    // ends its line gives an empty name. Markers are case-sensitive and need the apostrophe
    // directly after the parenthesis. In the duplicates row 'a' and 'A' still differ when
    // compared, so both survive and become A twice.
    const Case cases[] = {
        {"markers and a comment", "X:extdata('a')+extdatarange('b',1,2); // extdata('c')", {"A", "B"}},
        {"every marker, several lines", "extdatamatch('m',1)\nY:=extdatarank('r');\r\nextdata('a')*extdata('a2')",
         {"A", "A2", "M", "R"}},
        {"duplicates collapse before upper-casing", "extdata('a')+extdata('A')", {"A", "A"}},
        {"marker at the end of a line", "Z:extdata('", {""}},
        {"no apostrophe after the name", "extdata('abc", {"ABC"}},
        {"not recognised", "EXTDATA('a')+extdata(\"b\")+extdata( 'c')", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous row's script first, so that each row is answered with its own.
        engine()->clearAnswers("getIndexVBFile");
        engine()->setAnswer("getIndexVBFile", std::string(c.script));
        QString formula = "F";
        // The old entry must be gone afterwards, also in the row that finds no names: the result
        // replaces the list and is not appended to it.
        QVector<QString> names = {"stale"};
        manager()->getGroupExtendNames(formula, names);
        std::vector<QString> got(names.begin(), names.end());
        // Sorting keeps the test independent of the order in which the names are returned.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.expected);
    }
    EXPECT_EQ(engine()->lastCall("getIndexVBFile").text(), "getIndexVBFile(F, )");

    // A formula without script text leaves the names alone.
    engine()->clearAnswers("getIndexVBFile");
    // Differs from a script without markers, which empties the list: here there is no script to
    // scan, so the caller's entry has to survive.
    QString formula = "NONE";
    QVector<QString> names = {"kept"};
    manager()->getGroupExtendNames(formula, names);
    EXPECT_EQ(names, QVector<QString>{"kept"});
}

} // namespace
