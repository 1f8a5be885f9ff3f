/*
 * Checks that the record, tokenising, packet and script helpers give the same results on four
 * threads as on one. The main thread first works out the reference values, then each thread
 * repeats the calls 300 times and counts the differences. The threads share only the read-only
 * inputs and an atomic counter, which is read after they have all been joined.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "quotepacket_fixture.h"
#include "records/datetimeutils.h"
#include "records/quotelines.h"
#include "records/quotepacket.h"
#include "records/scriptcipher.h"

namespace {

// The utilities keep no state between calls: the same work on several
// threads at once gives every thread the single-threaded answers.
TEST(UtilitiesThreads, ConcurrentCallsGiveTheSameAnswers)
{
    auto snapshot = boost::make_shared<quoter::QuoterAllData>();
    snapshot->m_time = 1357090200000LL;
    snapshot->m_dLastPrice = 10.5;
    snapshot->m_nVolume = 42;
    const std::string line = KQ::quoterAllDataToLine(snapshot, "SH", "600000");
    std::string m, c;
    const quoter::QuoterAllDataPtr parsed = KQ::parseQuoterAllDataLine(line, m, c);
    // The reference is the line written from the parsed record, since each thread also parses
    // before it writes.
    const std::string rewritten = KQ::quoterAllDataToLine(parsed, m, c);

    bson::BSONObjBuilder payload;
    {
        bson::BSONObjBuilder c(payload.subobjStart("C"));
        c.append("SIZE", 3);
        packettest::appendColumn(c, "a", packettest::packColumn({1, -2, 3}, 0, 3, 8));
        // The sub-object must be finished before payload.obj() closes the outer object.
        c.done();
    }
    const bson::BSONObj packet = packettest::packetOf(payload.obj());
    const std::string decoded = KQ::decodeCompressedBson(packet).toString();
    const std::string script = "print('hello from a thread')\n";
    const std::string enciphered = KQ::encryptScriptText("key", script);

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the thread runs.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // Interleaved tokenising: each thread keeps its own position.
                char text[] = "a,b,,c";
                char other[] = "x;y";
                std::vector<std::string> tokens, otherTokens;
                KQ::splitByDelimiters(tokens, text, ",");
                KQ::splitByDelimiters(otherTokens, other, ";");
                // The empty piece between the two commas is dropped: "a,b,,c" gives three tokens.
                if (tokens != std::vector<std::string>{"a", "b", "c"} || otherTokens.size() != 2)
                    ++mismatches;
                // The text is read as UTC+8: 10:20:30 there is 02:20:30 UTC.
                if (KQ::dateTimeTextToMs("2013-01-02 10:20:30") != 1357093230000LL)
                    ++mismatches;
                std::string market, code;
                const quoter::QuoterAllDataPtr back = KQ::parseQuoterAllDataLine(line, market, code);
                if (back->m_dLastPrice != 10.5 || code != "600000" || KQ::quoterAllDataToLine(back, market, code) != rewritten)
                    ++mismatches;
                if (KQ::decodeCompressedBson(packet).toString() != decoded)
                    ++mismatches;
                // Four different keys are in use at once, so key state shared between calls would
                // garble a result.
                const std::string key = "key" + std::to_string(t);
                if (KQ::decryptScriptText(key, KQ::encryptScriptText(key, script)) != script
                    || KQ::encryptScriptText("key", script) != enciphered)
                    ++mismatches;
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
