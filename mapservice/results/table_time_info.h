// What the information on a service's tables shares: the time properties of
// a table (its nine fields, IMapTableTimeInfo, their stream rows and XML
// elements), and the fields as they are stored.
#pragma once

#include "framework/value_object.h"
#include "grivex/tables.h"
#include "platform/grivexlib.h"
#include "platform/objects.h"

namespace grivex {

struct MapTableTimeInfo {
    VARIANT_BOOL supportsTime = VARIANT_FALSE;
    String startTimeFieldName;
    String endTimeFieldName;
    String timeValueFormat;
    String trackIdFieldName;
    ComPtr<ITimeReference> timeReference;
    ComPtr<ITimeExtent> fullTimeExtent;
    double timeInterval = 0.0;
    keloTimeUnits timeIntervalUnits = keloTimeUnitsUnknown;

    void Reset() { *this = MapTableTimeInfo(); }
    // How the holder's Load treats the two objects and its Serialize the
    // elements after "SupportsTime".
    enum Objects { KeptUntilRead, ReleasedBeforeRead };
    enum Elements { WhileSupported, WhateverSupported };
    // SupportsTime (16-bit), the four texts, the time reference and the full
    // time extent (object records), the interval (double) and its units
    // (32-bit), all under the same conditions. Loading replaces each object
    // once its record is read, or releases it just before.
    void PersistRows(StreamIO& io, const Rows& rows, Objects objects = KeptUntilRead);
    // "SupportsTime" always; the rest (only while it is true, or whatever it
    // is): each text when not empty, each object when held, the interval
    // with its units' word when not 0. Only the object writes are checked.
    void Serialize(XmlOut& xml, Elements elements = WhileSupported) const;
    // Each element when present; an unknown units word fails with
    // E_XML_UNKNOWN_WORD.
    void Deserialize(XmlIn& xml);
};

// The fields a table's information stores and writes: those held, or,
// while the domains are to be dropped, the layer library's copy without
// them (the held fields keep theirs). A failing copy is answered, and a
// success that gives none is E_FAIL, so that nothing is written in their
// place; without fields held nothing is copied.
HRESULT FieldsToWrite(IFields* held, VARIANT_BOOL dropDomains, ComPtr<IFields>& fields);

// IMapTableTimeInfo over the MapTableTimeInfo that Derived hands out as
// TimeInfo().
template <class Derived>
class MapTableTimeInfoImpl : public IMapTableTimeInfo {
public:
    using KcomInterface = IMapTableTimeInfo;

    HRESULT STDMETHODCALLTYPE get_SupportsTime(VARIANT_BOOL* supports) override {
        return GetValue(time().supportsTime, supports);
    }
    HRESULT STDMETHODCALLTYPE get_StartTimeFieldName(BSTR* name) override {
        return GetText(time().startTimeFieldName, name);
    }
    HRESULT STDMETHODCALLTYPE get_EndTimeFieldName(BSTR* name) override {
        return GetText(time().endTimeFieldName, name);
    }
    HRESULT STDMETHODCALLTYPE get_TimeValueFormat(BSTR* format) override {
        return GetText(time().timeValueFormat, format);
    }
    HRESULT STDMETHODCALLTYPE get_TrackIDFieldName(BSTR* name) override {
        return GetText(time().trackIdFieldName, name);
    }
    HRESULT STDMETHODCALLTYPE get_TimeReference(ITimeReference** reference) override {
        return GetRef(time().timeReference, reference);
    }
    HRESULT STDMETHODCALLTYPE get_FullTimeExtent(ITimeExtent** extent) override {
        return GetRef(time().fullTimeExtent, extent);
    }
    HRESULT STDMETHODCALLTYPE get_TimeInterval(double* interval) override {
        return GetValue(time().timeInterval, interval);
    }
    HRESULT STDMETHODCALLTYPE get_TimeIntervalUnits(keloTimeUnits* units) override {
        return GetValue(time().timeIntervalUnits, units);
    }

private:
    MapTableTimeInfo& time() { return static_cast<Derived*>(this)->TimeInfo(); }
};

}  // namespace grivex
