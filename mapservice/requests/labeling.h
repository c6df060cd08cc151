// Labeling descriptions: how a layer drawn on the fly is labeled. The
// labeling description holds the label classes; a label class says which
// features it labels, with what text, in which text symbol, between which
// scales and placed how (a line, point or polygon placement). All are value
// objects: persisted through IPersistStream and exchanged as XML, stored
// from the 10.0 documents on.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/collections.h"
#include "grivex/labeling.h"
#include "platform/display.h"

namespace grivex {

// Stored from the 10.0 documents (and namespace) on; converting writes
// nothing, also for a null out-pointer.
using LabelingVersionSupport = DocumentVersionSupportImpl<IDocumentVersionSupportGEN, keloOndrelVersion10, false, true>;
using LabelingXmlVersionSupport = XmlVersionSupportImpl<keloOndrelVersion10>;

class LabelingDescription
    : public ComClass<LabelingDescription, ILabelingDescription, IXMLSerialize, PersistStreamImpl<LabelingDescription>,
                      LabelingXmlVersionSupport, LabelingVersionSupport> {
public:
    static constexpr const WCHAR* kClassName = u"LabelingDescription";
    static constexpr const CLSID& kClsid = CLSID_LabelingDescription;
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, 1, 1};
    static constexpr SHORT kNewestStreamVersion = 1;
    static constexpr bool kResetBeforeVersion = true;

    explicit LabelingDescription(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_LabelClassDescriptions)(ILabelClassDescriptions** classes) override;
    STDMETHOD(putref_LabelClassDescriptions)(ILabelClassDescriptions* classes) override;

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    void ResetForLoad() { classes_.Reset(); }
    HRESULT PersistRows(StreamIO& io);

private:
    ComPtr<ILabelClassDescriptions> classes_;
};

class LabelClassDescription
    : public ComClass<LabelClassDescription, ILabelClassDescription, ILabelClassDescription2,
                      ILabelClassDescriptionImpl, IXMLSerialize, PersistStreamImpl<LabelClassDescription>,
                      LabelingXmlVersionSupport, LabelingVersionSupport> {
public:
    static constexpr const WCHAR* kClassName = u"LabelClassDescription";
    static constexpr const CLSID& kClsid = CLSID_LabelClassDescription;
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, 2, 3};
    static constexpr SHORT kNewestStreamVersion = 3;
    static constexpr bool kResetBeforeVersion = true;

    explicit LabelClassDescription(IUnknown* outer) : ComClass(outer) {}

    // ILabelClassDescription and ILabelClassDescription2 (one body each)
    STDMETHOD(get_LabelPlacementDescription)(ILabelPlacementDescription** placement) override;
    STDMETHOD(putref_LabelPlacementDescription)(ILabelPlacementDescription* placement) override;
    STDMETHOD(get_LabelExpression)(BSTR* expression) override;
    STDMETHOD(put_LabelExpression)(BSTR expression) override;
    STDMETHOD(get_UseCodedValue)(VARIANT_BOOL* use) override;
    STDMETHOD(put_UseCodedValue)(VARIANT_BOOL use) override;
    STDMETHOD(get_Symbol)(ISymbol** symbol) override;
    STDMETHOD(putref_Symbol)(ISymbol* symbol) override;
    STDMETHOD(get_MaximumScale)(double* scale) override;
    STDMETHOD(put_MaximumScale)(double scale) override;
    STDMETHOD(get_MinimumScale)(double* scale) override;
    STDMETHOD(put_MinimumScale)(double scale) override;
    STDMETHOD(get_LabelExpressionType)(keloLabelExpressionType* type) override;
    STDMETHOD(put_LabelExpressionType)(keloLabelExpressionType type) override;
    STDMETHOD(get_WhereClause)(BSTR* where) override;
    STDMETHOD(put_WhereClause)(BSTR where) override;

    // ILabelClassDescriptionImpl
    STDMETHOD(get_InternalName)(BSTR* name) override;
    STDMETHOD(put_InternalName)(BSTR name) override;
    STDMETHOD(get_InternalIndex)(LONG* index) override;
    STDMETHOD(put_InternalIndex)(LONG index) override;

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    ComPtr<ILabelPlacementDescription> placement_;
    String expression_;
    VARIANT_BOOL useCodedValue_ = VARIANT_TRUE;
    // The symbol as it was given, or, after Load and Deserialize, the text
    // symbol read; at most one of them is held.
    ComPtr<ISymbol> givenSymbol_;
    ComPtr<ITextSymbol> readSymbol_;
    double maximumScale_ = 0.0;
    double minimumScale_ = 0.0;
    keloLabelExpressionType expressionType_ = keloLabelExpressionPython;
    String whereClause_;
    String internalName_;
    LONG internalIndex_ = -1;
};

// A placement class: one placement type of enumeration E, its words, its
// stream and XML. Derived names its class and turns a type into its word
// and a word into its type (E_FAIL in place of a value it does not know).
template <class Derived, class Itf, class E, class... Extra>
class LabelPlacementDescriptionBase
    : public ComClass<Derived, ILabelPlacementDescription, Itf, Extra..., IXMLSerialize, PersistStreamImpl<Derived>,
                      LabelingXmlVersionSupport, LabelingVersionSupport> {
    using Base = ComClass<Derived, ILabelPlacementDescription, Itf, Extra..., IXMLSerialize,
                          PersistStreamImpl<Derived>, LabelingXmlVersionSupport, LabelingVersionSupport>;

public:
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, 1, 1};
    static constexpr SHORT kNewestStreamVersion = 1;
    static constexpr bool kResetBeforeVersion = true;

    STDMETHOD(get_Type)(E* type) override { return GetValue(type_, type); }
    STDMETHOD(put_Type)(E type) override { return this->PutDirty(type_, type); }

    STDMETHOD(Serialize)(IXMLSerializeData* data) override {
        if (!data) return E_POINTER;
        XmlOut xml(data, Derived::kClassName);
        xml.Text(u"Type", Derived::WordOf(type_).get(), Check::Unchecked);
        return xml.hr();
    }
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override {
        if (!data) return E_POINTER;
        type_ = E(0);
        XmlIn xml(data);
        xml.Word(u"Type", type_, Derived::ValueOf);
        return xml.hr();
    }

    void ResetForLoad() { type_ = E(0); }
    HRESULT PersistRows(StreamIO& io) {
        io.Row(type_);
        return io.hr();
    }

protected:
    explicit LabelPlacementDescriptionBase(IUnknown* outer) : Base(outer) {}

private:
    E type_ = E(0);
};

class LineLabelPlacementDescription
    : public LabelPlacementDescriptionBase<LineLabelPlacementDescription, ILineLabelPlacementDescription,
                                           keloServerLinePlacementType> {
public:
    static constexpr const WCHAR* kClassName = u"LineLabelPlacementDescription";
    static constexpr const CLSID& kClsid = CLSID_LineLabelPlacementDescription;
    explicit LineLabelPlacementDescription(IUnknown* outer) : LabelPlacementDescriptionBase(outer) {}
    static BString WordOf(LONG type);
    static LONG ValueOf(const WCHAR* word);
};

class PointLabelPlacementDescription
    : public LabelPlacementDescriptionBase<PointLabelPlacementDescription, IPointLabelPlacementDescription,
                                           keloServerPointLabelPlacementType> {
public:
    static constexpr const WCHAR* kClassName = u"PointLabelPlacementDescription";
    static constexpr const CLSID& kClsid = CLSID_PointLabelPlacementDescription;
    explicit PointLabelPlacementDescription(IUnknown* outer) : LabelPlacementDescriptionBase(outer) {}
    static BString WordOf(LONG type);
    static LONG ValueOf(const WCHAR* word);
};

class PolygonLabelPlacementDescription
    : public LabelPlacementDescriptionBase<PolygonLabelPlacementDescription, IPolygonLabelPlacementDescription,
                                           keloServerPolygonPlacementType, IPolygonLabelPlacementDescriptionImpl> {
public:
    static constexpr const WCHAR* kClassName = u"PolygonLabelPlacementDescription";
    static constexpr const CLSID& kClsid = CLSID_PolygonLabelPlacementDescription;
    explicit PolygonLabelPlacementDescription(IUnknown* outer) : LabelPlacementDescriptionBase(outer) {}
    static BString WordOf(LONG type);
    static LONG ValueOf(const WCHAR* word);

    // IPolygonLabelPlacementDescriptionImpl: the flag is not marked dirty.
    STDMETHOD(put_InternalFlag)(VARIANT_BOOL flag) override { return PutValue(internalFlag_, flag); }
    STDMETHOD(get_InternalFlag)(VARIANT_BOOL* flag) override { return GetValue(internalFlag_, flag); }

private:
    VARIANT_BOOL internalFlag_ = VARIANT_FALSE;
};

}  // namespace grivex
