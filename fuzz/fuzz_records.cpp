// fuzz-libs: qv_records
//
// Arbitrary bytes, once the BSON driver's own validation accepts them, read
// as a document of each record type in each way a reader may take it
// (complete, scaled, against a reference), then written in the three
// encodings and read back. Nothing may crash, leak or hit undefined
// behaviour; the only exception allowed out of a decode is the driver's own
// refusal of an array it cannot read.
//
// Seeds in corpus/records/: records of several types encoded by the record
// base in each form (a configuration tree, fee and product records, a map
// with gaps and duplicate keys), written by a throw-away program.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/bsondefs.h"
#include "recbase/idata.h"
#include "recbase/typemanager.h"

namespace {

const int kTypeIds[] = {2601, 2602, 2603, 2604, 2605, 2606, 2607, 2608, 2609, 2610};

enum class Form { Named, Index, Compact };

struct Pass
{
    Form form;
    bool complete;
    bool withReference;
    int scale;
};

// Each way of writing a record that a reader then reads back the same way.
const Pass kPasses[] = {
    {Form::Named, true, false, 0},
    {Form::Index, true, false, 0},
    {Form::Index, false, true, 0},
    {Form::Compact, true, false, 100},
    {Form::Compact, false, true, 7},
};

void exercise(int typeId, const bson::BSONObj& obj)
{
    mwservice::TypeManager& types = mwservice::TypeManager::instance();
    boost::shared_ptr<mwservice::IData> r = types.create(typeId);
    r->bsonValueFromObj(obj);
    boost::shared_ptr<mwservice::IData> scaled = types.create(typeId);
    scaled->bsonValueFromObj(obj, true, nullptr, 100);
    boost::shared_ptr<mwservice::IData> chained = types.create(typeId);
    chained->bsonValueFromObj(obj, false, scaled.get(), 1000000);

    for (const Pass& pass : kPasses) {
        const mwservice::IData* ref = pass.withReference ? chained.get() : nullptr;
        bson::BSONObjBuilder b;
        switch (pass.form) {
        case Form::Named: r->appendElements(b); break;
        case Form::Index: r->appendElements_v2(b, pass.complete, ref); break;
        case Form::Compact: r->appendElements_v3(b, pass.complete, ref, pass.scale); break;
        }
        boost::shared_ptr<mwservice::IData> back = types.create(typeId);
        back->bsonValueFromObj(b.obj(), pass.complete, ref, pass.scale);
        (void)back->isEqual(r.get());
    }
    boost::shared_ptr<mwservice::IData> copied = r->copy();
    copied->assign(chained.get());
    (void)copied->toBsonWithBson();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<char> bytes(data, data + size);
    if (size < 5 || !bson::validateBSON(bytes.data(), bytes.size()).isOK())
        return 0;
    const bson::BSONObj obj(bytes.data());
    for (int typeId : kTypeIds) {
        try {
            exercise(typeId, obj);
        } catch (const bson::DBException&) {
            // The driver refused an array position of 1000000 or more.
        }
    }
    return 0;
}
