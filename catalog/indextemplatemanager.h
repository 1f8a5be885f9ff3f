#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

#include "common/qvexport.h"
#include "common/singleton.h"

namespace KQ {

/**
 * The chart indicator templates of the intraday chart ("分时图") and the
 * K-line chart ("K线图"): per chart kind the indicators shown, the named
 * templates (lists of indicators) and the templates shown with their
 * indicators. `isKline` selects the kind everywhere: true for the K-line
 * chart.
 *
 * Reached through `utils::CSingletonT<KQ::CIndexTemplateManager>::instance()`
 * (created empty). The settings are read by `loadSettings` and written by
 * `saveIndexSettings` and `saveTemplateSettings`; the change members never
 * save by themselves.
 *
 * GUI thread; no locking. The signal is emitted from `loadSettings`.
 */
class QV_EXPORT CIndexTemplateManager : public QObject, public utils::CSingletonT<CIndexTemplateManager>
{
    Q_OBJECT

public:
    CIndexTemplateManager();
    ~CIndexTemplateManager() override;

    /**
     * Reads every "IndexCatalog" and "TemplateCatalog" element below
     * `element` (not `element` itself; at most 64 levels down, and 64 levels
     * of nesting inside each), adding to what is held, then emits
     * `sigIndexTemplateInited` (also when nothing was found).
     */
    void loadSettings(QDomElement& element);
    /** Appends the shown indicators of both kinds to `element` (the caller's "IndexCatalog"). */
    void saveIndexSettings(QDomElement& element, QDomDocument& document);
    /**
     * Appends the templates of both kinds to `element` (the caller's
     * "TemplateCatalog"); a shown template is written with every indicator
     * marked shown.
     */
    void saveTemplateSettings(QDomElement& element, QDomDocument& document);

    QVector<QString> getDisPlayRealTimeIndexNames() const;
    QVector<QString> getDisPlayKlineIndexNames() const;
    QHash<QString, QList<QString>> getRealtimeTemplate() const;
    QHash<QString, QList<QString>> getKlinetimeTemplate() const;
    QHash<QString, QList<QString>> getDisplayRealtimeTemplate() const;
    QHash<QString, QList<QString>> getDisplayKlineTemplate() const;
    bool isDisplayIndex(bool isKline, const QString& name) const;
    /** The indicators of a shown template into `indexes`; untouched when the template is not shown. */
    void getIndexsByTemplate(bool isKline, const QString& templateName, QList<QString>& indexes) const;
    /** The shown templates whose indicators include `name`, each once, in the hash's order. */
    QList<QString> getDisplayTemplateByIndexName(bool isKline, const QString& name) const;

    /**
     * The shown indicators become `indexes`; the shown templates become those
     * of `templates` that exist, each with its full indicator list.
     */
    void updateDisplayIndexTemplate(const QVector<QString>& indexes, const QVector<QString>& templates, bool isKline);
    /** Sets (adds or replaces) a template, and shows it. */
    void addTemplate(const QString& name, const QList<QString>& indexes, bool isKline);
    void deleteTemplate(const QString& name, bool isKline);
    /** Removes the name from the shown indicators: its first occurrence and, when there is one, a second. */
    void deleteIndex(const QString& name, bool isKline);

Q_SIGNALS:
    void sigIndexTemplateInited();

protected:
    QVector<QString> m_vecRealtimeIndex;
    QVector<QString> m_vecKlineIndex;
    QHash<QString, QList<QString>> m_hashRealtimeTemplate;
    QHash<QString, QList<QString>> m_hashKlineTemplate;
    QHash<QString, QList<QString>> m_hashDisplayRealtimeTemplate;
    QHash<QString, QList<QString>> m_hashDisplayKlineTemplate;
    QString m_qsCurTemplate;

private:
    void readIndexCatalog(const QDomElement& element, int depth);
    void readTemplateCatalog(const QDomElement& element, bool isKline, int depth);
};

} // namespace KQ
