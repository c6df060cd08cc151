// The AMF serializer base and the geometry-type words (see platform/vlscore.h).
#include <iterator>

#include "platform/tessum.h"
#include "platform/vlscore.h"

// Ends the function with any writer answer other than S_OK.
#define VLS_STEP(call)                   \
    do {                                 \
        HRESULT step_ = (call);          \
        if (step_ != S_OK) return step_; \
    } while (0)

namespace {

constexpr const WCHAR* kFieldClass = u"com.kelo.vls.Field";
constexpr const WCHAR* kFeatureClass = u"com.kelo.vls.Feature";
constexpr const WCHAR* kSpatialReferenceClass = u"com.kelo.vls.SpatialReference";
// Values are written without their names, so whoever calls StartField must write them in exactly
// this order.
constexpr const WCHAR* kFieldMembers[] = {u"name", u"alias", u"type", u"length"};
constexpr const WCHAR* kFeatureMembers[] = {u"attributes", u"geometry"};
// WriteSpatialReferenceInternal writes its two values in this order; change both together.
constexpr const WCHAR* kSpatialReferenceMembers[] = {u"wkid", u"wkt"};

// The geometry kinds the base writes, with their class aliases and the
// members of their coordinates.
struct GeometryKind {
    keloGeometryType type;
    const WCHAR* classAlias;
    const WCHAR* members[4];
    // How many entries of members are used; the rest are null. For Point and Envelope it is also
    // the number of doubles written.
    LONG memberCount;
};
// The position in this table is also the first index into geometryTraits_, and the search stops at
// kGeometryKinds, so a new kind needs that constant raised as well.
constexpr GeometryKind kKinds[] = {
    {keloGeometryPoint, u"com.kelo.vls.geometry.Point", {u"x", u"y"}, 2},
    {keloGeometryEnvelope, u"com.kelo.vls.geometry.Envelope", {u"xmin", u"ymin", u"xmax", u"ymax"}, 4},
    {keloGeometryMultipoint, u"com.kelo.vls.geometry.Multipoint", {u"points"}, 1},
    {keloGeometryPolyline, u"com.kelo.vls.geometry.Polyline", {u"points"}, 1},
    {keloGeometryPolygon, u"com.kelo.vls.geometry.Polygon", {u"points"}, 1},
    {keloGeometryMultiPatch, u"com.kelo.vls.geometry.MultiPatch", {u"points"}, 1},
};

struct TypeWord {
    keloGeometryType type;
    const WCHAR* word;
};
// The values have gaps (8, 10 and 12 are not there), so the table is searched by type and must not
// be indexed by it.
constexpr TypeWord kTypeWords[] = {
    {keloGeometryType(0), u"keloGeometryNull"},       {keloGeometryType(1), u"keloGeometryPoint"},
    {keloGeometryType(2), u"keloGeometryMultipoint"}, {keloGeometryType(3), u"keloGeometryPolyline"},
    {keloGeometryType(4), u"keloGeometryPolygon"},    {keloGeometryType(5), u"keloGeometryEnvelope"},
    {keloGeometryType(6), u"keloGeometryPath"},       {keloGeometryType(7), u"keloGeometryAny"},
    {keloGeometryType(9), u"keloGeometryMultiPatch"}, {keloGeometryType(11), u"keloGeometryRing"},
    {keloGeometryType(13), u"keloGeometryLine"},      {keloGeometryType(14), u"keloGeometryCircularArc"},
    {keloGeometryType(15), u"keloGeometryBezier3Curve"}, {keloGeometryType(16), u"keloGeometryEllipticArc"},
    {keloGeometryType(17), u"keloGeometryBag"},       {keloGeometryType(18), u"keloGeometryTriangleStrip"},
    {keloGeometryType(19), u"keloGeometryTriangleFan"}, {keloGeometryType(20), u"keloGeometryRay"},
    {keloGeometryType(21), u"keloGeometrySphere"},    {keloGeometryType(22), u"keloGeometryTriangles"},
};

// An option read from the set as the type vt; S_FALSE when it is absent.
HRESULT Option(IPropertySet* options, const WCHAR* key, VARTYPE vt, Variant* value) {
    // S_FALSE is a success code: it passes the FAILED test in Init, which then uses the default
    // because the answer is not S_OK.
    if (!options) return S_FALSE;
    BString name(key);
    if (!name) return E_OUTOFMEMORY;
    Variant read;
    // A property that cannot be read is treated like a missing one, and so is an empty value.
    if (FAILED(options->GetProperty(name, &read)) || read.vt == VT_EMPTY) return S_FALSE;
    // Other types are accepted when they convert, so the text "500" serves as the integer 500.
    // Only a failed conversion makes the option invalid.
    if (FAILED(VariantChangeType(value, &read, 0, vt))) return E_INVALIDARG;
    return S_OK;
}

}  // namespace

const WCHAR* const AMFSerializerVlsImpl::gGeometryTypeName = u"geometryType";
const WCHAR* const AMFSerializerVlsImpl::gSRName = u"spatialReference";
const WCHAR* const AMFSerializerVlsImpl::gFieldsName = u"fields";
const WCHAR* const AMFSerializerVlsImpl::gExceededTransferLimitName = u"exceededTransferLimit";
const WCHAR* const AMFSerializerVlsImpl::gReturnGeometryOption = u"ReturnGeometry";
const WCHAR* const AMFSerializerVlsImpl::gReturnFieldsOption = u"ReturnFields";
const WCHAR* const AMFSerializerVlsImpl::gTransferLimitOption = u"TransferLimit";
const WCHAR* const AMFSerializerVlsImpl::gGeometrySpatialReferenceOption = u"GeometrySpatialReference";

const WCHAR* ConvertGeometryTypeToXMLString(keloGeometryType type) {
    for (const TypeWord& w : kTypeWords)
        if (w.type == type) return w.word;
    // For example, 8 has no entry and gives null.
    return nullptr;
}

// StartClassObject takes any index other than -1 as traits already written, so all 24 entries (6
// kinds, with and without reference, with and without type word) must start at -1.
AMFSerializerVlsImpl::AMFSerializerVlsImpl() {
    for (auto& kind : geometryTraits_)
        for (auto& flags : kind)
            for (LONG& index : flags) index = -1;
}

// Gives back the reference that Init took.
AMFSerializerVlsImpl::~AMFSerializerVlsImpl() {
    if (writer_) writer_->Release();
}

// All options are read and checked before any member changes, so a failing call leaves the writer
// and settings of an earlier Init in place.
HRESULT AMFSerializerVlsImpl::Init(IAMFWriter* writer, IPropertySet* options) {
    if (!writer) return E_POINTER;
    Variant returnGeometry, returnFields, limit, geometryOption;
    // The order of these entries is the order in which results is indexed below.
    HRESULT results[] = {
        Option(options, gReturnGeometryOption, VT_BOOL, &returnGeometry),
        Option(options, gReturnFieldsOption, VT_BOOL, &returnFields),
        Option(options, gTransferLimitOption, VT_I4, &limit),
        Option(options, gGeometrySpatialReferenceOption, VT_BOOL, &geometryOption),
    };
    for (HRESULT hr : results)
        if (FAILED(hr)) return hr;
    returnGeometry_ = results[0] == S_OK ? returnGeometry.boolVal != VARIANT_FALSE : true;
    returnFields_ = results[1] == S_OK ? returnFields.boolVal != VARIANT_FALSE : true;
    transferLimit_ = results[2] == S_OK ? limit.lVal : -1;
    geometryOption_ = results[3] == S_OK ? geometryOption.boolVal != VARIANT_FALSE : false;
    // The new reference is taken before the old one is released, so passing the same writer again
    // cannot destroy it in between.
    writer->AddRef();
    if (writer_) writer_->Release();
    writer_ = writer;
    return S_OK;
}

// ---------------------------------------------------------------- objects
HRESULT AMFSerializerVlsImpl::WriteText(const WCHAR* text) {
    if (!writer_) return E_UNEXPECTED;
    BString value(text);
    // A null text is passed on as a null string; only a copy that failed for a real text is an
    // error.
    if (text && !value) return E_OUTOFMEMORY;
    LONG reference = -1;
    return writer_->WriteStringValue(value, &reference);
}

HRESULT AMFSerializerVlsImpl::WriteName(const WCHAR* name) {
    if (!writer_) return E_UNEXPECTED;
    // Null is replaced by the empty text first, so a null string after this can only mean that
    // memory ran out.
    BString text(name ? name : u"");
    if (!text) return E_OUTOFMEMORY;
    return writer_->WriteMemberName(text);
}

// Opens an object and leaves its values and EndObject to the caller. The first call with a
// traitIndex of -1 writes alias, member count and names, and the writer fills in the index; later
// calls with the same variable write just a reference to it.
HRESULT AMFSerializerVlsImpl::StartClassObject(LONG& traitIndex, const WCHAR* classAlias, const WCHAR* const* names,
                                               LONG count, bool dynamic) {
    if (!writer_) return E_UNEXPECTED;
    // The names are not compared with those written before, so a traitIndex variable must belong
    // to one class and one member list.
    if (traitIndex != -1) return writer_->StartObjectByTraitReference(traitIndex);
    BString alias(classAlias);
    if (classAlias && !alias) return E_OUTOFMEMORY;
    VLS_STEP(writer_->StartObjectWithTraits(alias, count, dynamic ? VARIANT_TRUE : VARIANT_FALSE, &traitIndex));
    for (LONG i = 0; i < count; ++i) VLS_STEP(WriteName(names[i]));
    // The member list has to be closed before the caller writes the first value.
    return writer_->EndTraitMembers();
}

HRESULT AMFSerializerVlsImpl::StartField(LONG& traitIndex) {
    return StartClassObject(traitIndex, kFieldClass, kFieldMembers, LONG(std::size(kFieldMembers)), false);
}

HRESULT AMFSerializerVlsImpl::StartFeature(LONG& traitIndex) {
    return StartClassObject(traitIndex, kFeatureClass, kFeatureMembers, LONG(std::size(kFeatureMembers)), false);
}

// Writes null, or an object with the code and the text. The member name is ignored; the index is
// passed by reference so that it is kept for the next spatial reference.
HRESULT AMFSerializerVlsImpl::WriteSpatialReferenceInternal(const WCHAR*, ISpatialReference* reference,
                                                            LONG& traitIndex) {
    if (!writer_) return E_UNEXPECTED;
    if (!reference) return writer_->WriteNull();
    LONG code = 0;
    BString wkt;
    // The answers of both getters are not looked at: a value left at 0 or empty is written as null
    // below.
    reference->get_FactoryCode(&code);
    reference->get_WKT(&wkt);
    VLS_STEP(StartClassObject(traitIndex, kSpatialReferenceClass, kSpatialReferenceMembers,
                              LONG(std::size(kSpatialReferenceMembers)), false));
    // A reference with code 4326 and no text becomes 4326 followed by null. Both values are always
    // written, because the traits promise two.
    VLS_STEP(code != 0 ? writer_->WriteInteger(code) : writer_->WriteNull());
    VLS_STEP(wkt.Length() > 0 ? WriteText(wkt) : writer_->WriteNull());
    return writer_->EndObject();
}

// Finds the kind in kKinds, opens an object with the members the flags ask for, then writes the
// values in the order of those names: type word, coordinates, spatial reference.
HRESULT AMFSerializerVlsImpl::WriteGeometryInternal(IGeometry* geometry, bool withSpatialReference,
                                                    bool withGeometryType) {
    if (!writer_) return E_UNEXPECTED;
    // Starts as true, so a geometry that leaves the value unset counts as empty and is written as
    // null.
    VARIANT_BOOL empty = VARIANT_TRUE;
    if (!geometry || FAILED(geometry->get_IsEmpty(&empty)) || empty != VARIANT_FALSE) return writer_->WriteNull();
    keloGeometryType type = keloGeometryNull;
    geometry->get_GeometryType(&type);
    int kind = 0;
    while (kind < kGeometryKinds && kKinds[kind].type != type) ++kind;
    // Checked before the object is opened, so an unlisted kind leaves nothing in the writer.
    if (kind == kGeometryKinds) return E_NOTIMPL;
    const GeometryKind& k = kKinds[kind];

    // The members of this kind with the flags asked for.
    const WCHAR* names[6];
    // Six names are the most there can be: the type word, the four sides of an envelope and the
    // spatial reference.
    LONG count = 0;
    if (withGeometryType) names[count++] = gGeometryTypeName;
    for (LONG i = 0; i < k.memberCount; ++i) names[count++] = k.members[i];
    if (withSpatialReference) names[count++] = gSRName;
    // Each combination of flags has a different member list and so needs its own trait index. A
    // point with both flags has geometryType, x, y, spatialReference; without them it has just x
    // and y.
    VLS_STEP(StartClassObject(geometryTraits_[kind][withSpatialReference][withGeometryType], k.classAlias, names,
                              count, false));

    if (withGeometryType) VLS_STEP(WriteText(ConvertGeometryTypeToXMLString(type)));
    if (type == keloGeometryPoint || type == keloGeometryEnvelope) {
        double c[4] = {};
        // Stays in place when the geometry does not offer the interface for its kind, and is then
        // returned below.
        HRESULT hr = E_NOINTERFACE;
        if (type == keloGeometryPoint) {
            IPoint* point = nullptr;
            if (SUCCEEDED(geometry->QueryInterface(IID_IPoint, reinterpret_cast<void**>(&point)))) {
                hr = point->QueryCoords(&c[0], &c[1]);
                point->Release();
            }
        } else {
            IEnvelope* envelope = nullptr;
            if (SUCCEEDED(geometry->QueryInterface(IID_IEnvelope, reinterpret_cast<void**>(&envelope)))) {
                hr = envelope->QueryCoords(&c[0], &c[1], &c[2], &c[3]);
                envelope->Release();
            }
        }
        if (FAILED(hr)) return hr;
        // A point writes c[0] and c[1], an envelope all four.
        for (LONG i = 0; i < k.memberCount; ++i) VLS_STEP(writer_->WriteDouble(c[i]));
    } else {
        IPointList* points = nullptr;
        if (FAILED(geometry->QueryInterface(IID_IPointList, reinterpret_cast<void**>(&points)))) return E_NOTIMPL;
        // The answer is kept in hr so that points is released before VLS_STEP can leave the
        // function.
        HRESULT hr = WritePoints(points);
        points->Release();
        VLS_STEP(hr);
    }
    if (withSpatialReference) {
        ISpatialReference* reference = nullptr;
        // Stays null for a geometry that gives no reference; the member is then written as null,
        // since the traits already name it.
        geometry->get_SpatialReference(&reference);
        // As with the points, the release comes before the answer is tested.
        HRESULT hr = WriteSpatialReferenceInternal(gSRName, reference, spatialReferenceTrait_);
        if (reference) reference->Release();
        VLS_STEP(hr);
    }
    return writer_->EndObject();
}

// Writes an outer array with one [x, y] array per point, each closed before the next begins. No
// points give an empty array. The caller has already checked writer_.
HRESULT AMFSerializerVlsImpl::WritePoints(IPointList* points) {
    LONG count = 0;
    HRESULT hr = points->get_PointCount(&count);
    if (FAILED(hr)) return hr;
    VLS_STEP(writer_->StartArray(count));
    VLS_STEP(writer_->EndArrayHeader());
    for (LONG i = 0; i < count; ++i) {
        double x = 0, y = 0;
        // Answers of the geometry are tested with FAILED, so S_FALSE goes on, while any writer
        // answer other than S_OK ends the work.
        hr = points->QueryXY(i, &x, &y);
        if (FAILED(hr)) return hr;
        VLS_STEP(writer_->StartArray(2));
        VLS_STEP(writer_->EndArrayHeader());
        VLS_STEP(writer_->WriteDouble(x));
        VLS_STEP(writer_->WriteDouble(y));
        VLS_STEP(writer_->EndArray());
    }
    return writer_->EndArray();
}

// ---------------------------------------------------------------- IExternalSerializerVls
HRESULT AMFSerializerVlsImpl::WriteSpatialReference(BSTR, ISpatialReference* reference) {
    // Uses the same trait index as the references inside geometries, so whichever comes first
    // writes the traits and the others refer to them.
    return WriteSpatialReferenceInternal(gSRName, reference, spatialReferenceTrait_);
}
HRESULT AMFSerializerVlsImpl::WriteGeometry(BSTR, IGeometry* geometry) {
    // The type word is always included, the spatial reference only by option. returnGeometry_ is
    // not consulted here.
    return WriteGeometryInternal(geometry, geometryOption_, true);
}
HRESULT AMFSerializerVlsImpl::WriteRow(BSTR, IUnknown*) {
    return E_NOTIMPL;
}
HRESULT AMFSerializerVlsImpl::WriteRecordSet(BSTR, IUnknown*) {
    return E_NOTIMPL;
}
HRESULT AMFSerializerVlsImpl::WriteErrorObject(BSTR, HRESULT, BSTR) {
    return E_NOTIMPL;
}
HRESULT AMFSerializerVlsImpl::GetErrorObject(IUnknown** error) {
    // The out pointer is cleared even though the call fails, so the caller is not left with a
    // stray pointer to release.
    if (error) *error = nullptr;
    return E_NOTIMPL;
}
// This and the four envelope methods after it write nothing to the writer; they are virtual, so a
// derived serializer can supply them.
HRESULT AMFSerializerVlsImpl::WriteAMF0MessageVersion(SHORT) {
    return E_NOTIMPL;
}
HRESULT AMFSerializerVlsImpl::WriteAMF0HeaderCount(SHORT) {
    return E_NOTIMPL;
}
HRESULT AMFSerializerVlsImpl::WriteAMF0Header(BSTR, VARIANT_BOOL) {
    return E_NOTIMPL;
}
HRESULT AMFSerializerVlsImpl::WriteAMF0MessageCount(SHORT) {
    return E_NOTIMPL;
}
HRESULT AMFSerializerVlsImpl::WriteAMF0MessageHeader(BSTR, BSTR) {
    return E_NOTIMPL;
}
