/*
 * Turns index records into XML elements and back, with one attribute per field. read gathers the
 * records from the children of the "CustomIndex" elements, and write builds a single element that
 * the caller attaches to its document. The members, weights and amounts are three lists joined
 * with "|" and matched by position. Unreadable numbers become 0 instead of rejecting the record.
 */
#include "sector/indexsettings.h"

#include <QDomNodeList>
#include <QStringList>

#include <cmath>
#include <limits>

#include "common/xmlwrite.h"
#include "strkit/numberformat.h"

namespace KQ {

namespace {

// Anything but a complete decimal number in the 32-bit range gives 0: "12.5" and "3000000000" both
// do.
int toInt(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

// Going through double lets fractions and exponents convert: "12.9" gives 12, "-12.9" gives -12
// and "1.5e3" gives 1500.
int64_t toTruncatedInt64(const QString& text)
{
    bool ok = false;
    const double d = text.toDouble(&ok);
    // Qt reads "inf" and "nan" as valid numbers, so `ok` alone is not enough: nan fails both
    // comparisons below and would reach the cast.
    if (!ok || !std::isfinite(d))
        return 0;
    // Out-of-range doubles do not convert: clamp instead.
    if (d >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    // The upper literal above rounds to 2^63 as a double, the first value that does not fit, hence
    // the test with >=. With both clamps "1e300" gives the largest 64-bit value and "-1e300" the
    // smallest.
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

CIndexDetail readOne(const QDomElement& e)
{
    CIndexDetail record(QString(), e.attribute(QStringLiteral("code")), e.attribute(QStringLiteral("name")));
    // An absent attribute keeps the constructor's value, while one that is present but unreadable
    // sets 0.
    if (e.hasAttribute(QStringLiteral("point"))) {
        bool ok = false;
        const double point = e.attribute(QStringLiteral("point")).toDouble(&ok);
        record.point = ok ? point : 0.0;
    }
    if (e.hasAttribute(QStringLiteral("time")))
        record.time = toTruncatedInt64(e.attribute(QStringLiteral("time")));
    struct IntAttribute
    {
        const char* name;
        int* field;
    } ints[] = {{"refresh", &record.refresh},
                {"weighttype", &record.weighttype},
                {"calcPriceType", &record.calcPriceType},
                {"timeUnit", &record.timeUnit},
                {"dividType", &record.dividType}};
    for (const IntAttribute& a : ints) {
        const QString name = QString::fromLatin1(a.name);
        if (e.hasAttribute(name))
            *a.field = toInt(e.attribute(name));
    }
    const QString weights = e.attribute(QStringLiteral("stockweight"));
    // Splitting an empty string with empty parts kept gives one empty part, so without this test
    // an index without weights would come back with a single weight of 0. The other two lists are
    // guarded for the same reason.
    if (!weights.isEmpty()) {
        for (const QString& w : weights.split(QLatin1Char('|'), Qt::KeepEmptyParts))
            record.stockweight.append(w.toFloat());
    }
    // The lengths of the three lists are not compared here; indexDetailToParam fills missing
    // weights and amounts with 0.
    const QString keys = e.attribute(QStringLiteral("marketstock"));
    if (!keys.isEmpty())
        record.marketstock.append(keys.split(QLatin1Char('|'), Qt::KeepEmptyParts));
    const QString amounts = e.attribute(QStringLiteral("stockAmount"));
    if (!amounts.isEmpty()) {
        for (const QString& a : amounts.split(QLatin1Char('|'), Qt::KeepEmptyParts))
            record.stockAmount.append(toInt(a));
    }
    return record;
}

} // namespace

QList<CIndexDetail> CIndexSettings::read(const QDomElement& element)
{
    QList<CIndexDetail> records;
    const QDomNodeList lists = element.elementsByTagName(QStringLiteral("CustomIndex"));
    for (int i = 0; i < lists.size(); ++i) {
        // Takes child elements of any tag name; text and comments between them are passed over.
        for (QDomElement child = lists.at(i).firstChildElement(); !child.isNull();
             child = child.nextSiblingElement())
            records.append(readOne(child));
    }
    return records;
}

QDomElement CIndexSettings::write(const CIndexDetail& record, QDomDocument& doc)
{
    QDomElement e = doc.createElement(QStringLiteral("Index"));
    setXmlAttribute(e, QStringLiteral("code"), record.code);
    setXmlAttribute(e, QStringLiteral("name"), record.name);
    e.setAttribute(QStringLiteral("market"), QStringLiteral("CD"));
    // The separator must match the one readOne splits at, and a key must not contain it, or it
    // would come back as two members.
    setXmlAttribute(e, QStringLiteral("marketstock"), record.marketstock.join(QLatin1Char('|')));
    e.setAttribute(QStringLiteral("point"), record.point);
    // The cast picks one setAttribute overload; where int64_t is a plain long, the call would
    // otherwise be ambiguous.
    e.setAttribute(QStringLiteral("time"), qlonglong(record.time));
    e.setAttribute(QStringLiteral("refresh"), record.refresh);
    e.setAttribute(QStringLiteral("weighttype"), record.weighttype);
    QStringList weights;
    for (float w : record.stockweight)
        weights << ZB::formatDoubleNumber(double(w), 3, ZB::NoNumberFormat, false, QStringLiteral("非法值"));
    e.setAttribute(QStringLiteral("stockweight"), weights.join(QLatin1Char('|')));
    e.setAttribute(QStringLiteral("calcPriceType"), record.calcPriceType);
    e.setAttribute(QStringLiteral("timeUnit"), record.timeUnit);
    e.setAttribute(QStringLiteral("dividType"), record.dividType);
    QStringList amounts;
    for (int a : record.stockAmount)
        amounts << QString::number(a);
    e.setAttribute(QStringLiteral("stockAmount"), amounts.join(QLatin1Char('|')));
    return e;
}

} // namespace KQ
