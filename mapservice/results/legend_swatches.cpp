// The rendering of a legend group's swatches: each class of the source group
// becomes a legend class with a picture of its symbol, drawn on an export
// surface sized to the symbol and written by the image exporter, handed out
// as a URL or as the file's bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "mapservice/results/legend.h"
#include "framework/base_array.h"
#include "platform/gdi.h"
#include "platform/pendrow_drawing.h"
#include "platform/sallowe.h"

namespace grivex {
namespace {

constexpr double kDefaultSide = 12.0;       // points, without a patch
constexpr double kDefaultDpi = 96.0;
constexpr double kPointsPerInch = 72.0;
constexpr double kOtherSymbolWidth = 1.25;  // of symbols neither marker, line nor text
constexpr LONG kShortestMeasuringLine = 10;
constexpr LONG kFillInset = 2;              // pixels on each side
constexpr LONG kBackground = 0xFFFFFE;      // also the transparent colour
constexpr double kSwatchResolution = 96.0;
constexpr const WCHAR* kFileStem = u"_vnt_leg";
// No swatch side (nor shift) goes beyond this many pixels, whatever a patch
// or a symbol says.
constexpr double kLargestPixels = 4096.0;

// The library's lock around the exporter's writing of a file and, for image
// bytes, the read-back of that file. It goes with the library, so that
// unloading it leaves nothing behind.
CriticalSection swatchFileLock;

struct LockHeld {
    LockHeld() { swatchFileLock.Enter(); }
    ~LockHeld() { swatchFileLock.Leave(); }
    LockHeld(const LockHeld&) = delete;
    LockHeld& operator=(const LockHeld&) = delete;
};

// Patch values as rendering takes them: a resolution that is no finite
// number above 0 counts as the default, a side that is no finite number of
// at least 0 as 0.
double UsableDpi(double dpi) { return std::isfinite(dpi) && dpi > 0 ? dpi : kDefaultDpi; }
double UsableSide(double side) { return std::isfinite(side) && side >= 0 ? side : 0; }

// Pixels rounded as the step asks, held within the largest side so that
// the 32-bit result is defined.
LONG ClampedPixels(double pixels) {
    if (std::isnan(pixels)) return 0;
    return static_cast<LONG>(std::clamp(pixels, -kLargestPixels, kLargestPixels));
}

// What a run reads from the group's patch once.
struct SwatchSize {
    double width = kDefaultSide, height = kDefaultSide, dpi = kDefaultDpi;
    ComPtr<ILinePatch> linePatch;
    ComPtr<IAreaPatch> areaPatch;
};

SwatchSize SizeOf(IMapServerLegendPatch* patch) {
    SwatchSize size;
    if (!patch) return size;
    double v = 0;
    size.width = SUCCEEDED(patch->get_Width(&v)) ? UsableSide(v) : 0;
    size.height = SUCCEEDED(patch->get_Height(&v)) ? UsableSide(v) : 0;
    size.dpi = SUCCEEDED(patch->get_ImageDPI(&v)) ? UsableDpi(v) : kDefaultDpi;
    patch->get_LinePatch(&size.linePatch);
    patch->get_AreaPatch(&size.areaPatch);
    return size;
}

// The objects a run measures with, made anew by each run.
struct Scratch {
    ComPtr<IDisplayTransformation> transformation;
    ComPtr<IPolygon> polygon;
    ComPtr<IEnvelope> envelope;
    ComPtr<IPoint> point;

    HRESULT Make() {
        HRESULT hr = CreateObject(CLSID_DeviceTransformation, transformation);
        if (SUCCEEDED(hr)) hr = CreateObject(CLSID_Polygon, polygon);
        if (SUCCEEDED(hr)) hr = CreateObject(CLSID_Envelope, envelope);
        if (SUCCEEDED(hr)) hr = CreateObject(CLSID_Point, point);
        return hr;
    }
};

// The swatch rectangle of a symbol in pixels, measured on the context.
void ComputeSwatchRect(const SwatchSize& size, ISymbol* symbol, HDC context, Scratch& scratch, RECT* rect) {
    *rect = RECT{0, 0, 0, 0};
    if (!symbol) return;
    const double w = size.width, h = size.height, k = size.dpi / kPointsPerInch;
    double sx = 1.0, sy = 1.0, dx = 0, dy = 0;
    ComPtr<IMarkerSymbol> marker = QueryAs<IMarkerSymbol>(symbol);
    ComPtr<ILineSymbol> line = QueryAs<ILineSymbol>(symbol);
    ComPtr<ITextSymbol> text = QueryAs<ITextSymbol>(symbol);
    if (!marker && !line && !text) {
        sx = w * kOtherSymbolWidth;
        sy = h;
    } else {
        ComPtr<IGeometry> geometry;
        if (line) {
            LONG length = ClampedPixels(std::round(w));
            if (length < kShortestMeasuringLine) length = kShortestMeasuringLine;
            ComPtr<IPointCollection> points;
            if (SUCCEEDED(CreateObject(CLSID_Polyline, points))) {
                VARIANT missing;
                missing.vt = VT_ERROR;
                missing.scode = SCODE(0x80020004u);  // a parameter not given
                for (double x : {0.0, double(length)}) {
                    ComPtr<IPoint> p;
                    if (FAILED(CreateObject(CLSID_Point, p))) continue;
                    p->PutCoords(x, 0);
                    points->AddPoint(p.get(), &missing, &missing);
                }
                geometry = QueryAs<IGeometry>(points.get());
            }
        } else {
            scratch.point->PutCoords(0, 0);
            geometry = QueryAs<IGeometry>(scratch.point.get());
        }
        symbol->QueryBoundary(kgdi::ToLong(context), nullptr, geometry.get(), scratch.polygon.get());
        scratch.polygon->QueryEnvelope(scratch.envelope.get());
        double bw = 0, bh = 0;
        scratch.envelope->get_Width(&bw);
        scratch.envelope->get_Height(&bh);
        bw /= k;
        bh /= k;
        if (marker) {
            double cx = 0, cy = 0;
            ComPtr<IPolycurve> curve = QueryAs<IPolycurve>(scratch.envelope.get());
            if (!curve || FAILED(curve->QueryCentroid(scratch.point.get())) ||
                scratch.point->QueryCoords(&cx, &cy) != S_OK) {
                cx = cy = 0;
            }
            dx = -cx / k;
            dy = -cy / k;
            sx = bw + std::fabs(dx);
            sy = bh + std::fabs(dy);
            double markerSize = 0;
            marker->get_Size(&markerSize);
            sy = std::max({sy, markerSize, h});
            sx = std::max({sx, markerSize, w});
        } else {
            sx = std::max(bw, w);
            sy = std::max(bh, h);
        }
    }
    rect->right = ClampedPixels(std::ceil(k * sx));
    rect->bottom = ClampedPixels(std::ceil(k * sy));
    if (rect->left > rect->right) std::swap(rect->left, rect->right);
    if (rect->top > rect->bottom) std::swap(rect->top, rect->bottom);
    OffsetRect(rect, ClampedPixels(std::round(dx)), ClampedPixels(std::round(dy)));
}

// An envelope of a device rectangle: x from left to right, y from bottom to
// top (map y runs upwards).
ComPtr<IEnvelope> EnvelopeOf(const RECT& rect) {
    ComPtr<IEnvelope> envelope;
    if (SUCCEEDED(CreateObject(CLSID_Envelope, envelope)))
        envelope->PutCoords(rect.left, rect.bottom, rect.right, rect.top);
    return envelope;
}

void SetUpSwatchTransformation(IDisplayTransformation* transformation, const RECT* rect) {
    ComPtr<IEnvelope> bounds = EnvelopeOf(*rect);
    RECT frame = *rect;
    transformation->put_VisibleBounds(bounds.get());
    transformation->put_Bounds(bounds.get());
    transformation->put_DeviceFrame(&frame);
    transformation->put_Resolution(kSwatchResolution);
}

// Sets the effects of the layer's group layers and its own (the first value
// other than 0 of each, outermost group first) on the symbol, unless the
// map turns layer effects off.
void ApplyParentLayerEffects(IPropertySupport* symbol, IUnknown* map, ILayer* layer) {
    if (!symbol || !layer) return;
    if (ComPtr<IMapLayerEffects> switchOf = QueryAs<IMapLayerEffects>(map)) {
        VARIANT_BOOL enabled = VARIANT_TRUE;
        switchOf->get_UseLayerEffects(&enabled);
        if (enabled == VARIANT_FALSE) return;
    }
    SHORT transparency = 0, contrast = 0, brightness = 0;
    BaseArray<ICompositeLayer*> parents;
    {
        LONG count = 0;
        ICompositeLayer** list = nullptr;
        ComPtr<IBasicMap> basicMap = QueryAs<IBasicMap>(map);
        CollectParents(basicMap.get(), layer, &count, &list);
        for (LONG i = 0; i < count; ++i) {
            if (!parents.Insert(list[i])) list[i]->Release();
        }
        CoTaskMemFree(list);
    }
    auto take = [&](IUnknown* from) {
        ComPtr<ILayerEffects> effects = QueryAs<ILayerEffects>(from);
        if (!effects) return;
        SHORT v = 0;
        if (transparency == 0 && SUCCEEDED(effects->get_Transparency(&v))) transparency = v;
        if (contrast == 0 && SUCCEEDED(effects->get_Contrast(&v))) contrast = v;
        if (brightness == 0 && SUCCEEDED(effects->get_Brightness(&v))) brightness = v;
    };
    for (LONG i = 0; i < parents.count; ++i) take(parents.data[i]);
    take(layer);
    ApplyEffects(symbol, transparency, brightness, contrast);
    for (LONG i = 0; i < parents.count; ++i) parents.data[i]->Release();
}

// Sets a symbol up on the context, draws the geometry and resets it.
HRESULT DrawThrough(IUnknown* symbol, HDC context, IGeometry* geometry, ITransformation* transformation) {
    ComPtr<ISymbol> drawing = QueryAs<ISymbol>(symbol);
    if (!drawing) return E_FAIL;
    drawing->SetupDC(kgdi::ToLong(context), transformation);
    drawing->Draw(geometry);
    drawing->ResetDC();
    return S_OK;
}

// The patch's shape fitted into the rectangle (null without one).
ComPtr<IGeometry> FittedShape(IPatch* patch, const RECT& rect) {
    ComPtr<IGeometry> shape;
    ComPtr<IEnvelope> envelope = EnvelopeOf(rect);
    if (patch && envelope) patch->QueryGeometry(envelope.get(), &shape);
    return shape;
}

HRESULT DrawLineSwatch(ILineSymbol* symbol, IPatch* patch, HDC context, const RECT* rect, LONG,
                       ITransformation* transformation) {
    if (!symbol) return E_POINTER;
    ComPtr<IGeometry> geometry;
    if (patch) {
        geometry = FittedShape(patch, *rect);
    } else {
        const double mid = rect->top + (rect->bottom - rect->top) / 2;
        WKSPoint ends[2] = {{double(rect->left), mid}, {double(rect->right), mid}};
        ComPtr<IPointCollection> points;
        if (SUCCEEDED(CreateObject(CLSID_Polyline, points))) {
            points->AddWKSPoints(2, ends);
            geometry = QueryAs<IGeometry>(points.get());
        }
    }
    DrawThrough(symbol, context, geometry.get(), transformation);
    return S_OK;
}

HRESULT DrawFillSwatch(IFillSymbol* symbol, IPatch* patch, HDC context, const RECT* rect, LONG,
                       ITransformation* transformation) {
    if (!symbol) return E_POINTER;
    ComPtr<IGeometry> geometry = patch ? FittedShape(patch, *rect) : QueryAs<IGeometry>(EnvelopeOf(*rect).get());
    DrawThrough(symbol, context, geometry.get(), transformation);
    return S_OK;
}

HRESULT DrawSymbolSwatch(IUnknown* symbol, IPatch* patch, HDC context, const RECT* rect, LONG value,
                         ITransformation* transformation) {
    if (!symbol) return E_POINTER;
    HalftonePalette palette(context);
    if (ComPtr<ILineSymbol> line = QueryAs<ILineSymbol>(symbol))
        return DrawLineSwatch(line.get(), patch, context, rect, value, transformation);
    if (ComPtr<IFillSymbol> fill = QueryAs<IFillSymbol>(symbol))
        return DrawFillSwatch(fill.get(), patch, context, rect, value, transformation);
    return E_FAIL;
}

// Gives the export context its background: the rectangle filled with the
// transparent colour, the context's own brush put back.
void FillBackground(HDC context, LONG width, LONG height) {
    SetStretchBltMode(context, COLORONCOLOR);
    HBRUSH brush = CreateSolidBrush(COLORREF(kBackground));
    HGDIOBJ old = SelectObject(context, brush);
    RECT all{0, 0, width, height};
    FillRect(context, &all, brush);
    SelectObject(context, old);
    DeleteObject(brush);
}

// The new, empty file made for a swatch under its own name: of no use when
// no swatch was written into it (a class without a symbol, a failed export
// or a run that ends early), so it goes with the class's turn.
struct GeneratedFile {
    String path;
    bool written = false;
    ~GeneratedFile() {
        if (!written && !path.IsEmpty()) std::remove(path.ToUtf8().c_str());
    }
};

// The measuring contexts of a run, given back in every exit.
struct MeasuringContext {
    HDC screen = nullptr, memory = nullptr;
    ~MeasuringContext() {
        if (memory) DeleteDC(memory);
        if (screen) ReleaseDC(nullptr, screen);
    }
};

}  // namespace

// The whole file as bytes; the path is the caller's copy, gone afterwards.
HRESULT ReadFileBytes(String path, SAFEARRAY** out) {
    String taken = std::move(path);
    if (!out) return E_POINTER;
    *out = nullptr;
    File file(taken);
    if (!file.Open(File::kRead, File::kShareRead, nullptr, File::kOpenExisting, 0)) return E_FAIL;
    const LONGLONG length = file.GetLength();
    // The element count of the array is 32 bits.
    if (length < 0 || length > LONGLONG(std::numeric_limits<ULONG>::max())) return E_FAIL;
    SAFEARRAYBOUND bound{ULONG(length), 0};
    SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bound);
    if (!array) return E_FAIL;
    void* data = nullptr;
    bool ok = SUCCEEDED(SafeArrayAccessData(array, &data));
    if (ok) {
        ULONG done = 0;
        while (ok && done < ULONG(length)) {
            ULONG got = 0;
            ok = file.Read(static_cast<BYTE*>(data) + done, ULONG(length) - done, &got) && got > 0;
            done += got;
        }
        SafeArrayUnaccessData(array);
    }
    if (!ok) {
        SafeArrayDestroy(array);
        return E_FAIL;
    }
    *out = array;
    return S_OK;
}

bool MapServerLegendGroup::RenderLegendSwatches() {
    if (rendered_) return true;
    if (!source_) return false;
    {
        BString heading;
        source_->get_Heading(&heading);
        heading_ = String(heading.get() ? heading.get() : u"");
    }
    LONG count = 0;
    source_->get_ClassCount(&count);
    if (count <= 0) {
        rendered_ = true;
        return true;
    }
    ComPtr<IMapServerLegendClasses> classes;
    if (FAILED(CreateObject(CLSID_MapServerLegendClasses, classes))) return false;
    classes_ = classes;
    Scratch scratch;
    if (FAILED(scratch.Make())) return false;
    ComPtr<ITransformation> transformation = QueryAs<ITransformation>(scratch.transformation.get());

    ComPtr<IExport> exporter;
    if (FAILED(exporterUtil_.GetExporter(imageType_.get(), true, &exporter)) || !exporter) return false;

    String fileName = outputDirectory_;
    keloImageReturnType returnType = keloImageReturnMimeData;
    if (imageType_) imageType_->get_ImageReturnType(&returnType);
    exporter->put_ExportFileName(BString(fileName));

    ComPtr<IColor> transparent;
    if (FAILED(CreateObject(CLSID_RgbColor, transparent))) return false;
    transparent->put_RGB(kBackground);
    if (ComPtr<IExportBackground> background = QueryAs<IExportBackground>(exporter.get()))
        background->putref_BackgroundColor(transparent.get());

    ComPtr<IEnvelope> pixelBounds;
    if (FAILED(CreateObject(CLSID_Envelope, pixelBounds))) return false;
    const SwatchSize size = SizeOf(patch_.get());
    exporter->put_Resolution(size.dpi);

    MeasuringContext measuring;
    measuring.screen = GetDC(nullptr);
    if (!measuring.screen) return false;
    measuring.memory = CreateCompatibleDC(measuring.screen);
    if (!measuring.memory) return false;

    VARIANT_BOOL applyEffects = VARIANT_TRUE;
    if (ComPtr<ILegendGroupAdmin> admin = QueryAs<ILegendGroupAdmin>(source_.get()))
        admin->get_AdminFlag1(&applyEffects);

    const bool mimeData = returnType == keloImageReturnMimeData;
    for (LONG i = 0; i < count; ++i) {
        GeneratedFile unused;
        if (returnType == keloImageReturnURL) {
            const String directory = FileSystemPath(outputDirectory_).GetPath(true);
            fileName = ExporterUtil::GenerateFileName(directory, kFileStem, ExporterUtil::GetFileExtension(imageType_.get()));
            exporter->put_ExportFileName(BString(fileName));
            unused.path = fileName;
        }
        ComPtr<IMapServerLegendClassEdit> legendClass;
        if (FAILED(CreateObject(CLSID_MapServerLegendClass, legendClass))) return false;
        legendClass->putref_TransparentColor(transparent.get());
        // A class the source cannot hand out keeps its place as an entry
        // with the transparent colour only.
        ComPtr<ILegendClass> sourceClass;
        ComPtr<ISymbol> symbol;
        if (SUCCEEDED(source_->get_Class(i, &sourceClass)) && sourceClass) {
            BString text;
            sourceClass->get_Label(&text);
            legendClass->put_Label(text);
            sourceClass->get_Description(&text);
            legendClass->put_Description(text);
            sourceClass->get_Symbol(&symbol);
        }
        if (symbol) {
            ComPtr<ISymbol> clone;
            if (ComPtr<IClone> cloneable = QueryAs<IClone>(symbol.get())) {
                ComPtr<IClone> made;
                if (SUCCEEDED(cloneable->Clone(&made))) clone = QueryAs<ISymbol>(made.get());
            }
            if (applyEffects != VARIANT_FALSE)
                ApplyParentLayerEffects(QueryAs<IPropertySupport>(clone.get()).get(), map_.get(), layer_.get());
            RECT rect;
            ComputeSwatchRect(size, clone.get(), measuring.memory, scratch, &rect);
            const LONG width = std::abs(rect.right - rect.left), height = std::abs(rect.top - rect.bottom);
            pixelBounds->PutCoords(0, 0, width, height);
            exporter->put_PixelBounds(pixelBounds.get());

            LONG handle = 0;
            bool written = SUCCEEDED(exporter->StartExporting(&handle));
            SAFEARRAY* bytes = nullptr;
            if (written) {
                HDC context = kgdi::FromLong(handle);
                FillBackground(context, width, height);
                SetUpSwatchTransformation(scratch.transformation.get(), &rect);
                ComPtr<ILineSymbol> line = QueryAs<ILineSymbol>(clone.get());
                ComPtr<IFillSymbol> fill = QueryAs<IFillSymbol>(clone.get());
                if (fill) {
                    rect.left += kFillInset, rect.top += kFillInset;
                    rect.right -= kFillInset, rect.bottom -= kFillInset;
                }
                if (line && size.linePatch) {
                    DrawSymbolSwatch(clone.get(), QueryAs<IPatch>(size.linePatch.get()).get(), context, &rect, 0,
                                     transformation.get());
                } else if (fill && size.areaPatch) {
                    DrawSymbolSwatch(clone.get(), QueryAs<IPatch>(size.areaPatch.get()).get(), context, &rect, 0,
                                     transformation.get());
                } else {
                    DrawSymbol(clone.get(), context, rect, 0, transformation.get());
                }
                // Groups that share an output file (image bytes) take turns
                // from the writing to the read-back, so none reads another's.
                LockHeld held;
                written = SUCCEEDED(exporter->FinishExporting());
                if (written && mimeData && FAILED(ReadFileBytes(String(fileName), &bytes))) bytes = nullptr;
            }
            ComPtr<IImageResultEdit> image;
            if (FAILED(CreateObject(CLSID_ImageResult, image))) {
                if (bytes) SafeArrayDestroy(bytes);
                return false;
            }
            image->put_ImageHeight(height);
            image->put_ImageWidth(width);
            image->put_ImageDPI(size.dpi);
            // A swatch that was not written has no picture: neither the URL
            // of a file never written nor the bytes of whatever lies there.
            if (written && mimeData) {
                if (bytes) image->put_ImageData(bytes);
            } else if (written) {
                String url = fileName;
                if (!virtualDirectory_.IsEmpty()) {
                    FileSystemPath path(fileName);
                    url = String::Format(u"%s%s%s", virtualDirectory_.c_str(), path.GetBaseName().c_str(),
                                         path.GetExtension().c_str());
                }
                image->put_ImageURL(BString(url));
            }
            legendClass->putref_SymbolImage(QueryAs<IImageResult>(image.get()).get());
            unused.written = written;
        }
        classes->Add(QueryAs<IMapServerLegendClass>(legendClass.get()).get());
    }
    rendered_ = true;
    return true;
}

}  // namespace grivex
