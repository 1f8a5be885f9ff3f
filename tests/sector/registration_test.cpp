/*
 * Creating the sector and index managers publishes their interfaces through CSectorServices, and
 * releasing them withdraws those interfaces, so a caller finds null instead of a pointer to a
 * destroyed manager.
 */
#include <gtest/gtest.h>

#include "market/sectorservices.h"
#include "sector/indexmanager.h"
#include "sector/sectormanager.h"

namespace {

TEST(SectorRegistration, ManagersRegisterAndWithdraw)
{
    // Starts from a known state: an instance left by an earlier test in the process would make the
    // null check fail.
    KQ::CSectorManager::release();
    KQ::CIndexManager::release();
    EXPECT_EQ(KQ::CSectorServices::sectorLists(), nullptr);
    KQ::CSectorManager* sectors = KQ::CSectorManager::instance();
    KQ::CIndexManager* indices = KQ::CIndexManager::instance();
    EXPECT_EQ(KQ::CSectorServices::sectorLists(), static_cast<KQ::ISectorLists*>(sectors));
    EXPECT_EQ(KQ::CSectorServices::userIndexLookup(), static_cast<KQ::IUserIndexLookup*>(indices));
    QList<mwservice::CInstrumentDetailPtr> out;
    // Both lookups run on empty managers through the published interface: an unknown sector gives
    // false, an unknown index null.
    EXPECT_FALSE(KQ::CSectorServices::sectorLists()->getSectorStockList(QStringLiteral("none"), out));
    EXPECT_EQ(KQ::CSectorServices::userIndexLookup()->getIndex(QStringLiteral("abc")), nullptr);
    KQ::CSectorManager::release();
    KQ::CIndexManager::release();
    EXPECT_EQ(KQ::CSectorServices::sectorLists(), nullptr);
    EXPECT_EQ(KQ::CSectorServices::userIndexLookup(), nullptr);
}

} // namespace
