/*
 * Exercises lookups in the instrument centre while its list is being replaced from another thread.
 * The first test keeps reader threads on finds and market queries during repeated installs and
 * resets. The second passes control between two threads through an atomic step, so that a find, a
 * reset and a second find happen in a fixed order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "hubcore/tradercenter.h"
#include "support/readerthreads.h"

namespace {

using namespace mwservice;

TEST(TraderCenterThreads, ReadersRunWhileTheListIsReinstalled)
{
    auto center = TraderCenter::instance();
    std::vector<CInstrumentDetailPtr> list;
    for (int i = 0; i < 2000; ++i)
        list.emplace_back(new CInstrumentDetail("SH", std::to_string(600000 + i)));
    center->installInstruments(list);

    auto hits = std::make_shared<std::atomic<long>>(0);
    qvtest::ReaderThreads readers(6, [center, hits](int t, int) {
        // Spreads the readers over the list: a t of 5 gives (5 * 37) % 2000 = 185, hence code
        // 600185, which the loop above has created.
        const std::string code = std::to_string(600000 + (t * 37) % 2000);
        auto byKey = center->getInstrumentCenter()->findByKey("SH" + code);
        auto byCode = center->getInstrumentCenter()->findByCode("SH", code);
        IDataCenterPtr dc = center->getDataCenter();
        if (dc) {
            InstrumentMap m;
            dc->getMarketInstruments("SH", m);
        }
        if (byKey && byCode && byKey->InstrumentID == code)
            ++*hits;
    });
    for (int round = 0; round < 30; ++round) {
        center->installInstruments(list);
        center->getInstrumentCenter()->reset({"SH"}, list);
    }
    readers.stop();
    EXPECT_GT(hits->load(), 0);
    center->clear();
}

TEST(TraderCenterThreads, AFindAfterAResetOnAnotherThreadSeesTheNewIndex)
{
    InstrumentCenter centre([] { return IDataCenterPtr(); });
    centre.reset({"SH"}, {CInstrumentDetailPtr(new CInstrumentDetail("SH", "600000"))});
    std::atomic<int> step{0};
    bool before = false, after = true;
    std::thread reader([&] {
        before = bool(centre.findByKey("SH600000")); // caches this thread's index
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        after = bool(centre.findByKey("SH600000"));
    });
    while (step.load() != 1)
        std::this_thread::yield();
    // Runs strictly between the reader's two finds. The empty list leaves SH with no instruments,
    // so the second find misses only if the reader's cached index is given up.
    centre.reset({"SH"}, {});
    step = 2;
    reader.join();
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
}

} // namespace
