#pragma once

#include <QString>
#include <QVector>

#include <cstdint>

#include "common/qvexport.h"

namespace KQ {

/**
 * The kind of a node of the external-data catalog. The underlying type is
 * fixed so that any number read from a settings document is a valid value;
 * numbers other than the three below are carried unchanged and count as
 * neither folder nor item.
 */
enum EExternalDataType : int32_t
{
    eExternalFixedCatalog = 0,  ///< the root and the fixed folders "外部数据", "投中产品分析", "投前产品分析"
    eExternalCatalog = 1,       ///< a folder made by the engine or for a descriptor's missing parent
    eExternalData = 2,          ///< one series (one descriptor file); the default of a new record
};

/**
 * One node of the external-data catalog: a folder or a data item. The
 * fields carry the keys of the item's descriptor file (see
 * `CExternalDataDescriptor`); `children` and `parent` are links of the tree
 * and are not stored. A node owns neither its children nor its parent: the
 * manager frees nodes.
 *
 * A plain value; not thread-safe. Nodes inside the manager are changed only
 * under the manager's catalog lock.
 */
class QV_EXPORT CExternalDataInfo
{
public:
    /** Every field at its default. */
    CExternalDataInfo() = default;
    /**
     * Defaults, then the name, the kind and the parent; when `parent` is not
     * null the new node appends itself to the parent's children.
     */
    CExternalDataInfo(const QString& name, EExternalDataType kind, CExternalDataInfo* parent);
    /**
     * Copies every field, the children vector (the same child pointers) and
     * the parent pointer. The copy does not add itself to the parent's
     * children.
     */
    CExternalDataInfo(const CExternalDataInfo& other) = default;
    CExternalDataInfo& operator=(const CExternalDataInfo& other) = default;
    /** Frees only its own members: neither the children nor the parent. */
    virtual ~CExternalDataInfo();

    /** Kind 0 or 1. */
    bool isCatalog() const { return datatype == eExternalFixedCatalog || datatype == eExternalCatalog; }
    /** Kind 2. */
    bool isData() const { return datatype == eExternalData; }

    QString name;                 ///< unique in the catalog, case-sensitive; the base name of the item's files
    QString formula;              ///< carried in the descriptor, not interpreted
    QString index;                ///< as formula
    QString market;               ///< as formula
    QString code;                 ///< as formula
    QString m_qsStrategy;         ///< product strategy text
    QString m_qsProductCode;      ///< product code
    int32_t period = 86400;       ///< bar period in seconds; selects the period folder
    bool closeupdate = false;     ///< carried in the descriptor
    int32_t type = 0;             ///< series type code of the creator
    QString parentname;           ///< the folder's name while the item has no parent link
    int64_t lastdate = 0;         ///< last data date
    int64_t m_nHsDate = 0;        ///< product date
    int64_t m_nDealDate = 0;      ///< product last deal date
    int64_t m_nPositionDate = 0;  ///< product last position date
    int64_t m_nAccountDate = 0;   ///< product last account date
    int64_t m_nValueDate = 0;     ///< product last value date
    int64_t m_nNetUploadDate = 0; ///< product last net-value upload date
    int32_t producttype = 0;      ///< product type; 0 for a plain series
    bool hasrecords = false;      ///< the product has records
    int32_t productid = -1;       ///< product id; -1 until one is issued
    int32_t m_nWexaID = -1;       ///< id in the management system
    int32_t m_nErdsID = -1;       ///< second external id
    int32_t m_nValueID = -1;      ///< value id
    EExternalDataType datatype = eExternalData; ///< node kind
    QString reportnum;            ///< carried in the descriptor
    QVector<CExternalDataInfo*> children; ///< child nodes in insertion order; not owned
    CExternalDataInfo* parent = nullptr;  ///< parent node; not owned
    bool customInfo = false;      ///< carried in the descriptor
};

} // namespace KQ
