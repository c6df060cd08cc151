/*
 * Holds the state of one map layer's description and moves it between three forms: COM properties,
 * a versioned binary stream and XML. PersistRows is a single positional row list for both saving
 * and loading, while Serialize and Deserialize are a separate pair that must be kept in step with
 * it by hand. Rows or elements missing from an older source leave their members untouched, so the
 * resets that come before reading decide what such members end up holding. Fields are written
 * through FieldsToWrite in both formats, and time properties are delegated to time_ at a fixed
 * place in each.
 */
#include "mapservice/results/map_layer_info.h"

#include "framework/converters.h"
#include "platform/wistane.h"

namespace grivex {

namespace {

// Element names of the XML form, in the order of the form.
constexpr WCHAR kLayerID[] = u"LayerID";
constexpr WCHAR kName[] = u"Name";
constexpr WCHAR kDescription[] = u"Description";
constexpr WCHAR kLayerType[] = u"LayerType";
constexpr WCHAR kSourceDescription[] = u"SourceDescription";
constexpr WCHAR kHasLabels[] = u"HasLabels";
constexpr WCHAR kCanSelect[] = u"CanSelect";
constexpr WCHAR kCanScaleSymbols[] = u"CanScaleSymbols";
constexpr WCHAR kMinScale[] = u"MinScale";
constexpr WCHAR kMaxScale[] = u"MaxScale";
constexpr WCHAR kExtent[] = u"Extent";
constexpr WCHAR kHasHyperlinks[] = u"HasHyperlinks";
constexpr WCHAR kHasAttributes[] = u"HasAttributes";
constexpr WCHAR kCanIdentify[] = u"CanIdentify";
constexpr WCHAR kCanFind[] = u"CanFind";
constexpr WCHAR kIsFeatureLayer[] = u"IsFeatureLayer";
constexpr WCHAR kFields[] = u"Fields";
constexpr WCHAR kDisplayField[] = u"DisplayField";
constexpr WCHAR kIsComposite[] = u"IsComposite";
constexpr WCHAR kSubLayerIDs[] = u"SubLayerIDs";
constexpr WCHAR kParentLayerID[] = u"ParentLayerID";
constexpr WCHAR kFieldAliases[] = u"FieldAliases";
constexpr WCHAR kCopyrightText[] = u"CopyrightText";
constexpr WCHAR kRelateInfos[] = u"RelateInfos";
// This name and the next two are used just by Deserialize, which reads the elements and drops
// them. Serialize has no counterpart for them.
constexpr WCHAR kSubtypeFieldName[] = u"SubtypeFieldName";
constexpr WCHAR kDefaultSubtypeCode[] = u"DefaultSubtypeCode";
constexpr WCHAR kSubtypeInfos[] = u"SubtypeInfos";
constexpr WCHAR kHasAttachments[] = u"HasAttachments";
constexpr WCHAR kHTMLPopupType[] = u"HTMLPopupType";
constexpr WCHAR kIDField[] = u"IDField";
// Read by Deserialize and dropped. What the object keeps and writes is the
// HasLayerDrawingDescription flag.
constexpr WCHAR kDefaultLayerDrawingDescription[] = u"DefaultLayerDrawingDescription";
constexpr WCHAR kHasLayerDrawingDescription[] = u"HasLayerDrawingDescription";
constexpr WCHAR kHasSubtype[] = u"HasSubtype";
constexpr WCHAR kCanModifyDrawingDescription[] = u"CanModifyDrawingDescription";
constexpr WCHAR kSupportsStatistics[] = u"SupportsStatistics";
constexpr WCHAR kSupportsAdvancedQueries[] = u"SupportsAdvancedQueries";
constexpr WCHAR kHasLiveData[] = u"HasLiveData";
// Types of the nested objects, read in the suite's fixed namespace.
constexpr WCHAR kEnvelopeType[] = u"Envelope";
// Spelled like the element name kFields, but this one is the type name passed as the second
// argument of in.Object. The two are separate constants because they answer different questions.
constexpr WCHAR kFieldsType[] = u"Fields";
constexpr WCHAR kArrayOfIntType[] = u"ArrayOfInt";
constexpr WCHAR kArrayOfStringType[] = u"ArrayOfString";
constexpr WCHAR kRelateInfosType[] = u"ArrayOfRelateInfo";
constexpr WCHAR kSubtypeInfosType[] = u"ArrayOfSubtypeInfo";
constexpr WCHAR kLayerDrawingDescriptionType[] = u"LayerDrawingDescription";

// The common creation routine's class context.
constexpr DWORD kCreateContext = 23;

// The pop-up word written for a type: none for any value but the two.
const WCHAR* PopupWord(keloServerHTMLPopupType type) {
    // Serialize leaves the element out for keloServerHTMLPopupTypeNone, so the default branch is
    // reached from there just by a value that is neither None nor one of the two cases.
    // Deserialize goes the other way through ConvertXMLStringToHTMLPopupType.
    switch (type) {
        case keloServerHTMLPopupTypeAsURL:
            return c_word_keloServerHTMLPopupTypeAsURL;
        case keloServerHTMLPopupTypeAsHTMLText:
            return c_word_keloServerHTMLPopupTypeAsHTMLText;
        default:
            return u"";
    }
}

}  // namespace

// The result of the creation is not looked at, so fieldAliases_ can be null after construction.
// The other object members start null in any case and wait for a putref call or a read.
MapLayerInfo::MapLayerInfo(IUnknown* outer) : ComClass(outer) {
    // Without the array class the aliases simply start as none.
    TsCreateInstance(CLSID_StringArrayObject, nullptr, kCreateContext, IID_IStringArray, fieldAliases_.out());
}

HRESULT MapLayerInfo::QueryOwnInterface(REFIID riid, void** ppv) {
    using Self = MapLayerInfo;
    // The chain stops at the first match, so where two entries could answer the same riid the
    // earlier one decides which subobject the caller gets. Keep the order when editing. Each of
    // the thirteen bases in the class declaration has an entry here, and a new base needs one as
    // well, or this method will not find it.
    bool found = detail::Match<Self, IMapLayerInfo>(this, riid, ppv) ||
                 detail::Match<Self, IMapLayerInfo2>(this, riid, ppv) ||
                 detail::Match<Self, IMapLayerInfo3>(this, riid, ppv) ||
                 detail::Match<Self, IMapLayerInfo4>(this, riid, ppv) ||
                 detail::Match<Self, IMapLayerInfoImpl>(this, riid, ppv) ||
                 detail::Match<Self, IMapTableInfoImpl>(this, riid, ppv) ||
                 detail::Match<Self, IXMLSerialize>(this, riid, ppv) ||
                 detail::Match<Self, PersistStreamImpl<Self>>(this, riid, ppv) ||
                 detail::Match<Self, MapLayerInfoVersionSupport>(this, riid, ppv) ||
                 detail::Match<Self, IMapTableInfo>(this, riid, ppv) ||
                 detail::Match<Self, MapTableTimeInfoImpl<Self>>(this, riid, ppv) ||
                 detail::Match<Self, IDisplayFieldNameAdmin>(this, riid, ppv) ||
                 detail::Match<Self, IMapTableInfo2>(this, riid, ppv);
    return found ? S_OK : E_NOINTERFACE;
}

// ---------------------------------------------------------------- stream
void MapLayerInfo::ResetCommon() {
    // These values repeat the member initializers in the class, so a reset object looks like a new
    // one for the members listed here. Change a default in both places. A member that Serialize
    // leaves out when it is false or empty must be reset before reading, or the old value would
    // pass for the document's.
    layerId_ = -1;
    parentLayerId_ = -1;
    name_ = String();
    description_ = String();
    layerType_ = String();
    sourceDescription_ = String();
    displayField_ = String();
    idField_ = String();
    hasLabels_ = canSelect_ = canScaleSymbols_ = VARIANT_FALSE;
    hasHyperlinks_ = hasAttributes_ = canIdentify_ = canFind_ = isFeatureLayer_ = isComposite_ = VARIANT_FALSE;
    hasSubtype_ = canModifyDrawingDescription_ = supportsStatistics_ = VARIANT_FALSE;
    supportsAdvancedQueries_ = hasLiveData_ = VARIANT_FALSE;
    minScale_ = maxScale_ = 0.0;
    // Reset gives up this object's own reference. A caller still holding the envelope, fields or
    // id array keeps a valid object.
    extent_.Reset();
    fields_.Reset();
    subLayerIds_.Reset();
    time_.Reset();
}

// FieldAliases, CopyrightText, RelateInfos, HasAttachments and the pop-up
// type survive a Load of a stream that does not hold them.
void MapLayerInfo::ResetForLoad() {
    ResetCommon();
    // These four are reset for a stream but not for XML. Their rows start at stream versions 9, 11
    // and 17, so an older stream leaves them at the values set here: after loading a version 11
    // stream the two extra numbers are DBL_MAX and -1.0.
    hasLayerDrawingDescription_ = VARIANT_FALSE;
    dropFieldsDomain_ = VARIANT_FALSE;
    extraDouble1_ = DBL_MAX;
    extraDouble2_ = -1.0;
}

HRESULT MapLayerInfo::PersistRows(StreamIO& io) {
    // Rows 2 to 22 are in every stream, a -1 one (before 9.0) included.
    io.Row(layerId_);
    // Rows carry no names, just a position, so the order of the calls is the format itself.
    // Moving, removing or inserting a row without a version condition makes existing streams read
    // wrongly from that point on. With the version word as row 1, layerId_ is row 2 and
    // parentLayerId_ is row 22.
    io.Row(name_);
    io.Row(description_);
    io.Row(layerType_);
    io.Row(sourceDescription_);
    io.Row(hasLabels_);
    io.Row(canSelect_);
    io.Row(canScaleSymbols_);
    io.Row(minScale_);
    io.Row(maxScale_);
    io.Row(extent_);
    io.Row(hasHyperlinks_);
    io.Row(hasAttributes_);
    io.Row(canIdentify_);
    io.Row(canFind_);
    io.Row(isFeatureLayer_);
    // Saving and loading part ways here because what is written may differ from what is held.
    // FieldsToWrite puts its result in a local, so saving does not replace fields_. It is skipped
    // once an earlier row has failed, and its own result goes into io, to come out through io.hr()
    // at the end.
    if (io.saving()) {
        ComPtr<IFields> fields;
        if (io.ok()) io.Fail(FieldsToWrite(fields_, dropFieldsDomain_, fields));
        io.Row(fields);
    } else {
        // Loading takes the fields as stored. The dropFieldsDomain_ row comes much later in the
        // stream, which does no harm because the flag matters just when writing.
        io.Row(fields_);
    }
    io.Row(displayField_);
    io.Row(isComposite_);
    io.Row(subLayerIds_);
    io.Row(parentLayerId_);
    // StreamFrom pairs a stream version with a document version: the row is in streams from
    // version 2 on, which are the ones written from document version 9.2 on. A version 1 stream
    // ends at parentLayerId_.
    io.Row(fieldAliases_, StreamFrom(2, keloOndrelVersion92));
    io.Row(copyrightText_, StreamFrom(2, keloOndrelVersion92));
    // Version 3 is not in kSaveVersions, which goes from 2 to 11, so the number 3 matters just for
    // reading streams that carry it.
    io.Row(relateInfos_, StreamFrom(3, keloOndrelVersion10));
    // The subtype block of versions 4 to 9: subtype field, default code and
    // subtype list, read and dropped.
    constexpr Rows kSubtypeBlock = StreamRange(4, 9);
    // The three values must be consumed even though nobody wants them. In a version 6 stream they
    // sit between the relates and the time rows, and without these calls time_ would start reading
    // at the subtype field. Saving is not concerned, since none of the versions in kSaveVersions
    // lies between 4 and 9.
    io.Legacy<String>(kSubtypeBlock);
    io.Legacy<LONG>(kSubtypeBlock);
    io.LegacyObject<ISubtypeInfos>(kSubtypeBlock);
    constexpr Rows kFrom10 = StreamFrom(4, keloOndrelVersion10);
    // time_ handles its own rows under the condition passed in. They must stay after the subtype
    // block, because streams of versions 4 to 9 hold both, in this order.
    time_.PersistRows(io, kFrom10);
    io.Row(hasAttachments_, StreamFrom(5, keloOndrelVersion10));
    io.Row(idField_, StreamFrom(6, keloOndrelVersion10));
    io.Row(htmlPopupType_, StreamFrom(7, keloOndrelVersion10));
    // Version 8 kept a default drawing description here.
    io.LegacyObject<ILayerDrawingDescription>(StreamRange(8, 8));
    // Version 8 holds the description object read above, and from version 9 on there is this flag
    // instead. The ranges do not overlap, so a stream has one or the other.
    io.Row(hasLayerDrawingDescription_, StreamFrom(9, keloOndrelVersion10));
    io.Row(hasSubtype_, StreamFrom(10, keloOndrelVersion10));
    io.Row(dropFieldsDomain_, StreamFrom(11, keloOndrelVersion10));
    // From here on the rows belong to document version 10.1. Saving for version 10 writes stream
    // version 11, which ends with dropFieldsDomain_, so loading that stream back gives
    // VARIANT_FALSE for the flags below.
    io.Row(canModifyDrawingDescription_, StreamFrom(12, keloOndrelVersion101));
    io.Row(supportsStatistics_, StreamFrom(13, keloOndrelVersion101));
    io.Row(supportsAdvancedQueries_, StreamFrom(13, keloOndrelVersion101));
    // Version 14 kept a string array here.
    io.LegacyObject<IStringArray>(StreamRange(14, 14));
    io.Row(hasLiveData_, StreamFrom(16, keloOndrelVersion101));
    io.Row(extraDouble1_, StreamFrom(17, keloOndrelVersion101));
    io.Row(extraDouble2_, StreamFrom(17, keloOndrelVersion101));
    return io.hr();
}

// ---------------------------------------------------------------- XML
HRESULT MapLayerInfo::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kClassName, c_xml_ns_kelo);
    // Compares with VARIANT_FALSE instead of VARIANT_TRUE, which is -1, so a stored 1 is written
    // as true too.
    auto flag = [&](const WCHAR* name, VARIANT_BOOL value) {
        out.Boolean(name, value != VARIANT_FALSE, Check::Unchecked);
    };
    // Leaves the element out when the flag is false. That is lossless just because Deserialize
    // sets each of these members to VARIANT_FALSE before it reads.
    auto flagWhenSet = [&](const WCHAR* name, VARIANT_BOOL value) {
        if (value) flag(name, value);
    };
    out.Integer(kLayerID, layerId_, Check::Unchecked);
    out.Text(kName, name_, Check::Unchecked);
    out.Text(kDescription, description_, Check::Unchecked);
    out.Text(kLayerType, layerType_, Check::Unchecked);
    out.Text(kSourceDescription, sourceDescription_, Check::Unchecked);
    flag(kHasLabels, hasLabels_);
    flag(kCanSelect, canSelect_);
    flag(kCanScaleSymbols, canScaleSymbols_);
    out.Double(kMinScale, minScale_, Check::Unchecked);
    out.Double(kMaxScale, maxScale_, Check::Unchecked);
    out.Object(kExtent, extent_);
    flag(kHasHyperlinks, hasHyperlinks_);
    flag(kHasAttributes, hasAttributes_);
    flag(kCanIdentify, canIdentify_);
    flag(kCanFind, canFind_);
    flag(kIsFeatureLayer, isFeatureLayer_);
    ComPtr<IFields> fields;
    // Same rule as in PersistRows: the fields to write go into a local, the step is skipped after
    // an earlier failure, and a failure here ends up in the result of out.hr().
    if (out.ok()) out.Result(FieldsToWrite(fields_, dropFieldsDomain_, fields));
    out.Object(kFields, fields);
    out.Text(kDisplayField, displayField_, Check::Unchecked);
    flag(kIsComposite, isComposite_);
    out.Object(kSubLayerIDs, subLayerIds_);
    out.Integer(kParentLayerID, parentLayerId_, Check::Unchecked);
    // A document in the 9.0 namespace ends here, after ParentLayerID. The cuts follow the order of
    // the elements, so a new element belongs after the last cut, or older documents would receive
    // a name they do not know.
    if (out.CutAt(c_xml_ns_kelo_90)) return out.hr();

    out.Object(kFieldAliases, fieldAliases_);
    out.Text(kCopyrightText, copyrightText_, Check::Unchecked);
    if (out.CutAt(c_xml_ns_kelo_92) || out.CutAt(c_xml_ns_kelo_93)) return out.hr();

    out.Object(kRelateInfos, relateInfos_);
    time_.Serialize(out);
    flagWhenSet(kHasAttachments, hasAttachments_);
    if (htmlPopupType_ != keloServerHTMLPopupTypeNone)
        out.Text(kHTMLPopupType, PopupWord(htmlPopupType_), Check::Unchecked);
    if (!idField_.IsEmpty()) out.Text(kIDField, idField_, Check::Unchecked);
    flag(kHasLayerDrawingDescription, hasLayerDrawingDescription_);
    flagWhenSet(kHasSubtype, hasSubtype_);
    // Documents in the version 10 namespace stop here, so the four flags below are lost in them
    // and read back as false.
    if (out.CutAt(c_xml_ns_kelo_10)) return out.hr();

    flagWhenSet(kCanModifyDrawingDescription, canModifyDrawingDescription_);
    flagWhenSet(kSupportsStatistics, supportsStatistics_);
    flagWhenSet(kSupportsAdvancedQueries, supportsAdvancedQueries_);
    flagWhenSet(kHasLiveData, hasLiveData_);
    return out.hr();
}

HRESULT MapLayerInfo::Deserialize(IXMLSerializeData* data) {
    // A null argument is turned away before the resets, so the object keeps its whole state.
    if (!data) return E_POINTER;
    // FieldAliases, CopyrightText, HasLayerDrawingDescription,
    // DropFieldsDomain and the two extra numbers keep their values.
    ResetCommon();
    // These three are not part of ResetCommon because Load leaves them alone. Here they must be
    // cleared: Serialize omits HasAttachments when false and HTMLPopupType when None, and
    // RelateInfos is not in documents cut before it.
    hasAttachments_ = VARIANT_FALSE;
    htmlPopupType_ = keloServerHTMLPopupTypeNone;
    relateInfos_.Reset();
    XmlIn in(data);
    in.Integer(kLayerID, layerId_);
    in.Text(kName, name_);
    in.Text(kDescription, description_);
    in.Text(kLayerType, layerType_);
    in.Text(kSourceDescription, sourceDescription_);
    in.Boolean(kHasLabels, hasLabels_);
    in.Boolean(kCanSelect, canSelect_);
    in.Boolean(kCanScaleSymbols, canScaleSymbols_);
    in.Double(kMinScale, minScale_);
    in.Double(kMaxScale, maxScale_);
    in.Object(kExtent, kEnvelopeType, extent_);
    in.Boolean(kHasHyperlinks, hasHyperlinks_);
    in.Boolean(kHasAttributes, hasAttributes_);
    in.Boolean(kCanIdentify, canIdentify_);
    in.Boolean(kCanFind, canFind_);
    in.Boolean(kIsFeatureLayer, isFeatureLayer_);
    in.Object(kFields, kFieldsType, fields_);
    in.Text(kDisplayField, displayField_);
    in.Boolean(kIsComposite, isComposite_);
    in.Object(kSubLayerIDs, kArrayOfIntType, subLayerIds_);
    in.Integer(kParentLayerID, parentLayerId_);
    in.Object(kFieldAliases, kArrayOfStringType, fieldAliases_);
    in.Text(kCopyrightText, copyrightText_);
    in.Object(kRelateInfos, kRelateInfosType, relateInfos_);
    // Older documents' subtype elements: read (their errors count) and dropped.
    String subtypeField;
    LONG subtypeCode = 0;
    ComPtr<ISubtypeInfos> subtypes;
    in.Text(kSubtypeFieldName, subtypeField);
    in.Integer(kDefaultSubtypeCode, subtypeCode);
    in.Object(kSubtypeInfos, kSubtypeInfosType, subtypes);
    time_.Deserialize(in);
    in.Boolean(kHasAttachments, hasAttachments_);
    // If the element was left out, the None set above stands.
    in.Word(kHTMLPopupType, htmlPopupType_, [](BSTR word) { return ConvertXMLStringToHTMLPopupType(word); });
    in.Text(kIDField, idField_);
    // The description goes into a local and is released on return. The flag read next is
    // independent of whether it was there.
    ComPtr<ILayerDrawingDescription> drawing;
    in.Object(kDefaultLayerDrawingDescription, kLayerDrawingDescriptionType, drawing);
    in.Boolean(kHasLayerDrawingDescription, hasLayerDrawingDescription_);
    in.Boolean(kHasSubtype, hasSubtype_);
    in.Boolean(kCanModifyDrawingDescription, canModifyDrawingDescription_);
    in.Boolean(kSupportsStatistics, supportsStatistics_);
    in.Boolean(kSupportsAdvancedQueries, supportsAdvancedQueries_);
    in.Boolean(kHasLiveData, hasLiveData_);
    return in.hr();
}

}  // namespace grivex
