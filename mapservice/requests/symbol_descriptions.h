// SimpleTextSymbolDescription: a text symbol of the object model written
// in a reduced, portable XML form (colours, alignments, direction, angle,
// offsets, size, font, kerning, background colours and a halo mask). It
// takes those values from the symbol it is handed; its stream and its XML
// reading are the held symbol's own. A label class writes its symbol
// through it. ServerSymbolOutputOptions: in which picture format a service
// returns symbols, and whether label expressions are converted.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/symbol_descriptions.h"
#include "platform/display.h"

namespace grivex {

// Stored from the 10.0 documents (and namespace) on.
using SymbolDescriptionVersionSupport =
    DocumentVersionSupportImpl<IDocumentVersionSupportGEN, keloOndrelVersion10, false, true>;
using SymbolDescriptionXmlVersionSupport = XmlVersionSupportImpl<keloOndrelVersion10>;

class SimpleTextSymbolDescription
    : public ComClass<SimpleTextSymbolDescription, ISimpleTextSymbolDescription, IXMLSerialize, IPersistStream,
                      SymbolDescriptionXmlVersionSupport, SymbolDescriptionVersionSupport> {
public:
    static constexpr const WCHAR* kClassName = u"SimpleTextSymbolDescription";
    static constexpr const CLSID& kClsid = CLSID_SimpleTextSymbolDescription;

    explicit SimpleTextSymbolDescription(IUnknown* outer);

    // ISimpleTextSymbolDescription
    STDMETHOD(putref_TextSymbol)(ITextSymbol* symbol) override;

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // IPersistStream: the held text symbol's stream, nothing of its own.
    STDMETHOD(GetClassID)(CLSID* clsid) override;
    STDMETHOD(IsDirty)() override;
    STDMETHOD(Load)(IStream* stream) override;
    STDMETHOD(Save)(IStream* stream, BOOL clearDirty) override;
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) override;

private:
    // The held symbol asked for I: E_POINTER for a null argument, the
    // failure of the symbol's creation when none is held, E_NOINTERFACE
    // when it lacks I.
    template <class I>
    HRESULT SymbolAs(const void* argument, ComPtr<I>& out) const;
    void WriteBackground(XmlOut& xml) const;

    ComPtr<ITextSymbol> textSymbol_;
    HRESULT textSymbolMade_ = S_OK;  // why no text symbol is held
    ComPtr<IColor> color_;
    LONG verticalAlignment_ = 2;    // baseline
    LONG horizontalAlignment_ = 1;  // center
    VARIANT_BOOL rightToLeft_ = VARIANT_FALSE;
    double angle_ = 0.0;
    double xOffset_ = 0.0;
    double yOffset_ = 0.0;
    double size_ = 12.0;
    ComPtr<IFont> font_;
    VARIANT_BOOL kerning_ = VARIANT_TRUE;
    ComPtr<IFillSymbol> maskSymbol_;
    double maskSize_ = 2.0;
    bool dirty_ = false;
};

class ServerSymbolOutputOptions
    : public ComClass<ServerSymbolOutputOptions, IServerSymbolOutputOptions, IXMLSerialize,
                      PersistStreamImpl<ServerSymbolOutputOptions>, SymbolDescriptionXmlVersionSupport,
                      SymbolDescriptionVersionSupport> {
public:
    static constexpr const WCHAR* kClassName = u"ServerSymbolOutputOptions";
    static constexpr const CLSID& kClsid = CLSID_ServerSymbolOutputOptions;
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, 1};
    static constexpr SHORT kNewestStreamVersion = 1;

    explicit ServerSymbolOutputOptions(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_PictureOutputType)(keloServerPictureOutputType* type) override;
    STDMETHOD(put_PictureOutputType)(keloServerPictureOutputType type) override;
    STDMETHOD(get_ConvertLabelExpressions)(VARIANT_BOOL* convert) override;
    STDMETHOD(put_ConvertLabelExpressions)(VARIANT_BOOL convert) override;

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // Load reads over the fields as they are.
    void ResetForLoad() {}
    HRESULT PersistRows(StreamIO& io);

private:
    keloServerPictureOutputType pictureOutputType_ = keloServerPictureOutputAsPNG;
    VARIANT_BOOL convertLabelExpressions_ = VARIANT_TRUE;
};

}  // namespace grivex
