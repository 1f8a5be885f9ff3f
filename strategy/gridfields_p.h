#pragma once

// Private to the strategy subsystem: the forty grid parameters of a
// strategy's panel, as display texts and as settings attributes. One table
// for the display map, the UI data and the settings element.

#include <QDomElement>
#include <QMap>
#include <QString>

#include <vector>

#include "catalog/fromulaexpanddata.h"

namespace KQ {
namespace gridfields {

struct Field
{
    enum EKind
    {
        Price,   // double, shown with the instrument's price precision
        Ratio,   // double, shown with 6 decimals
        Integer, // int
        Text,    // QString, as it is
    };

    const char* key;
    EKind kind;
    double CFromulaExpandData::*real = nullptr;
    int CFromulaExpandData::*integer = nullptr;
    QString CFromulaExpandData::*text = nullptr;
};

/** The forty fields, in the order of the display map and of reading the settings. */
const std::vector<Field>& fields();

/** The price precision of an instrument key: from its price tick, 2 when the instrument is unknown. */
int pricePrecision(const QString& stock);

/**
 * Sets the forty keys of `map` to the display texts of `data`. With
 * `blankPlaceholder`, "bankuai" and "spare_bankuai" holding the placeholder
 * "请输入" are set to the empty text.
 */
void putTexts(const CFromulaExpandData& data, int precision, bool blankPlaceholder, QMap<QString, QString>& map);

/**
 * Reads the forty attributes of a settings item into `data`: doubles with
 * `QString::toDouble`, integers with `QString::toInt` ("min_buy_volume" as a
 * double truncated toward zero), texts as they are; an absent or unreadable
 * attribute reads as 0 or the empty text.
 */
void readAttributes(const QDomElement& item, CFromulaExpandData& data);

} // namespace gridfields
} // namespace KQ
