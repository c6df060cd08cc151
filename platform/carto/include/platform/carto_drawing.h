// How a layer is drawn: renderers, the layer effects, the drawing
// descriptions a map service is given for a layer, and the factories that
// make the drawing description of an existing layer.
//
// The library's drawing descriptions implement ILayerDrawingDescription and
// ILayerEffects; the helper factories below create them by class identifier.
// Renderers persist through IPersistStream, copy through IClone and read and
// write XML (docs/FORMATS.md).
#pragma once

#include "platform/com.h"
#include "platform/display.h"
#include "platform/system.h"

#if defined(KCARTO_BUILD)
#define KCARTO_DRAWING_API extern "C" __attribute__((visibility("default")))
#else
#define KCARTO_DRAWING_API extern "C"
#endif

// ---------------------------------------------------------------- layers and renderers
// A layer of raster data. None of its operations is called here: a layer is
// told a raster layer by answering it.
KCOM_INTERFACE_IID(IRasterLayer, "{D02371C7-35F7-11D2-B1F2-00C04F8EDEFF}");
struct IRasterLayer : IUnknown {};

// What draws a feature layer's features, and a raster layer's cells. Their
// drawing operations are not needed here; the stand-in classes carry a
// label and, for features, the one symbol they draw with.
KCOM_INTERFACE_IID(IFeatureRenderer, "{40A9E884-5533-11D0-98BE-00805F7CED21}");
struct IFeatureRenderer : IUnknown {};
KCOM_INTERFACE_IID(IRasterRenderer, "{6F5322D1-3790-11D2-8D26-0000F8780535}");
struct IRasterRenderer : IUnknown {};

// SingleSymbolRenderer: every feature with one symbol (held by reference,
// null allowed). A new renderer has no symbol and an empty label.
KCOM_DEFINE_GUID(CLSID_SingleSymbolRenderer, "{6D0F2A35-4B8E-4C19-A7D3-58E1F09B2C64}");
KCOM_INTERFACE_IID(ISingleSymbolRenderer, "{1E7B6C42-93D5-4F08-B6A1-2C8D4E5F7A90}");
struct ISingleSymbolRenderer : IUnknown {
    STDMETHOD(get_Symbol)(ISymbol** symbol) = 0;     // 3
    STDMETHOD(putref_Symbol)(ISymbol* symbol) = 0;   // 4
    STDMETHOD(get_Label)(BSTR* label) = 0;           // 5
    STDMETHOD(put_Label)(BSTR label) = 0;            // 6
};

// StretchRasterRenderer: one band of a raster stretched over its values. A
// new renderer draws band 0 with an empty label.
KCOM_DEFINE_GUID(CLSID_StretchRasterRenderer, "{A43C9E17-2F6B-4D85-9C0E-7B1D3A5F8E26}");
KCOM_INTERFACE_IID(IStretchRasterRenderer, "{C5B81D3E-6A27-4E9F-8D14-3F6A0B2C9E71}");
struct IStretchRasterRenderer : IUnknown {
    STDMETHOD(get_BandIndex)(LONG* band) = 0;  // 3
    STDMETHOD(put_BandIndex)(LONG band) = 0;   // 4
    STDMETHOD(get_Label)(BSTR* label) = 0;     // 5
    STDMETHOD(put_Label)(BSTR label) = 0;      // 6
};

// Transparency, contrast and brightness of a layer or of its drawing, in
// per cent, and a flag of the drawing's own.
KCOM_INTERFACE_IID(ILayerEffects, "{09998199-1FB8-11D3-AB4E-000000000000}");
struct ILayerEffects : IUnknown {
    STDMETHOD(get_SupportsTransparency)(VARIANT_BOOL* supports) = 0;  // 3
    STDMETHOD(get_SupportsContrast)(VARIANT_BOOL* supports) = 0;      // 4
    STDMETHOD(get_SupportsBrightness)(VARIANT_BOOL* supports) = 0;    // 5
    STDMETHOD(put_EffectFlag)(USHORT flag) = 0;                       // 6
    STDMETHOD(get_EffectFlag)(USHORT* flag) = 0;                      // 7
    STDMETHOD(get_Transparency)(SHORT* transparency) = 0;             // 8
    STDMETHOD(put_Transparency)(SHORT transparency) = 0;              // 9
    STDMETHOD(get_Contrast)(SHORT* contrast) = 0;                     // 10
    STDMETHOD(put_Contrast)(SHORT contrast) = 0;                      // 11
    STDMETHOD(get_Brightness)(SHORT* brightness) = 0;                 // 12
    STDMETHOD(put_Brightness)(SHORT brightness) = 0;                  // 13
};

// ---------------------------------------------------------------- drawing descriptions
// Marks an object as the drawing description of a layer.
KCOM_INTERFACE_IID(ILayerDrawingDescription, "{C9E309F7-7B98-4836-BE20-D20F4868BAC4}");
struct ILayerDrawingDescription : IUnknown {};

// Makes the drawing description of a layer (given as its IUnknown).
KCOM_INTERFACE_IID(ILayerDrawingDescriptionFactory, "{40F79ABE-7492-46B4-A9B5-7146FDDC01E8}");
struct ILayerDrawingDescriptionFactory : IUnknown {
    STDMETHOD(CanCreate)(IUnknown* layer, VARIANT_BOOL* canCreate) = 0;                        // 3
    STDMETHOD(Create)(IUnknown* layer, ILayerDrawingDescription** description) = 0;           // 4
};
// The extended form takes two texts, an object and a value whose meaning is
// the factory's own.
KCOM_INTERFACE_IID(ILayerDrawingDescriptionFactory2, "{5D71E47F-8C2D-44B9-A8FF-7EE88D73C2F8}");
struct ILayerDrawingDescriptionFactory2 : ILayerDrawingDescriptionFactory {
    using KcomBase = ILayerDrawingDescriptionFactory;
    STDMETHOD(CreateEx)(IUnknown* layer, BSTR first, BSTR second, IUnknown* object, LONG value,
                        ILayerDrawingDescription** description) = 0;                          // 5
};

// Factories for other kinds of layer register their classes under this
// component category.
KCOM_DEFINE_GUID(CATID_LayerDrawingDescriptionFactories, "{4F3A55E3-26DC-4DE0-8D47-B97C7D44F160}");

// The suite's helper factories. Each answers CanCreate true for its kind of
// layer (a feature layer answers IFeatureLayer and IDisplayFeatureLayer, a
// raster layer IRasterLayer) and makes a new drawing description of the
// library's class (FeatureLayerDrawingDescription or
// RasterLayerDrawingDescription, created by class identifier) for it; any
// other layer is refused with E_INVALIDARG, null arguments with E_POINTER.
// The feature helper answers both interfaces, the raster helper both unless
// a test drops the extended one.
KCOM_DEFINE_GUID(CLSID_FeatureLayerDrawingDescriptionFactory, "{43A60125-807F-4734-B298-B0F161D1189E}");
KCOM_DEFINE_GUID(CLSID_RasterLayerDrawingDescriptionFactory, "{1093BCF4-4B1B-484D-B385-A9FEBE178508}");

// Test support of the helper factories: what they were asked, and failures
// on request. The counts and the last arguments are process-wide.
struct KcartoDrawingHelperRecord {
    LONG featureHelpersMade;  // helper objects created
    LONG rasterHelpersMade;
    LONG createCalls;         // Create on either helper
    LONG createExCalls;       // CreateEx on either helper
    // The arguments of the last CreateEx, as given (not owned: valid as long
    // as the caller keeps them).
    IUnknown* layer;
    BSTR first;
    BSTR second;
    IUnknown* object;
    LONG value;
    ILayerDrawingDescription** out;
};
// Clears the record and every failure below.
KCARTO_DRAWING_API void KcartoDrawingHelpersReset();
KCARTO_DRAWING_API KcartoDrawingHelperRecord KcartoDrawingHelpersRecord();
// While set, creating that helper fails with E_OUTOFMEMORY.
KCARTO_DRAWING_API void KcartoDrawingHelpersFailCreation(BOOL feature, BOOL raster);
// While set, the raster helper does not answer ILayerDrawingDescriptionFactory2.
KCARTO_DRAWING_API void KcartoDrawingHelpersDropRasterExtended(BOOL drop);
