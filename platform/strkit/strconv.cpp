/*
 * Decodes byte strings into QString as UTF-8 and joins or splits instrument keys; GBK text is
 * brought to UTF-8 first and then takes the same path.
 */
#include "strkit/strconv.h"

#include "basekit/gbk.h"
#include "basekit/stockkey.h"

namespace ZB {

QString sToQs(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

QString sUtf8ToQs(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

QString sToQsGBK(const std::string& text)
{
    return sToQs(utils::safeGbk2Utf8(text));
}

QString qvStockKey(const QString& market, const QString& code)
{
    return market + code;
}

bool splitQvStockKey(const QString& key, QString& market, QString& code)
{
    std::string m, c;
    const bool known = utils::splitQvStockKey(key.toStdString(), m, c);
    // Both outputs are overwritten even when the market is not known.
    market = sToQs(m);
    code = sToQs(c);
    return known;
}

} // namespace ZB
