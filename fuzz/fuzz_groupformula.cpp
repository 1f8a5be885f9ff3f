// fuzz-libs: qv_catalog qv_formula qv_market qv_records qv_common
//
// Formula text (UTF-8) through the basket-formula rewrite with a fixed
// basket. On inputs under 2 KB the result and the error text must equal
// those of the plain pattern search from every position (the slow form the
// anchored search replaces).
//
// Seeds in corpus/groupformula/, hand-written: the worked example with a
// STKINDI and a WEIGHTSUM line, blank lines, an unclosed call, a wrong
// basket name and calls on the first line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "catalog/groupformula.h"
#include "catalog/groupformula_p.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const KQ::StockWeightDetail basket = [] {
        KQ::StockWeightDetail b;
        b.groupname = "B1";
        b.stocks = {"SH600000", "SZ000001"};
        b.weight = {0.5f, 0.5f};
        return b;
    }();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QString error = "e";
    const QString anchored = KQ::getGroupVbScriptContent("B1", text, basket, error);
    if (size < 2048) {
        QString plainError = "e";
        const QString plain =
            KQ::detail::rewriteGroupScript("B1", text, basket, plainError, KQ::detail::GroupSearch::Plain);
        if (plain != anchored || plainError != error)
            abort();
    }
    return 0;
}
