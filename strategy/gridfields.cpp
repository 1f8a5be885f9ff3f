/*
 * Ties each settings key to a member of the data object through one table of member pointers, so
 * that display and reading cannot drift apart. Both putTexts and readAttributes walk this table
 * and switch on the kind of each field to choose the conversion. A field added to the table is
 * therefore shown and read without further code, unless it needs a special case like those for the
 * placeholder and the minimum buy volume.
 */
#include "strategy/gridfields_p.h"

#include <cmath>
#include <limits>

#include "market/stockmanager.h"
#include "strkit/numberformat.h"

namespace KQ {
namespace gridfields {

namespace {

typedef CFromulaExpandData D;

// These four helpers set just the member pointer that matches the kind and leave the others null.
// Code that uses a field must check the kind first, because going through a null member pointer is
// undefined.
Field price(const char* key, double D::*m) { return Field{key, Field::Price, m, nullptr, nullptr}; }
Field ratio(const char* key, double D::*m) { return Field{key, Field::Ratio, m, nullptr, nullptr}; }
Field integer(const char* key, int D::*m) { return Field{key, Field::Integer, nullptr, m, nullptr}; }
Field text(const char* key, QString D::*m) { return Field{key, Field::Text, nullptr, nullptr, m}; }

const QString kInvalid = QStringLiteral("非法值");

/** A double truncated toward zero; 0 for a value no int holds. */
int truncated(double value)
{
    // Converting an out-of-range double to int is undefined, hence the test. The limits lie one
    // past the int range because truncation comes after: 2147483647.9 still gives 2147483647, and
    // -2147483648.9 gives -2147483648.
    if (!std::isfinite(value) || value >= 2147483648.0 || value <= -2147483649.0)
        return 0;
    return static_cast<int>(value);
}

} // namespace

const std::vector<Field>& fields()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The kind decides the display, not the name: back_ratio is a Price and follows the
    // instrument's precision, while init_buy_ratio is a Ratio.
    static const std::vector<Field> table = {
        price("min_buy_price", &D::min_buy_price),
        price("base_buy_price", &D::base_buy_price),
        integer("min_buy_volume", &D::min_buy_volume),
        integer("min_buy_singlevolume", &D::min_buy_singlevolume),
        price("max_sell_price", &D::max_sell_price),
        integer("max_sell_volume", &D::max_sell_volume),
        integer("max_sell_singlevolume", &D::max_sell_singlevolume),
        price("base_sell_price", &D::base_sell_price),
        price("reference_price", &D::reference_price),
        price("grid_interval", &D::grid_interval),
        text("end_restore", &D::end_restore),
        text("position_back_time", &D::position_back_time),
        integer("max_warp", &D::max_warp),
        integer("back_price_type", &D::back_price_type),
        text("close_position_first", &D::close_position_first),
        integer("base_pricetype", &D::base_pricetype),
        integer("pool_type", &D::pool_type),
        text("bankuai", &D::bankuai),
        text("spare_bankuai", &D::spare_bankuai),
        integer("use_back_order", &D::use_back_order),
        price("back_ratio", &D::back_ratio),
        integer("buy_ranks", &D::buy_ranks),
        integer("sell_ranks", &D::sell_ranks),
        ratio("init_buy_ratio", &D::init_buy_ratio),
        ratio("init_sell_ratio", &D::init_sell_ratio),
        integer("init_buy_amount", &D::init_buy_amount),
        integer("init_sell_amount", &D::init_sell_amount),
        ratio("buy_increase_ratio", &D::buy_increase_ratio),
        ratio("sell_increase_ratio", &D::sell_increase_ratio),
        price("buy_amount_rate", &D::buy_amount_rate),
        price("sell_amount_rate", &D::sell_amount_rate),
        price("max_sell_rate", &D::max_sell_rate),
        price("max_buy_rate", &D::max_buy_rate),
        integer("min_trade_volume", &D::min_trade_volume),
        integer("back_recover", &D::back_recover),
        integer("recover_type", &D::recover_type),
        text("back_time", &D::back_time),
        integer("use_mean", &D::use_mean),
        price("mean_retio", &D::mean_retio),
        integer("mean_period", &D::mean_period),
    };
    return table;
}

// The result is passed to putTexts as a number, so one instrument lookup serves all price fields.
int pricePrecision(const QString& stock)
{
    const mwservice::CInstrumentDetailPtr instrument =
        utils::CSingletonT<CStockManager>::instance()->getInstrumentDetail(stock);
    return instrument ? ZB::priceTick2Precision(instrument->PriceTick) : 2;
}

// Entries of the map under other keys are left alone.
void putTexts(const CFromulaExpandData& data, int precision, bool blankPlaceholder, QMap<QString, QString>& map)
{
    const QString placeholder = QStringLiteral("请输入");
    for (const Field& f : fields()) {
        const QString key = QString::fromLatin1(f.key);
        switch (f.kind) {
        case Field::Price:
            map[key] = ZB::formatDoubleNumber(data.*f.real, precision, ZB::NoNumberFormat, false, kInvalid);
            break;
        case Field::Ratio:
            map[key] = ZB::formatDoubleNumber(data.*f.real, 6, ZB::NoNumberFormat, false, kInvalid);
            break;
        case Field::Integer:
            map[key] = ZB::formatIntNumber(data.*f.integer, 0, ZB::NoNumberFormat);
            break;
        case Field::Text: {
            const QString& value = data.*f.text;
            // The two fields are recognised by their member pointers. The same placeholder in
            // another text field, such as back_time, is shown unchanged.
            const bool blank = blankPlaceholder && (f.text == &D::bankuai || f.text == &D::spare_bankuai) &&
                               value == placeholder;
            map[key] = blank ? QString() : value;
            break;
        }
        }
    }
}

void readAttributes(const QDomElement& item, CFromulaExpandData& data)
{
    for (const Field& f : fields()) {
        // An absent attribute comes back as an empty text, which converts to 0, so old values in
        // the data are overwritten rather than kept.
        const QString value = item.attribute(QString::fromLatin1(f.key));
        switch (f.kind) {
        case Field::Price:
        case Field::Ratio:
            data.*f.real = value.toDouble();
            break;
        case Field::Integer:
            // A fractional text makes toInt fail and return 0. Going through a double, "100.7"
            // gives 100 for this field, whereas "1e10" exceeds the int range and gives 0.
            data.*f.integer = f.integer == &D::min_buy_volume ? truncated(value.toDouble()) : value.toInt();
            break;
        case Field::Text:
            data.*f.text = value;
            break;
        }
    }
}

} // namespace gridfields
} // namespace KQ
