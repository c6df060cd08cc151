// DimensionStyle: how a dimension is drawn and labelled (two line symbols,
// two arrow markers, a text symbol and the display and text options), kept
// by a class's style collection under an id and a name.
#pragma once

#include "framework/clone.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/dimension.h"

namespace grivex {

// Holds one dimension style's settings and exposes them through separate interfaces for identity,
// id assignment, display and text, all working on the same private fields. Setters differ in what
// they check: symbols are copied in, lengths must not be negative, one text option has a fixed
// range, and the rest go through the shared value helpers. Load and Save both run PersistRows, so
// a single list of rows defines the stored form in both directions. The style collection relies on
// this class for copying and storing: it adds a copy, gives that copy its id, and later writes
// each style as an object record.
class DimensionStyle final : public TSClone<DimensionStyle, IDimensionStyle, IDimensionStyleImpl,
                                            IDimensionStyleDisplay, IDimensionStyleText> {
public:
    static constexpr const WCHAR* kClassName = u"DimensionStyle";
    static constexpr const CLSID& kClsid = CLSID_DimensionStyle;
    // Goes to SaveRows, while the constant below is the limit LoadRows checks. A new stream
    // version has to be entered in both, with PersistRows changed to match, or this class would
    // refuse streams it wrote itself.
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;

    explicit DimensionStyle(IUnknown* outer);

    // IDimensionStyle
    STDMETHOD(get_ID)(LONG* id) override { return GetValue(id_, id); }
    // Changes the name in this object only. The collection finds styles through its own name map,
    // so a style already stored there should be renamed with RenameStyle, which updates the map
    // and the style together.
    STDMETHOD(put_Name)(BSTR name) override { return PutValue(name_, name); }
    STDMETHOD(get_Name)(BSTR* name) override { return GetText(name_, name); }
    // IDimensionStyleImpl
    STDMETHOD(put_ID)(LONG id) override { return PutValue(id_, id); }

    // IDimensionStyleDisplay
    STDMETHOD(put_DimensionLineSymbol)(ILineSymbol* s) override { return PutSymbol(dimensionLineSymbol_, s); }
    STDMETHOD(get_DimensionLineSymbol)(ILineSymbol** s) override { return GetSymbol(dimensionLineSymbol_, s); }
    STDMETHOD(put_ExtensionLineSymbol)(ILineSymbol* s) override { return PutSymbol(extensionLineSymbol_, s); }
    STDMETHOD(get_ExtensionLineSymbol)(ILineSymbol** s) override { return GetSymbol(extensionLineSymbol_, s); }
    STDMETHOD(put_BeginMarkerSymbol)(IMarkerSymbol* s) override { return PutSymbol(beginMarkerSymbol_, s); }
    STDMETHOD(get_BeginMarkerSymbol)(IMarkerSymbol** s) override { return GetSymbol(beginMarkerSymbol_, s); }
    STDMETHOD(put_EndMarkerSymbol)(IMarkerSymbol* s) override { return PutSymbol(endMarkerSymbol_, s); }
    STDMETHOD(get_EndMarkerSymbol)(IMarkerSymbol** s) override { return GetSymbol(endMarkerSymbol_, s); }
    // A negative length answers E_INVALIDARG and the old value stays.
    STDMETHOD(put_DisplayLength1)(double v) override { return PutLength(displayLength1_, v); }
    STDMETHOD(get_DisplayLength1)(double* v) override { return GetValue(displayLength1_, v); }
    STDMETHOD(put_DisplayLength2)(double v) override { return PutLength(displayLength2_, v); }
    STDMETHOD(get_DisplayLength2)(double* v) override { return GetValue(displayLength2_, v); }
    // The three display selectors are not range-checked in this class. A dimension feature reads
    // them through these getters when its own selector field is NULL, so a change here reaches
    // each feature that has no override.
    STDMETHOD(put_DimensionLineDisplay)(LONG v) override { return PutValue(dimensionLineDisplay_, v); }
    STDMETHOD(get_DimensionLineDisplay)(LONG* v) override { return GetValue(dimensionLineDisplay_, v); }
    STDMETHOD(put_ExtensionLineDisplay)(LONG v) override { return PutValue(extensionLineDisplay_, v); }
    STDMETHOD(get_ExtensionLineDisplay)(LONG* v) override { return GetValue(extensionLineDisplay_, v); }
    STDMETHOD(put_MarkerDisplay)(LONG v) override { return PutValue(markerDisplay_, v); }
    STDMETHOD(get_MarkerDisplay)(LONG* v) override { return GetValue(markerDisplay_, v); }
    STDMETHOD(put_DisplayOption)(LONG v) override { return PutValue(displayOption_, v); }
    STDMETHOD(get_DisplayOption)(LONG* v) override { return GetValue(displayOption_, v); }
    STDMETHOD(put_DisplayLength3)(double v) override { return PutLength(displayLength3_, v); }
    STDMETHOD(get_DisplayLength3)(double* v) override { return GetValue(displayLength3_, v); }
    STDMETHOD(put_DisplayFlag)(VARIANT_BOOL v) override { return PutValue(displayFlag_, v); }
    STDMETHOD(get_DisplayFlag)(VARIANT_BOOL* v) override { return GetValue(displayFlag_, v); }
    // Uses PutValue rather than PutLength, so unlike the three display lengths this value may be
    // negative.
    STDMETHOD(put_DisplayValue)(double v) override { return PutValue(displayValue_, v); }
    STDMETHOD(get_DisplayValue)(double* v) override { return GetValue(displayValue_, v); }

    // IDimensionStyleText
    STDMETHOD(put_TextSymbol)(ITextSymbol* s) override { return PutSymbol(textSymbol_, s); }
    STDMETHOD(get_TextSymbol)(ITextSymbol** s) override { return GetSymbol(textSymbol_, s); }
    STDMETHOD(put_TextFlag1)(VARIANT_BOOL v) override { return PutValue(textFlag1_, v); }
    STDMETHOD(get_TextFlag1)(VARIANT_BOOL* v) override { return GetValue(textFlag1_, v); }
    STDMETHOD(put_TextOption1)(LONG v) override { return PutValue(textOption1_, v); }
    STDMETHOD(get_TextOption1)(LONG* v) override { return GetValue(textOption1_, v); }
    STDMETHOD(put_TextFlag2)(VARIANT_BOOL v) override { return PutValue(textFlag2_, v); }
    STDMETHOD(get_TextFlag2)(VARIANT_BOOL* v) override { return GetValue(textFlag2_, v); }
    // 0 to 9, compared as an unsigned number, so every negative value fails.
    STDMETHOD(put_TextOption2)(LONG v) override {
        // For example, 9 is accepted and 10 is refused; -1 converts to 4294967295 and is refused
        // as well. The check comes before the store, so a refused value leaves the option as it
        // was.
        if (ULONG(v) > 9) return E_INVALIDARG;
        return PutValue(textOption2_, v);
    }
    STDMETHOD(get_TextOption2)(LONG* v) override { return GetValue(textOption2_, v); }
    STDMETHOD(put_TextOption3)(LONG v) override { return PutValue(textOption3_, v); }
    STDMETHOD(get_TextOption3)(LONG* v) override { return GetValue(textOption3_, v); }
    STDMETHOD(put_TextString1)(BSTR v) override { return PutValue(textString1_, v); }
    STDMETHOD(get_TextString1)(BSTR* v) override { return GetText(textString1_, v); }
    STDMETHOD(put_ExpressionParserName)(BSTR v) override { return PutValue(expressionParserName_, v); }
    STDMETHOD(get_ExpressionParserName)(BSTR* v) override { return GetText(expressionParserName_, v); }
    STDMETHOD(put_TextFlag3)(VARIANT_BOOL v) override { return PutValue(textFlag3_, v); }
    STDMETHOD(get_TextFlag3)(VARIANT_BOOL* v) override { return GetValue(textFlag3_, v); }
    STDMETHOD(put_TextString2)(BSTR v) override { return PutValue(textString2_, v); }
    STDMETHOD(get_TextString2)(BSTR* v) override { return GetText(textString2_, v); }
    STDMETHOD(put_TextString3)(BSTR v) override { return PutValue(textString3_, v); }
    STDMETHOD(get_TextString3)(BSTR* v) override { return GetText(textString3_, v); }
    STDMETHOD(put_TextOption4)(LONG v) override { return PutValue(textOption4_, v); }
    STDMETHOD(get_TextOption4)(LONG* v) override { return GetValue(textOption4_, v); }
    STDMETHOD(put_TextFlag4)(VARIANT_BOOL v) override { return PutValue(textFlag4_, v); }
    STDMETHOD(get_TextFlag4)(VARIANT_BOOL* v) override { return GetValue(textFlag4_, v); }

    // IPersistStream
    STDMETHOD(Load)(IStream* stream) override;
    STDMETHOD(Save)(IStream* stream, BOOL clearDirty) override;
    // No upper bound is offered for the stored size, so a caller has to save to a stream that can
    // grow.
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER*) override { return E_NOTIMPL; }

private:
    // The style keeps its own copy of a symbol given; whatever fails leaves
    // the field empty.
    template <class I> static HRESULT PutSymbol(ComPtr<I>& field, I* symbol) {
        // Emptying comes before the null test and the copy, so a failed put also loses the
        // previous symbol. The argument may be the very object held here, as when a caller puts
        // back what a getter returned, so the caller must hold its own reference during the call.
        field.Reset();
        if (!symbol) return E_POINTER;
        // Because a copy is kept, later changes to the caller's symbol do not reach the style.
        return CopyOf<I>(symbol, field, E_FAIL);
    }
    // The symbol held itself; a null out-pointer is answered S_OK.
    template <class I> static HRESULT GetSymbol(const ComPtr<I>& field, I** out) {
        if (!out) return S_OK;
        return field.CopyTo(out);
    }
    static HRESULT PutLength(double& field, double value) {
        // With -0.5 the field is untouched; 0.0 is accepted, which the initial values of the
        // lengths need in order to be valid input too.
        if (value < 0.0) return E_INVALIDARG;
        field = value;
        return S_OK;
    }
    // Every field below has a row here. A new field without one would be lost on saving, and a row
    // added or moved without a new version would misread streams already stored.
    void PersistRows(StreamIO& io);

    // Stays -1 until an id is put or loaded. AddStyle numbers its stored copy, not the object
    // passed in, so the caller's style does not learn its new id.
    LONG id_ = -1;
    String name_;
    // Any of the symbol fields can be null, after a failed creation, put or read, so code using
    // them must test first.
    ComPtr<ILineSymbol> dimensionLineSymbol_;
    ComPtr<ILineSymbol> extensionLineSymbol_;
    ComPtr<IMarkerSymbol> beginMarkerSymbol_;
    ComPtr<IMarkerSymbol> endMarkerSymbol_;
    LONG dimensionLineDisplay_ = 0;
    LONG extensionLineDisplay_ = 0;
    LONG markerDisplay_ = 0;
    double displayLength2_ = 0.0;
    double displayLength1_ = 0.0;
    // The initial values here and below apply to new styles; a complete Load replaces them all, so
    // changing one does not alter styles already stored.
    LONG displayOption_ = 2;
    double displayLength3_ = 0.0;
    VARIANT_BOOL displayFlag_ = VARIANT_FALSE;
    double displayValue_ = 0.0;
    ComPtr<ITextSymbol> textSymbol_;
    LONG textOption3_ = 0;
    // VARIANT_TRUE is -1, not 1, so test these flags against VARIANT_FALSE.
    VARIANT_BOOL textFlag1_ = VARIANT_TRUE;
    LONG textOption1_ = 3;
    VARIANT_BOOL textFlag2_ = VARIANT_FALSE;
    // The default lies within the setter's 0 to 9, but Load bypasses that setter, so readers
    // cannot count on the range.
    LONG textOption2_ = 2;
    String textString1_;
    String expressionParserName_;
    VARIANT_BOOL textFlag3_ = VARIANT_TRUE;
    String textString2_;
    String textString3_;
    LONG textOption4_ = 1;
    VARIANT_BOOL textFlag4_ = VARIANT_TRUE;
};

}  // namespace grivex
