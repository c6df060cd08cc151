/*
 * Frames the records an extension keeps in a stream and works out the map extent for a display
 * transformation at a reference scale. A record is an eight-byte length followed by its contents.
 * Writer and reader keep the stream pointer without a reference of their own, so the stream must
 * outlive them, and Begin has to come before End or Skip. The class header is read through the
 * same record reader and so passes the same length check. The extent starts from the widest range
 * or the domain, and each later step can only narrow it.
 */
#include "features/annotation/class_extension_support.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "framework/unknown.h"
#include "platform/data_tables.h"
#include "platform/data_workspace.h"

namespace grivex {

namespace {

constexpr LONGLONG kHeaderLength = sizeof(GUID);

// The size of the stream: its Stat, or its end when it tells no size.
HRESULT StreamSize(IStream* stream, ULONGLONG* size) {
    STATSTG stat;
    std::memset(&stat, 0, sizeof stat);
    HRESULT hr = stream->Stat(&stat, STATFLAG_NONAME);
    // STATFLAG_NONAME asks for no name, but a name handed out all the same belongs to the caller
    // and has to be freed.
    if (stat.pwcsName) CoTaskMemFree(stat.pwcsName);
    if (SUCCEEDED(hr)) {
        *size = stat.cbSize.QuadPart;
        return S_OK;
    }
    // Measuring by seeking moves the stream's one position, so it is noted first and put back.
    // ReadLength needs it to stand just after the length when the contents are read.
    ULONGLONG at = 0;
    hr = StreamPosition(stream, &at);
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    if (SUCCEEDED(hr)) hr = stream->Seek(zero, STREAM_SEEK_END, &end);
    if (SUCCEEDED(hr)) hr = SeekTo(stream, at);
    *size = end.QuadPart;
    return hr;
}

// Reads a record length and gives the position of the record's end: E_FAIL
// for a failed read, a negative length or one past the stream's end.
HRESULT ReadLength(IStream* stream, LONGLONG* length, ULONGLONG* end) {
    if (FAILED(TsStreamRead(stream, length))) return E_FAIL;
    ULONGLONG at = 0, size = 0;
    if (FAILED(StreamPosition(stream, &at)) || FAILED(StreamSize(stream, &size))) return E_FAIL;
    // The length is compared with what is left rather than added to the position, as the sum could
    // wrap. In a stream of 100 bytes whose length field starts at 0, at is 8: a length of 92
    // passes and gives end 100, while 93 is refused.
    if (*length < 0 || at > size || ULONGLONG(*length) > size - at) return E_FAIL;
    *end = at + ULONGLONG(*length);
    return S_OK;
}

void Intersect(WKSEnvelope& e, double xMin, double yMin, double xMax, double yMax) {
    e.XMin = std::max(e.XMin, xMin);
    e.YMin = std::max(e.YMin, yMin);
    e.XMax = std::min(e.XMax, xMax);
    e.YMax = std::min(e.YMax, yMax);
}
void Intersect(WKSEnvelope& e, IEnvelope* with) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Any answer but S_OK leaves e alone; otherwise the zeros above could cut it down to the
    // origin.
    if (with && with->QueryCoords(&x0, &y0, &x1, &y1) == S_OK) Intersect(e, x0, y0, x1, y1);
}

}  // namespace

HRESULT StreamPosition(IStream* stream, ULONGLONG* at) {
    LARGE_INTEGER zero{};
    ULARGE_INTEGER position{};
    HRESULT hr = stream->Seek(zero, STREAM_SEEK_CUR, &position);
    *at = position.QuadPart;
    return hr;
}

HRESULT SeekTo(IStream* stream, ULONGLONG at) {
    LARGE_INTEGER to{};
    to.QuadPart = LONGLONG(at);
    return stream->Seek(to, STREAM_SEEK_SET, nullptr);
}

HRESULT WriteCustomFeaturesHeader(IStream* stream, REFCLSID clsid) {
    if (!stream) return E_POINTER;
    if (FAILED(TsStreamWrite(stream, &kHeaderLength))) return E_FAIL;
    return TsStreamWrite(stream, &clsid);
}

HRESULT ReadCustomFeaturesHeader(IStream* stream, REFCLSID clsid, VARIANT_BOOL* ours) {
    if (!stream || !ours) return E_POINTER;
    *ours = VARIANT_FALSE;
    CustomFeatureRecordReader header;
    if (FAILED(header.Begin(stream))) return E_FAIL;
    // The stream ends up behind the foreign header, so the caller can go on with what follows it.
    if (header.Length() != kHeaderLength) return SUCCEEDED(header.Skip()) ? S_OK : E_FAIL;
    GUID stored;
    if (FAILED(TsStreamRead(stream, &stored))) return E_FAIL;
    *ours = stored == clsid ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CustomFeatureRecordWriter::Begin(IStream* stream) {
    if (!stream) return E_POINTER;
    stream_ = stream;
    const LONGLONG none = 0;
    if (FAILED(StreamPosition(stream, &start_)) || FAILED(TsStreamWrite(stream, &none))) return E_FAIL;
    return S_OK;
}

HRESULT CustomFeatureRecordWriter::End() {
    ULONGLONG end = 0;
    if (!stream_ || FAILED(StreamPosition(stream_, &end))) return E_FAIL;
    // The length leaves out its own eight bytes. With start_ 100 and the stream now at 148, it is
    // 148 - 108 = 40; writing it leaves the stream at 108, and the seek by 40 returns it to 148.
    const LONGLONG length = LONGLONG(end - (start_ + sizeof(LONGLONG)));
    if (FAILED(SeekTo(stream_, start_)) || FAILED(TsStreamWrite(stream_, &length))) return E_FAIL;
    LARGE_INTEGER by{};
    by.QuadPart = length;
    return stream_->Seek(by, STREAM_SEEK_CUR, nullptr);
}

HRESULT CustomFeatureRecordReader::Begin(IStream* stream) {
    if (!stream) return E_POINTER;
    stream_ = stream;
    return ReadLength(stream, &length_, &end_);
}

HRESULT CustomFeatureRecordReader::Skip() { return stream_ ? SeekTo(stream_, end_) : E_FAIL; }

HRESULT CustomFeatureRecordReader::End() {
    ULONGLONG at = 0;
    if (!stream_ || FAILED(StreamPosition(stream_, &at)) || at > end_) return E_FAIL;
    return at == end_ ? S_OK : SeekTo(stream_, end_);
}

WKSEnvelope ReferenceScaleExtent(ISpatialReference* sr, double referenceScale, LONG units) {
    WKSEnvelope e{-DBL_MAX, -DBL_MAX, DBL_MAX, DBL_MAX};
    if (!sr) return e;
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    // GetDomain answers both x values before the y values, while the envelope takes the two minima
    // first, hence the changed order.
    if (SUCCEEDED(sr->GetDomain(&xMin, &xMax, &yMin, &yMax))) e = WKSEnvelope{xMin, yMin, xMax, yMax};
    if (ComPtr<ISpatialReference3> sr3 = QueryAs<ISpatialReference3>(sr)) {
        ComPtr<IEnvelope> extent;
        sr3->get_Extent(&extent);
        Intersect(e, extent.get());
    }
    if (ComPtr<ISpatialReferenceResolution> resolution = QueryAs<ISpatialReferenceResolution>(sr)) {
        ComPtr<IEnvelope> domain;
        resolution->get_DomainExtent(&domain);
        Intersect(e, domain.get());
    }
    if (QueryAs<IProjectedCoordinateSystem>(sr)) {
        // Rounded in 64 bits: in 32 bits the side overflows above a
        // reference scale of about 118,000 in metres.
        double size = ConvertUnits(referenceScale * double(kReferenceFrameSide) / kReferenceFrameResolution,
                                   keloInches, keloUnits(units));
        // The bound is 2 to the power 63. The result of llround is not defined beyond the range of
        // long long, so such a side must be kept from it.
        if (std::isfinite(size) && std::fabs(size) < 9.2233720368547758e18) {
            long long n = std::llround(size);
            // At scale 100 in metres the side is 214748364 / 300 * 100 inches, or 1818202.8 m. It
            // is rounded to 1818203, so x and y are each held between -909101.5 and 909101.5.
            if (n > 0) Intersect(e, -double(n) * 0.5, -double(n) * 0.5, double(n) * 0.5, double(n) * 0.5);
        }
    }
    return e;
}

bool ReadWorkspaceRelease(IUnknown* objectClass, LONG* major, LONG* minor) {
    ComPtr<IDataset> dataset = QueryAs<IDataset>(objectClass);
    ComPtr<IUnknown> workspace;
    if (dataset) dataset->get_Workspace(&workspace);
    ComPtr<IWorkspaceRelease> release = QueryAs<IWorkspaceRelease>(workspace.get());
    if (!release) return false;
    LONG readMajor = -1, readMinor = -1;
    release->get_MajorVersion(&readMajor);
    release->get_MinorVersion(&readMinor);
    *major = readMajor;
    *minor = readMinor;
    return true;
}

}  // namespace grivex
