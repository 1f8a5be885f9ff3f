// fuzz-libs: qv_userdata qv_formula qv_market
//
// Any bytes as an external-data ".info" descriptor: reading never crashes
// or throws, and a record that was read writes a descriptor that reads back
// to the same stored fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "basekit/logcenter.h"
#include "userdata/externaldatadescriptor.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    utils::CLogCenter::setLogEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    KQ::CExternalDataInfo info;
    KQ::CExternalDataDescriptor::Extras extras;
    std::string error;
    if (!KQ::CExternalDataDescriptor::fromText(text, info, extras, &error))
        return 0;
    if (extras.hasProductId)
        info.productid = extras.productId;
    info.parentname = extras.parentName;
    const std::string written = KQ::CExternalDataDescriptor::toText(info);
    KQ::CExternalDataInfo back;
    KQ::CExternalDataDescriptor::Extras backExtras;
    if (!KQ::CExternalDataDescriptor::fromText(written, back, backExtras, &error))
        std::abort();
    if (back.name != info.name || back.formula != info.formula || back.period != info.period ||
        back.lastdate != info.lastdate || back.m_nNetUploadDate != info.m_nNetUploadDate ||
        back.type != info.type || back.hasrecords != info.hasrecords || back.reportnum != info.reportnum ||
        backExtras.productId != info.productid || backExtras.parentName != info.parentname)
        std::abort();
    return 0;
}
