/*
 * Formats a fresh random `QUuid` as plain text for callers.
 */
#include "basekit/guid.h"

#include <QUuid>

namespace utils {

std::string getGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

} // namespace utils
