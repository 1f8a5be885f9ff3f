#pragma once

#include <QString>
#include <QStringList>

#include "common/qvexport.h"

namespace KQ {

/** One numeric input of a strategy's parameter panel (the panel file's "intput" section). */
struct QV_EXPORT ExpandInputData
{
    QString name;
    int min = 0;
    int max = 0;
    int step = 0;
    int value = 0;
    QString note;
};

/** One variable of a strategy's parameter panel: an input box, a check box or a combo box. */
struct QV_EXPORT ExpandVariableData
{
    QString name;          // label shown in the panel
    QString value;         // current value as text
    QString bind;          // argument name of the strategy that receives the value
    QString note;
    bool use = true;
    bool check = true;     // state of a check box
    QStringList valueList; // choices of a combo box
    int showType = 0;      // 0 input box, 1 check box, 2 combo box
    int comboType = 0;     // of a combo box: 0 price choices, 1 other choices
    int posRow = 0;        // the reader leaves it when the file says no position
    int posCol = 0;
};

} // namespace KQ
