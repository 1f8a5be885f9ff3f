#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <string>

#include "catalog/expandvariabledata.h"
#include "common/qvexport.h"
#include "dealrecs/pricetype.h"

namespace KQ {

/** The yes text of the grid parameters. */
constexpr char TEXT_YES[] = "是";
/** The strategy name of the option grid, compared exactly. */
constexpr char GRID_KIND_OPTION[] = "期权网格";
/** The declaration of a written panel file. */
constexpr char XML_DECLARATION[] = "version=\"1.0\" encoding=\"utf-8\"";

/**
 * One strategy's parameter panel (the type name is spelled so): its inputs,
 * its variables (input, check and combo boxes bound to argument names), its
 * base settings, and the grid-trading parameters that strategy trading
 * fills. A plain value type; copies are member by member.
 *
 * Layout file: `getExpandFileDir()` + "/" + the strategy name upper-cased +
 * ".xml", so the catalog (upper-cased names), strategies (names as typed)
 * and exact names reach one file. When that file is missing, reading takes
 * the first file of the folder, in name order, whose name matches ignoring
 * case (files from a case-insensitive system); writing always uses the
 * upper-cased name. A name that is not one plain file name (`KQ::safeFilePath`:
 * empty, ".", "..", a "/", "\" or NUL, too long) is neither read nor
 * written (log line), so `m_qsFormula` taken from outside text never reaches
 * outside the folder.
 *
 * Not thread-safe: use a panel on the thread that owns it (the GUI thread).
 * Two panels of one name write the same file without coordination.
 */
struct QV_EXPORT CFromulaExpandData
{
    /** The defaults, no name, nothing read (for containers and for copying into). */
    CFromulaExpandData();
    /** The defaults (the option grid's for "期权网格", exactly), then `loadFile`. */
    explicit CFromulaExpandData(const QString& formula);

    /** The layout folder: the application root + "/python/formulaLayout". */
    static QString getExpandFileDir();

    /**
     * Replaces the inputs, variables and base settings by the layout file's
     * ("intput", "variable" and "base" sections, each the first element of
     * that name anywhere in the document). A missing, unreadable or
     * malformed file logs an ERROR line and leaves the three empty; a file
     * over 16 MiB is refused (log line). The name, account and grid
     * parameters are left as they are.
     */
    void loadFile();
    /**
     * Writes the variables (only: no inputs, base settings, positions or
     * `use`) to the layout file as "KQStageLayout"/"control"/"variable"/"item",
     * UTF-8, indented by 4, creating the folder. Written through a temporary
     * file; a failure is logged and the old file is then as it was.
     */
    void saveFile();

    /**
     * The one-line text form (the BSON library's strict JSON, every value a
     * string): the name, the account, "variableSize" and one field "0",
     * "1", ... per variable holding the variable's own JSON text.
     */
    std::string getParam();
    /**
     * Reads a text form into the name, the account and the variables. Never
     * throws: text that is not JSON (or nested over 64 levels) changes
     * nothing; after the outer text parses the variables are emptied, and a
     * missing or non-string field stops the reading there (what was read
     * stays). A variable text that does not read gives a variable with what
     * was read of it. The text is not modified.
     */
    void setParam(std::string& text);
    /**
     * The arguments of a strategy run: `bind` to `value` per variable (a later
     * variable wins; a price combo box gives its price-type number), then
     * "account" to `m_qsAccount`. A panel without variables leaves the map
     * as it was; otherwise it is emptied first.
     */
    void getArgvsParam(QMap<QString, QString>& args);
    /** The price type of its Chinese name, compared exactly; 5 (latest price) for any other text. */
    static mwservice::EPriceType qstringToEpriceType(const QString& name);

    QString m_qsFormula;
    QString m_qsAccount;
    QList<ExpandInputData> m_lstInput;
    QList<ExpandVariableData> m_lstVariable;
    QMap<int, ExpandVariableData> m_mapBase; // 0 stock, 1 period, 3 accounts
    double min_buy_price = 0;
    int min_buy_volume = 100;
    int min_buy_singlevolume = 1;
    double max_sell_price = 0;
    int max_sell_volume = 100;
    int max_sell_singlevolume = 1;
    double reference_price = 0;
    double grid_interval = 0;
    QString end_restore = QString::fromUtf8(TEXT_YES);
    int back_price_type = 5;
    QString position_back_time = QStringLiteral("14:50:00");
    int max_warp = 0;
    double base_buy_price = 0;
    double base_sell_price = 0;
    QString close_position_first = QString::fromUtf8(TEXT_YES);
    int base_pricetype = 0;
    int pool_type = 0;
    QString bankuai;
    QString spare_bankuai;
    int use_back_order = 0;
    double back_ratio = 0.03;
    int buy_ranks = 3;
    int sell_ranks = 3;
    double init_buy_ratio = 0.03;
    double init_sell_ratio = 0.03;
    int init_buy_amount = 10000;
    int init_sell_amount = 10000;
    double buy_increase_ratio = 0.01;
    double sell_increase_ratio = 0.01;
    double buy_amount_rate = 1.0;
    double sell_amount_rate = 1.0;
    double max_sell_rate = 0.1;
    double max_buy_rate = 0.1;
    int min_trade_volume = 100;
    int back_recover = 0;
    int recover_type = 14;
    QString back_time = QStringLiteral("14:50:00");
    int use_mean = 0;
    double mean_retio = 0.03;
    int mean_period = 60;
};

} // namespace KQ
