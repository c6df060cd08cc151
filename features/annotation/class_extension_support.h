// What the annotation and dimension class extensions share: the frame of
// their custom-feature records (a header naming the extension's class, then
// one record per feature, each led by its 64-bit length) and the extent of
// the display transformation they build at the class reference scale.
//
// Lengths come from stored data: one that is negative or claims more than
// the stream still holds is refused (E_FAIL) before anything is skipped or
// read, so a hostile record can neither seek back nor run off the end.
#pragma once

#include "platform/com.h"
#include "platform/geometry.h"
#include "platform/tessum.h"

namespace grivex {

// The side of the device frame of a reference-scale transformation, in
// pixels (2147483647 / 10, whole): at 300 dots per inch and the reference
// scale it spans the largest extent a projected class is given.
constexpr LONG kReferenceFrameSide = 214748364;
constexpr double kReferenceFrameResolution = 300.0;

HRESULT StreamPosition(IStream* stream, ULONGLONG* at);
HRESULT SeekTo(IStream* stream, ULONGLONG at);

// Header: int64 16, then the 16 bytes of the class identifier. A failing
// first write answers E_FAIL, the second write's result is answered as is.
HRESULT WriteCustomFeaturesHeader(IStream* stream, REFCLSID clsid);
// ours: whether a header of length 16 names clsid. A header of another
// length is passed over (false); all 64 bits of the length count.
HRESULT ReadCustomFeaturesHeader(IStream* stream, REFCLSID clsid, VARIANT_BOOL* ours);

// Writing one record: Begin notes the position and writes a length of 0;
// End writes the length of what followed in its place and leaves the
// stream at the record's end (the result of that last seek). E_FAIL for a
// failed write or position.
class CustomFeatureRecordWriter {
public:
    HRESULT Begin(IStream* stream);
    HRESULT End();

private:
    IStream* stream_ = nullptr;
    ULONGLONG start_ = 0;
};

// Reading one record: Begin reads the length (its failure answered) and
// checks it against the stream (E_FAIL). Skip passes the whole record
// over. End leaves the stream at the record's end: a record read short is
// skipped to it, one read past it is refused (E_FAIL).
class CustomFeatureRecordReader {
public:
    HRESULT Begin(IStream* stream);
    HRESULT Skip();
    HRESULT End();
    LONGLONG Length() const { return length_; }

private:
    IStream* stream_ = nullptr;
    LONGLONG length_ = 0;
    ULONGLONG end_ = 0;
};

// The extent of a reference-scale transformation for a class of spatial
// reference sr: the whole double range, or the reference's domain when it
// hands one out; cut to the extent of ISpatialReference3 and to the domain
// of ISpatialReferenceResolution when answered; for a projected reference
// cut to the square of side n about the origin, n the frame side at the
// reference scale in units, rounded half away from zero in 64 bits (a side
// not above 0, not finite or beyond 64 bits cuts nothing). A null sr gives
// the whole range.
WKSEnvelope ReferenceScaleExtent(ISpatialReference* sr, double referenceScale, LONG units);

// The release of the workspace that holds a class, as its IWorkspaceRelease
// names it (-1 for a part it does not give). False, with major and minor
// untouched, for a class outside a workspace or a workspace that names no
// release: such a class is not held back by the release check.
bool ReadWorkspaceRelease(IUnknown* objectClass, LONG* major, LONG* minor);

}  // namespace grivex
