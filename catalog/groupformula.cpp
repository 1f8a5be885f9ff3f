#include "catalog/groupformula.h"

#include <QRegExp>
#include <QVector>

#include <algorithm>

#include "catalog/groupformula_p.h"

namespace KQ {

namespace {

const char kStkindiPattern[] = "\n\\s*((\\w+)\\s*(:=|:)\\s*(STKINDI\\((\\$\\w+),.*,.*,.*\\)))";
const char kWeightsumPattern[] = "\n\\s*((\\w+)\\s*(:=|:)\\s*(WEIGHTSUM\\((\\$\\w+),(.*),(.*),(.*)\\)))";

// QRegExp's \w and \s.
bool isWord(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_');
}

bool isSpace(QChar c)
{
    return c.isSpace();
}

// Case-insensitive as QRegExp compares (lower case), and as QString folds:
// a position the pattern might match is never skipped.
bool sameLetter(QChar a, QChar b)
{
    return a == b || a.toLower() == b.toLower() || a.toUpper() == b.toUpper() || a.toCaseFolded() == b.toCaseFolded();
}

QRegExp assignmentPattern(const QString& pattern)
{
    QRegExp rx(pattern, Qt::CaseInsensitive, QRegExp::RegExp);
    rx.setMinimal(true);
    return rx;
}

/**
 * Finds basket-call assignments in a fixed text with the semantics of
 * QRegExp::indexIn(text, from): the leftmost match starting at or after
 * `from`.
 *
 * The anchored search does not try the pattern at every line break (its
 * "\n\s*" then rescans all following blank lines, quadratic in their
 * number). A match is "\n", blanks, a word, blanks, ":=" or ":", blanks and
 * the call keyword with "(": so each keyword occurrence names the only
 * place a match with it can start, the first line break of the blank run
 * before its word, found by walking back. The pattern is tried there,
 * anchored. A keyword is skipped at once when no "$word," follows it, and
 * the search ends when no two further commas and a ")" follow (then no
 * later keyword can match either).
 */
class AssignmentFinder
{
public:
    AssignmentFinder(const QString& text, const QString& keyword, const QString& pattern, detail::GroupSearch search)
        : m_text(text)
        , m_keyword(keyword + QLatin1Char('('))
        , m_plain(assignmentPattern(pattern))
        , m_anchored(assignmentPattern(QLatin1Char('^') + pattern))
        , m_bPlain(search == detail::GroupSearch::Plain)
        , m_nLastParen(text.lastIndexOf(QLatin1Char(')')))
    {
        if (!m_bPlain) {
            for (int i = 0; i < text.size(); ++i) {
                if (text.at(i) == QLatin1Char(','))
                    m_vecCommas.append(i);
            }
        }
    }

    /** The match position (its line break), or -1; the captures are then in `rx()`. */
    int find(int from)
    {
        if (m_bPlain)
            return m_plain.indexIn(m_text, from);
        const int n = m_text.size();
        for (int k = keywordAt(std::max(from, 0)); k >= 0; k = keywordAt(k + 1)) {
            if (k > m_nLastParen)
                return -1;
            const int dollar = k + m_keyword.size();
            if (dollar >= n || m_text.at(dollar) != QLatin1Char('$'))
                continue;
            int w = dollar + 1;
            while (w < n && isWord(m_text.at(w)))
                ++w;
            if (w == dollar + 1 || w >= n || m_text.at(w) != QLatin1Char(','))
                continue;
            const int second = commaAfter(w);
            const int third = second < 0 ? -1 : commaAfter(second);
            if (third < 0 || third > m_nLastParen)
                return -1;
            const int start = startBefore(k, from);
            if (start >= 0 && m_anchored.indexIn(m_text, start, QRegExp::CaretAtOffset) == start)
                return start;
        }
        return -1;
    }

    const QRegExp& rx() const { return m_bPlain ? m_plain : m_anchored; }

private:
    int keywordAt(int from) const
    {
        const int n = m_text.size();
        const int len = m_keyword.size();
        const QChar first = m_keyword.at(0);
        for (int i = from; i + len <= n; ++i) {
            if (!sameLetter(m_text.at(i), first))
                continue;
            int j = 1;
            while (j < len && sameLetter(m_text.at(i + j), m_keyword.at(j)))
                ++j;
            if (j == len)
                return i;
        }
        return -1;
    }

    /** The first comma after position `pos`, or -1. */
    int commaAfter(int pos) const
    {
        auto it = std::upper_bound(m_vecCommas.cbegin(), m_vecCommas.cend(), pos);
        return it == m_vecCommas.cend() ? -1 : *it;
    }

    /** Where a match with the keyword at `k` starts: "\n" blanks word blanks op blanks; -1 when none. */
    int startBefore(int k, int from) const
    {
        int i = k - 1;
        while (i >= 0 && isSpace(m_text.at(i)))
            --i;
        if (i < 0)
            return -1;
        if (m_text.at(i) == QLatin1Char('=')) {
            if (i < 1 || m_text.at(i - 1) != QLatin1Char(':'))
                return -1;
            i -= 2;
        } else if (m_text.at(i) == QLatin1Char(':')) {
            i -= 1;
        } else {
            return -1;
        }
        while (i >= 0 && isSpace(m_text.at(i)))
            --i;
        const int wordEnd = i;
        while (i >= 0 && isWord(m_text.at(i)))
            --i;
        if (i == wordEnd)
            return -1;
        const int runEnd = i;
        while (i >= 0 && isSpace(m_text.at(i)))
            --i;
        for (int j = std::max(i + 1, from); j <= runEnd; ++j) {
            if (m_text.at(j) == QLatin1Char('\n'))
                return j;
        }
        return -1;
    }

    const QString& m_text;
    const QString m_keyword;
    QRegExp m_plain;
    QRegExp m_anchored;
    const bool m_bPlain = false;
    const int m_nLastParen = -1;
    QVector<int> m_vecCommas;
};

const QString kBegin = QStringLiteral("_begin_groupformula_; ");
const QString kEnd = QStringLiteral("_end_groupformula_");

} // namespace

namespace detail {

QString rewriteGroupScript(const QString& name, const QString& formula, const StockWeightDetail& basket,
                           QString& error, GroupSearch search)
{
    QString working = formula;
    QString reference;
    bool seen = false;

    AssignmentFinder stkindi(formula, QStringLiteral("STKINDI"), QLatin1String(kStkindiPattern), search);
    for (int pos = 0, p; (p = stkindi.find(pos)) >= 0;) {
        const QRegExp& rx = stkindi.rx();
        const QString whole = rx.cap(1);
        reference = rx.cap(5);
        const QString block = kBegin + generateGroupFormula(rx.cap(4), reference, rx.cap(2), rx.cap(3), basket) + kEnd;
        if (!checkGroupBasketCompile(name, reference, block, error))
            return QString();
        working.replace(whole, block, Qt::CaseSensitive);
        seen = true;
        pos = p + std::max(1, whole.size());
    }

    AssignmentFinder weightsum(formula, QStringLiteral("WEIGHTSUM"), QLatin1String(kWeightsumPattern), search);
    for (int pos = 0, p; (p = weightsum.find(pos)) >= 0;) {
        const QRegExp& rx = weightsum.rx();
        const QString whole = rx.cap(1);
        reference = rx.cap(5);
        const QString call = QStringLiteral("stkindi(") + reference + QStringLiteral(", ") + rx.cap(6)
            + QStringLiteral(", 0, ") + rx.cap(8) + QLatin1Char(')');
        const QString generated = generateGroupFormula(call, reference, QStringLiteral("__yyy"), QStringLiteral(":="),
                                                       basket);
        const QString tail = rx.cap(2) + rx.cap(3) + QStringLiteral("weightsum(") + rx.cap(6) + QStringLiteral(", ")
            + rx.cap(7) + QLatin1Char(')');
        const QString block = kBegin + generated + kEnd + QLatin1Char(';') + QLatin1Char('\n') + tail + QLatin1Char('\n');
        if (!checkGroupBasketCompile(name, reference, block, error))
            return QString();
        working.replace(whole, block, Qt::CaseSensitive);
        seen = true;
        pos = p + std::max(1, whole.size());
    }

    if (!seen) {
        QRegExp bare(QStringLiteral("\\$\\w+"), Qt::CaseInsensitive, QRegExp::RegExp);
        if (bare.indexIn(formula) >= 0) {
            reference = bare.cap(0);
            if (!checkGroupBasketCompile(name, reference, QStringLiteral("xx"), error))
                return QString();
        }
    }
    if (!reference.isEmpty())
        working.replace(reference, QStringLiteral("__stockList"), Qt::CaseSensitive);
    return working;
}

} // namespace detail

QString getGroupVbScriptContent(const QString& name, const QString& formula, const StockWeightDetail& basket,
                                QString& error)
{
    return detail::rewriteGroupScript(name, formula, basket, error, detail::GroupSearch::Anchored);
}

QString generateGroupFormula(const QString& callTemplate, const QString& reference, const QString& /*variable*/,
                             const QString& /*op*/, const StockWeightDetail& basket)
{
    QString result;
    for (int i = 0; i < basket.stocks.size(); ++i) {
        QString call = callTemplate;
        call.replace(reference, QLatin1Char('\'') + basket.stocks.at(i) + QLatin1Char('\''), Qt::CaseSensitive);
        result += QStringLiteral("_stk.inner") + QString::number(i + 1) + QStringLiteral(" := ") + call
            + QStringLiteral("; ");
    }
    result += QStringLiteral("_testformula := c; ");
    return result;
}

bool checkGroupBasketCompile(const QString& name, const QString& reference, const QString& generated, QString& error)
{
    QString referenced = reference;
    referenced.remove(QLatin1Char('$'));
    if (referenced.toUpper() != name.toUpper()) {
        error = QStringLiteral("股票篮子引用名错误");
        return false;
    }
    if (generated.isEmpty()) {
        error = QStringLiteral("股票篮子为空或者未知错误");
        return false;
    }
    return true;
}

} // namespace KQ
