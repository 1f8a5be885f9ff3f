#pragma once

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <sstream>

#include "recbase/idata.h"
#include "recbase/structdes.h"

namespace mwservice {

/**
 * The skeleton every record type of this folder shares:
 * `class CFoo : public CRecordT<CFoo, 2601>`, where CFoo declares
 * `static constexpr const char* kTypeName = "CFoo";`, its members, its key
 * rules (`toStream`, `getHashKey`) and, as one line, its copy assignment
 * (`CFoo& operator=(const CFoo& o) { return assignFrom(o); }`).
 *
 * - A new record has the type id set; copies carry every member and the
 *   base text; assignment takes every described field through
 *   IData::assign (members without a field description keep their values).
 * - `structDes` is the type's descriptor, filled by the registration when
 *   the library loads; never destroyed, so records released late in process
 *   exit still find it.
 * - `create` is the registry's factory: a new default record, allocated
 *   together with its count.
 * - `toLogStream` writes nothing and returns the stream.
 *
 * Thread-safety is that of IData: one record per thread, descriptors shared.
 */
template <class Derived, int TypeId>
class CRecordT : public IData
{
public:
    static constexpr int kTypeId = TypeId;

    static StructDes& structDes()
    {
        static StructDes* const des = new StructDes(TypeId, -1, Derived::kTypeName, nullptr);
        return *des;
    }

    static boost::shared_ptr<IData> create() { return boost::make_shared<Derived>(); }

    const StructDes& getStructDes() const override { return structDes(); }
    boost::shared_ptr<IData> copy() const override
    {
        return boost::make_shared<Derived>(static_cast<const Derived&>(*this));
    }
    std::ostringstream& toLogStream(std::ostringstream& stream) const override { return stream; }

protected:
    CRecordT() { constructor(TypeId); }
    CRecordT(const CRecordT& other) : IData()
    {
        constructor(TypeId);
        m_strTag = other.m_strTag;
    }
    CRecordT& operator=(const CRecordT&) = delete;
    ~CRecordT() override { destruct(TypeId); }

    /** The assignment of every record type: IData::assign, then this record. */
    Derived& assignFrom(const Derived& other)
    {
        assign(&other);
        return static_cast<Derived&>(*this);
    }
};

} // namespace mwservice
