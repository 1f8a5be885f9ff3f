/*
 * Derives keys, display texts and flat descriptions from instrument records, orders the records,
 * and folds full-width characters in UTF-8 text. The getters build new strings on each call and
 * accept a null record, so callers can pass a failed lookup straight in.
 */
#include "codehelp/instrumentkeys.h"

namespace KQ {

QString getDetailQsKey(const mwservice::CInstrumentDetailPtr& d)
{
    return d ? QString::fromStdString(d->ExchangeID + d->InstrumentID) : QString();
}

std::string getDetailKey(const mwservice::CInstrumentDetailPtr& d)
{
    return d ? d->ExchangeID + d->InstrumentID : std::string();
}

QString getDetailMarket(const mwservice::CInstrumentDetailPtr& d)
{
    return d ? QString::fromStdString(d->ExchangeID) : QString();
}

QString getDetailCode(const mwservice::CInstrumentDetailPtr& d)
{
    return d ? QString::fromStdString(d->InstrumentID) : QString();
}

QString getDetailQsCode(const mwservice::CInstrumentDetailPtr& d)
{
    if (!d)
        return QString();
    return QString::fromStdString(d->ExchangeInstrumentID.empty() ? d->InstrumentID : d->ExchangeInstrumentID);
}

QString getDetailQsName(const mwservice::CInstrumentDetailPtr& d)
{
    return d ? QString::fromStdString(d->InstrumentName) : QString();
}

bool convertStockDetail(const mwservice::CInstrumentDetailPtr& d, CStockDetail& out)
{
    if (!d)
        return false;
    // Exact comparison is right here, because the marker is a stored constant and not a computed
    // value. The price step needs no such mapping by default, as it starts at 0.01.
    auto price = [](double v) { return v == mwservice::CInstrumentDetail::INVALID_VALUE ? 0.0 : v; };
    CStockDetail s;
    s.m_strMarket = QString::fromStdString(d->ExchangeID);
    s.m_strCode = QString::fromStdString(d->InstrumentID);
    s.m_strName = QString::fromStdString(d->InstrumentName);
    s.m_dPreClose = price(d->PreClosePrice);
    s.m_dRefPrice = s.m_dPreClose;
    s.m_dPriceStep = d->PriceTick;
    s.m_dUpperLimitPrice = price(d->UpperLimitPrice);
    s.m_dLowerLimitPrice = price(d->LowerLimitPrice);
    s.m_nVolumeMultiple = d->VolumeMultiple;
    out = s;
    return true;
}

bool instrumentPtrLessThan(const mwservice::CInstrumentDetailPtr& a, const mwservice::CInstrumentDetailPtr& b)
{
    // Null against a record gives true, a record against null false, and two nulls false, so nulls
    // are equivalent and the order stays strict.
    if (!a || !b)
        return !a && b;
    // Comparing the fields apart differs from comparing joined keys: "A" + "BC" and "AB" + "C"
    // join to the same text, yet "A" sorts first here.
    if (a->ExchangeID != b->ExchangeID)
        return a->ExchangeID < b->ExchangeID;
    return a->InstrumentID < b->InstrumentID;
}

std::string ToDBS(const std::string& in)
{
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const unsigned char c0 = static_cast<unsigned char>(in[i]);
        // The bounds test comes before the later bytes are read; a sequence cut off at the end of
        // the text falls through and is copied as it stands.
        if (c0 == 0xE3 && i + 2 < in.size() && static_cast<unsigned char>(in[i + 1]) == 0x80
            && static_cast<unsigned char>(in[i + 2]) == 0x80) {
            out += ' '; // U+3000
            i += 2;
            continue;
        }
        if (c0 == 0xEF && i + 2 < in.size()) {
            const unsigned c1 = static_cast<unsigned char>(in[i + 1]);
            const unsigned c2 = static_cast<unsigned char>(in[i + 2]);
            if ((c2 & 0xC0) == 0x80 && (c1 == 0xBC || c1 == 0xBD)) {
                // Decodes a three-byte sequence whose lead 0xEF supplies 0xF000. For EF BC A1 this
                // gives 0xFF21, and subtracting 0xFEE0 leaves 0x41, "A".
                const unsigned cp = 0xF000 | ((c1 & 0x3F) << 6) | (c2 & 0x3F);
                // The two lead pairs cover more than the wanted range: EF BC 80 is U+FF00 and EF
                // BD 9F is U+FF5F, and both are kept.
                if (cp >= 0xFF01 && cp <= 0xFF5E) {
                    out += static_cast<char>(cp - 0xFEE0);
                    i += 2;
                    continue;
                }
            }
        }
        // Copies one byte; continuation bytes never equal 0xE3 or 0xEF, so other valid characters
        // pass through whole.
        out += static_cast<char>(c0);
    }
    return out;
}

} // namespace KQ
