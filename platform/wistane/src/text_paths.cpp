// The text-path helper's operations on text split into one part per word
// (see platform/wistane_elements.h).
#include <cmath>
#include <vector>

#include "platform/wistane_elements.h"
#include "value_object.h"

using ksys::ComPtr;
using ksys::QueryAs;

namespace {

// Works on text geometry whose parts stand for single words. ExtractWordGeometries asks the symbol
// for the word paths along a geometry and returns them as a new multi-part geometry.
// SyncPathsWithWords goes the other way: it measures the words and resizes the existing parts to
// match. ConvertToSimplePathGeometry joins the parts into a single path, or densifies a geometry
// that is not multi-part text. The last two change the geometry they are given.
ComPtr<IGeometryCollection> NewMultiPartGeometry() {
    ComPtr<IGeometryCollection> parts;
    TsCreateInstance(CLSID_MultiPartTextGeometry, nullptr, CLSCTX_INPROC_SERVER, IID_IGeometryCollection,
                     parts.out());
    return parts;
}

// Answers an empty vector for a geometry without points and for a failed read alike.
// SyncPathsWithWords then skips the part, and ConvertToSimplePathGeometry adds nothing for it.
std::vector<WKSPoint> PointsOf(IGeometry* g) {
    std::vector<WKSPoint> out;
    ComPtr<IPointCollection> c = QueryAs<IPointCollection>(g);
    LONG n = 0;
    if (!c || FAILED(c->get_PointCount(&n)) || n <= 0) return out;
    out.resize(size_t(n));
    if (FAILED(c->QueryWKSPoints(0, n, out.data()))) out.clear();
    return out;
}

}  // namespace

// The out pointer is cleared before the other arguments are checked, so a failing call leaves null
// there. Null can also come with S_OK, when the symbol yields no words, so callers must test the
// pointer as well as the result.
HRESULT TextPathHelper::ExtractWordGeometries(ITextSymbol* symbol, IGeometry* geometry, LONG hDC,
                                              ITransformation* transformation, IGeometry** bag) {
    if (!bag) return E_POINTER;
    *bag = nullptr;
    if (!symbol || !geometry) return E_POINTER;
    return ksys::GuardAlloc([&]() -> HRESULT {
        ComPtr<ITextWordPaths> words = QueryAs<ITextWordPaths>(symbol);
        if (!words) return E_NOINTERFACE;
        ComPtr<IGeometryCollection> parts = NewMultiPartGeometry();
        if (!parts) return E_OUTOFMEMORY;
        HRESULT hr = words->QueryWordPaths(hDC, transformation, geometry, parts.get());
        if (FAILED(hr)) return hr;
        LONG count = 0;
        parts->get_GeometryCount(&count);
        if (count == 0) return S_OK;  // no words: no bag
        ComPtr<ISpatialReference> reference;
        geometry->get_SpatialReference(&reference);
        ComPtr<IGeometry> made = QueryAs<IGeometry>(parts.get());
        // The new geometry takes the spatial reference of the input, or none if the input has
        // none.
        made->putref_SpatialReference(reference.get());
        *bag = made.Detach();
        return S_OK;
    });
}

// Parts and words are paired by index. A part that starts at (10,10) and runs straight up, paired
// with a word measured 30 long, ends at (10,40).
HRESULT TextPathHelper::SyncPathsWithWords(ITextSymbol* symbol, IGeometry* geometry, LONG hDC,
                                           ITransformation* transformation) {
    if (!symbol || !geometry) return E_POINTER;
    return ksys::GuardAlloc([&]() -> HRESULT {
        ComPtr<IGeometryCollection> parts = QueryAs<IGeometryCollection>(geometry);
        ComPtr<ITextWordPaths> words = QueryAs<ITextWordPaths>(symbol);
        if (!parts) return E_INVALIDARG;
        if (!words) return E_NOINTERFACE;
        // The words measured where their length does not depend on a path.
        ComPtr<IPoint> origin;
        HRESULT hr = TsCreateInstance(CLSID_Point, nullptr, CLSCTX_INPROC_SERVER, IID_IPoint, origin.out());
        if (FAILED(hr)) return hr;
        origin->PutCoords(0, 0);
        ComPtr<IGeometryCollection> measured = NewMultiPartGeometry();
        if (!measured) return E_OUTOFMEMORY;
        if (FAILED(hr = words->QueryWordPaths(hDC, transformation, QueryAs<IGeometry>(origin.get()).get(),
                                              measured.get())))
            return hr;
        LONG count = 0, wordCount = 0;
        parts->get_GeometryCount(&count);
        measured->get_GeometryCount(&wordCount);
        // Stops at the shorter of the two lists: surplus parts keep their old shape and surplus
        // words get no part.
        for (LONG i = 0; i < count && i < wordCount; ++i) {
            ComPtr<IGeometry> part, word;
            // A failure here ends the call with the earlier parts already resized; nothing is
            // rolled back.
            if (FAILED(hr = parts->get_Geometry(i, &part)) || FAILED(hr = measured->get_Geometry(i, &word))) return hr;
            std::vector<WKSPoint> p = PointsOf(part.get()), w = PointsOf(word.get());
            // A part without points has no start to keep, and a word of fewer than two points has
            // no length, so the part is left as it is.
            if (p.empty() || w.size() < 2) continue;
            // The length is the straight distance between the word's first and last points, not
            // the distance along its path.
            const double length = std::hypot(w.back().X - w.front().X, w.back().Y - w.front().Y);
            // The part keeps its start and its direction (along its first
            // segment; a part of one point runs along x).
            double dx = 1, dy = 0;
            // Vertices equal to the start are skipped, since they give no direction and would
            // divide by zero. For (0,0), (0,0), (3,4) the third vertex gives d = 5 and the
            // direction (0.6, 0.8).
            for (size_t k = 1; k < p.size(); ++k) {
                const double d = std::hypot(p[k].X - p[0].X, p[k].Y - p[0].Y);
                if (d > 0) {
                    dx = (p[k].X - p[0].X) / d;
                    dy = (p[k].Y - p[0].Y) / d;
                    break;
                }
            }
            // With the direction (0.6, 0.8) and a length of 10, a part starting at (0,0) ends at
            // (6,8). Bends in the old part are not kept.
            WKSPoint ends[2] = {p[0], {p[0].X + dx * length, p[0].Y + dy * length}};
            ComPtr<IPointCollection> points = QueryAs<IPointCollection>(part.get());
            if (points && FAILED(hr = points->SetWKSPoints(2, ends))) return hr;
        }
        return S_OK;
    });
}

HRESULT TextPathHelper::ConvertToSimplePathGeometry(IGeometry* geometry, double tolerance) {
    if (!geometry) return E_POINTER;
    ComPtr<IGeometryCollection> parts = QueryAs<IGeometryCollection>(geometry);
    // Being a geometry collection is not enough for joining; a collection without the multi-part
    // text interface goes to the densify step below.
    if (parts && QueryAs<IMultiPartTextGeometry>(geometry)) {
        return ksys::GuardAlloc([&]() -> HRESULT {
            // One path through the parts in order, each vertex once.
            std::vector<WKSPoint> all;
            LONG count = 0;
            HRESULT hr = parts->get_GeometryCount(&count);
            if (FAILED(hr)) return hr;
            for (LONG i = 0; i < count; ++i) {
                ComPtr<IGeometry> part;
                if (FAILED(hr = parts->get_Geometry(i, &part))) return hr;
                // Only a vertex exactly equal to the one before it is dropped, also across parts:
                // (0,0),(5,0) followed by (5,0),(9,0) becomes (0,0),(5,0),(9,0). A path that
                // returns to an earlier point keeps it.
                for (const WKSPoint& q : PointsOf(part.get()))
                    if (all.empty() || all.back().X != q.X || all.back().Y != q.Y) all.push_back(q);
            }
            ComPtr<IPointCollection> path;
            if (FAILED(hr = TsCreateInstance(CLSID_Path, nullptr, CLSCTX_INPROC_SERVER, IID_IPointCollection,
                                             path.out())))
                return hr;
            if (!all.empty() && FAILED(hr = path->SetWKSPoints(LONG(all.size()), all.data()))) return hr;
            ComPtr<ISpatialReference> reference;
            geometry->get_SpatialReference(&reference);
            ComPtr<IGeometry> joined = QueryAs<IGeometry>(path.get());
            joined->putref_SpatialReference(reference.get());
            // The joined path is complete before the geometry is emptied, so a failure up to this
            // point leaves the caller's geometry as it was.
            if (FAILED(hr = geometry->SetEmpty())) return hr;
            return parts->AddGeometry(joined.get(), nullptr, nullptr);
        });
    }
    ComPtr<ICurveDensify> densify = QueryAs<ICurveDensify>(geometry);
    // A geometry that cannot be densified is left alone and counts as success.
    if (!densify) return S_OK;
    // A negative or NaN tolerance fails the comparison and is passed on as 0.
    return densify->Densify(0, tolerance > 0 ? tolerance : 0);
}
