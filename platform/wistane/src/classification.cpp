// The symbol XML helpers and the classification words (see
// platform/wistane.h).
#include "platform/wistane.h"
#include "value_object.h"

using ksys::ComPtr;
using ksys::QueryAs;

namespace {

// Turns classification and normalization values into words and back, and writes and reads symbols
// in XML. Both directions of a word conversion search the same table, so a new enum value needs
// just one new row. A symbol that cannot write its own XML goes out inside a wrapper object.
// Reading undoes this: it tries the object as a symbol first and looks inside a wrapper only when
// that fails.
struct Word {
    LONG value;
    const WCHAR* word;
};
constexpr Word kClassifyMethods[] = {
    {keloClassifyNaturalBreaks, u"keloClassifyNaturalBreaks"},
    {keloClassifyEqualInterval, u"keloClassifyEqualInterval"},
    {keloClassifyQuantile, u"keloClassifyQuantile"},
    {keloClassifyStandardDeviation, u"keloClassifyStandardDeviation"},
    {keloClassifyGeometricalInterval, u"keloClassifyGeometricalInterval"},
    {keloClassifyManual, u"keloClassifyManual"},
};
constexpr Word kNormalizations[] = {
    {keloNormalizeByField, u"keloNormalizeByField"},
    {keloNormalizeByLog, u"keloNormalizeByLog"},
    {keloNormalizeByPercentOfTotal, u"keloNormalizeByPercentOfTotal"},
    {keloNormalizeByArea, u"keloNormalizeByArea"},
    {keloNormalizeByNothing, u"keloNormalizeByNothing"},
};

template <size_t N> BString WordOf(const Word (&table)[N], LONG value) {
    for (const Word& w : table)
        if (w.value == value) return BString(w.word);
    return BString();
}
// The failure travels in the same LONG as the values. E_FAIL is negative and the table values lie
// between 0 and 5, so a caller can tell them apart: "KELOCLASSIFYQUANTILE" gives 2, an unknown
// word gives E_FAIL.
template <size_t N> LONG ValueOf(const Word (&table)[N], const WCHAR* word) {
    if (!word) return E_FAIL;
    String text(word);
    for (const Word& w : table)
        if (text.CompareNoCase(w.word) == 0) return w.value;
    return E_FAIL;
}

}  // namespace

BString ConvertClassificationMethodXMLString(LONG method) { return WordOf(kClassifyMethods, method); }
LONG ConvertXMLStringToClassificationMethod(const WCHAR* word) { return ValueOf(kClassifyMethods, word); }
BString ConvertNormalizationTypeXMLString(LONG type) { return WordOf(kNormalizations, type); }
LONG ConvertXMLStringToNormalizationType(const WCHAR* word) { return ValueOf(kNormalizations, word); }

HRESULT SerializeSymbol(ISymbol* symbol, const WCHAR* name, IXMLSerializeData* data) {
    if (!symbol || !name || !data) return E_POINTER;
    BString element(name);
    if (!element) return E_OUTOFMEMORY;
    if (QueryAs<IXMLSerialize>(symbol)) return data->AddObject(element, symbol);
    ComPtr<IXMLObjectWrapper> wrapper;
    HRESULT hr = TsCreateInstance(CLSID_XMLObjectWrapper, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLObjectWrapper,
                                  wrapper.out());
    // Guards the call through wrapper below against a creation that succeeds but hands back
    // nothing.
    if (SUCCEEDED(hr) && !wrapper) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = wrapper->putref_Object(symbol);
    if (SUCCEEDED(hr)) hr = data->AddObject(element, wrapper.get());
    return hr;
}

HRESULT DeserializeSymbol(const WCHAR* name, IXMLSerializeData* data, ISymbol** symbol) {
    if (!symbol) return E_POINTER;
    *symbol = nullptr;
    if (!name || !data) return E_POINTER;
    BString element(name), type(u"Symbol");
    if (!element || !type) return E_OUTOFMEMORY;
    LONG index = -1;
    HRESULT hr = data->Find(element, &index);
    if (FAILED(hr)) return hr;
    // A missing element ends here with S_FALSE; a nil element goes on and ends as S_OK with a null
    // symbol.
    if (hr != S_OK || index < 0) return S_FALSE;
    ComPtr<IUnknown> object;
    hr = data->GetObject(index, c_bstr_xml_ns_kelo, type, &object);
    if (FAILED(hr)) return hr;
    ComPtr<ISymbol> read = QueryAs<ISymbol>(object.get());
    if (!read) {
        ComPtr<IXMLObjectWrapper> wrapper = QueryAs<IXMLObjectWrapper>(object.get());
        ComPtr<IUnknown> inner;
        if (wrapper && SUCCEEDED(wrapper->get_Object(&inner))) read = QueryAs<ISymbol>(inner.get());
    }
    // A null object is the nil element. An empty wrapper gives E_NOINTERFACE, because the object
    // itself was there and only its content was missing.
    if (!read) return object ? E_NOINTERFACE : S_OK;
    *symbol = read.Detach();
    return S_OK;
}
