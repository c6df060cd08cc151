// Stand-in for the suite's map library: table and row lookups in maps, scale conversion, the image exporter utility and result serializers.
#pragma once

#include "platform/system.h"
#include "platform/tessum.h"

#if defined(SALLOWE_BUILD)
#define SALLOWE_API __attribute__((visibility("default")))
#else
#define SALLOWE_API
#endif

#include "platform/carto.h"
#include "platform/data.h"

// The layers and standalone tables of a map that show a table (the same
// object as the layer's table, its feature class or the standalone table's
// table), in map order: layers first, then standalone tables. Hands out an
// array, empty when none shows it; E_POINTER for a null map, table or out.
SALLOWE_API HRESULT FindTableInMap(IBasicMap* map, ITable* table, IArray** found);

// The index of the field that names a row: the display field of the map
// element given (ExpressionHelper::GetDisplayField), else of the first
// element of the map that shows the row's table; without one, the row's
// first string field; -1 when there is none.
SALLOWE_API LONG FindRowName(IBasicMap* map, IRow* row, IUnknown* element);

// The group layers of a map that hold a layer, directly or through other
// group layers: outermost first (a layer of the map itself, then each group
// inside it, down to the layer's own parent). For a layer held in several
// places, the path to the first in map order; none for a layer at the map's
// top level or not in the map. Groups nested deeper than 64 are not looked
// into. The list is a plain array from CoTaskMemAlloc, each element with a
// reference added: the caller releases each and frees the array (null when
// the count is 0). E_POINTER for a null map, layer or out (count 0, null).
SALLOWE_API HRESULT CollectParents(IBasicMap* map, ILayer* layer, LONG* count, ICompositeLayer*** parents);

// The JSON writer of related-record sets (the map library's serializer of
// relate results): made by its caller for one set, set up with Init and
// called once.
//
// Init keeps the writer (a reference added; the options are not read: the
// JSON form has no choices). WriteRelatedRecordSet writes the set as one
// JSON object: the member of that name of the object the writer has open,
// or, for a null or empty name, the top value (or the next item of an open
// array). See docs/FORMATS.md for the members.
struct IJSONWriter;
struct IPropertySet;
struct IRelatedRecordSet;
class SALLOWE_API JSONSerializerTolvar {
public:
    JSONSerializerTolvar();
    ~JSONSerializerTolvar();
    JSONSerializerTolvar(const JSONSerializerTolvar&) = delete;
    JSONSerializerTolvar& operator=(const JSONSerializerTolvar&) = delete;

    // E_POINTER for a null writer, else S_OK (or the answer a test chose,
    // SalloweTestSetJsonInitAnswer, keeping nothing).
    HRESULT Init(IJSONWriter* writer, IPropertySet* options);
    // E_POINTER for a null set, E_UNEXPECTED before a successful Init,
    // E_FAIL for a null group or record or a field that cannot be had,
    // E_UNEXPECTED for a record whose value count is not the fields' count,
    // DISP_E_BADVARTYPE for a value JSON cannot carry; otherwise the first
    // failure of the set, its objects or the writer (what was written
    // before stays written).
    HRESULT WriteRelatedRecordSet(const WCHAR* name, IRelatedRecordSet* set);

private:
    IJSONWriter* writer_ = nullptr;
};

// Test hook: the answer Init gives for a writer that is given, in place of
// S_OK (S_OK again: the normal answer). Answers the one set before.
SALLOWE_API HRESULT SalloweTestSetJsonInitAnswer(HRESULT answer);

struct ISpatialReference;
// The factor between a map scale and a resolution in map units per pixel
// for a reference's linear unit at dpi pixels per inch: 0.0254 / (dpi x
// metres per map unit), a degree being 111319.49079327357 m, so that
// resolution = scale x factor. The unit is the reference's (LookupUnitCode).
// S_OK and the factor; E_POINTER for a null reference or out, E_INVALIDARG
// for a dpi that is not a finite number above 0, E_FAIL for a unit it
// cannot tell or a factor that is not a finite number above 0 (*factor 0).
SALLOWE_API HRESULT ScaleToMapConversion(ISpatialReference* reference, double dpi, double* factor);

// ---------------------------------------------------------------- image export
// An image exporter: given a file name, a resolution and pixel bounds (an
// envelope from (0, 0) to (width, height)), StartExporting hands out a
// device context of that many pixels (as a 32-bit handle; a surface context
// of the graphics device stand-in, filled with the background colour, or
// white without one) and FinishExporting writes the file from it and ends
// the context. The file is opened and written only by FinishExporting.
// Cleanup ends a context not finished; so does the exporter's end.
//
// The PNG exporter (CLSID_PngExporter) writes 8-bit RGB with a pHYs chunk
// of its resolution (pixels per metre, rounded) and, once a background
// colour was given, a tRNS chunk naming that colour. A new exporter has no
// file name, resolution 96, no bounds and no background colour.
// Resolution: finite and above 0, else E_INVALIDARG. Start: E_POINTER for
// a null out, E_INVALIDARG without bounds or when their width or height,
// rounded, is below 1 or above 32767, E_OUTOFMEMORY when no context can be
// made; a second start ends the context of the first. Finish: E_FAIL
// without a started context, without a file name, or when the file cannot
// be written (the context ends in every case).
KCOM_DEFINE_GUID(CLSID_PngExporter, "{3E5A7C91-0B2D-4F68-A4E1-9C7D2B50F8E3}");
KCOM_INTERFACE_IID(IExport, "{55C11165-0C2D-4E2D-AFEA-10B4186C4364}");
struct IExport : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;                 // 3
    STDMETHOD(get_Filter)(BSTR* filter) = 0;             // 4
    KELO_RESERVED_SLOT(5); KELO_RESERVED_SLOT(6);
    STDMETHOD(get_PixelBounds)(IEnvelope** bounds) = 0;  // 7: a copy
    STDMETHOD(put_PixelBounds)(IEnvelope* bounds) = 0;   // 8: copied
    STDMETHOD(get_ExportFileName)(BSTR* name) = 0;       // 9
    STDMETHOD(put_ExportFileName)(BSTR name) = 0;        // 10
    STDMETHOD(get_Resolution)(double* dpi) = 0;          // 11
    STDMETHOD(put_Resolution)(double dpi) = 0;           // 12
    KELO_RESERVED_SLOT(13);
    STDMETHOD(StartExporting)(LONG* hDC) = 0;            // 14
    STDMETHOD(FinishExporting)() = 0;                    // 15
    STDMETHOD(Cleanup)() = 0;                            // 16
};
// The colour an exporter fills its pixels with before drawing and that the
// file names as transparent (kept as a copy; null: none).
KCOM_INTERFACE_IID(IExportBackground, "{3B12AC60-9D1A-45C8-BDE5-A2B4CDCED76F}");
struct IExportBackground : IUnknown {
    STDMETHOD(get_BackgroundColor)(IColor** color) = 0;    // 3: a copy
    KELO_RESERVED_SLOT(4);
    STDMETHOD(putref_BackgroundColor)(IColor* color) = 0;  // 5
};

// The exporters of image types. An image type is the library's IImageType
// (grivex/image_description.h; its format is read), given as any of its
// interfaces; an object without it counts as none.
class SALLOWE_API ExporterUtil {
public:
    ExporterUtil();
    ~ExporterUtil();
    ExporterUtil(const ExporterUtil&) = delete;
    ExporterUtil& operator=(const ExporterUtil&) = delete;

    // A PNG exporter for the PNG formats (4, 5, 13 and 14, the JPEG or PNG
    // one) and for no image type; none (S_FALSE, null) for any other
    // format. A new exporter each call when asked for a new one, else the
    // one this utility keeps (made on the first such call). E_POINTER for a
    // null out; a failure to make one is answered.
    HRESULT GetExporter(IUnknown* imageType, bool newExporter, IExport** exporter);
    // The file extension of the type's format, without a dot: "png" for the
    // PNG formats and no image type, "bmp", "jpg", "bmp" (DIB), "tif",
    // "emf", "ps", "pdf", "ai", "gif", "svg", "svgz"; empty for others.
    static String GetFileExtension(IUnknown* imageType);
    // A new, empty file in a directory (its text ending with a separator,
    // as FileSystemPath::GetPath(true) gives it), named stem + 16 hex digits
    // + "." + extension, made exclusively (never one that exists); its full
    // name, or empty when no file could be made there.
    static String GenerateFileName(const String& directory, const String& stem, const String& extension);

private:
    IExport* kept_ = nullptr;
};

// Test support: while set (not S_OK), StartExporting or FinishExporting of
// every PNG exporter answers that code (a failed finish writes nothing and
// ends the context). Counts the files the PNG exporters wrote.
SALLOWE_API void SalloweTestExportFailures(HRESULT start, HRESULT finish);
SALLOWE_API LONG SalloweTestFilesExported();
