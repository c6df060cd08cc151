// The find result and the hyperlink, two small response objects of a map
// service, and the SafeArray guard that unlocks the array held in a VARIANT.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/find.h"
#include "platform/geometry.h"
#include "platform/objects.h"

namespace grivex {

class MapServerFindResult
    : public ComClass<MapServerFindResult, IMapServerFindResult, IXMLSerialize, PersistStreamImpl<MapServerFindResult>> {
public:
    static constexpr const WCHAR* kClassName = u"MapServerFindResult";
    static constexpr const CLSID& kClsid = CLSID_MapServerFindResult;
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;

    explicit MapServerFindResult(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_Value)(BSTR* value) override;
    STDMETHOD(put_Value)(BSTR value) override;
    STDMETHOD(get_LayerID)(LONG* id) override;
    STDMETHOD(put_LayerID)(LONG id) override;
    STDMETHOD(get_FeatureID)(LONG* id) override;
    STDMETHOD(put_FeatureID)(LONG id) override;
    STDMETHOD(get_FieldName)(BSTR* name) override;
    STDMETHOD(put_FieldName)(BSTR name) override;
    STDMETHOD(get_Shape)(IGeometry** shape) override;
    STDMETHOD(putref_Shape)(IGeometry* shape) override;
    STDMETHOD(get_Properties)(IPropertySet** properties) override;
    STDMETHOD(putref_Properties)(IPropertySet* properties) override;

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    // What Load and Deserialize both reset.
    void ResetValues();

    String value_;
    LONG layerID_ = -1;
    LONG featureID_ = -1;
    String fieldName_;
    ComPtr<IGeometry> shape_;
    ComPtr<IPropertySet> properties_;
};

class MapServerHyperlink
    : public ComClass<MapServerHyperlink, IMapServerHyperlink, IXMLSerialize, PersistStreamImpl<MapServerHyperlink>> {
public:
    static constexpr const WCHAR* kClassName = u"MapServerHyperlink";
    static constexpr const CLSID& kClsid = CLSID_MapServerHyperlink;
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;

    explicit MapServerHyperlink(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_Location)(IGeometry** location) override;
    STDMETHOD(putref_Location)(IGeometry* location) override;
    STDMETHOD(get_URL)(BSTR* url) override;
    STDMETHOD(put_URL)(BSTR url) override;

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    ComPtr<IGeometry> location_;
    String url_;
};

// Unlocks, when it goes, the array that a VARIANT holds (VT_ARRAY), which
// its user has locked; with VT_BYREF the VARIANT points to the array
// pointer. A VARIANT without an array, a null array and a null pointer to
// one unlock nothing. The guard keeps the VARIANT's type and pointer only,
// so the VARIANT must outlive it.
class SafeArray {
public:
    explicit SafeArray(const VARIANT& value);
    virtual ~SafeArray();
    SafeArray(const SafeArray&) = delete;
    SafeArray& operator=(const SafeArray&) = delete;

private:
    VARTYPE type_;
    void* data_;  // the array, or with VT_BYREF the address of the array pointer
};

}  // namespace grivex
