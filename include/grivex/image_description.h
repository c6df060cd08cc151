// Public interfaces of the library (see include/grivex/grivex.h): what image
// a map-service request asks for: its type (format and return form), its
// display (size, resolution and transparent colour) and the description
// that pairs the two.
#pragma once
#include "platform/com.h"
#include "platform/system.h"

#include "grivex/enumerations.h"

// The object model's colour, held as the transparent colour.
struct IColor;

// The setters store the values as given, without a range check.
KCOM_INTERFACE_IID(IImageType, "{EC27718B-0FA5-40E1-9685-376E49E93CB5}");
struct IImageType : IUnknown {
    STDMETHOD(get_ImageFormat)(keloImageFormat* format) = 0;
    STDMETHOD(put_ImageFormat)(keloImageFormat format) = 0;
    STDMETHOD(get_ImageReturnType)(keloImageReturnType* returnType) = 0;
    STDMETHOD(put_ImageReturnType)(keloImageReturnType returnType) = 0;
};

// Height and width in pixels and the resolution in dots per inch; the
// setters store the values as given.
KCOM_INTERFACE_IID(IImageDisplay, "{725221DE-7D6B-462D-9CDF-1FE22EE39EB6}");
struct IImageDisplay : IUnknown {
    STDMETHOD(get_ImageHeight)(LONG* height) = 0;
    STDMETHOD(put_ImageHeight)(LONG height) = 0;
    STDMETHOD(get_ImageWidth)(LONG* width) = 0;
    STDMETHOD(put_ImageWidth)(LONG width) = 0;
    STDMETHOD(get_ImageDPI)(double* dpi) = 0;
    STDMETHOD(put_ImageDPI)(double dpi) = 0;
};

// The display keeps a copy of the transparent colour it is given and hands
// out a new copy on each call (null when it holds none).
KCOM_INTERFACE_IID(IImageDisplay2, "{60C16034-CA07-49F3-AC2E-0B848884119D}");
struct IImageDisplay2 : IImageDisplay {
    using KcomBase = IImageDisplay;
    STDMETHOD(get_TransparentColor)(IColor** color) = 0;
    STDMETHOD(putref_TransparentColor)(IColor* color) = 0;
};

// Holds its image type and display by reference.
KCOM_INTERFACE_IID(IImageDescription, "{0F1F22EB-8DA5-498B-9B84-7CE2EFA14B94}");
struct IImageDescription : IUnknown {
    STDMETHOD(get_ImageType)(IImageType** type) = 0;
    STDMETHOD(putref_ImageType)(IImageType* type) = 0;
    STDMETHOD(get_ImageDisplay)(IImageDisplay** display) = 0;
    STDMETHOD(putref_ImageDisplay)(IImageDisplay* display) = 0;
};
