// Completion markers: only the types with a marker name create one, and a
// type without one never touches a file of the protocol.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "basekit/filehelper.h"
#include "basekit/process.h"
#include "clients_fixture.h"
#include "support/logcapture.h"

namespace clientstest {
namespace {

using namespace KQ;

class Markers : public SiblingFixture
{
};

TEST_F(Markers, EachTypeCreatesItsOwnMarkerOrNone)
{
    struct Case
    {
        bool management;
        int type;
        const char* marker; // null: none
    };
    const Case cases[] = {
        {false, 0, "completePdr"}, {false, 1, "completeMini"}, {false, 2, nullptr}, {false, 3, nullptr},
        {false, 4, nullptr},       {false, 5, nullptr},        {false, 8, nullptr}, {true, 4, "completeWexa"},
        {true, 0, nullptr},        {true, 1, nullptr},         {true, 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.management ? "management " : "trading ") + std::to_string(c.type));
        releaseManagers();
        IMultiClientManager* m = c.management ? static_cast<IMultiClientManager*>(wexa()) : trading();
        const auto type = static_cast<EClinetType>(c.type);
        m->setClientType(type);
        // The folder of this side's files, with a link file already in it
        // that a marker named like it would truncate.
        const std::string link = m->getProcessConfigPath(type, ECCT_LINK);
        ASSERT_FALSE(link.empty());
        const QString folder = QFileInfo(QString::fromStdString(link)).path();
        for (const QString& left : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(folder + "/" + left); // the sides other than 3 share one folder
        ASSERT_TRUE(utils::FileHelper::write(link, "[local]\nuser=kept\n"));

        qvtest::LogCapture log;
        m->noticeWindowComplete();
        QStringList expected{QFileInfo(QString::fromStdString(link)).fileName()};
        if (c.marker) {
            EXPECT_EQ(m->getProcessConfigPath(type, ECCT_COMPLETE), folder.toStdString() + "/" + c.marker);
            EXPECT_EQ(fileText(folder + "/" + c.marker), "");
            expected << c.marker;
        } else {
            EXPECT_EQ(m->getProcessConfigPath(type, ECCT_COMPLETE), "");
            EXPECT_TRUE(log.containsPart("no completion marker for client type:" + std::to_string(c.type), 20000));
        }
        expected.sort();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).join(","), expected.join(","));
        EXPECT_EQ(fileText(QString::fromStdString(link)), "[local]\nuser=kept\n");
        QFile::remove(QString::fromStdString(link));
    }
}

TEST_F(Markers, AMarkerAlreadyThereIsEmptiedAgain)
{
    trading()->setClientType(ECT_MINI_PDR);
    const std::string marker = trading()->getProcessConfigPath(ECT_MINI_PDR, ECCT_COMPLETE);
    ASSERT_TRUE(utils::FileHelper::write(marker, "left over"));
    trading()->noticeWindowComplete();
    EXPECT_EQ(fileText(QString::fromStdString(marker)), "");
}

} // namespace
} // namespace clientstest
