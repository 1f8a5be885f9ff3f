// fuzz-libs: qv_userdata qv_formula qv_market
//
// Any bytes as the product-group file "externalProductGroupParam": reading
// never crashes, and what was read writes a file that reads back to the
// same groups.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "strkit/strconv.h"
#include "userdata/productgroupfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    KQ::CProductGroupFile::GroupMap groups;
    KQ::CProductGroupFile::parse(ZB::sToQs(bytes), groups);
    KQ::CProductGroupFile::GroupMap back;
    KQ::CProductGroupFile::parse(KQ::CProductGroupFile::format(groups), back);
    if (back != groups)
        std::abort();
    return 0;
}
