/*
 * Runs the same round trip on four threads: create a record, fill it, encode it compactly, decode
 * it into a second record, copy that and compare the copy with the first. With 50 rounds over ten
 * types that makes 2000 round trips through shared state.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "recbase/typemanager.h"
#include "records_fixture.h"

namespace {

// The registry, the descriptors and the shared codecs serve several threads
// at once; every thread works on records of its own.
TEST(RecordThreads, EncodeAndDecodeOnManyThreadsAtOnce)
{
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &mismatches] {
            for (int round = 0; round < 50; ++round) {
                for (int typeId : rectest::typeIds()) {
                    boost::shared_ptr<mwservice::IData> r = mwservice::TypeManager::instance().create(typeId);
                    rectest::fill(*r, t + round, 1);
                    const bson::BSONObj doc = rectest::encode(*r, rectest::Form::Compact, true, nullptr, 100);
                    boost::shared_ptr<mwservice::IData> back = mwservice::TypeManager::instance().create(typeId);
                    back->bsonValueFromObj(doc, true, nullptr, 100);
                    boost::shared_ptr<mwservice::IData> again = back->copy();
                    // Threads only count mismatches in the atomic; the one assertion runs after
                    // the joins, which also keep the captured counter alive while threads use it.
                    if (!rectest::sameFields(*r, *again))
                        ++mismatches;
                }
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
