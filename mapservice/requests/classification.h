// Classification definitions: class breaks and unique values. A
// dynamic-layer request carries one to ask the service for a class-based
// renderer; both hold the base symbol and colour ramp from which the
// classes' symbols are made, persist (every field also behind the word -1,
// so callers ask IsSupportedAtVersion first) and read and write XML in the
// document's namespace. They exist from the 10.1 documents on.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/classification.h"
#include "platform/color_ramp.h"
#include "platform/display.h"
#include "platform/wistane.h"

namespace grivex {

using DefinitionVersionSupport = DocumentVersionSupportImpl<IDocumentVersionSupportGEN, keloOndrelVersion101, false, true>;

// What IDataClassificationDef reaches, shared by both definitions: Itf is
// the definition interface (which begins with its four operations).
template <class Derived, class Itf>
class DataClassificationDef
    : public ComClass<Derived, Itf, PersistStreamImpl<Derived>, IXMLSerialize,
                      XmlVersionSupportImpl<keloOndrelVersion101>, DefinitionVersionSupport> {
public:
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, -1, 1};
    static constexpr SHORT kNewestStreamVersion = 1;

    STDMETHOD(get_BaseSymbol)(ISymbol** symbol) override { return GetRef(baseSymbol_, symbol); }
    STDMETHOD(putref_BaseSymbol)(ISymbol* symbol) override { return PutRequired(baseSymbol_, symbol); }
    STDMETHOD(get_ColorRamp)(IColorRamp** ramp) override { return GetRef(colorRamp_, ramp); }
    STDMETHOD(putref_ColorRamp)(IColorRamp* ramp) override { return PutRequired(colorRamp_, ramp); }

    void ResetForLoad() {}

protected:
    using Base = DataClassificationDef;
    explicit DataClassificationDef(IUnknown* outer)
        : ComClass<Derived, Itf, PersistStreamImpl<Derived>, IXMLSerialize, XmlVersionSupportImpl<keloOndrelVersion101>,
                   DefinitionVersionSupport>(outer) {}

    // A value that may not be null (or empty): E_INVALIDARG; else stored
    // and the definition marked changed.
    template <class T, class V>
    HRESULT PutRequired(T& field, V value) {
        if (!value) return E_INVALIDARG;
        return this->PutDirty(field, value);
    }
    // The two object rows; each object is released before its record is read.
    void PersistShared(StreamIO& io) {
        io.RowReleasedFirst(baseSymbol_);
        io.RowReleasedFirst(colorRamp_);
    }

    ComPtr<ISymbol> baseSymbol_;
    ComPtr<IColorRamp> colorRamp_;
};

class ClassBreaksDef : public DataClassificationDef<ClassBreaksDef, IClassBreaksDef> {
public:
    static constexpr const WCHAR* kClassName = u"ClassBreaksDef";
    static constexpr const CLSID& kClsid = CLSID_ClassBreaksDef;

    explicit ClassBreaksDef(IUnknown* outer) : Base(outer) {}

    STDMETHOD(get_ClassificationField)(BSTR* field) override { return GetText(classificationField_, field); }
    STDMETHOD(put_ClassificationField)(BSTR field) override {
        return PutRequired(classificationField_, field && *field ? field : nullptr);
    }
    STDMETHOD(get_BreakCount)(LONG* count) override { return GetValue(breakCount_, count); }
    STDMETHOD(put_BreakCount)(LONG count) override { return PutDirty(breakCount_, count); }
    STDMETHOD(get_ClassificationMethod)(keloClassifyMethod* method) override { return GetValue(method_, method); }
    STDMETHOD(put_ClassificationMethod)(keloClassifyMethod method) override { return PutDirty(method_, method); }
    STDMETHOD(get_NormalizationField)(BSTR* field) override { return GetText(normalizationField_, field); }
    STDMETHOD(put_NormalizationField)(BSTR field) override { return PutDirty(normalizationField_, field); }
    STDMETHOD(get_NormalizationType)(keloDataNormalization* type) override {
        return GetValue(normalizationType_, type);
    }
    STDMETHOD(put_NormalizationType)(keloDataNormalization type) override { return PutDirty(normalizationType_, type); }
    STDMETHOD(get_StandardDeviationInterval)(double* interval) override { return GetValue(interval_, interval); }
    STDMETHOD(put_StandardDeviationInterval)(double interval) override { return PutValue(interval_, interval); }

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    HRESULT PersistRows(StreamIO& io);

private:
    String classificationField_;
    String normalizationField_;
    LONG breakCount_ = 0;
    double interval_ = 0.0;  // not in the stream
    keloClassifyMethod method_ = keloClassifyNaturalBreaks;
    keloDataNormalization normalizationType_ = keloNormalizeByNothing;
};

class UniqueValuesDef : public DataClassificationDef<UniqueValuesDef, IUniqueValuesDef> {
public:
    static constexpr const WCHAR* kClassName = u"UniqueValuesDef";
    static constexpr const CLSID& kClsid = CLSID_UniqueValuesDef;

    explicit UniqueValuesDef(IUnknown* outer) : Base(outer) {}

    STDMETHOD(get_Fields)(IStringArray** fields) override { return GetRef(fields_, fields); }
    STDMETHOD(putref_Fields)(IStringArray* fields) override { return PutRequired(fields_, fields); }
    STDMETHOD(get_FieldDelimiter)(BSTR* delimiter) override { return GetText(delimiter_, delimiter); }
    STDMETHOD(put_FieldDelimiter)(BSTR delimiter) override { return PutValue(delimiter_, delimiter); }

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    HRESULT PersistRows(StreamIO& io);

private:
    ComPtr<IStringArray> fields_;
    String delimiter_ = u", ";  // not in the stream
};

}  // namespace grivex
