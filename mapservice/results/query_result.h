// QueryResult: a query's answer as bytes, a URL or an object, stored and
// written from the 9.3 documents on.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/query_result.h"

namespace grivex {

// The three contents are independent: a setter replaces its own member and leaves the other two as
// they are, so several can be held at once.
class QueryResult
    : public ComClass<QueryResult, IQueryResult, IQueryResultEdit, IXMLSerialize, PersistStreamImpl<QueryResult>,
                      XmlVersionSupportImpl<keloOndrelVersion93>,
                      DocumentVersionSupportImpl<IDocumentVersionSupportGEN, keloOndrelVersion93, false, true>> {
public:
    static constexpr const WCHAR* kClassName = u"QueryResult";
    static constexpr const CLSID& kClsid = CLSID_QueryResult;
    // One layout at every document version.
    static constexpr SHORT kSaveVersions[] = {1};
    // PersistRows has one row order for this number, so a change to its rows needs a new number
    // here and in kSaveVersions to tell old streams from new ones.
    static constexpr SHORT kNewestStreamVersion = 1;
    static constexpr bool kSaveKeepsDirtyFlag = true;

    explicit QueryResult(IUnknown* outer) : ComClass(outer) {}

    // IQueryResult
    STDMETHOD(get_MimeData)(SAFEARRAY** data) override;
    STDMETHOD(get_URL)(BSTR* url) override { return GetText(url_, url); }
    STDMETHOD(get_Object)(IUnknown** object) override { return GetRef(object_, object); }
    // IQueryResultEdit
    STDMETHOD(put_MimeData)(SAFEARRAY* data) override;
    STDMETHOD(put_URL)(BSTR url) override { return PutDirty(url_, url); }
    // Null is refused with E_POINTER, so this setter can replace the object but cannot clear it.
    STDMETHOD(putref_Object)(IUnknown* object) override;
    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    void ResetForLoad() {}
    HRESULT PersistRows(StreamIO& io);

private:
    // Handed out as a copy, so what a caller does to its array leaves this one alone.
    ByteArray mimeData_;
    String url_;
    ComPtr<IUnknown> object_;
};

}  // namespace grivex
