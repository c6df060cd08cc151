/*
 * Carries the two classification definitions to and from a binary stream and XML. Each PersistRows
 * lists the stream records, the shared symbol and ramp first, and each Serialize and Deserialize
 * pair works under one set of element names. The standard deviation interval and the field
 * delimiter travel only in the XML, so a stream round trip does not carry them.
 */
#include "mapservice/requests/classification.h"

namespace grivex {

namespace {

// Writing and reading share these element names, so a changed spelling would cut the code off from
// documents already written. kColorRamp names the element, kColorRampType the type of the object
// inside it; only their texts are the same.
constexpr WCHAR kBaseSymbol[] = u"BaseSymbol";
constexpr WCHAR kColorRamp[] = u"ColorRamp";
constexpr WCHAR kClassificationField[] = u"ClassificationField";
constexpr WCHAR kNormalizationField[] = u"NormalizationField";
constexpr WCHAR kBreakCount[] = u"BreakCount";
constexpr WCHAR kStandardDeviationInterval[] = u"StandardDeviationInterval";
constexpr WCHAR kNormalizationType[] = u"NormalizationType";
constexpr WCHAR kClassificationMethod[] = u"ClassificationMethod";
constexpr WCHAR kFields[] = u"Fields";
constexpr WCHAR kFieldDelimiter[] = u"FieldDelimiter";
// Types of the nested objects, read in the suite's fixed namespace.
constexpr WCHAR kColorRampType[] = u"ColorRamp";
constexpr WCHAR kArrayOfStringType[] = u"ArrayOfString";

// The base symbol a document holds (null without one); what the layer
// library answers is not looked at.
ComPtr<ISymbol> ReadBaseSymbol(IXMLSerializeData* data) {
    ComPtr<ISymbol> symbol;
    DeserializeSymbol(kBaseSymbol, data, &symbol);
    return symbol;
}

}  // namespace

// ---------------------------------------------------------------- ClassBreaksDef
HRESULT ClassBreaksDef::PersistRows(StreamIO& io) {
    // The records bear no names, so this order is the stream's layout and has to stay. It is
    // independent of the XML, where the method comes after the normalization type.
    PersistShared(io);
    io.Row(classificationField_);
    io.Row(normalizationField_);
    io.Row(breakCount_);
    io.Row(method_);
    io.Row(normalizationType_);
    return io.hr();
}

HRESULT ClassBreaksDef::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kClassName);
    // The symbol goes straight to data and not through out, so a failure out already holds must be
    // tested for here.
    if (baseSymbol_ && out.ok()) SerializeSymbol(baseSymbol_, kBaseSymbol, data);
    out.Object(kColorRamp, colorRamp_);
    out.Text(kClassificationField, classificationField_);
    out.Text(kNormalizationField, normalizationField_);
    out.Integer(kBreakCount, breakCount_);
    out.Double(kStandardDeviationInterval, interval_);
    out.Text(kNormalizationType, ConvertNormalizationTypeXMLString(normalizationType_));
    out.Text(kClassificationMethod, ConvertClassificationMethodXMLString(method_));
    return out.hr();
}

// An absent ramp element is accepted and leaves the ramp null. One that is present but unreadable
// ends the load with E_FAIL; by then the old ramp is gone and the base symbol replaced, while the
// fields, count and remaining values are still the former ones.
HRESULT ClassBreaksDef::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    colorRamp_.Reset();
    baseSymbol_ = ReadBaseSymbol(data);
    XmlIn in(data);
    if (in.Find(kColorRamp) >= 0) {
        // The ramp is what the classes' colours come from: without one that
        // reads, the definition cannot be used.
        ComPtr<IUnknown> ramp;
        if (!in.ReadObject(kColorRamp, kColorRampType, ramp) || !ramp) return E_FAIL;
        colorRamp_ = QueryAs<IColorRamp>(ramp.get());
    }
    in.Text(kClassificationField, classificationField_);
    in.Text(kNormalizationField, normalizationField_);
    in.Integer(kBreakCount, breakCount_);
    in.Double(kStandardDeviationInterval, interval_);
    in.Word(kNormalizationType, normalizationType_, ConvertXMLStringToNormalizationType);
    in.Word(kClassificationMethod, method_, ConvertXMLStringToClassificationMethod);
    return in.hr();
}

// ---------------------------------------------------------------- UniqueValuesDef
HRESULT UniqueValuesDef::PersistRows(StreamIO& io) {
    PersistShared(io);
    io.RowReleasedFirst(fields_);
    return io.hr();
}

HRESULT UniqueValuesDef::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kClassName);
    out.Object(kBaseSymbol, baseSymbol_);
    out.Object(kColorRamp, colorRamp_);
    out.Object(kFields, fields_);
    out.Text(kFieldDelimiter, delimiter_);
    return out.hr();
}

HRESULT UniqueValuesDef::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // Dropped before anything is read, so that the ramp and field list of an earlier state cannot
    // survive into the loaded one.
    colorRamp_.Reset();
    fields_.Reset();
    baseSymbol_ = ReadBaseSymbol(data);
    XmlIn in(data);
    // There is no separate E_FAIL exit for the ramp as in ClassBreaksDef: the outcome of these
    // reads is whatever in reports at the end.
    in.Object(kColorRamp, kColorRampType, colorRamp_);
    in.Object(kFields, kArrayOfStringType, fields_);
    in.Text(kFieldDelimiter, delimiter_);
    return in.hr();
}

}  // namespace grivex
