// ISymbol (SymbolDrawing) and IPropertySupport (SymbolProperties) of the
// symbols that paint (line, solid fill, simple marker); a class lists both.
// Derived supplies, over its state:
//   HRESULT Paint(const Canvas&, Parts& devicePixels, const Effects&) const;
//   void Boundary(const Parts& geometry, double unitsPerPoint, bool device,
//                 std::vector<std::vector<WKSPoint>>* rings) const;
//   ComPtr<IColor>& PaintedColor();   the colour a colour property sets
// The set-up context and the display effects belong to the object, not to
// its value: neither is persisted or copied.
#pragma once

#include "drawing.h"

namespace ksys {

// Gives painting symbols their drawing sequence and their exchangeable properties. SetupDC opens a
// canvas, Draw splits a geometry into parts, converts them to device coordinates and hands them to
// the derived class's Paint, and ResetDC ends the sequence. Draw fails outside that sequence,
// whereas QueryBoundary works from its own arguments at any time. The effects that Draw passes on
// are those last set through Apply in the other mixin, which it reaches through the derived class.
template <class Derived>
class SymbolDrawing : public ISymbol {
public:
    HRESULT STDMETHODCALLTYPE SetupDC(LONG hDC, ITransformation* transformation) override {
        // A second SetupDC without a ResetDC between fails and leaves the open canvas as it is.
        if (setUp_) return E_FAIL;
        // Opened in a local variable and moved over on success alone, so after a failed Open the
        // symbol still counts as not set up.
        Canvas canvas;
        HRESULT hr = canvas.Open(hDC, transformation);
        if (FAILED(hr)) return hr;
        canvas_ = std::move(canvas);
        setUp_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ResetDC() override {
        // Also succeeds when nothing was set up, so it can be called without checking.
        canvas_ = Canvas();
        setUp_ = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Draw(IGeometry* geometry) override {
        if (!geometry) return E_POINTER;
        if (!setUp_) return E_FAIL;
        return GuardAlloc([&] {
            Parts parts;
            HRESULT hr = PartsOf(geometry, &parts);
            if (SUCCEEDED(hr)) hr = canvas_.ToDevice(parts);
            if (SUCCEEDED(hr)) hr = Self().Paint(canvas_, parts, Self().CurrentEffects());
            return hr;
        });
    }
    HRESULT STDMETHODCALLTYPE QueryBoundary(LONG hDC, ITransformation* transformation, IGeometry* geometry,
                                            IPolygon* boundary) override {
        if (!geometry || !boundary) return E_POINTER;
        return GuardAlloc([&] {
            double factor = 1;
            bool device = false;
            // Takes the scale from the arguments and not from canvas_, which is why no SetupDC is
            // needed.
            HRESULT hr = UnitsPerPoint(hDC, transformation, &factor, &device);
            Parts parts;
            if (SUCCEEDED(hr)) hr = PartsOf(geometry, &parts);
            if (FAILED(hr)) return hr;
            std::vector<std::vector<WKSPoint>> rings;
            Self().Boundary(parts, factor, device, &rings);
            return PutRings(boundary, rings, geometry);
        });
    }

private:
    Derived& Self() { return *static_cast<Derived*>(this); }
    Canvas canvas_;
    bool setUp_ = false;
};

// Lets a caller read and replace the symbol's colour or display effects by passing an object of
// that kind.
template <class Derived>
class SymbolProperties : public IPropertySupport {
public:
    HRESULT STDMETHODCALLTYPE Applies(IUnknown* object, VARIANT_BOOL* applies) override {
        if (!object || !applies) return E_POINTER;
        return AnswerFlag(applies, QueryAs<IColor>(object) || QueryAs<IDisplayEffects>(object));
    }
    HRESULT STDMETHODCALLTYPE CanApply(IUnknown* object, VARIANT_BOOL* canApply) override {
        return Applies(object, canApply);
    }
    HRESULT STDMETHODCALLTYPE get_Current(IUnknown* object, IUnknown** current) override {
        if (!object || !current) return E_POINTER;
        *current = nullptr;
        // The object passed in merely selects the property; its own value is ignored. The answer
        // is made with CopyOf, so that editing it does not recolour the symbol.
        if (QueryAs<IColor>(object)) return CopyOf(Self().PaintedColor().get()).template As<IUnknown>().CopyTo(current);
        if (QueryAs<IDisplayEffects>(object)) return NewEffects(current);
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE Apply(IUnknown* newObject, IUnknown** oldObject) override {
        if (!newObject) return E_POINTER;
        if (oldObject) *oldObject = nullptr;
        // Colour is tested first, so an object that offers both interfaces is applied as a colour.
        if (ComPtr<IColor> color = QueryAs<IColor>(newObject)) {
            ComPtr<IColor>& field = Self().PaintedColor();
            // The old colour must be handed out before the field is overwritten. It needs no copy,
            // as the symbol lets go of it in the next step.
            if (oldObject) field.template As<IUnknown>().CopyTo(oldObject);
            field = CopyOf(color.get());
            return S_OK;
        }
        ComPtr<IDisplayEffects> effects = QueryAs<IDisplayEffects>(newObject);
        if (!effects) return E_INVALIDARG;
        // NewEffects reads effects_, so it has to run before the assignment below; afterwards it
        // would return the new values as the old ones.
        if (oldObject) NewEffects(oldObject);
        Effects e;
        effects->get_Transparency(&e.transparency);
        effects->get_Brightness(&e.brightness);
        effects->get_Contrast(&e.contrast);
        effects_ = e;
        return S_OK;
    }

    const Effects& CurrentEffects() const { return effects_; }

private:
    Derived& Self() { return *static_cast<Derived*>(this); }
    // Packs the current values into a new object. Changing that object has no influence on the
    // symbol until it is passed to Apply.
    HRESULT NewEffects(IUnknown** out) {
        ComPtr<IDisplayEffects> made;
        HRESULT hr = TsCreateInstance(CLSID_DisplayEffects, nullptr, CLSCTX_INPROC_SERVER, IID_IDisplayEffects,
                                      made.out());
        if (FAILED(hr)) return hr;
        made->put_Transparency(effects_.transparency);
        made->put_Brightness(effects_.brightness);
        made->put_Contrast(effects_.contrast);
        return made.template As<IUnknown>().CopyTo(out);
    }

    Effects effects_;
};

}  // namespace ksys

// The parts answer queries for their interfaces.
template <class D> struct KcomIID<ksys::SymbolDrawing<D>> {
    static constexpr const GUID& value = IID_ISymbol;
};
template <class D> struct KcomIID<ksys::SymbolProperties<D>> {
    static constexpr const GUID& value = IID_IPropertySupport;
};
