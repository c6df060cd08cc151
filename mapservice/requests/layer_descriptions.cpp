/*
 * Moves the fields shared by LayerDescription and GroupLayerDescription between memory, a binary
 * stream and XML, and gives the group its collection of sub-layers. Both stored forms grow with
 * the document version: PersistRows tags later fields with the stream version that brought them,
 * and WriteXml stops where the document's namespace ends. Reading starts from ResetForLoad, which
 * leaves two selection fields alone; ReadXml clears those itself. A new stored field therefore has
 * to be added to the reset, the rows, the writer and the reader.
 */
#include "mapservice/requests/layer_descriptions.h"

#include "framework/converters.h"

namespace grivex {

namespace {

// XML type and element names.
constexpr WCHAR kTypeLayerDescription[] = u"LayerDescription";
constexpr WCHAR kLayerID[] = u"LayerID";
constexpr WCHAR kVisible[] = u"Visible";
constexpr WCHAR kShowLabels[] = u"ShowLabels";
constexpr WCHAR kScaleSymbols[] = u"ScaleSymbols";
constexpr WCHAR kSelectionFeatures[] = u"SelectionFeatures";
constexpr WCHAR kSelectionColor[] = u"SelectionColor";
constexpr WCHAR kSelectionSymbol[] = u"SelectionSymbol";
constexpr WCHAR kSetSelectionSymbol[] = u"SetSelectionSymbol";
constexpr WCHAR kSelectionBufferDistance[] = u"SelectionBufferDistance";
constexpr WCHAR kShowSelectionBuffer[] = u"ShowSelectionBuffer";
constexpr WCHAR kDefinitionExpression[] = u"DefinitionExpression";
constexpr WCHAR kSourceID[] = u"SourceID";
constexpr WCHAR kSelectionBufferSymbol[] = u"SelectionBufferSymbol";
constexpr WCHAR kLayerResultOptions[] = u"LayerResultOptions";
constexpr WCHAR kDrawingDescription[] = u"DrawingDescription";
constexpr WCHAR kSource[] = u"Source";
// Types of the nested objects, read in the suite's fixed namespace.
constexpr WCHAR kTypeArrayOfInt[] = u"ArrayOfInt";
constexpr WCHAR kTypeColor[] = u"Color";
constexpr WCHAR kTypeSymbol[] = u"Symbol";
constexpr WCHAR kTypeFillSymbol[] = u"FillSymbol";
constexpr WCHAR kTypeLayerResultOptions[] = u"LayerResultOptions";
constexpr WCHAR kTypeMapServerSourceDescription[] = u"MapServerSourceDescription";
constexpr WCHAR kTypeLayerDrawingDescription[] = u"LayerDrawingDescription";

}  // namespace

// ---------------------------------------------------------------- stream
void LayerDescriptionFields::ResetForLoad() {
    layerId_ = -1;
    // Reading starts from not visible, although a new object starts visible.
    visible_ = VARIANT_FALSE;
    showLabels_ = VARIANT_FALSE;
    scaleSymbols_ = VARIANT_FALSE;
    selectionFeatures_.Reset();
    selectionColor_.Reset();
    selectionSymbol_.Reset();
    selectionBufferDistance_ = 0.0;
    showSelectionBuffer_ = VARIANT_FALSE;
    definitionExpression_ = String();
    sourceId_ = String();
    layerResultOptions_.Reset();
    time_.Reset();
    source_.Reset();
    drawingDescription_.Reset();
}

// The order of the rows is the stream format, so new rows go at the end with a higher stream
// version. Saving for 9.2 uses stream version 4 from kSaveVersions: the source id (3) and the
// selection-buffer symbol (4) are in, the result options (5) and all later rows are not.
HRESULT LayerDescriptionFields::PersistRows(StreamIO& io) {
    // Rows 2 to 10 are in every stream, a -1 one (Pre90) included.
    io.Row(layerId_);
    io.Row(visible_);
    io.Row(showLabels_);
    io.Row(scaleSymbols_);
    io.Row(selectionFeatures_);
    io.Row(selectionColor_);
    io.Row(selectionBufferDistance_);
    io.Row(showSelectionBuffer_);
    io.Row(definitionExpression_);
    io.Row(selectionSymbol_, StreamFrom(2, keloOndrelVersion90));
    io.Row(setSelectionSymbol_, StreamFrom(2, keloOndrelVersion90));
    io.Row(sourceId_, StreamFrom(3, keloOndrelVersion92));
    // ResetForLoad does not clear this symbol, so one from earlier use may still be held when the
    // row is read; it has to be let go before the pointer is filled again.
    io.RowReleasedFirst(selectionBufferSymbol_, StreamFrom(4, keloOndrelVersion92));
    io.Row(layerResultOptions_, StreamFrom(5, keloOndrelVersion93));
    time_.PersistRows(io, StreamFrom(6, keloOndrelVersion10));
    io.Row(drawingDescription_, StreamFrom(7, keloOndrelVersion101));
    // The source spans stream versions 8, 9 and 10, which makes 10 the newest version; a further
    // row would need 11, in kSaveVersions and kNewestStreamVersion too.
    PersistSourceRows(io, source_, {8, 9, 10, keloOndrelVersion101});
    return io.hr();
}

// ---------------------------------------------------------------- XML
HRESULT LayerDescriptionFields::WriteXml(IXMLSerializeData* data) const {
    if (!data) return E_POINTER;
    XmlOut xml(data, kTypeLayerDescription);
    xml.Integer(kLayerID, layerId_, Check::Unchecked);
    // Comparing with VARIANT_FALSE turns any nonzero value into true, so both VARIANT_TRUE (-1)
    // and a plain 1 are written as true.
    xml.Boolean(kVisible, visible_ != VARIANT_FALSE, Check::Unchecked);
    xml.Boolean(kShowLabels, showLabels_ != VARIANT_FALSE, Check::Unchecked);
    xml.Boolean(kScaleSymbols, scaleSymbols_ != VARIANT_FALSE, Check::Unchecked);
    // A null selection writes no element, which ReadXml takes as no selection.
    if (selectionFeatures_) {
        // A selection that cannot be written as ids would be lost from the
        // document while the write reports success.
        ComPtr<ILongArray> ids = ConvertFIDSetToArrayOfInt(selectionFeatures_);
        if (!ids) xml.Result(E_FAIL);
        xml.Object(kSelectionFeatures, ids);
    }
    xml.Object(kSelectionColor, selectionColor_);
    xml.Object(kSelectionSymbol, selectionSymbol_, Check::Unchecked);
    xml.Boolean(kSetSelectionSymbol, setSelectionSymbol_ != VARIANT_FALSE, Check::Unchecked);
    xml.Double(kSelectionBufferDistance, selectionBufferDistance_, Check::Unchecked);
    xml.Boolean(kShowSelectionBuffer, showSelectionBuffer_ != VARIANT_FALSE, Check::Unchecked);
    xml.Text(kDefinitionExpression, definitionExpression_, Check::Unchecked);
    // A 9.0 document ends here. Returning xml.hr() rather than S_OK keeps a failure recorded
    // earlier, such as the one for the selection ids.
    if (xml.CutAt(c_xml_ns_kelo_90)) return xml.hr();

    // An empty source id leaves the element out, while an empty definition expression is still
    // passed to the writer.
    if (!sourceId_.IsEmpty()) xml.Text(kSourceID, sourceId_, Check::Unchecked);
    xml.WrappedObject(kSelectionBufferSymbol, selectionBufferSymbol_, IID_ISymbol);
    if (xml.CutAt(c_xml_ns_kelo_92)) return xml.hr();

    xml.Object(kLayerResultOptions, layerResultOptions_);
    if (xml.CutAt(c_xml_ns_kelo_93)) return xml.hr();

    // Time elements appear only when time is used; a standalone table description writes them
    // always.
    time_.Serialize(xml, MapTableTime::Written::WhenUsed);
    if (xml.CutAt(c_xml_ns_kelo_10)) return xml.hr();

    xml.Object(kDrawingDescription, drawingDescription_);
    xml.Object(kSource, source_);
    return xml.hr();
}

HRESULT LayerDescriptionFields::ReadXml(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    // ResetForLoad keeps this flag and the selection-buffer symbol for the sake of older streams.
    // XML must not inherit them from the object's earlier contents, so they are cleared here.
    setSelectionSymbol_ = VARIANT_FALSE;
    selectionBufferSymbol_.Reset();
    XmlIn xml(data);
    xml.Integer(kLayerID, layerId_);
    xml.Boolean(kVisible, visible_);
    xml.Boolean(kShowLabels, showLabels_);
    xml.Boolean(kScaleSymbols, scaleSymbols_);
    ComPtr<ILongArray> ids;
    // Conversion runs only when the array was read; otherwise the selection stays null from the
    // reset.
    if (xml.Object(kSelectionFeatures, kTypeArrayOfInt, ids)) selectionFeatures_ = ConvertArrayOfIntToFIDSet(ids);
    xml.Object(kSelectionColor, kTypeColor, selectionColor_);
    xml.OptionalObject(kSelectionSymbol, kTypeSymbol, selectionSymbol_);
    xml.Boolean(kSetSelectionSymbol, setSelectionSymbol_);
    xml.Double(kSelectionBufferDistance, selectionBufferDistance_);
    xml.Boolean(kShowSelectionBuffer, showSelectionBuffer_);
    xml.Text(kDefinitionExpression, definitionExpression_);
    xml.Text(kSourceID, sourceId_);
    xml.WrappedObject(kSelectionBufferSymbol, kTypeFillSymbol, selectionBufferSymbol_);
    // Documents cut at an older namespace do not have this element or the source and drawing
    // description below, so all three are read as optional.
    xml.OptionalObject(kLayerResultOptions, kTypeLayerResultOptions, layerResultOptions_);
    time_.Deserialize(xml);
    xml.OptionalObject(kSource, kTypeMapServerSourceDescription, source_);
    xml.OptionalObject(kDrawingDescription, kTypeLayerDrawingDescription, drawingDescription_);
    return xml.hr();
}

// ---------------------------------------------------------------- GroupLayerDescription
GroupLayerDescription::GroupLayerDescription(IUnknown* outer) : LayerDescriptionBase(outer) {
    // A constructor has no HRESULT to return, so a failed creation shows only as a null
    // collection, which callers must expect.
    CreateObject(CLSID_LayerDescriptions, layerDescriptions_);
}

// The collection lies outside LayerDescriptionFields, so loading a stream or XML into a group
// leaves the sub-layers it already holds in place.
HRESULT GroupLayerDescription::putref_LayerDescriptions(ILayerDescriptions* layers) {
    return PutDirty(layerDescriptions_, layers);
}
HRESULT GroupLayerDescription::get_LayerDescriptions(ILayerDescriptions** layers) {
    return GetRef(layerDescriptions_, layers);
}

}  // namespace grivex
