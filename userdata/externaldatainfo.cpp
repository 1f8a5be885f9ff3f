/*
 * Links a new catalog node and its parent both ways; destruction does not undo either link.
 */
#include "userdata/externaldatainfo.h"

namespace KQ {

CExternalDataInfo::CExternalDataInfo(const QString& name_, EExternalDataType kind, CExternalDataInfo* parent_)
    : name(name_), datatype(kind), parent(parent_)
{
    if (parent)
        parent->children.append(this);
}

CExternalDataInfo::~CExternalDataInfo() = default;

} // namespace KQ
