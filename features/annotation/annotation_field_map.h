// The annotation field map: keeps the attribute fields of an annotation
// class ("TextString", "FontName", "FontSize", ...) and each feature's text
// element in step. A created row, or an element given through the class
// extension, has its fields written from the element; a changed row has the
// fields its user changed applied to the element as symbol overrides, once
// the values are checked. The class extension owns one and turns its
// failure codes into rich errors.
#pragma once

#include "framework/unknown.h"
#include "grivex/annotation.h"

namespace grivex {

// The field map's failures (messages 110-114 and 5 of the string table).
constexpr HRESULT ANNO_E_NULL_VALUE = (HRESULT)0x80040202u;
constexpr HRESULT ANNO_E_INVALID_FONT_NAME = (HRESULT)0x80040203u;
constexpr HRESULT ANNO_E_INVALID_FONT_SIZE = (HRESULT)0x80040204u;
constexpr HRESULT ANNO_E_INVALID_ANGLE = (HRESULT)0x80040205u;
constexpr HRESULT ANNO_E_OVERRIDES_NOT_ALLOWED = (HRESULT)0x80040206u;
constexpr HRESULT ANNO_E_INVALID_SYMBOL_ID = (HRESULT)0x80040207u;

// The per-user setting that lets "TextString" change a paragraph text
// element's text.
constexpr const WCHAR* kAnnotationSettingsKey = u"Software\\KELO\\Brisel\\Settings\\Annotation";
constexpr const WCHAR* kUpdateParagraphTextString = u"UpdateParagraphTextString";

class AnnotationFieldMap {
public:
    // The fields, in the order of their indexes.
    enum Field {
        kElement, kSymbolID, kTextString, kFontName, kFontSize, kBold, kItalic, kUnderline,
        kVerticalAlignment, kHorizontalAlignment, kXOffset, kYOffset, kAngle, kFontLeading,
        kWordSpacing, kCharacterWidth, kCharacterSpacing, kFlipAngle, kOverride, kFieldCount
    };
    static const WCHAR* const kFieldNames[kFieldCount];

    // Looks the fields up in the class and reads the class's override flag
    // and the setting; false when something could not be read.
    bool Init(IAnnotationClassExtension* extension, IFeatureClass* featureClass);
    // A created (isChange false) or changed annotation row.
    HRESULT OnRowChanged(IUnknown* row, bool isChange);
    HRESULT ApplyRowToElement(ITextElement* element, IUnknown* row, bool isChange);
    bool WriteElementToRow(IRow* row, ITextElement* element);
    void ClearAttributeFields(IRow* row);
    bool SetValueIfChanged(IRow* row, LONG index, const VARIANT& value);

    LONG Index(Field f) const { return index_[f]; }
    bool UpdatesParagraphText() const { return updateParagraphText_; }
    LONG TextFieldLength() const { return textLength_; }

private:
    struct Flags {
        bool null = false;
        bool invalid = false;
    };
    // A field's value as the kind it holds (false: unreadable).
    bool Read(IRow* row, Field f, VARTYPE kind, Variant* value, bool* isNull);
    bool ApplyTextString(IRow* row, ITextElement* element, Flags* flags);
    bool ApplyDouble(IRow* row, Field f, double current, HRESULT (STDMETHODCALLTYPE ISymbolCollectionElement::*put)(double),
                     ISymbolCollectionElement* element, bool nullIsZero, bool (*valid)(double), Flags* flags);
    bool ApplyAlignment(IRow* row, Field f, LONG current, HRESULT (STDMETHODCALLTYPE ISymbolCollectionElement::*put)(LONG),
                        ISymbolCollectionElement* element, Flags* flags);
    bool ApplyAngle(IRow* row, ITextElement* element, ITextSymbol* symbol, Flags* flags);
    bool ApplyFont(const bool changed[], IRow* row, ISymbolCollectionElement* element, ITextSymbol* symbol,
                   Flags* flags);
    bool WriteOverrideField(ISymbolCollectionElement* element, IRow* row);
    bool Exists(Field f) const { return index_[f] >= 0; }
    bool IsParagraph(ITextElement* element) const;

    LONG index_[kFieldCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    IAnnotationClassExtension* extension_ = nullptr;  // the owner
    bool allowOverrides_ = true;
    bool updateParagraphText_ = false;
    LONG textLength_ = 0;
};

}  // namespace grivex
