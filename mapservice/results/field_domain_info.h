// FieldDomainInfo: a field name with the attribute domain that applies to
// the field and whether the domain is inherited; the elements of the field
// domains of a subtype. Stored from the 10.0 documents on.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/tables.h"
#include "platform/data.h"

namespace grivex {

// Stored and written from the 10.0 documents on (the answers of the
// information classes that came with them).
using InfoVersionSupport = DocumentVersionSupportImpl<IDocumentVersionSupportGEN, keloOndrelVersion10, false>;
using InfoXmlVersionSupport = XmlVersionSupportImpl<keloOndrelVersion10>;

class FieldDomainInfo
    : public ComClass<FieldDomainInfo, IFieldDomainInfo, IFieldDomainInfoImpl, IXMLSerialize,
                      PersistStreamImpl<FieldDomainInfo>, InfoXmlVersionSupport, InfoVersionSupport> {
public:
    static constexpr const WCHAR* kClassName = u"FieldDomainInfo";
    static constexpr const CLSID& kClsid = CLSID_FieldDomainInfo;
    // Before 10.0 the word is -1, followed by what Load reads for it.
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, 3};
    static constexpr SHORT kNewestStreamVersion = 3;
    static constexpr bool kResetBeforeVersion = true;

    explicit FieldDomainInfo(IUnknown* outer) : ComClass(outer) {}

    // IFieldDomainInfo
    STDMETHOD(get_FieldName)(BSTR* name) override { return GetText(fieldName_, name); }
    STDMETHOD(get_Domain)(IDomain** domain) override { return GetRef(domain_, domain); }
    STDMETHOD(get_IsInherited)(VARIANT_BOOL* inherited) override { return GetValue(isInherited_, inherited); }
    // IFieldDomainInfoImpl
    STDMETHOD(put_FieldName)(BSTR name) override { return PutDirty(fieldName_, name); }
    STDMETHOD(putref_Domain)(IDomain* domain) override { return PutDirty(domain_, domain); }
    STDMETHOD(put_IsInherited)(VARIANT_BOOL inherited) override { return PutDirty(isInherited_, inherited); }

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    String fieldName_;
    ComPtr<IDomain> domain_;
    VARIANT_BOOL isInherited_ = VARIANT_FALSE;
};

}  // namespace grivex
