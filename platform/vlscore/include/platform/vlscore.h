// Stand-in for the suite's feature-database core library: the AMF
// serializer base (and, at the end, the copy of a row buffer), on which serializers of feature results write fields,
// features, geometries and spatial references through an AMF writer
// (platform/amf.h), and the geometry-type words.
//
// A serializer lives on its caller's stack for one request: it is set up
// with Init (the writer and the options) and then writes one result. The
// base writes these objects (traits are written with the first object of a
// kind and referred to by index after; class aliases below):
//   field          "com.kelo.vls.Field": sealed name, alias, type, length
//                  (StartField writes the traits; the caller the values)
//   feature        "com.kelo.vls.Feature": sealed attributes, geometry
//                  (StartFeature; the caller the values)
//   spatial ref.   "com.kelo.vls.SpatialReference": sealed wkid (integer,
//                  null for 0), wkt (string, null when empty); a null
//                  reference is written as null
//   geometries     "com.kelo.vls.geometry.<Kind>", Kind Point (sealed x, y),
//                  Envelope (xmin, ymin, xmax, ymax), Multipoint, Polyline,
//                  Polygon or MultiPatch (points: an array of [x, y]
//                  arrays); coordinates as doubles. With the geometry-type
//                  flag the word of the type comes first ("geometryType"),
//                  with the spatial-reference flag the geometry's reference
//                  last ("spatialReference"). A null or empty geometry is
//                  written as null; a kind not listed is E_NOTIMPL.
// Every writer answer other than S_OK (S_FALSE too) ends the work and is
// returned as it is.
//
// Options (an IPropertySet given to Init; a missing set or key gives the
// default; a value that does not convert to the option's type fails Init
// with E_INVALIDARG):
//   "ReturnGeometry"            boolean, default true
//   "ReturnFields"              boolean, default true
//   "TransferLimit"             integer, default -1: the most records a
//                               result writes (a limit never reached, such
//                               as a negative one, leaves none out)
//   "GeometrySpatialReference"  boolean, default false: geometries carry
//                               their own spatial reference
#pragma once

#include "platform/amf.h"
#include "platform/geometry.h"
#include "platform/objects.h"

#if defined(VLSCORE_BUILD)
#define VLSCORE_API __attribute__((visibility("default")))
#else
#define VLSCORE_API
#endif

// The word of a geometry type ("keloGeometryPoint", ...), or null for a
// value that has none.
VLSCORE_API const WCHAR* ConvertGeometryTypeToXMLString(keloGeometryType type);

// What a serializer of feature results offers its callers. The operations
// that this stand-in does not write answer E_NOTIMPL.
KCOM_INTERFACE_IID(IExternalSerializerVls, "{235A78EA-C0FE-4800-826B-E5CE99470A38}");
struct IExternalSerializerVls : IUnknown {
    STDMETHOD(WriteSpatialReference)(BSTR name, ISpatialReference* reference) = 0;  // 3
    STDMETHOD(WriteGeometry)(BSTR name, IGeometry* geometry) = 0;                   // 4
    STDMETHOD(WriteRow)(BSTR name, IUnknown* row) = 0;                              // 5
    STDMETHOD(WriteRecordSet)(BSTR name, IUnknown* records) = 0;                    // 6
    STDMETHOD(WriteErrorObject)(BSTR name, HRESULT error, BSTR message) = 0;        // 7
    STDMETHOD(GetErrorObject)(IUnknown** error) = 0;                                // 8
};

class VLSCORE_API AMFSerializerVlsImpl : public IExternalSerializerVls {
public:
    // Member names that derived serializers write.
    static const WCHAR* const gGeometryTypeName;           // "geometryType"
    static const WCHAR* const gSRName;                     // "spatialReference"
    static const WCHAR* const gFieldsName;                 // "fields"
    static const WCHAR* const gExceededTransferLimitName;  // "exceededTransferLimit"
    // Option keys read by Init.
    static const WCHAR* const gReturnGeometryOption;
    static const WCHAR* const gReturnFieldsOption;
    static const WCHAR* const gTransferLimitOption;
    static const WCHAR* const gGeometrySpatialReferenceOption;

    AMFSerializerVlsImpl();
    AMFSerializerVlsImpl(const AMFSerializerVlsImpl&) = delete;
    AMFSerializerVlsImpl& operator=(const AMFSerializerVlsImpl&) = delete;

    // IExternalSerializerVls: a spatial reference or a geometry written as
    // the base writes them (the name is not written: members are written by
    // the traits of their holder).
    HRESULT STDMETHODCALLTYPE WriteSpatialReference(BSTR name, ISpatialReference* reference) override;
    HRESULT STDMETHODCALLTYPE WriteGeometry(BSTR name, IGeometry* geometry) override;
    HRESULT STDMETHODCALLTYPE WriteRow(BSTR name, IUnknown* row) override;
    HRESULT STDMETHODCALLTYPE WriteRecordSet(BSTR name, IUnknown* records) override;
    HRESULT STDMETHODCALLTYPE WriteErrorObject(BSTR name, HRESULT error, BSTR message) override;
    HRESULT STDMETHODCALLTYPE GetErrorObject(IUnknown** error) override;

    virtual ~AMFSerializerVlsImpl();
    // The AMF0 message envelope, which this stand-in does not write.
    virtual HRESULT WriteAMF0MessageVersion(SHORT version);
    virtual HRESULT WriteAMF0HeaderCount(SHORT count);
    virtual HRESULT WriteAMF0Header(BSTR name, VARIANT_BOOL mustUnderstand);
    virtual HRESULT WriteAMF0MessageCount(SHORT count);
    virtual HRESULT WriteAMF0MessageHeader(BSTR target, BSTR response);

    // Keeps the writer (with a reference) and reads the options: S_OK,
    // E_POINTER for a null writer, E_INVALIDARG for an option of the wrong
    // type (nothing kept then).
    HRESULT Init(IAMFWriter* writer, IPropertySet* options);

protected:
    // An object of a class: its traits inline when traitIndex is -1 (which
    // receives their index), else by reference to traitIndex.
    HRESULT StartClassObject(LONG& traitIndex, const WCHAR* classAlias, const WCHAR* const* names, LONG count,
                             bool dynamic);
    // A string value (slot -1: the writer looks the text up itself) and a
    // member name, from plain texts (null: the empty text).
    HRESULT WriteText(const WCHAR* text);
    HRESULT WriteName(const WCHAR* name);
    HRESULT StartField(LONG& traitIndex);
    HRESULT StartFeature(LONG& traitIndex);
    HRESULT WriteGeometryInternal(IGeometry* geometry, bool withSpatialReference, bool withGeometryType);
    HRESULT WriteSpatialReferenceInternal(const WCHAR* memberName, ISpatialReference* reference, LONG& traitIndex);

    IAMFWriter* writer_ = nullptr;  // held with a reference
    bool returnGeometry_ = true;    // write geometry types, references and geometries
    bool geometryOption_ = false;   // geometries carry their own spatial reference
    LONG transferLimit_ = -1;       // the most records written
    bool returnFields_ = true;      // write the field definitions
    LONG spatialReferenceTrait_ = -1;

private:
    HRESULT WritePoints(IPointList* points);
    // Trait indexes of the geometry kinds, per flag combination (-1: none
    // written yet).
    static constexpr int kGeometryKinds = 6;
    LONG geometryTraits_[kGeometryKinds][2][2];
};

// ---------------------------------------------------------------- row copies
struct IRowBuffer;

class VLSCORE_API FdaCoreUtil {
public:
    // Copies the values at the listed field positions (the list ends at
    // the first -1) from source to target: only positions that both
    // buffers have, and not the target's object-id field or fields it
    // does not let be edited, which belong to the target. E_POINTER for a
    // null argument; the first failure of reading or writing a value is
    // returned (the values before it stay copied).
    static HRESULT CopyRowBuffer(IRowBuffer* source, IRowBuffer* target, const LONG* positions);
};
