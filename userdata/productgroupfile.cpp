/*
 * Turns the nested group map into lines of text and back. One side walks the sorted maps and joins
 * a field list per group; the other splits each line and lets the field count decide its layout.
 * Names are written unescaped, so check them with isWritableName before formatting.
 */
#include "userdata/productgroupfile.h"

#include <QStringList>

namespace KQ {

namespace {
const int kLegacyKind = 2;
}

QString CProductGroupFile::format(const GroupMap& groups)
{
    QStringList lines;
    for (auto kind = groups.constBegin(); kind != groups.constEnd(); ++kind) {
        for (auto group = kind.value().constBegin(); group != kind.value().constEnd(); ++group) {
            QStringList fields;
            fields << QString::number(kind.key()) << group.key();
            // The empty third field matters: "1,G" alone would be read back as product "G" of
            // group "1" in kind 2.
            if (group.value().isEmpty())
                fields << QString();
            else
                fields << group.value();
            lines << fields.join(QLatin1Char(','));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

void CProductGroupFile::parse(const QString& text, GroupMap& groups)
{
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(','), Qt::KeepEmptyParts);
        if (fields.size() < 2)
            continue;
        // Two-field default: "A,B" gives kind 2, group "A", product "B"; "1,A,B" overrides all
        // three values below.
        int kind = kLegacyKind;
        int first = 1;
        QString group = fields.at(0);
        if (fields.size() > 2) {
            bool ok = false;
            kind = fields.at(0).toInt(&ok);
            if (!ok)
                kind = 0;
            group = fields.at(1);
            first = 2;
        }
        // operator[] creates the missing kind and group, so "1,G," still leaves an empty group.
        QList<QString>& products = groups[kind][group];
        for (int i = first; i < fields.size(); ++i) {
            if (!fields.at(i).isEmpty())
                products.append(fields.at(i));
        }
    }
}

bool CProductGroupFile::isWritableName(const QString& name)
{
    return !name.contains(QLatin1Char(',')) && !name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char('\n'));
}

} // namespace KQ
