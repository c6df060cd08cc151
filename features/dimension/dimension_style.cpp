#include "features/dimension/dimension_style.h"

namespace grivex {

DimensionStyle::DimensionStyle(IUnknown* outer) : TSClone(outer) {
    // New symbols of the object model; one that cannot be made leaves its
    // field empty, as a failed symbol put does.
    CreateObject(CLSID_LineSymbol, dimensionLineSymbol_);
    CreateObject(CLSID_LineSymbol, extensionLineSymbol_);
    CreateObject(CLSID_ArrowMarkerSymbol, beginMarkerSymbol_);
    CreateObject(CLSID_ArrowMarkerSymbol, endMarkerSymbol_);
    CreateObject(CLSID_TextSymbol, textSymbol_);
}

// The stored order is the field order up to TextFlag4; TextFlag3 and
// DisplayValue come last (DisplayLength2 before DisplayLength1, TextOption3
// before TextFlag1, as the fields are declared).
void DimensionStyle::PersistRows(StreamIO& io) {
    io.Row(id_);
    io.Row(name_);
    io.RowReleasedFirst(dimensionLineSymbol_);
    io.RowReleasedFirst(extensionLineSymbol_);
    io.RowReleasedFirst(beginMarkerSymbol_);
    io.RowReleasedFirst(endMarkerSymbol_);
    io.Row(dimensionLineDisplay_);
    io.Row(extensionLineDisplay_);
    io.Row(markerDisplay_);
    io.Row(displayLength2_);
    io.Row(displayLength1_);
    io.Row(displayOption_);
    io.Row(displayLength3_);
    io.Row(displayFlag_);
    io.RowReleasedFirst(textSymbol_);
    io.Row(textOption3_);
    io.Row(textFlag1_);
    io.Row(textOption1_);
    io.Row(textFlag2_);
    io.Row(textOption2_);
    io.Row(textString1_);
    io.Row(expressionParserName_);
    io.Row(textString2_);
    io.Row(textString3_);
    io.Row(textOption4_);
    io.Row(textFlag4_);
    io.Row(textFlag3_);
    io.Row(displayValue_);
}

// Values are taken as stored: Load checks no ranges. A version above 1 is
// refused before anything changes; a failed read leaves the rows before it
// read, the symbol being read empty.
HRESULT DimensionStyle::Load(IStream* stream) {
    return LoadRows(stream, kNewestStreamVersion, [&](StreamIO& io) { PersistRows(io); });
}

HRESULT DimensionStyle::Save(IStream* stream, BOOL clearDirty) {
    return SaveRows(stream, kSaveVersions, clearDirty, [&](StreamIO& io) { PersistRows(io); });
}

}  // namespace grivex
