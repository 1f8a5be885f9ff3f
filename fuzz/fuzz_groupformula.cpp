// fuzz-libs: qv_catalog qv_formula qv_market qv_records qv_common
//
// Formula text (UTF-8) through the basket-formula rewrite with a fixed
// basket. On inputs under 2 KB the result and the error text must equal
// those of the plain pattern search from every position (the slow form the
// anchored search replaces). A text holding U+0001 is also cut there into a
// call template, a reference and basket members, and the call generator must
// give what its plain form (a replaced copy of the template per member)
// gives.
//
// Seeds in corpus/groupformula/, hand-written: the worked example with a
// STKINDI and a WEIGHTSUM line, blank lines, an unclosed call, a wrong
// basket name and calls on the first line; generator cuts with a reference
// that a member repeats, and with an empty reference.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QStringList>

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
    // The call generator against its plain form: the text cut at U+0001 into
    // a template, a reference (possibly empty) and the members.
    const QStringList parts = text.split(QChar(1));
    if (parts.size() >= 2 && size < 4096) {
        KQ::StockWeightDetail members;
        for (int i = 2; i < parts.size(); ++i) {
            members.stocks.append(parts.at(i));
            members.weight.append(1.0f);
        }
        if (KQ::generateGroupFormula(parts.at(0), parts.at(1), "v", ":=", members)
            != KQ::detail::generateGroupFormulaPlain(parts.at(0), parts.at(1), "v", ":=", members))
            abort();
    }
    return 0;
}
