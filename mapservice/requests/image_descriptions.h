// Image descriptions: what image a map-service request produces. ImageType
// names the format and whether the image comes back as data or as a URL,
// ImageDisplay its size, resolution and transparent colour, and
// ImageDescription pairs one of each. All three persist to a stream and
// exchange XML.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/image_description.h"
#include "platform/display.h"

namespace grivex {

class ImageType : public ComClass<ImageType, IImageType, PersistStreamImpl<ImageType>, IXMLSerialize> {
public:
    static constexpr const WCHAR* kClassName = u"ImageType";
    static constexpr const CLSID& kClsid = CLSID_ImageType;
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;

    explicit ImageType(IUnknown* outer) : ComClass(outer) {}

    // IImageType
    STDMETHOD(get_ImageFormat)(keloImageFormat* format) override;
    STDMETHOD(put_ImageFormat)(keloImageFormat format) override;
    STDMETHOD(get_ImageReturnType)(keloImageReturnType* returnType) override;
    STDMETHOD(put_ImageReturnType)(keloImageReturnType returnType) override;

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    void ResetForLoad() {}
    HRESULT PersistRows(StreamIO& io);

private:
    keloImageFormat format_ = keloImageNone;
    keloImageReturnType returnType_ = keloImageReturnURL;
};

// Stored from the 9.0 documents on.
using ImageDisplayVersionSupport =
    DocumentVersionSupportImpl<IDocumentVersionSupportGEN, keloOndrelVersion90, false, true>;

// IImageDisplay is answered by the IImageDisplay2 table, whose first slots
// are the same operations.
class ImageDisplay
    : public ComClass<ImageDisplay, IImageDisplay2, PersistStreamImpl<ImageDisplay>, IXMLSerialize,
                      XmlVersionSupportImpl<keloOndrelVersion90>, ImageDisplayVersionSupport> {
public:
    static constexpr const WCHAR* kClassName = u"ImageDisplay";
    static constexpr const CLSID& kClsid = CLSID_ImageDisplay;
    // Pre90 cannot hold a display; the colour comes with the 9.3 documents.
    static constexpr SHORT kSaveVersions[] = {-1, 1, 1, 2};
    static constexpr SHORT kNewestStreamVersion = 2;
    static constexpr double kDefaultDPI = 96.0;

    explicit ImageDisplay(IUnknown* outer) : ComClass(outer) {}

    // IImageDisplay and IImageDisplay2 (one body for both)
    STDMETHOD(get_ImageHeight)(LONG* height) override;
    STDMETHOD(put_ImageHeight)(LONG height) override;
    STDMETHOD(get_ImageWidth)(LONG* width) override;
    STDMETHOD(put_ImageWidth)(LONG width) override;
    STDMETHOD(get_ImageDPI)(double* dpi) override;
    STDMETHOD(put_ImageDPI)(double dpi) override;
    STDMETHOD(get_TransparentColor)(IColor** color) override;
    STDMETHOD(putref_TransparentColor)(IColor* color) override;

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    LONG height_ = 0;
    LONG width_ = 0;
    double dpi_ = kDefaultDPI;
    ComPtr<IColor> transparentColor_;  // always a private clone
};

class ImageDescription
    : public ComClass<ImageDescription, IImageDescription, PersistStreamImpl<ImageDescription>, IXMLSerialize> {
public:
    static constexpr const WCHAR* kClassName = u"ImageDescription";
    static constexpr const CLSID& kClsid = CLSID_ImageDescription;
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;

    explicit ImageDescription(IUnknown* outer) : ComClass(outer) {}

    // IImageDescription
    STDMETHOD(get_ImageType)(IImageType** type) override;
    STDMETHOD(putref_ImageType)(IImageType* type) override;
    STDMETHOD(get_ImageDisplay)(IImageDisplay** display) override;
    STDMETHOD(putref_ImageDisplay)(IImageDisplay* display) override;

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    void ResetForLoad() {}
    HRESULT PersistRows(StreamIO& io);

private:
    ComPtr<IImageType> imageType_;
    ComPtr<IImageDisplay> imageDisplay_;
};

}  // namespace grivex
