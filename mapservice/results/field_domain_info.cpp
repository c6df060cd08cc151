/*
 * Carries a field name, its domain and the inherited flag between memory and two stored forms.
 * Stream rows have no names, so saving and loading share one row list whose order is the format;
 * XML finds the values by element name.
 */
#include "mapservice/results/field_domain_info.h"

namespace grivex {

namespace {

constexpr WCHAR kFieldName[] = u"FieldName";
constexpr WCHAR kDomain[] = u"Domain";
constexpr WCHAR kIsInherited[] = u"IsInherited";
constexpr WCHAR kDomainType[] = u"Domain";

}  // namespace

void FieldDomainInfo::ResetForLoad() {
    fieldName_ = String();
    domain_.Reset();
    isInherited_ = VARIANT_FALSE;
}

HRESULT FieldDomainInfo::PersistRows(StreamIO& io) {
    io.Row(fieldName_);
    io.Row(domain_);
    // Streams before version 3 hold a variant that nothing reads any more;
    // behind -1 an empty one keeps the record readable.
    io.Legacy<Variant>(StreamRange(INT_MIN, 2));
    io.Row(isInherited_, StreamFrom(2, keloOndrelVersion10));
    return io.hr();
}

HRESULT FieldDomainInfo::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kClassName);
    out.Text(kFieldName, fieldName_, Check::Unchecked);
    out.Object(kDomain, domain_, Check::Unchecked);
    // The element is left out when the flag is false. Deserialize sets the flag to VARIANT_FALSE
    // before it reads, so a document without the element gives the same value back.
    if (isInherited_) out.Boolean(kIsInherited, true, Check::Unchecked);
    return S_OK;
}

HRESULT FieldDomainInfo::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn in(data);
    in.Text(kFieldName, fieldName_);
    in.Object(kDomain, kDomainType, domain_);
    in.Boolean(kIsInherited, isInherited_);
    return in.hr();
}

}  // namespace grivex
