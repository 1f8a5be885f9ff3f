// fuzz-libs: qv_records
//
// The snapshot and order-book line readers on arbitrary text. A reader
// either returns a record or throws boost::bad_lexical_cast (the documented
// error of a time or volume that is not a whole integer); a record read
// from a line of enough fields writes a line of exactly its format's field
// count, which reads again without error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <boost/lexical_cast.hpp>

#include "common/logcenter.h"
#include "records/quotelines.h"

namespace {

size_t fieldCount(const std::string& line)
{
    size_t n = 1;
    for (char c : line)
        n += c == '|';
    return n;
}

template <class Parse, class Write>
void exercise(const std::string& text, size_t fields, Parse parse, Write write)
{
    std::string market = "M", code = "C";
    try {
        const auto record = parse(text, market, code);
        if (!record)
            std::abort();
        const std::string line = write(record, market, code);
        if (fieldCount(line) != fields)
            std::abort();
        std::string m2, c2;
        if (!parse(line, m2, c2))
            std::abort();
    } catch (const boost::bad_lexical_cast&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    utils::CLogCenter::setLogEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    exercise(text, 35, KQ::parseQuoterAllDataLine, KQ::quoterAllDataToLine);
    exercise(text, 55, KQ::parseQuoterDepthDataLine, KQ::quoterDepthDataToLine);
    return 0;
}
