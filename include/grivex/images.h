// Public interfaces of the library (see include/grivex/grivex.h): the image
// results of a map service. An image result carries a drawn image as bytes
// or as a URL with its type text, size and resolution; a map image adds the
// map extent, the visible layers and the scale; a layout image adds the page
// extent and the map images of its frames. The service fills them through
// the edit interfaces, clients read them through the read interfaces.
//
// The image bytes are a one-dimensional SAFEARRAY of VT_UI1 that the object
// owns: put_ImageData takes the caller's array itself (the caller must not
// destroy it afterwards) and destroys the one held before; the same array
// again changes nothing but the dirty flag. get_ImageData hands out a copy
// the caller owns (null, and S_OK, when none is held or the copy fails).
//
// The read and edit interfaces extend one another, so one interface table
// answers several identifiers (a map image answers IImageResult with its
// IMapImage table, whose slot 8 is get_Extent).
#pragma once
#include "platform/com.h"
#include "platform/system.h"

// The object model's types that the images hold.
struct IEnvelope;
struct ILongArray;
struct IMapImages;

KCOM_INTERFACE_IID(IImageResult, "{BE47D208-D27A-4048-A118-C9167662DB74}");
struct IImageResult : IUnknown {
    STDMETHOD(get_ImageData)(SAFEARRAY** data) = 0;  // 3
    STDMETHOD(get_ImageURL)(BSTR* url) = 0;          // 4
    STDMETHOD(get_ImageHeight)(LONG* height) = 0;    // 5
    STDMETHOD(get_ImageWidth)(LONG* width) = 0;      // 6
    // 0.0 for a new object; 96.0 after Load or Deserialize unless the
    // stream or document gives another value.
    STDMETHOD(get_ImageDPI)(double* dpi) = 0;  // 7
};

KCOM_INTERFACE_IID(IImageResult2, "{0030CCF7-47B5-45E1-8376-7E96ABFDE9AD}");
struct IImageResult2 : IImageResult {
    using KcomBase = IImageResult;
    // The producer's text naming the image's type, stored as given.
    STDMETHOD(get_ImageType)(BSTR* type) = 0;  // 8
};

KCOM_INTERFACE_IID(IImageResultEdit, "{83EE34C3-C1F3-46BD-A612-075D84F274B8}");
struct IImageResultEdit : IUnknown {
    STDMETHOD(put_ImageData)(SAFEARRAY* data) = 0;  // 3: takes the array itself
    STDMETHOD(put_ImageURL)(BSTR url) = 0;          // 4
    STDMETHOD(put_ImageHeight)(LONG height) = 0;    // 5
    STDMETHOD(put_ImageWidth)(LONG width) = 0;      // 6
    STDMETHOD(put_ImageDPI)(double dpi) = 0;        // 7
};

KCOM_INTERFACE_IID(IImageResultEdit2, "{D5DC8A3D-9B09-43E2-83EF-323B1D55D2B4}");
struct IImageResultEdit2 : IImageResultEdit {
    using KcomBase = IImageResultEdit;
    STDMETHOD(put_ImageType)(BSTR type) = 0;  // 8
};

KCOM_INTERFACE_IID(IMapImage, "{8A77BEA2-5541-4ADE-93BC-D5CBA56034C8}");
struct IMapImage : IImageResult {
    using KcomBase = IImageResult;
    STDMETHOD(get_Extent)(IEnvelope** extent) = 0;             // 8
    STDMETHOD(get_VisibleLayerIDs)(ILongArray** layers) = 0;  // 9
    STDMETHOD(get_MapScale)(double* scale) = 0;                // 10
};

KCOM_INTERFACE_IID(IMapImageEdit, "{074CA273-D7B9-4243-B537-E15B22CBDBD5}");
struct IMapImageEdit : IImageResultEdit2 {
    using KcomBase = IImageResultEdit2;
    STDMETHOD(putref_Extent)(IEnvelope* extent) = 0;             // 9
    STDMETHOD(putref_VisibleLayerIDs)(ILongArray* layers) = 0;  // 10
    STDMETHOD(put_MapScale)(double scale) = 0;                   // 11
};

KCOM_INTERFACE_IID(ILayoutImage, "{904BA065-AF13-40F4-A661-79B7BCFB989A}");
struct ILayoutImage : IImageResult {
    using KcomBase = IImageResult;
    STDMETHOD(get_Extent)(IEnvelope** extent) = 0;       // 8
    STDMETHOD(get_MapImages)(IMapImages** images) = 0;  // 9
};

// A layout image has no type text: its edit interface extends the first
// edit interface, so slot 8 is putref_Extent.
KCOM_INTERFACE_IID(ILayoutImageEdit, "{39485034-D403-49A8-ADDD-367442512B9B}");
struct ILayoutImageEdit : IImageResultEdit {
    using KcomBase = IImageResultEdit;
    STDMETHOD(putref_Extent)(IEnvelope* extent) = 0;       // 8
    STDMETHOD(putref_MapImages)(IMapImages* images) = 0;  // 9
};
