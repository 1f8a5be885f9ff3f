// fuzz-libs: qv_records Boost::regex
//
// The date readers on arbitrary text. Each either returns or throws
// std::out_of_range (the documented error of a text too short for its
// layout); findDateInText agrees with the regular expression it is written
// from; a layout it names reads without error; splitByDelimiters gives the
// non-empty pieces between delimiter bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/regex.hpp>

#include "common/logcenter.h"
#include "records/datetimeutils.h"

namespace {

template <class F>
void allowOutOfRange(F&& f)
{
    try {
        f();
    } catch (const std::out_of_range&) {
    }
}

std::string regexLayout(const std::string& text)
{
    static const boost::regex pattern("^(((1|2)\\d{3}|\\d{2})([^0-9]{0,1})(0[1-9]|1[0-2])[^0-9]{0,1}(\\d{2})).*");
    boost::smatch m;
    if (!boost::regex_match(text, m, pattern))
        return std::string();
    const std::string separator = m[4].str();
    if (!separator.empty())
        return "Y" + separator + "M" + separator + "D";
    return m[2].length() == 2 ? "yymmdd" : "yyyymmdd";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    utils::CLogCenter::setLogEnabled(false);
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    allowOutOfRange([&] { KQ::dateTimeTextToMs(text); });
    for (const char* format : {"yyyymmdd", "Y/M/D", "Y-M-D", "Y.M.D", "yymmdd"})
        allowOutOfRange([&] { KQ::formattedDateToMs(text, format); });

    const std::string layout = KQ::findDateInText(text);
    if (layout != regexLayout(text))
        std::abort();
    if (layout == "yyyymmdd" || layout == "Y/M/D" || layout == "Y-M-D" || layout == "Y.M.D")
        KQ::formattedDateToMs(text, layout); // must not throw

    // The first byte tells how many of the next bytes are delimiters.
    if (size > 0) {
        const size_t count = std::min<size_t>(data[0] % 4, size - 1);
        std::string delimiters(reinterpret_cast<const char*>(data) + 1, count);
        delimiters = delimiters.c_str(); // up to a NUL, as the C string is read
        std::string body(reinterpret_cast<const char*>(data) + 1 + count, size - 1 - count);
        body = body.c_str();
        std::vector<char> buffer(body.begin(), body.end());
        buffer.push_back('\0');
        std::vector<std::string> tokens;
        if (KQ::splitByDelimiters(tokens, buffer.data(), delimiters.c_str()) != 0)
            std::abort();
        std::vector<std::string> expected;
        std::string piece;
        for (char c : body) {
            if (delimiters.find(c) != std::string::npos) {
                if (!piece.empty())
                    expected.push_back(piece);
                piece.clear();
            } else {
                piece.push_back(c);
            }
        }
        if (!piece.empty())
            expected.push_back(piece);
        if (tokens != expected)
            std::abort();
    }
    return 0;
}
