// Image results: the plain image result (bytes or URL, type text, size,
// resolution), the map image (with the map extent, the visible layers and
// the scale) and the layout image (with the page extent and the map images
// of its frames). The service fills them through their edit interfaces;
// each persists to a stream and reads and writes its XML.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/collections.h"
#include "grivex/images.h"
#include "platform/arrays.h"
#include "platform/geometry.h"

namespace grivex {

// What the three images share: the owned image bytes, URL, height, width
// and resolution, with their read and edit operations (one body for every
// interface that names them). Derived lists its interfaces, its
// PersistStreamImpl among them.
template <class Derived, class... Itfs>
class ImageBase : public ComClass<Derived, Itfs...> {
public:
    STDMETHOD(get_ImageData)(SAFEARRAY** data) override {
        if (!data) return E_POINTER;
        // A copy that fails leaves the caller without bytes, not with an
        // error: the other values of the image are still good.
        *data = imageData_.Copy();
        return S_OK;
    }
    STDMETHOD(get_ImageURL)(BSTR* url) override { return GetText(imageURL_, url); }
    STDMETHOD(get_ImageHeight)(LONG* height) override { return GetValue(imageHeight_, height); }
    STDMETHOD(get_ImageWidth)(LONG* width) override { return GetValue(imageWidth_, width); }
    STDMETHOD(get_ImageDPI)(double* dpi) override { return GetValue(imageDPI_, dpi); }

    STDMETHOD(put_ImageData)(SAFEARRAY* data) override {
        imageData_.Take(data);
        self().SetDirty();
        return S_OK;
    }
    STDMETHOD(put_ImageURL)(BSTR url) override { return self().PutDirty(imageURL_, url); }
    STDMETHOD(put_ImageHeight)(LONG height) override { return self().PutDirty(imageHeight_, height); }
    STDMETHOD(put_ImageWidth)(LONG width) override { return self().PutDirty(imageWidth_, width); }
    STDMETHOD(put_ImageDPI)(double dpi) override { return self().PutDirty(imageDPI_, dpi); }

protected:
    using ComClass<Derived, Itfs...>::ComClass;

    // The resolution a stream or document that gives none stands for.
    static constexpr double kDefaultDPI = 96.0;
    void ResetSize() {
        imageHeight_ = 0;
        imageWidth_ = 0;
        imageDPI_ = kDefaultDPI;
    }
    // The XML elements every image has, around those of its own: the bytes
    // and the URL first, the size and resolution later. Only the object
    // elements of the images are checked when written.
    void WriteBytesAndURL(XmlOut& xml) const {
        xml.Binary(u"ImageData", imageData_.get(), Check::Unchecked);
        xml.Text(u"ImageURL", imageURL_, Check::Unchecked);
    }
    void WriteSize(XmlOut& xml) const {
        xml.Integer(u"ImageHeight", imageHeight_, Check::Unchecked);
        xml.Integer(u"ImageWidth", imageWidth_, Check::Unchecked);
        xml.Double(u"ImageDPI", imageDPI_, Check::Unchecked);
    }
    // Deserialize starts from no bytes, no URL and the default size.
    void ReadBytesAndURL(XmlIn& xml) {
        imageData_.Reset();
        imageURL_ = String();
        ResetSize();
        xml.Binary(u"ImageData", imageData_);
        xml.Text(u"ImageURL", imageURL_);
    }
    void ReadSize(XmlIn& xml) {
        xml.Integer(u"ImageHeight", imageHeight_);
        xml.Integer(u"ImageWidth", imageWidth_);
        xml.Double(u"ImageDPI", imageDPI_);
    }

    ByteArray imageData_;
    String imageURL_;
    LONG imageHeight_ = 0;
    LONG imageWidth_ = 0;
    double imageDPI_ = 0.0;

private:
    Derived& self() { return *static_cast<Derived*>(this); }
};

// Versions 1 and 2 (the type text) from the 9.0 documents on; offering no
// converted object writes nothing, not even to a null out-pointer.
using ImageVersionSupport = DocumentVersionSupportImpl<IDocumentVersionSupportGEN, keloOndrelVersion90, false, true>;
using ImageXmlVersionSupport = XmlVersionSupportImpl<keloOndrelVersion90>;

class ImageResult
    : public ImageBase<ImageResult, IImageResult, IImageResult2, IImageResultEdit2, PersistStreamImpl<ImageResult>,
                       IXMLSerialize, ImageXmlVersionSupport, ImageVersionSupport> {
public:
    static constexpr const WCHAR* kClassName = u"ImageResult";
    static constexpr const CLSID& kClsid = CLSID_ImageResult;
    // A document before 9.0 cannot hold an image result (-1).
    static constexpr SHORT kSaveVersions[] = {-1, 1, 1, 1, 2};
    static constexpr SHORT kNewestStreamVersion = 2;
    static constexpr HRESULT kVersionReadFailure = E_FAIL;
    static constexpr HRESULT kVersionWriteFailure = E_FAIL;

    explicit ImageResult(IUnknown* outer) : ImageBase(outer) {}

    STDMETHOD(get_ImageType)(BSTR* type) override;
    STDMETHOD(put_ImageType)(BSTR type) override;
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    String imageType_;
};

class MapImage : public ImageBase<MapImage, IMapImage, IMapImageEdit, IImageResult2, PersistStreamImpl<MapImage>,
                                  IXMLSerialize, ImageXmlVersionSupport, ImageVersionSupport> {
public:
    static constexpr const WCHAR* kClassName = u"MapImage";
    static constexpr const CLSID& kClsid = CLSID_MapImage;
    static constexpr SHORT kSaveVersions[] = {-1, 1, 1, 1, 2};
    static constexpr SHORT kNewestStreamVersion = 2;

    explicit MapImage(IUnknown* outer) : ImageBase(outer) {}

    STDMETHOD(get_ImageType)(BSTR* type) override;
    STDMETHOD(put_ImageType)(BSTR type) override;
    STDMETHOD(get_Extent)(IEnvelope** extent) override;
    STDMETHOD(get_VisibleLayerIDs)(ILongArray** layers) override;
    STDMETHOD(get_MapScale)(double* scale) override;
    STDMETHOD(putref_Extent)(IEnvelope* extent) override;
    STDMETHOD(putref_VisibleLayerIDs)(ILongArray* layers) override;
    STDMETHOD(put_MapScale)(double scale) override;
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    String imageType_;
    ComPtr<IEnvelope> extent_;
    ComPtr<ILongArray> visibleLayerIDs_;
    double mapScale_ = 0.0;
};

class LayoutImage : public ImageBase<LayoutImage, ILayoutImage, ILayoutImageEdit, PersistStreamImpl<LayoutImage>,
                                     IXMLSerialize> {
public:
    static constexpr const WCHAR* kClassName = u"LayoutImage";
    static constexpr const CLSID& kClsid = CLSID_LayoutImage;
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;
    static constexpr HRESULT kVersionReadFailure = E_FAIL;

    explicit LayoutImage(IUnknown* outer) : ImageBase(outer) {}

    STDMETHOD(get_Extent)(IEnvelope** extent) override;
    STDMETHOD(get_MapImages)(IMapImages** images) override;
    STDMETHOD(putref_Extent)(IEnvelope* extent) override;
    STDMETHOD(putref_MapImages)(IMapImages* images) override;
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    ComPtr<IEnvelope> extent_;
    ComPtr<IMapImages> mapImages_;
};

}  // namespace grivex
