#pragma once

#include <QString>

#include "common/qvexport.h"

namespace KQ {

/** The product kind: which of the two product folders an item lies in. */
enum EProductExternalType
{
    eProductExternalNone = 0,       ///< any other folder
    eProductExternalInvesting = 1,  ///< "投中产品分析"
    eProductExternalPreInvest = 2,  ///< "投前产品分析"
};

/** 2 for "投前产品分析", 1 for "投中产品分析", 0 for any other name (exact comparison). Any thread. */
QV_EXPORT int getExternalTypeByParent(const QString& folderName);

/** The product folder of a kind: "投中产品分析" for 1, "投前产品分析" for 2, empty for any other kind. */
QV_EXPORT QString getProductFolderByType(int kind);

} // namespace KQ
