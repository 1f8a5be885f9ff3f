/*
 * Maps the two fixed product folder names to their kinds and back by exact comparison; a name or
 * kind outside the pair yields eProductExternalNone or an empty string.
 */
#include "userdata/productexternaltype.h"

namespace KQ {

namespace {
const char* const kInvestingFolder = "投中产品分析";
const char* const kPreInvestFolder = "投前产品分析";
} // namespace

int getExternalTypeByParent(const QString& folderName)
{
    if (folderName == QString::fromUtf8(kPreInvestFolder))
        return eProductExternalPreInvest;
    if (folderName == QString::fromUtf8(kInvestingFolder))
        return eProductExternalInvesting;
    // Not an error: a folder name with an extra blank also ends here.
    return eProductExternalNone;
}

QString getProductFolderByType(int kind)
{
    if (kind == eProductExternalInvesting)
        return QString::fromUtf8(kInvestingFolder);
    if (kind == eProductExternalPreInvest)
        return QString::fromUtf8(kPreInvestFolder);
    return QString();
}

} // namespace KQ
