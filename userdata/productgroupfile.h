#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include "common/qvexport.h"

namespace KQ {

/**
 * The text of the product-group file "externalProductGroupParam": one line
 * per group, lines joined by "\n" (none after the last), fields joined by
 * "," without blanks: the kind as a decimal integer, the group name, then
 * the product names in order. A group without products is written with a
 * trailing comma ("1,G,"), so that it reads back as an empty group of its
 * kind; an older writer's lines of exactly two fields (group, product) read
 * as one product of a group of kind 2. Pure functions; any thread.
 */
class QV_EXPORT CProductGroupFile
{
public:
    /** Kind -> group name -> product names. */
    typedef QMap<int, QMap<QString, QList<QString>>> GroupMap;

    /** The file text: kinds ascending, groups ascending by name. */
    static QString format(const GroupMap& groups);

    /**
     * Appends what `text` holds to `groups` (nothing is emptied first;
     * duplicates stay). Lines of fewer than two fields are passed over; a
     * kind that is not a number reads as 0; empty product names are skipped
     * (the group itself is still made). Nothing is trimmed: a "\r" before a
     * line end stays part of the line's last field.
     */
    static void parse(const QString& text, GroupMap& groups);

    /** Whether a group or product name can be written: it holds no ",", "\r" or "\n". */
    static bool isWritableName(const QString& name);
};

} // namespace KQ
