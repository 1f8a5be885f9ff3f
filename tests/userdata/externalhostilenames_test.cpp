// Names that would leave a period folder are refused by every entry point:
// nothing is read, written, renamed or deleted outside it.
#include "formula/messagecentermanager.h"
#include "runsite/appfolders.h"
#include "userdata_fixture.h"

using KQ::CExternalDataInfo;
using namespace userdatatest;

namespace {

QStringList hostileNames()
{
    return {"../victim", "../../victim", "../../../victim", "sub/victim", "sub\\victim", "..", ".", "",
            QString::fromUtf8("nul\0byte", 8), QString(300, 'x'), "/abs/victim"};
}

} // namespace

class ExternalHostileNames : public UserDataFixture
{
};

TEST_F(ExternalHostileNames, EveryEntryPointStaysInsideItsFolder)
{
    // Victims one, two and three levels above the period folders, and a
    // folder of the settings with a hostile name.
    const QString ed = KQ::getExternalDataDir() + "/ED";
    writeFile(ed + "/victim.info", "v1");
    writeFile(ed + "/victim.DAT2", "v1");
    writeFile(KQ::getExternalDataDir() + "/victim.info", "v2");
    writeFile(m_root.path() + "/victim.info", "v3");
    writeFile(edFolder("60") + "/hostile.info", "{ \"name\" : \"../victim\", \"period\" : 60 }");
    writeFile(edFolder("60") + "/ok.info", "{ \"name\" : \"ok\", \"period\" : 60 }");
    loadSettingsXml("<externalDataCatalog><catalog name=\"../victim\" type=\"1\"/></externalDataCatalog>");
    ASSERT_TRUE(manager()->isExist("ok"));
    ASSERT_TRUE(manager()->isExist("../victim")); // a folder: folders have no files
    const QStringList before = allFiles();

    for (const QString& name : hostileNames()) {
        SCOPED_TRACE(name.left(20).toStdString());
        EXPECT_FALSE(manager()->addData(name, 60, "", 0));
        EXPECT_FALSE(manager()->addData(name + "_60", ""));
        CExternalDataInfo record;
        record.name = name;
        record.period = 60;
        EXPECT_FALSE(manager()->addData(name, record, mwservice::CProductBasicInfoPtr()));
        EXPECT_FALSE(manager()->addDataWithoutSave(name, record));
        manager()->saveDataInfo(record);
        EXPECT_FALSE(manager()->renameData("ok", name));
        EXPECT_FALSE(manager()->renameData(name, "fresh"));
        EXPECT_FALSE(manager()->removeData(name, "", false));
        EXPECT_EQ("", createHook("", name.toStdString(), 60000, false));
        EXPECT_EQ("", createHook("", name.toStdString(), 60000, true));
        utils::CSingletonT<KQ::CMessageCenterManager>::instance()->messageCallBack(24, (name + "_60").toStdString());
        manager()->setDealLastDate(name, 1);
    }
    loadHook(); // the scan skips the descriptor naming "../victim" again
    EXPECT_TRUE(manager()->isExist("ok"));
    EXPECT_FALSE(manager()->isExist("fresh"));
    EXPECT_EQ(QByteArray("v1"), readFile(ed + "/victim.info"));
    EXPECT_EQ(QByteArray("v1"), readFile(ed + "/victim.DAT2"));
    EXPECT_EQ(QByteArray("v2"), readFile(KQ::getExternalDataDir() + "/victim.info"));
    EXPECT_EQ(QByteArray("v3"), readFile(m_root.path() + "/victim.info"));
    EXPECT_EQ(before, allFiles());
}
