// What layer and standalone-table descriptions share: the time filter of a
// table (its four fields, IMapTableTimeDescription, its stream rows and XML
// elements) and the stream rows of a dynamic table's data source, with the
// records older releases kept in their place.
#pragma once

#include "framework/value_object.h"
#include "grivex/tables.h"
#include "platform/grivexlib.h"

namespace grivex {

struct MapTableTime {
    VARIANT_BOOL useTime = VARIANT_FALSE;
    VARIANT_BOOL cumulative = VARIANT_FALSE;
    double offset = 0.0;
    keloTimeUnits units = keloTimeUnitsUnknown;

    void Reset() { *this = MapTableTime(); }
    // UseTime, TimeDataCumulative (16-bit), TimeOffset (double),
    // TimeOffsetUnits (32-bit), all under the same conditions.
    void PersistRows(StreamIO& io, const Rows& rows);
    // Always: the four elements whatever UseTime holds. WhenUsed: nothing
    // while UseTime is false, the offset and its units only when the
    // offset is not 0. The writes are not checked.
    enum class Written { Always, WhenUsed };
    void Serialize(XmlOut& xml, Written written) const;
    // Each element when present; an unknown unit word fails with
    // E_XML_UNKNOWN_WORD.
    void Deserialize(XmlIn& xml);
};

// IMapTableTimeDescription over the MapTableTime that Derived (a
// PersistStreamImpl) hands out as TimeBlock(); every setter marks Derived
// dirty.
template <class Derived>
class MapTableTimeImpl : public IMapTableTimeDescription {
public:
    using KcomInterface = IMapTableTimeDescription;

    HRESULT STDMETHODCALLTYPE get_UseTime(VARIANT_BOOL* useTime) override { return GetValue(time().useTime, useTime); }
    HRESULT STDMETHODCALLTYPE put_UseTime(VARIANT_BOOL useTime) override {
        return self().PutDirty(time().useTime, useTime);
    }
    HRESULT STDMETHODCALLTYPE get_TimeDataCumulative(VARIANT_BOOL* cumulative) override {
        return GetValue(time().cumulative, cumulative);
    }
    HRESULT STDMETHODCALLTYPE put_TimeDataCumulative(VARIANT_BOOL cumulative) override {
        return self().PutDirty(time().cumulative, cumulative);
    }
    HRESULT STDMETHODCALLTYPE get_TimeOffset(double* offset) override { return GetValue(time().offset, offset); }
    HRESULT STDMETHODCALLTYPE put_TimeOffset(double offset) override { return self().PutDirty(time().offset, offset); }
    HRESULT STDMETHODCALLTYPE get_TimeOffsetUnits(keloTimeUnits* units) override {
        return GetValue(time().units, units);
    }
    HRESULT STDMETHODCALLTYPE put_TimeOffsetUnits(keloTimeUnits units) override {
        return self().PutDirty(time().units, units);
    }

private:
    Derived& self() { return *static_cast<Derived*>(this); }
    MapTableTime& time() { return self().TimeBlock(); }
};

// The stream versions of a dynamic table's data source: dataSource holds a
// dropped object and a legacy data-source description (kept as Source when
// it is one), olderSource a dropped object, the Source record and a dropped
// text, current the Source record alone, written from document version
// savedFrom on.
struct SourceVersions {
    int dataSource;
    int olderSource;
    int current;
    int savedFrom;
};
void PersistSourceRows(StreamIO& io, ComPtr<IMapServerSourceDescription>& source, const SourceVersions& versions);

}  // namespace grivex
