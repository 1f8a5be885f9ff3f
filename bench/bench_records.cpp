// bench-libs: qv_records
//
// The compact encoding of the largest record type (CClearSubConfig, 16
// fields) through the record base, against a plain bson::BSONObjBuilder that
// writes and reads the same elements by hand: 100,000 records per
// iteration, reported as records per second and as the ratio of the record
// base's time to the hand-written baseline's (1.0 = as fast).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/bsondefs.h"
#include "recbase/indexkeys.h"
#include "records/clearsubconfig.h"

namespace {

using mwservice::CClearSubConfig;

// Times encoding and decoding of the same records through two routes, the record class and
// hand-written BSON code. records() builds the input once and encoded() derives the compact
// objects from it once, so both decoders read identical bytes. Four pass functions each walk the
// whole set, and measure() runs a subject pass and its baseline in turn within each iteration, so
// both see similar machine conditions.
constexpr int kRecords = 100000;

const std::vector<CClearSubConfig>& records()
{
    static const std::vector<CClearSubConfig> all = [] {
        std::vector<CClearSubConfig> v(kRecords);
        for (int i = 0; i < kRecords; ++i) {
            CClearSubConfig& r = v[i];
            r.m_nID = 100000 + i;
            r.m_strGuid = "5f0c3a7e-" + std::to_string(i);
            r.m_nCfgId = i % 37;
            r.m_strCfgGuid = "9b21c4d0-" + std::to_string(i % 37);
            r.m_strCode = "RULE" + std::to_string(i);
            r.m_strName = "\xe6\xb8\x85\xe7\xae\x97\xe8\xa7\x84\xe5\x88\x99"; // 清算规则
            // Links a record to the one before it: record 5 gets 100004, and record 0 has no
            // predecessor and gets 0.
            r.m_nPreId = i > 0 ? 100000 + i - 1 : 0;
            r.m_nSourceType = i % 4;
            r.m_strSource = "trade_detail";
            r.m_strConfig = "{\"mode\":1}";
            r.m_strFilterCond = "market='SH'";
            r.m_strStasticField = "amount";
            r.m_strGroupField = "account";
            r.m_strDesc = "";
            r.m_strCreateTime = "2024-03-01 09:30:00";
        }
        return v;
    }();
    return all;
}

// The baseline: the same elements as the compact form, appended by hand.
bson::BSONObj plainEncode(const CClearSubConfig& r)
{
    bson::BSONObjBuilder b;
    // The cast selects the 32-bit integer append; the ids made here end at 199999, so nothing is
    // lost.
    b.append("0", static_cast<int>(r.m_nID));
    b.append("1", r.m_strGuid);
    b.append("2", static_cast<int>(r.m_nCfgId));
    b.append("3", r.m_strCfgGuid);
    b.append("4", r.m_strCode);
    b.append("5", r.m_strName);
    b.append("6", static_cast<int>(r.m_nPreId));
    b.append("7", r.m_nSourceType);
    b.append("8", r.m_strSource);
    b.append("9", r.m_strConfig);
    b.append("10", r.m_strFilterCond);
    b.append("11", r.m_strStasticField);
    b.append("12", r.m_strGroupField);
    b.append("13", r.m_strDesc);
    b.append("14", r.m_strCreateTime);
    // Position 15 is written as an empty array, which brings the baseline to 16 elements.
    b.appendArray("15", bson::BSONObj());
    return b.obj();
}

struct PlainSubConfig
{
    long long id = 0, cfgId = 0, preId = 0;
    int sourceType = 0;
    // Holds the string elements packed together; textSlot in plainDecode maps a key position to
    // its index here.
    std::string text[11];
};

// The baseline reader: each element by its index key into a plain struct.
void plainDecode(const bson::BSONObj& obj, PlainSubConfig& p)
{
    // Indexed by key position, with -1 where the element is not text. Key "8" goes to text[4],
    // because positions 0, 2, 6 and 7 before it are numbers.
    static const int textSlot[16] = {-1, 0, -1, 1, 2, 3, -1, -1, 4, 5, 6, 7, 8, 9, 10, -1};
    bson::BSONObjIterator it(obj);
    while (it.more()) {
        const bson::BSONElement e = it.next();
        // fieldNameSize() counts the terminating zero, which is not part of the key, hence the -
        // 1.
        const int position = mwservice::indexFromKey(e.fieldName(), e.fieldNameSize() - 1);
        switch (position) {
        case 0: p.id = e.numberLong(); break;
        case 2: p.cfgId = e.numberLong(); break;
        case 6: p.preId = e.numberLong(); break;
        case 7: p.sourceType = e.numberInt(); break;
        default:
            // The range test must come before the table lookup, since position may lie outside
            // 0..15. Elements of another type are skipped, leaving the string empty.
            if (position >= 0 && position < 16 && textSlot[position] >= 0 && e.type() == bson::String)
                p.text[textSlot[position]].assign(e.valuestr(), e.valuestrsize() - 1);
            break;
        }
    }
}

const std::vector<bson::BSONObj>& encoded()
{
    static const std::vector<bson::BSONObj> all = [] {
        std::vector<bson::BSONObj> v;
        v.reserve(kRecords);
        for (const CClearSubConfig& r : records()) {
            // A new builder per record gives each one its own finished object, since obj() ends
            // the builder's document.
            bson::BSONObjBuilder b;
            r.appendElements_v3(b);
            v.push_back(b.obj());
        }
        return v;
    }();
    return all;
}

template <class F>
double secondsFor(F&& pass)
{
    const auto start = std::chrono::steady_clock::now();
    pass();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void encodePlainPass()
{
    for (const CClearSubConfig& r : records())
        benchmark::DoNotOptimize(plainEncode(r).objsize());
}

void encodeRecordPass()
{
    for (const CClearSubConfig& r : records()) {
        bson::BSONObjBuilder b;
        r.appendElements_v3(b);
        benchmark::DoNotOptimize(b.obj().objsize());
    }
}

void decodePlainPass()
{
    for (const bson::BSONObj& obj : encoded()) {
        // Declared inside the loop so that constructing and freeing the strings is charged to the
        // baseline, as it is for the record object in decodeRecordPass.
        PlainSubConfig p;
        plainDecode(obj, p);
        benchmark::DoNotOptimize(p.id);
    }
}

void decodeRecordPass()
{
    for (const bson::BSONObj& obj : encoded()) {
        CClearSubConfig r;
        r.bsonValueFromObj(obj);
        benchmark::DoNotOptimize(r.m_nID);
    }
}

// Runs `subject` as the measured pass; times `baseline` alongside in the same
// run and reports the ratio of the two.
template <class S, class B>
void measure(benchmark::State& state, S subject, B baseline)
{
    // Both lazy sets are built here, before the loop; otherwise the first timed pass would also
    // pay for creating 100,000 records.
    records();
    encoded();
    double subjectSeconds = 0, baselineSeconds = 0;
    for (auto _ : state) {
        subjectSeconds += secondsFor(subject);
        // Keeps the baseline out of the time the benchmark reports, while secondsFor still
        // measures it with its own clock.
        state.PauseTiming();
        baselineSeconds += secondsFor(baseline);
        state.ResumeTiming();
    }
    state.counters["records_per_s"] = benchmark::Counter(double(state.iterations()) * kRecords,
                                                          benchmark::Counter::kIsRate);
    // Divided by hand and given no rate flag, because the benchmark's own time excludes the
    // baseline passes. Ten iterations taking 0.5 s in total give 2,000,000 records per second.
    state.counters["baseline_records_per_s"] =
        benchmark::Counter(double(state.iterations()) * kRecords / baselineSeconds);
    // Both sums cover the same number of passes, so they divide directly: 0.6 s against 0.5 s
    // gives 1.2, meaning the record class takes 20% longer.
    state.counters["ratio_to_baseline"] = subjectSeconds / baselineSeconds;
}

void BM_EncodeCompactRecordBase(benchmark::State& state)
{
    measure(state, encodeRecordPass, encodePlainPass);
}
BENCHMARK(BM_EncodeCompactRecordBase)->Unit(benchmark::kMillisecond);

void BM_DecodeCompactRecordBase(benchmark::State& state)
{
    // Both passes read the objects made by appendElements_v3, so the ratio compares the readers
    // alone and not two different encodings.
    measure(state, decodeRecordPass, decodePlainPass);
}
BENCHMARK(BM_DecodeCompactRecordBase)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
