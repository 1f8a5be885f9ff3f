#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

#include "calcor/enginehooks.h"
#include "calcor/enginedriver.h"
#include "support/zipcraft.h"
#include "userdata/externaldatamanager.h"

#include <QVariant>

#include <ostream>

// Readable failure messages for Qt values.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QVariant& value, std::ostream* os)
{
    *os << value.toString().toStdString();
}

// userdata_fixture.cpp registers the library's meta-types once, before any
// test creates a manager.

namespace userdatatest {

/**
 * The engine stand-in's test driver: the one place the tests reach it (the
 * driver's members are moving to a class of their own).
 */
se::EngineDriver* engineDriver();

/**
 * Each test starts and ends with no manager of the formula and user-data
 * subsystems, a reset engine, the application root in a fresh temporary
 * folder and the system clock. `manager()` creates the external-data
 * manager (and with it the message centre and the formula manager).
 */
class UserDataFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static se::EngineDriver* engine() { return engineDriver(); }
    static KQ::CExternalDataManager* manager();
    static void releaseManagers();

    /** `loadSettings` with a document whose root holds `inner` (XML text). */
    static void loadSettingsXml(const QString& inner = QString());
    /** The period folder "ED/<period>" below the external-data folder. */
    static QString edFolder(const QString& period);
    static void writeFile(const QString& path, const QByteArray& bytes);
    static QByteArray readFile(const QString& path);
    static bool fileExists(const QString& path);
    /** The test clock at `seconds` since the epoch. */
    static void setNow(double seconds);
    /** Every file below the temporary root, relative, sorted. */
    QStringList allFiles() const;

    QTemporaryDir m_root;
};

/** A copy of an engine hook, taken as the engine takes it (under the hook lock). */
template <typename Fn>
Fn copyHook(const Fn& hook)
{
    std::lock_guard<std::mutex> lock(se::engineHookMutex());
    return hook;
}

/** Runs `fn` on engine thread `thread` and waits for it. */
void onEngineThread(const std::function<void()>& fn, int thread = 1);

/** `se::s_createExternalData` called on an engine thread. */
std::string createHook(const std::string& catalog, const std::string& name, long long periodMs, bool reuse);
/** `se::s_createExternalDataFolder` called on an engine thread. */
std::string folderHook(const std::string& parent, const std::string& name, bool reuse);
/** `se::s_getExternalDataList` called on an engine thread. */
std::vector<std::string> listHook();
/** `se::s_loadExternalData` called on an engine thread. */
void loadHook();

QString u(const char* utf8);

/** Hand-made zip archives (`craft`), shared with the other tests. */
using qvtest::RawEntry;
using qvtest::craft;

/** A descriptor of period 60 named `name`, with `more` members appended. */
QByteArray descriptorText(const char* name, const char* more = "");

} // namespace userdatatest
