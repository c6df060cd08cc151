/*
 * Keeps the settings shared by all features of a dimension class and moves those features to and
 * from a stream. Init comes first: it notes the class, reads the stored property set and then
 * looks the fields up, since nearly everything else works through the class pointer.
 * ReadProperties is the one way in for stored settings, used by Init, by a reload and after a
 * store, and it also has the display transformation built. That transformation is made once and
 * afterwards only moved to the anchor of the dimension being measured. Changed settings stay in
 * memory until UpdateProperties stores them.
 */
#include "features/dimension/dimension_class_extension.h"

#include <cmath>

#include "features/annotation/class_extension_support.h"
#include "features/annotation/symbol_helpers.h"
#include "framework/value_object.h"
#include "grivex_strings.h"

namespace grivex {

// LookUpFieldIndexes files each result under the row's slot, not under its place in the table, so
// every slot has to appear exactly once. If a row were left out, the last element would be
// zero-filled, and its slot 0 would overwrite the entry of OBJECTID.
const DimensionFieldRow kDimensionFields[kDimFieldCount] = {
    {u"OBJECTID", keloFieldTypeOID, 0, 0, kDimFieldObjectId},
    {u"SHAPE", keloFieldTypeGeometry, 0, -1, kDimFieldShape},
    {u"DIMLENGTH", keloFieldTypeDouble, -1, 0, kDimFieldLength},
    {u"BEGINX", keloFieldTypeDouble, -1, -1, kDimFieldBeginX},
    {u"BEGINY", keloFieldTypeDouble, -1, -1, kDimFieldBeginY},
    {u"ENDX", keloFieldTypeDouble, -1, -1, kDimFieldEndX},
    {u"ENDY", keloFieldTypeDouble, -1, -1, kDimFieldEndY},
    {u"DIMX", keloFieldTypeDouble, -1, -1, kDimFieldDimX},
    {u"DIMY", keloFieldTypeDouble, -1, -1, kDimFieldDimY},
    {u"TEXTX", keloFieldTypeDouble, -1, -1, kDimFieldTextX},
    {u"TEXTY", keloFieldTypeDouble, -1, -1, kDimFieldTextY},
    {u"STYLEID", keloFieldTypeInteger, -1, -1, kDimFieldStyleId},
    {u"CUSTOMLENGTH", keloFieldTypeDouble, -1, 0, kDimFieldCustomLength},
    {u"USECUSTOMLENGTH", keloFieldTypeSmallInteger, -1, 0, kDimFieldUseCustomLength},
    {u"DIMDISPLAY", keloFieldTypeSmallInteger, -1, -1, kDimFieldDimDisplay},
    {u"EXTDISPLAY", keloFieldTypeSmallInteger, -1, -1, kDimFieldExtDisplay},
    {u"MARKERDISPLAY", keloFieldTypeSmallInteger, -1, -1, kDimFieldMarkerDisplay},
    // Read and written by the features as a 32-bit integer all the same.
    {u"DIMTYPE", keloFieldTypeDouble, -1, -1, kDimFieldDimType},
    {u"EXTANGLE", keloFieldTypeDouble, -1, -1, kDimFieldExtAngle},
    {u"TEXTANGLE", keloFieldTypeDouble, -1, -1, kDimFieldTextAngle},
};

namespace {

// These names are stored with the class. Changing one would make the value in existing classes
// look absent, and an absent version makes ReadProperties ignore the whole set.
constexpr const WCHAR* kVersionKey = u"VERSION";
constexpr const WCHAR* kStylesKey = u"STYLESCOLLECTION";
constexpr const WCHAR* kScaleKey = u"REFSCALE";
constexpr const WCHAR* kUnitsKey = u"REFSCALEUNITS";
// The highest version ReadProperties accepts. It has to rise together with any higher number that
// UpdateProperties writes, or the extension would refuse its own set.
constexpr SHORT kNewestVersion = 2;
constexpr HRESULT kOldReleaseError = HRESULT(0x80040203u);

// False covers a name that could not be allocated as well as a property the set does not give;
// callers treat both as absent.
bool GetProperty(IPropertySet* set, const WCHAR* key, Variant* value) {
    BString name(key);
    return name && SUCCEEDED(set->GetProperty(name, value));
}
HRESULT SetProperty(IPropertySet* set, const WCHAR* key, const Variant& value) {
    BString name(key);
    return name ? set->SetProperty(name, value) : E_OUTOFMEMORY;
}

bool IsInspectorInterface(REFIID riid) {
    return riid == IID_IObjectInspector || riid == IID_IObjectInspectorExtension || riid == IID_IObjectClassEvents ||
           riid == IID_IObjectInspectorProperties;
}

// The first point of a dimension that is not empty: begin, dimension line,
// text. A point not handed out ends the search.
ComPtr<IPoint> FirstPointOf(IDimensionShape* shape) {
    using Getter = HRESULT (STDMETHODCALLTYPE IDimensionShape::*)(IPoint**);
    // The order of the getters is the order of preference. With an empty begin point and a filled
    // dimension line point, the second is returned and the text point is never asked for.
    for (Getter get : {&IDimensionShape::get_BeginDimensionPoint, &IDimensionShape::get_DimensionLinePoint,
                       &IDimensionShape::get_TextPoint}) {
        ComPtr<IPoint> point;
        (shape->*get)(&point);
        if (!point) return {};
        // Preset to true, so a point that cannot tell whether it is empty is passed over like an
        // empty one.
        VARIANT_BOOL empty = VARIANT_TRUE;
        if (SUCCEEDED(point->get_IsEmpty(&empty)) && !empty) return point;
    }
    return {};
}

}  // namespace

DimensionClassExtension::DimensionClassExtension(IUnknown* outer) : ComClass(outer) {}

DimensionClassExtension::~DimensionClassExtension() = default;

// ---------------------------------------------------------------- query
HRESULT DimensionClassExtension::QueryAggregatedInterface(REFIID riid, void** ppv) {
    *ppv = nullptr;
    // This test comes before the inspector is made, so a query for an unrelated interface does not
    // create one.
    if (!IsInspectorInterface(riid)) return E_NOINTERFACE;
    HRESULT hr = EnsureInspector();
    // On a machine where the inspector is not registered, the extension simply lacks these
    // interfaces. Other failures are passed on as they are.
    if (hr == REGDB_E_CLASSNOTREG) return E_NOINTERFACE;
    if (FAILED(hr)) return hr;
    // The query goes to the inner unknown. By the rules of aggregation, the interface it hands out
    // counts its references on the controlling unknown, so the inspector lives as long as the
    // extension.
    return inspector_->QueryInterface(riid, ppv);
}

HRESULT DimensionClassExtension::EnsureInspector() {
    if (inspector_) return S_OK;
    ComPtr<IUnknown> inner;
    // COM lets an aggregated object be created only when IUnknown is asked for; any other
    // interface would be refused along with an outer unknown.
    HRESULT hr = TsCreateInstance(CLSID_DimensionInspector, ControllingUnknown(), 23, IID_IUnknown, inner.out());
    if (FAILED(hr)) return hr;
    if (!inner) return E_FAIL;
    // The member is set only after success, so a failed creation is tried again at the next query.
    inspector_ = std::move(inner);
    return S_OK;
}

// ---------------------------------------------------------------- set-up
HRESULT STDMETHODCALLTYPE DimensionClassExtension::Init(IClassHelper* helper, IPropertySet* properties) {
    if (!helper) return E_POINTER;
    return GuardAlloc([&] {
        ComPtr<IClass> objectClass;
        helper->get_Class(&objectClass);
        // A class that is no feature class cannot carry dimensions.
        ComPtr<IFeatureClass> featureClass = QueryAs<IFeatureClass>(objectClass.get());
        if (!featureClass) return E_FAIL;
        // Set before ReadProperties, which needs the class for its unit code and for the
        // transformation. No reference is taken, because the class already holds the extension and
        // the two would keep each other alive.
        featureClass_ = featureClass.get();
        properties_ = properties;
        HRESULT hr = ReadProperties(properties);
        if (FAILED(hr)) return hr;
        LookUpFieldIndexes();
        return S_OK;
    });
}

void DimensionClassExtension::LookUpFieldIndexes() {
    for (const DimensionFieldRow& row : kDimensionFields) {
        // A field the class lacks keeps -1 in the table, which tells it apart from a field at
        // index 0.
        LONG index = -1;
        BString name(row.name);
        if (name) featureClass_->FindField(name, &index);
        fieldIndexes_[row.slot] = index;
    }
}

// A set without "VERSION" changes nothing. Everything stored is checked
// before anything changes: a version above the newest, or a reference
// scale or units that are not a finite number, refuse the set (E_FAIL).
HRESULT DimensionClassExtension::ReadProperties(IPropertySet* set) {
    // A null set skips the reading and only makes sure that a style collection exists.
    if (set) {
        Variant version;
        if (!GetProperty(set, kVersionKey, &version)) return S_OK;
        // An empty version value is let through unconverted. Others are converted to 16 bits
        // first, so a stored text "2" passes and a 3 is refused.
        if (version.vt != VT_EMPTY && (FAILED(version.ChangeType(VT_I2)) || version.iVal > kNewestVersion))
            return E_FAIL;
        // The new values gather in locals, so a set refused halfway leaves scale, units and styles
        // as they were. A value the set lacks keeps the current one.
        double scale = referenceScale_;
        LONG units = units_;
        Variant value;
        if (GetProperty(set, kScaleKey, &value)) {
            if (FAILED(value.ChangeType(VT_R8)) || !std::isfinite(value.dblVal)) return E_FAIL;
            scale = value.dblVal;
        }
        value.Clear();
        if (GetProperty(set, kUnitsKey, &value)) {
            if (FAILED(value.ChangeType(VT_I4))) return E_FAIL;
            units = value.lVal;
        }
        // From here on nothing refuses the set, so the old collection can go. A value that holds
        // no usable collection leaves styles_ null, and the check at the end then creates a new
        // one.
        styles_.Reset();
        value.Clear();
        if (!GetProperty(set, kStylesKey, &value))
            CreateObject(CLSID_DimensionStyles, styles_);
        else if ((value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH) && value.punkVal)
            styles_ = QueryAs<IDimensionStyles>(value.punkVal);
        referenceScale_ = scale;
        units_ = units;
        // The unit code has to be known before the transformation is built, because
        // get_ReferenceScaleUnits prefers it to units_.
        classUnits_ = GetClassUnitCode();
        // A transformation already kept is handed out again: it stays the
        // same object.
        ComPtr<ITransformation> transformation;
        // The result is not passed on: a class for which no transformation can be made still loads
        // its other settings.
        if (SUCCEEDED(GetReferenceScaleTransformation(nullptr, &transformation))) transformation_ = transformation;
    }
    if (!styles_) CreateObject(CLSID_DimensionStyles, styles_);
    return S_OK;
}

LONG DimensionClassExtension::GetClassUnitCode() {
    ComPtr<IClassSpatialReference> classReference = QueryAs<IClassSpatialReference>(featureClass_);
    ComPtr<ISpatialReference> sr;
    if (classReference) classReference->get_SpatialReference(&sr);
    // 0 stands for no unit of the class's own and makes get_ReferenceScaleUnits fall back on
    // units_.
    return sr ? LONG(LookupUnitCode(sr.get())) : 0;
}

// ---------------------------------------------------------------- properties
HRESULT STDMETHODCALLTYPE DimensionClassExtension::get_DimensionStyles(IDimensionStyles** styles) {
    if (!styles) return E_POINTER;
    *styles = styles_.get();
    if (*styles) (*styles)->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DimensionClassExtension::UpdateProperties() {
    // Checked before anything is built, so a class in a release that is too old keeps its stored
    // properties unchanged.
    HRESULT hr = CheckWorkspaceRelease();
    if (FAILED(hr)) return hr;
    return GuardAlloc([&] {
        ComPtr<IPropertySet> set;
        HRESULT made = CreateObject(CLSID_PropertySet, set);
        if (FAILED(made)) return made;
        // Version 2 is written only when a style needs it. One style using the script language is
        // enough; without any, the set is stored as version 1.
        const SHORT version = HasPythonExpressionStyle() ? 2 : 1;
        made = SetProperty(set.get(), kVersionKey, Variant(version));
        if (FAILED(made)) return made;
        // The set receives units_ itself, not the class unit that get_ReferenceScaleUnits may
        // answer in its place.
        if (FAILED(SetProperty(set.get(), kStylesKey, Variant(static_cast<IUnknown*>(styles_.get())))) ||
            FAILED(SetProperty(set.get(), kScaleKey, Variant(referenceScale_))) ||
            FAILED(SetProperty(set.get(), kUnitsKey, Variant(units_))))
            return E_FAIL;
        ComPtr<IClassPropertiesEdit> edit = QueryAs<IClassPropertiesEdit>(featureClass_);
        if (!edit) return E_NOINTERFACE;
        made = edit->StoreExtensionProperties(set.get());
        if (FAILED(made)) return made;
        // The stored set is read back so that memory matches it, which also refreshes the class
        // unit code. The store has already succeeded, so the result of this reading does not
        // change the answer.
        ReadProperties(set.get());
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE DimensionClassExtension::ReloadProperties() {
    return GuardAlloc([&] {
        ComPtr<IClass> stored;
        // The interface is asked for by its own identifier but called through IClass, so its
        // method table has to agree with that of IClass up to get_ExtensionProperties.
        if (featureClass_) featureClass_->QueryInterface(IID_IClassStoredProperties, reinterpret_cast<void**>(stored.out()));
        if (!stored) return E_NOINTERFACE;
        // The old set is let go first. If the class hands out none, ReadProperties gets null and
        // leaves scale and units as they are.
        properties_.Reset();
        stored->get_ExtensionProperties(&properties_);
        return ReadProperties(properties_.get());
    });
}

HRESULT DimensionClassExtension::CheckWorkspaceRelease() {
    // -1 means not read yet; once a major number is known, later calls reuse it without asking the
    // workspace.
    if (releaseMajor_ == -1) {
        // A class outside a workspace, or a workspace that tells no release,
        // is not held back; its release stays unread.
        if (!ReadWorkspaceRelease(featureClass_, &releaseMajor_, &releaseMinor_)) return S_OK;
    }
    // The minor number counts only for major 1: release 1.1 is refused, while 1.2 and 2.0 pass.
    if (releaseMajor_ == 1 && releaseMinor_ < 2)
        return ReportError(kOldReleaseError, IDS_OLD_RELEASE, IID_IDimensionClassExtension);
    return S_OK;
}

bool DimensionClassExtension::HasPythonExpressionStyle() {
    // Loaded at the first call and kept for the life of the module.
    static const ::String python = ::String::LoadStringW(IDS_SCRIPT_LANGUAGE, ResourceInstance);
    if (!styles_) return false;
    ComPtr<IEnumDimensionStyle> styles;
    if (FAILED(styles_->get_Styles(&styles)) || !styles) return false;
    // The enumerator is put at its start, so the search covers the whole collection wherever it
    // stood before.
    styles->Reset();
    for (;;) {
        ComPtr<IDimensionStyle> style;
        // Anything but S_OK with a style ends the loop, so a failing enumerator counts as no match
        // and cannot keep it running.
        if (styles->Next(&style) != S_OK || !style) return false;
        ComPtr<IDimensionStyleText> text = QueryAs<IDimensionStyleText>(style.get());
        BString parser;
        // A style without text settings or a parser name is passed over. Case is ignored in the
        // comparison.
        if (text && SUCCEEDED(text->get_ExpressionParserName(&parser)) && parser &&
            python.CompareNoCase(parser) == 0)
            return true;
    }
}

HRESULT STDMETHODCALLTYPE DimensionClassExtension::get_ReferenceScale(double* scale) {
    if (!scale) return E_POINTER;
    *scale = referenceScale_;
    return S_OK;
}

// Neither a negative scale nor one that is not a finite number.
HRESULT STDMETHODCALLTYPE DimensionClassExtension::put_ReferenceScale(double scale) {
    // The finite test is needed beside the sign test because a comparison with NaN is false and
    // would let it through. Zero is accepted.
    if (!std::isfinite(scale) || scale < 0.0) return E_FAIL;
    referenceScale_ = scale;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DimensionClassExtension::get_ReferenceScaleUnits(LONG* units) {
    // The unit of the class's spatial reference wins. A value put through put_ReferenceScaleUnits
    // is therefore answered only while classUnits_ is 0, though UpdateProperties stores it in
    // either case.
    if (!units) return E_POINTER;
    *units = classUnits_ != 0 ? classUnits_ : units_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DimensionClassExtension::put_ReferenceScaleUnits(LONG units) {
    units_ = units;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DimensionClassExtension::get_ReferenceScaleTransformation(ITransformation** transformation) {
    if (!transformation) return E_POINTER;
    *transformation = nullptr;
    // Nothing is built here: until GetReferenceScaleTransformation has succeeded once, the answer
    // is E_FAIL.
    if (!transformation_) return E_FAIL;
    *transformation = transformation_.get();
    transformation_->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DimensionClassExtension::GetFieldIndexTable(LONG** table) {
    // The caller gets the member array itself, indexed by DimensionFieldSlot. It must not free it
    // or use it after the extension is gone.
    if (table) *table = fieldIndexes_;
    return S_OK;
}

// ---------------------------------------------------------------- transformation
bool DimensionClassExtension::FindAnchor(IUnknown* source, ISpatialReference* sr) {
    // The source is a feature's dimension graphic; anything else gives no
    // anchor.
    ComPtr<IDimensionGraphic> graphic = QueryAs<IDimensionGraphic>(source);
    ComPtr<IDimensionShape> shape;
    if (graphic) graphic->get_DimensionShape(&shape);
    ComPtr<IPoint> found = shape ? FirstPointOf(shape.get()) : ComPtr<IPoint>();
    if (!found) return false;
    // One point object is created at first need and reused for later anchors.
    if (!anchor_ && FAILED(CreateObject(CLSID_Point, anchor_))) return false;
    // The coordinates are copied because the projection below changes the point in place;
    // projecting the feature's own point would alter its shape.
    AssignByClone(found.get(), anchor_.get());
    anchor_->Project(sr);
    return true;
}

HRESULT STDMETHODCALLTYPE DimensionClassExtension::GetReferenceScaleTransformation(IUnknown* source,
                                                                                  ITransformation** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Without Init there is no class to take a spatial reference from.
    if (!featureClass_) return E_FAIL;
    ComPtr<IClassSpatialReference> classReference = QueryAs<IClassSpatialReference>(featureClass_);
    if (!classReference) return E_FAIL;
    return GuardAlloc([&] {
        // A class without a spatial reference still measures: the extent is
        // then the whole range and no anchor is placed.
        ComPtr<ISpatialReference> sr;
        classReference->get_SpatialReference(&sr);
        const bool anchorable =
            source && sr && (QueryAs<ISpatialReference3>(sr.get()) || QueryAs<IProjectedCoordinateSystem>(sr.get()));
        // The anchor is found before the branch below because both ways use it: a kept
        // transformation is moved to it, a new one is built around it.
        const bool anchored = anchorable && FindAnchor(source, sr.get());

        if (transformation_) {
            ComPtr<IDisplayTransformation> display;
            transformation_->QueryInterface(IID_IDisplayTransformationSuite, reinterpret_cast<void**>(display.out()));
            // Without an anchor the kept transformation is handed out where it last stood.
            if (anchored && display) {
                // The visible bounds are what features measure and draw in:
                // they move with the anchor, and the full bounds with them.
                ComPtr<IEnvelope> visible;
                display->get_VisibleBounds(&visible);
                if (visible) {
                    visible->CenterAtPoint(anchor_.get());
                    // Updates are held back while both bounds change, so they take effect
                    // together, and are allowed again before the transformation is handed out.
                    display->put_SuspendUpdate(VARIANT_TRUE);
                    display->put_Bounds(visible.get());
                    display->put_VisibleBounds(visible.get());
                    display->put_SuspendUpdate(VARIANT_FALSE);
                }
            }
            *out = transformation_.get();
            transformation_->AddRef();
            return S_OK;
        }

        LONG units = 0;
        double scale = 0;
        // The getters are used instead of the members so that the class unit takes precedence here
        // too.
        get_ReferenceScaleUnits(&units);
        get_ReferenceScale(&scale);
        WKSEnvelope extent = ReferenceScaleExtent(sr.get(), scale, units);

        ComPtr<IEnvelope> envelope;
        HRESULT hr = CreateObject(CLSID_Envelope, envelope);
        if (FAILED(hr)) return hr;
        envelope->PutWKSCoords(&extent);
        envelope->putref_SpatialReference(sr.get());
        // Centring moves the envelope without changing its size. The anchor was projected into the
        // same spatial reference, so its coordinates fit.
        if (anchored) envelope->CenterAtPoint(anchor_.get());

        ComPtr<IDisplayTransformation> display;
        hr = TsCreateInstance(CLSID_DeviceTransformation, nullptr, 23, IID_IDisplayTransformationSuite,
                              reinterpret_cast<void**>(display.out()));
        // A creation that succeeds without handing out an object is turned into a failure before
        // the pointer is used.
        if (SUCCEEDED(hr) && !display) hr = E_FAIL;
        if (FAILED(hr)) return hr;
        RECT frame{0, 0, kReferenceFrameSide, kReferenceFrameSide};
        display->put_SuspendUpdate(VARIANT_TRUE);
        display->putref_MapSpatialReference(sr.get());
        display->put_Bounds(envelope.get());
        display->put_VisibleBounds(envelope.get());
        display->put_DeviceFrame(&frame);
        display->put_Resolution(kReferenceFrameResolution);
        display->put_Units(keloUnits(units));
        // Scale and reference scale get the same value, so their ratio is 1 and sizes given at the
        // reference scale are neither enlarged nor reduced.
        display->put_ReferenceScale(scale);
        display->put_Scale(scale);
        display->put_SuspendUpdate(VARIANT_FALSE);

        ComPtr<ITransformation> transformation = QueryAs<ITransformation>(display.get());
        if (!transformation) return E_NOINTERFACE;
        // Kept only when completely set up, so a failure above leaves none and the next call
        // starts afresh. The member takes its own reference, and Detach passes the local one to
        // the caller.
        transformation_ = transformation;
        *out = transformation.Detach();
        return S_OK;
    });
}

// ---------------------------------------------------------------- custom-feature records
HRESULT STDMETHODCALLTYPE DimensionClassExtension::WriteHeader(IStream* stream) {
    // ReadHeader compares with this same identifier; the two have to stay alike for stored records
    // to be recognised.
    return WriteCustomFeaturesHeader(stream, kClsid);
}

HRESULT STDMETHODCALLTYPE DimensionClassExtension::ReadHeader(IStream* stream, VARIANT_BOOL* ours) {
    return ReadCustomFeaturesHeader(stream, kClsid, ours);
}

// A getter that hands nothing out leaves the value set before it: style id
// -1, everything else 0. A shape record that cannot be written fails the
// record rather than leaving it cut.
HRESULT STDMETHODCALLTYPE DimensionClassExtension::SaveFeature(IStream* stream, IFeature* feature) {
    if (!stream) return E_POINTER;
    // The feature is checked before Begin, so an object that is no dimension leaves the stream
    // untouched.
    ComPtr<IDimensionFeature> dimension = QueryAs<IDimensionFeature>(feature);
    if (!dimension) return E_FAIL;
    CustomFeatureRecordWriter record;
    if (FAILED(record.Begin(stream))) return E_FAIL;
    LONG styleId = -1, type = 0, dimensionLine = 0, extensionLine = 0, marker = 0;
    VARIANT_BOOL useCustom = VARIANT_FALSE;
    double customLength = 0.0;
    ComPtr<IDimensionShape> shape;
    dimension->get_StyleID(&styleId);
    dimension->get_DimensionShape(&shape);
    dimension->get_DimensionType(&type);
    dimension->get_UseCustomLength(&useCustom);
    dimension->get_CustomLength(&customLength);
    dimension->get_DimensionLineDisplay(&dimensionLine);
    dimension->get_ExtensionLineDisplay(&extensionLine);
    dimension->get_MarkerDisplay(&marker);
    const SHORT useCustomValue = useCustom;
    // LoadFeature reads in exactly this order and these widths. Beside the shape, the values take
    // 4 + 4 + 2 + 8 + 4 + 4 + 4 = 30 bytes, so a shape of 100 bytes gives a record length of 130.
    if (FAILED(TsStreamWrite(stream, &styleId)) || FAILED(SaveObject(shape.get(), stream, FALSE)) ||
        FAILED(TsStreamWrite(stream, &type)) || FAILED(TsStreamWrite(stream, &useCustomValue)) ||
        FAILED(TsStreamWrite(stream, &customLength)) || FAILED(TsStreamWrite(stream, &dimensionLine)) ||
        FAILED(TsStreamWrite(stream, &extensionLine)) || FAILED(TsStreamWrite(stream, &marker)))
        return E_FAIL;
    return record.End();
}

// The style id goes first: putting it clears the feature's display
// overrides, which the display values then set again. Reading stays within
// the record: one read short is skipped to its end, one that reads past it
// is refused, and so is a shape record that cannot be read.
HRESULT STDMETHODCALLTYPE DimensionClassExtension::LoadFeature(IStream* stream, IFeature* feature) {
    if (!stream) return E_POINTER;
    CustomFeatureRecordReader record;
    HRESULT hr = record.Begin(stream);
    if (FAILED(hr)) return hr;
    ComPtr<IDimensionFeature> dimension = QueryAs<IDimensionFeature>(feature);
    // The record is passed over even though nothing can be loaded from it, so that the stream
    // stands at the next one.
    if (!dimension) return record.Skip();
    LONG styleId = 0, type = 0, dimensionLine = 0, extensionLine = 0, marker = 0;
    SHORT useCustom = 0;
    double customLength = 0;
    if (FAILED(hr = TsStreamRead(stream, &styleId))) return hr;
    dimension->put_StyleID(styleId);
    ComPtr<IDimensionShape> shape;
    // The shape tells its own extent only by being read, so the values behind it cannot be reached
    // if it fails.
    if (FAILED(hr = LoadObject(&shape, stream))) return hr;
    dimension->putref_DimensionShape(shape.get());
    if (FAILED(hr = TsStreamRead(stream, &type))) return hr;
    dimension->put_DimensionType(type);
    if (FAILED(hr = TsStreamRead(stream, &useCustom))) return hr;
    dimension->put_UseCustomLength(VARIANT_BOOL(useCustom));
    if (FAILED(hr = TsStreamRead(stream, &customLength))) return hr;
    dimension->put_CustomLength(customLength);
    // All three display values are read before the first is put, so a failed read among them
    // leaves none of them set.
    if (FAILED(hr = TsStreamRead(stream, &dimensionLine)) || FAILED(hr = TsStreamRead(stream, &extensionLine)) ||
        FAILED(hr = TsStreamRead(stream, &marker)))
        return hr;
    dimension->put_DimensionLineDisplay(dimensionLine);
    dimension->put_ExtensionLineDisplay(extensionLine);
    dimension->put_MarkerDisplay(marker);
    // If the length is 130 but only 120 bytes were read, this moves on by the other 10; having
    // read 131 would give E_FAIL.
    return record.End();
}

}  // namespace grivex
