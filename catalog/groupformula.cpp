#include "catalog/groupformula.h"

#include <QRegExp>
#include <QVector>

#include <algorithm>

#include "catalog/groupformula_p.h"

namespace KQ {

namespace {

const char kStkindiPattern[] = "\n\\s*((\\w+)\\s*(:=|:)\\s*(STKINDI\\((\\$\\w+),.*,.*,.*\\)))";
const char kWeightsumPattern[] = "\n\\s*((\\w+)\\s*(:=|:)\\s*(WEIGHTSUM\\((\\$\\w+),(.*),(.*),(.*)\\)))";
// The call alone, as it ends the patterns above: captures 1 the call, 2 the
// reference and, for WEIGHTSUM, 3 to 5 the further arguments.
const char kStkindiCall[] = "^(STKINDI\\((\\$\\w+),.*,.*,.*\\))";
const char kWeightsumCall[] = "^(WEIGHTSUM\\((\\$\\w+),(.*),(.*),(.*)\\))";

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
// a position the pattern might match is never skipped. `b` is a character
// of an ASCII keyword; ASCII text is compared at once, anything else (a
// few letters outside ASCII map to ASCII ones) the slow way.
bool sameLetter(QChar a, QChar b)
{
    const ushort u = a.unicode();
    if (u < 0x80) {
        const ushort v = b.unicode();
        auto lower = [](ushort c) { return c >= 'A' && c <= 'Z' ? ushort(c + ('a' - 'A')) : c; };
        return lower(u) == lower(v);
    }
    return a == b || a.toLower() == b.toLower() || a.toUpper() == b.toUpper() || a.toCaseFolded() == b.toCaseFolded();
}

QRegExp minimalPattern(const QString& pattern)
{
    QRegExp rx(pattern, Qt::CaseInsensitive, QRegExp::RegExp);
    rx.setMinimal(true);
    return rx;
}

/** One assignment found: its position (the line break) and the captures of the patterns. */
struct Assignment
{
    int pos = -1;
    QString cap[9]; // 1 whole, 2 variable, 3 operator, 4 call, 5 reference, 6-8 WEIGHTSUM arguments
};

/**
 * Finds basket-call assignments in a fixed text with the semantics of
 * QRegExp::indexIn(text, from) on the whole pattern: the leftmost match
 * starting at or after `from`, with its captures.
 *
 * The anchored search does not try the pattern at every line break (its
 * "\n\s*" then rescans all following blank lines: quadratic in their
 * number, and QRegExp's minimal "\s*" is quadratic within one run too). A
 * match is "\n", blanks, a word, blanks, ":=" or ":", blanks and the call
 * keyword with "(": so each keyword occurrence names the only place where a
 * match with it can start, the first line break of the blank run before
 * its word, found by walking back over that fixed prefix. Only the call
 * part is left to the pattern, anchored at the keyword. A keyword is
 * skipped at once when no "$word," follows it, and the search ends when no
 * two further commas and a ")" follow (then no later keyword can match
 * either).
 *
 * The plain search goes on at the match position plus the length of the
 * assignment, which lies inside a long blank run before it: it then finds
 * the same assignment again from each later line break of that run, and
 * replacing it again changes nothing (its text is gone from the working
 * copy). Those repeats are not returned; only where they move the search on
 * to is taken over, so the next match is the plain search's next one.
 */
class AssignmentFinder
{
public:
    AssignmentFinder(const QString& text, const QString& keyword, const char* pattern, const char* call,
                     detail::GroupSearch search)
        : m_text(text)
        , m_keyword(keyword + QLatin1Char('('))
        , m_call(minimalPattern(QString::fromLatin1(call)))
        , m_bPlain(search == detail::GroupSearch::Plain)
        , m_nLastParen(text.lastIndexOf(QLatin1Char(')')))
    {
        if (m_bPlain) {
            m_plain = minimalPattern(QString::fromLatin1(pattern));
            return;
        }
        // Every comma, and every keyword occurrence before the last ")".
        for (int i = text.indexOf(QLatin1Char(',')); i >= 0; i = text.indexOf(QLatin1Char(','), i + 1))
            m_vecCommas.append(i);
        const ushort* data = reinterpret_cast<const ushort*>(text.constData());
        const int last = std::min(m_nLastParen, text.size() - m_keyword.size());
        const QChar upper = m_keyword.at(0).toUpper();
        const QChar lower = m_keyword.at(0).toLower();
        ushort any = 0;
        for (int i = 0; i <= last; ++i)
            any |= data[i];
        if (any < 0x80) {
            // ASCII only: the places of the keyword's first letter, in both cases, in order.
            int u = text.indexOf(upper, 0, Qt::CaseSensitive);
            int l = upper == lower ? -1 : text.indexOf(lower, 0, Qt::CaseSensitive);
            for (;;) {
                const int i = u < 0 ? l : (l < 0 ? u : std::min(u, l));
                if (i < 0 || i > last)
                    break;
                if (keywordHere(i))
                    m_vecKeywords.append(i);
                if (i == u)
                    u = text.indexOf(upper, i + 1, Qt::CaseSensitive);
                else
                    l = text.indexOf(lower, i + 1, Qt::CaseSensitive);
            }
            return;
        }
        for (int i = 0; i <= last; ++i) {
            const ushort c = data[i];
            if ((c == upper.unicode() || c == lower.unicode() || c >= 0x80) && keywordHere(i))
                m_vecKeywords.append(i);
        }
    }

    /** The next match at or after `from`; `pos` is -1 when there is none. */
    Assignment find(int from)
    {
        Assignment found;
        if (m_bPlain) {
            found.pos = m_plain.indexIn(m_text, from);
            if (found.pos >= 0) {
                for (int i = 1; i <= 8 && i <= m_plain.captureCount(); ++i)
                    found.cap[i] = m_plain.cap(i);
            }
            return found;
        }
        const int n = m_text.size();
        int effectiveFrom = from;
        for (int k = keywordAt(std::max(from, 0)); k >= 0; k = keywordAt(k + 1)) {
            if (k > m_nLastParen)
                return found;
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
                return found;
            Prefix prefix;
            if (!prefixBefore(k, effectiveFrom, prefix))
                continue;
            if (k == m_nLastKeyword) {
                // The plain search's repeats of the last match: follow them to where they end.
                int next = effectiveFrom;
                for (int q = prefix.lineBreak; q >= 0; q = lineBreakIn(next, prefix.runEnd))
                    next = q + std::max(1, m_nLastLength);
                effectiveFrom = next;
                continue;
            }
            if (m_call.indexIn(m_text, k, QRegExp::CaretAtOffset) != k)
                continue;
            found.pos = prefix.lineBreak;
            found.cap[4] = m_call.cap(1);
            found.cap[1] = m_text.mid(prefix.wordStart, k + found.cap[4].size() - prefix.wordStart);
            found.cap[2] = m_text.mid(prefix.wordStart, prefix.wordLength);
            found.cap[3] = prefix.op;
            found.cap[5] = m_call.cap(2);
            for (int i = 3; i <= m_call.captureCount(); ++i)
                found.cap[i + 3] = m_call.cap(i);
            m_nLastKeyword = k;
            m_nLastLength = found.cap[1].size();
            return found;
        }
        return found;
    }

private:
    struct Prefix
    {
        int lineBreak = -1;
        int runEnd = -1;
        int wordStart = -1;
        int wordLength = 0;
        QString op;
    };

    bool keywordHere(int i) const
    {
        const int len = m_keyword.size();
        for (int j = 0; j < len; ++j) {
            if (!sameLetter(m_text.at(i + j), m_keyword.at(j)))
                return false;
        }
        return true;
    }

    /** The first keyword occurrence at or after `from`, or -1. */
    int keywordAt(int from) const
    {
        auto it = std::lower_bound(m_vecKeywords.cbegin(), m_vecKeywords.cend(), from);
        return it == m_vecKeywords.cend() ? -1 : *it;
    }

    /** The first line break in [from, last], or -1. */
    int lineBreakIn(int from, int last) const
    {
        for (int j = from; j <= last; ++j) {
            if (m_text.at(j) == QLatin1Char('\n'))
                return j;
        }
        return -1;
    }

    /** The first comma after position `pos`, or -1. */
    int commaAfter(int pos) const
    {
        auto it = std::upper_bound(m_vecCommas.cbegin(), m_vecCommas.cend(), pos);
        return it == m_vecCommas.cend() ? -1 : *it;
    }

    /** The prefix "\n" blanks word blanks op blanks before the keyword at `k`; false when there is none. */
    bool prefixBefore(int k, int from, Prefix& prefix) const
    {
        int i = k - 1;
        while (i >= 0 && isSpace(m_text.at(i)))
            --i;
        if (i < 0)
            return false;
        if (m_text.at(i) == QLatin1Char('=')) {
            if (i < 1 || m_text.at(i - 1) != QLatin1Char(':'))
                return false;
            prefix.op = QStringLiteral(":=");
            i -= 2;
        } else if (m_text.at(i) == QLatin1Char(':')) {
            prefix.op = QStringLiteral(":");
            i -= 1;
        } else {
            return false;
        }
        while (i >= 0 && isSpace(m_text.at(i)))
            --i;
        const int wordEnd = i;
        while (i >= 0 && isWord(m_text.at(i)))
            --i;
        if (i == wordEnd)
            return false;
        prefix.wordStart = i + 1;
        prefix.wordLength = wordEnd - i;
        const int runEnd = i;
        prefix.runEnd = runEnd;
        while (i >= 0 && isSpace(m_text.at(i)))
            --i;
        for (int j = std::max(i + 1, from); j <= runEnd; ++j) {
            if (m_text.at(j) == QLatin1Char('\n')) {
                prefix.lineBreak = j;
                return true;
            }
        }
        return false;
    }

    const QString& m_text;
    const QString m_keyword;
    QRegExp m_plain;
    QRegExp m_call;
    const bool m_bPlain = false;
    const int m_nLastParen = -1;
    QVector<int> m_vecCommas;
    QVector<int> m_vecKeywords;
    int m_nLastKeyword = -1; // keyword position of the last match returned
    int m_nLastLength = 0;   // the length of its assignment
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
    const auto generate = search == GroupSearch::Plain ? &generateGroupFormulaPlain : &generateGroupFormula;

    AssignmentFinder stkindi(formula, QStringLiteral("STKINDI"), kStkindiPattern, kStkindiCall, search);
    for (Assignment m = stkindi.find(0); m.pos >= 0; m = stkindi.find(m.pos + std::max(1, m.cap[1].size()))) {
        reference = m.cap[5];
        const QString block = kBegin + generate(m.cap[4], reference, m.cap[2], m.cap[3], basket) + kEnd;
        if (!checkGroupBasketCompile(name, reference, block, error))
            return QString();
        working.replace(m.cap[1], block, Qt::CaseSensitive);
        seen = true;
    }

    AssignmentFinder weightsum(formula, QStringLiteral("WEIGHTSUM"), kWeightsumPattern, kWeightsumCall, search);
    for (Assignment m = weightsum.find(0); m.pos >= 0; m = weightsum.find(m.pos + std::max(1, m.cap[1].size()))) {
        reference = m.cap[5];
        const QString call = QStringLiteral("stkindi(") + reference + QStringLiteral(", ") + m.cap[6]
            + QStringLiteral(", 0, ") + m.cap[8] + QLatin1Char(')');
        const QString generated = generate(call, reference, QStringLiteral("__yyy"), QStringLiteral(":="), basket);
        const QString tail = m.cap[2] + m.cap[3] + QStringLiteral("weightsum(") + m.cap[6] + QStringLiteral(", ")
            + m.cap[7] + QLatin1Char(')');
        const QString block = kBegin + generated + kEnd + QLatin1Char(';') + QLatin1Char('\n') + tail + QLatin1Char('\n');
        if (!checkGroupBasketCompile(name, reference, block, error))
            return QString();
        working.replace(m.cap[1], block, Qt::CaseSensitive);
        seen = true;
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

QString generateGroupFormula(const QString& callTemplate, const QString& reference, const QString& variable,
                             const QString& op, const StockWeightDetail& basket)
{
    if (reference.isEmpty()) // QString::replace inserts at every place then: the plain form
        return detail::generateGroupFormulaPlain(callTemplate, reference, variable, op, basket);
    // The template cut where QString::replace would replace the reference
    // (left to right, never overlapping), each call then assembled in place.
    QVector<int> cuts;
    for (int at = callTemplate.indexOf(reference, 0, Qt::CaseSensitive); at >= 0;
         at = callTemplate.indexOf(reference, at + reference.size(), Qt::CaseSensitive))
        cuts.append(at);
    static const QString kInner = QStringLiteral("_stk.inner");
    static const QString kAssign = QStringLiteral(" := ");
    static const QString kSeparator = QStringLiteral("; ");
    qint64 size = 32; // a hint only
    for (const QString& stock : basket.stocks)
        size += 28 + callTemplate.size() + qint64(cuts.size()) * std::max(0, stock.size() + 2 - reference.size());
    QString result;
    result.reserve(static_cast<int>(std::min<qint64>(size, qint64(1) << 26)));
    for (int i = 0; i < basket.stocks.size(); ++i) {
        const QString& stock = basket.stocks.at(i);
        result += kInner;
        result += QString::number(i + 1);
        result += kAssign;
        int from = 0;
        for (int at : cuts) {
            result.append(callTemplate.constData() + from, at - from);
            result += QLatin1Char('\'');
            result += stock;
            result += QLatin1Char('\'');
            from = at + reference.size();
        }
        result.append(callTemplate.constData() + from, callTemplate.size() - from);
        result += kSeparator;
    }
    result += QStringLiteral("_testformula := c; ");
    return result;
}

namespace detail {

QString generateGroupFormulaPlain(const QString& callTemplate, const QString& reference, const QString& /*variable*/,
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

} // namespace detail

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
