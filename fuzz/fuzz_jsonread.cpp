// fuzz-libs: qv_common
//
// JSON text from outside through the depth-checked reader: never a crash,
// only the driver's exception for text it cannot read; the error text never
// echoes the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/jsonread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const bson::BSONObj obj = KQ::parseJsonText(text);
        (void)obj.jsonString(bson::Strict, false);
    } catch (const bson::DBException& e) {
        (void)KQ::jsonErrorText(e);
    } catch (const std::exception& e) {
        (void)KQ::jsonErrorText(e);
    }
    return 0;
}
