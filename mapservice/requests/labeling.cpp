/*
 * Implements what a map request says about labels: a description holding the label classes, the
 * label class itself, and the word conversions of three kinds of placement. Values enter through
 * the property setters, a stream record or an XML document, and leave by the same three routes. A
 * label class keeps its symbol in one of two fields, one for a symbol handed in by a caller and
 * one for a symbol that was loaded. The getter, the setter and both persistence forms must agree
 * on which field counts.
 */
#include "mapservice/requests/labeling.h"

#include "framework/converters.h"
#include "grivex/symbol_descriptions.h"

namespace grivex {

namespace {

// Serialize and Deserialize share these names, so changing one alters what is written and also
// what is found in documents stored earlier. The placement and symbol names serve as type names
// too when their elements are read.
constexpr WCHAR kLabelClassDescriptions[] = u"LabelClassDescriptions";
constexpr WCHAR kTypeLabelClassDescriptions[] = u"ArrayOfLabelClassDescription";
constexpr WCHAR kLabelPlacementDescription[] = u"LabelPlacementDescription";
constexpr WCHAR kLabelExpression[] = u"LabelExpression";
constexpr WCHAR kSymbol[] = u"Symbol";
constexpr WCHAR kMaximumScale[] = u"MaximumScale";
constexpr WCHAR kMinimumScale[] = u"MinimumScale";
constexpr WCHAR kUseCodedValue[] = u"UseCodedValue";
constexpr WCHAR kLabelExpressionType[] = u"LabelExpressionType";
constexpr WCHAR kWhereClause[] = u"WhereClause";

// The simple text-symbol description that writes a label's text symbol in
// its portable form; null when it cannot be made.
ComPtr<IUnknown> SymbolDescriptionOf(ITextSymbol* symbol) {
    ComPtr<IUnknown> made;
    if (FAILED(TsCreateInstance(CLSID_SimpleTextSymbolDescription, nullptr, 23, IID_IUnknown, made.out())))
        return {};
    ComPtr<ISimpleTextSymbolDescription> description = QueryAs<ISimpleTextSymbolDescription>(made.get());
    if (!description) return {};
    description->putref_TextSymbol(symbol);
    // The symbol was set through the other interface of this same object, so the reference
    // returned here already carries it.
    return made;
}

}  // namespace

// ---------------------------------------------------------------- labeling description
HRESULT LabelingDescription::get_LabelClassDescriptions(ILabelClassDescriptions** classes) {
    return GetRef(classes_, classes);
}
HRESULT LabelingDescription::putref_LabelClassDescriptions(ILabelClassDescriptions* classes) {
    return PutDirty(classes_, classes);
}

HRESULT LabelingDescription::PersistRows(StreamIO& io) {
    // One body serves both saving and loading, so the order of rows is the record's layout.
    io.Row(classes_);
    return io.hr();
}

HRESULT LabelingDescription::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName);
    xml.Object(kLabelClassDescriptions, classes_);
    return xml.hr();
}

HRESULT LabelingDescription::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // An absent element leaves the field untouched, so without this reset the classes held before
    // would pass for the document's own.
    classes_.Reset();
    XmlIn xml(data);
    xml.Object(kLabelClassDescriptions, kTypeLabelClassDescriptions, classes_);
    return xml.hr();
}

// ---------------------------------------------------------------- label class description
HRESULT LabelClassDescription::get_LabelPlacementDescription(ILabelPlacementDescription** placement) {
    return GetRef(placement_, placement);
}
HRESULT LabelClassDescription::putref_LabelPlacementDescription(ILabelPlacementDescription* placement) {
    return PutDirty(placement_, placement);
}
HRESULT LabelClassDescription::get_LabelExpression(BSTR* expression) {
    return GetText(expression_, expression);
}
HRESULT LabelClassDescription::put_LabelExpression(BSTR expression) {
    return PutDirty(expression_, expression);
}
HRESULT LabelClassDescription::get_UseCodedValue(VARIANT_BOOL* use) {
    return GetValue(useCodedValue_, use);
}
HRESULT LabelClassDescription::put_UseCodedValue(VARIANT_BOOL use) {
    return PutDirty(useCodedValue_, use);
}
HRESULT LabelClassDescription::get_Symbol(ISymbol** symbol) {
    // Checked here because the branch below writes through the pointer itself.
    if (!symbol) return E_POINTER;
    // A symbol read is held as its text symbol: it goes out as its ISymbol.
    if (readSymbol_) {
        *symbol = QueryAs<ISymbol>(readSymbol_.get()).Detach();
        return S_OK;
    }
    // Reached when no loaded symbol is held: the caller gets back the very symbol it gave.
    return givenSymbol_.CopyTo(symbol);
}
HRESULT LabelClassDescription::putref_Symbol(ISymbol* symbol) {
    // Held as given, without asking it for anything, and not a change that
    // marks the object dirty.
    if (symbol && symbol == givenSymbol_.get()) return S_OK;
    givenSymbol_ = symbol;
    // The getter looks at the loaded symbol first, so one left here would hide the symbol just
    // given. Passing null therefore clears both fields.
    readSymbol_.Reset();
    return S_OK;
}
HRESULT LabelClassDescription::get_MaximumScale(double* scale) {
    return GetValue(maximumScale_, scale);
}
HRESULT LabelClassDescription::put_MaximumScale(double scale) {
    return PutDirty(maximumScale_, scale);
}
HRESULT LabelClassDescription::get_MinimumScale(double* scale) {
    return GetValue(minimumScale_, scale);
}
HRESULT LabelClassDescription::put_MinimumScale(double scale) {
    return PutDirty(minimumScale_, scale);
}
HRESULT LabelClassDescription::get_LabelExpressionType(keloLabelExpressionType* type) {
    return GetValue(expressionType_, type);
}
HRESULT LabelClassDescription::put_LabelExpressionType(keloLabelExpressionType type) {
    return PutDirty(expressionType_, type);
}
HRESULT LabelClassDescription::get_WhereClause(BSTR* where) {
    return GetText(whereClause_, where);
}
HRESULT LabelClassDescription::put_WhereClause(BSTR where) {
    return PutDirty(whereClause_, where);
}
HRESULT LabelClassDescription::get_InternalName(BSTR* name) {
    return GetText(internalName_, name);
}
HRESULT LabelClassDescription::put_InternalName(BSTR name) {
    // The internal name and index are working values: neither goes into the stream or the XML, so
    // setting them does not mark the object changed.
    return PutValue(internalName_, name);
}
HRESULT LabelClassDescription::get_InternalIndex(LONG* index) {
    return GetValue(internalIndex_, index);
}
HRESULT LabelClassDescription::put_InternalIndex(LONG index) {
    return PutValue(internalIndex_, index);
}

// Sets the values that stand for whatever a load does not find: coded values on, Python
// expressions, an empty where clause. The internal name and index are not touched and survive a
// load.
void LabelClassDescription::ResetForLoad() {
    placement_.Reset();
    givenSymbol_.Reset();
    readSymbol_.Reset();
    expression_ = String();
    whereClause_ = String();
    maximumScale_ = 0.0;
    minimumScale_ = 0.0;
    useCodedValue_ = VARIANT_TRUE;
    expressionType_ = keloLabelExpressionPython;
}

HRESULT LabelClassDescription::PersistRows(StreamIO& io) {
    io.Row(placement_);
    io.Row(expression_);
    // Both fields share one place in the record. A given symbol is saved from its own field, but
    // loading always fills the loaded one, so a symbol changes fields on a round trip.
    if (io.saving() && givenSymbol_)
        io.Row(givenSymbol_);
    else
        io.Row(readSymbol_);
    io.Row(maximumScale_);
    io.Row(minimumScale_);
    // Where the class cannot be stored (the version word -1) the flag is
    // left out too, so that what is written reads back as written.
    io.Row(useCodedValue_, StreamFrom(2, keloOndrelVersion10));
    // These two rows begin with stream version 3. A version 2 record ends after the coded-value
    // flag, and both fields then keep what they held before the load.
    io.Row(expressionType_, StreamFrom(3, keloOndrelVersion101));
    io.Row(whereClause_, StreamFrom(3, keloOndrelVersion101));
    return io.hr();
}

HRESULT LabelClassDescription::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName);
    xml.Object(kLabelPlacementDescription, placement_);
    xml.Text(kLabelExpression, expression_, Check::Unchecked);
    // With no symbol held the element is left out altogether, while a symbol without a portable
    // form still writes a nil element.
    if (givenSymbol_ || readSymbol_) {
        // Only a text symbol has a portable form; any other symbol is
        // written as no symbol.
        ComPtr<ITextSymbol> text = readSymbol_ ? readSymbol_ : QueryAs<ITextSymbol>(givenSymbol_.get());
        // Stays null when the symbol is not a text symbol or its description cannot be made; both
        // cases end as nil.
        ComPtr<IUnknown> description;
        if (text) description = SymbolDescriptionOf(text);
        xml.ObjectOrNil(kSymbol, description);
    }
    xml.Double(kMaximumScale, maximumScale_, Check::Unchecked);
    xml.Double(kMinimumScale, minimumScale_, Check::Unchecked);
    // Written with its value also when false: reading takes true for a
    // missing element, so leaving false out would turn it into true.
    xml.Boolean(kUseCodedValue, useCodedValue_ != VARIANT_FALSE, Check::Unchecked);
    // The elements below are newer than this namespace, matching the stream rows that start at
    // 10.1. Keep older elements above this line and newer ones below it.
    xml.CutAt(c_xml_ns_kelo_10);
    xml.Text(kLabelExpressionType, ConvertLabelExpressionTypeToXMLString(expressionType_).get(), Check::Unchecked);
    xml.Text(kWhereClause, whereClause_, Check::Unchecked);
    return xml.hr();
}

HRESULT LabelClassDescription::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // Must come before any reading, since elements missing from the document keep the values set
    // here.
    ResetForLoad();
    XmlIn xml(data);
    xml.Object(kLabelPlacementDescription, kLabelPlacementDescription, placement_);
    xml.Text(kLabelExpression, expression_);
    // Read into the loaded field, as from a stream; the given field was emptied by the reset.
    xml.Object(kSymbol, kSymbol, readSymbol_);
    xml.Double(kMaximumScale, maximumScale_);
    xml.Double(kMinimumScale, minimumScale_);
    xml.Boolean(kUseCodedValue, useCodedValue_);
    // The cast selects the converter taking a plain wide string, giving the reader one definite
    // function to call.
    xml.Word(kLabelExpressionType, expressionType_, static_cast<LONG (*)(const WCHAR*)>(ConvertXMLStringToLabelExpressionType));
    xml.Text(kWhereClause, whereClause_);
    return xml.hr();
}

// ---------------------------------------------------------------- placements
BString LineLabelPlacementDescription::WordOf(LONG type) {
    // Each placement class supplies this pair of conversions, type to word and word to type, for
    // its own set of placement values.
    return ConvertLinePlacementToXMLString(type);
}
LONG LineLabelPlacementDescription::ValueOf(const WCHAR* word) {
    return ConvertXMLStringToLinePlacement(word);
}
BString PointLabelPlacementDescription::WordOf(LONG type) {
    return ConvertPointLabelPlacementToXMLString(type);
}
LONG PointLabelPlacementDescription::ValueOf(const WCHAR* word) {
    return ConvertXMLStringToPointLabelPlacement(word);
}
BString PolygonLabelPlacementDescription::WordOf(LONG type) {
    return ConvertPolygonPlacementToXMLString(type);
}
// The polygon placement has one word, which the class compares itself.
LONG PolygonLabelPlacementDescription::ValueOf(const WCHAR* word) {
    // A null word is treated as empty text, so the comparison has a string to work on.
    String text(word ? word : u"");
    // Case does not matter in the match. Failure comes back in the same LONG as a type would:
    // E_FAIL is 0x80004005, or -2147467259, so a caller must test for it before using the result
    // as a placement.
    return text.CompareNoCase(c_word_keloServerPolygonPlacementAlwaysHorizontal) == 0
               ? LONG(keloServerPolygonPlacementAlwaysHorizontal)
               : LONG(E_FAIL);
}

}  // namespace grivex
