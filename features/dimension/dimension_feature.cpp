/*
 * Keeps a dimension's points, angles, style and lengths in the fields of a database row and turns
 * them into the outline stored as the row's shape. The class aggregates the database's own feature
 * and overrides part of its behaviour: new values, row events, drawing, set edits and projection
 * pass through here first. Binding to the class extension comes before field access, because it
 * supplies the table that maps slots to field indexes. Edits to the shape run from fields to
 * graphic to outline and length, and drawing rebuilds the same shared graphic from the fields.
 * That graphic and the missing-style flag carry over from one call to the next, so code that uses
 * the graphic must build it first and then look at the flag.
 */
#include "features/dimension/dimension_feature.h"

#include "framework/value_object.h"

namespace grivex {

namespace {

// Half of pi, 90 degrees in radians: the extension line angle of a feature whose angle field holds
// NULL or cannot be read.
constexpr double kQuarterTurn = 1.5707963267948966;

// Both variant types count as no value: VT_NULL is a database NULL, VT_EMPTY a variant that was
// never filled.
bool IsNull(const VARIANT& v) { return v.vt == VT_NULL || v.vt == VT_EMPTY; }

// The screen's device context for one measurement, given back on every
// way out.
class ScreenContext {
public:
    // GetDC with a null window gives the context of the whole screen. It can fail and return null,
    // which is why the destructor tests it before the release.
    ScreenContext() : dc_(GetDC(nullptr)) {}
    ~ScreenContext() {
        if (dc_) ReleaseDC(nullptr, dc_);
    }
    // Not copyable: two owners of one context would release it twice.
    ScreenContext(const ScreenContext&) = delete;
    ScreenContext& operator=(const ScreenContext&) = delete;
    LONG handle() const { return kgdi::ToLong(dc_); }

private:
    HDC dc_;
};

// A display transformation's reference scale, set to the feature's for the
// length of one drawing and put back on every way out.
class ReferenceScaleScope {
public:
    // The pointer is borrowed and no reference is added, so the transformation must outlive this
    // object. In DrawAtReferenceScale the owning pointer is declared before the scope and
    // therefore destroyed after it.
    ReferenceScaleScope(IDisplayTransformation* transformation) : transformation_(transformation) {}
    HRESULT Set(double scale) {
        // The old scale is read before the new one is put. If either call fails, set_ stays false
        // and the destructor leaves the transformation alone, so a scale that was never read is
        // not written back.
        HRESULT hr = transformation_->get_ReferenceScale(&saved_);
        if (FAILED(hr)) return hr;
        hr = transformation_->put_ReferenceScale(scale);
        if (SUCCEEDED(hr)) set_ = true;
        return hr;
    }
    ~ReferenceScaleScope() {
        if (set_) transformation_->put_ReferenceScale(saved_);
    }
    ReferenceScaleScope(const ReferenceScaleScope&) = delete;
    ReferenceScaleScope& operator=(const ReferenceScaleScope&) = delete;

private:
    IDisplayTransformation* transformation_;
    double saved_ = 0;
    bool set_ = false;
};

// The text's background, when it has one, in the colour too: its fill
// symbol and its leader line.
void RecolourBackground(ITextSymbol* text, IColor* color) {
    // Every step down from the text to its background may find nothing. A text without formatting
    // or without a background of this kind is left as it is, and that is no error.
    ComPtr<ITextSymbolFormatting> formatting = QueryAs<ITextSymbolFormatting>(text);
    ComPtr<IUnknown> background;
    if (formatting) formatting->get_Background(&background);
    ComPtr<IBackgroundSymbolSource2> source = QueryAs<IBackgroundSymbolSource2>(background.get());
    if (!source) return;
    ComPtr<IFillSymbol> fill;
    source->get_Symbol(&fill);
    if (fill) fill->put_Color(color);
    ComPtr<ILineSymbol> leader;
    source->get_LeaderSymbol(&leader);
    if (!leader) return;
    leader->put_Color(color);
    // The arrows of the leader's decoration: each arrow's marker recoloured
    // and given back.
    ComPtr<ILineSymbolSettings> settings = QueryAs<ILineSymbolSettings>(leader.get());
    LONG count = 0;
    ComPtr<IUnknown> item;
    // Item 0 is the one setting looked at here, and a leader without any has no arrows to
    // recolour.
    if (!settings || FAILED(settings->get_Count(&count)) || count <= 0 || FAILED(settings->get_Item(0, &item)))
        return;
    ComPtr<IMarkerSymbolSettings> decoration = QueryAs<IMarkerSymbolSettings>(item.get());
    ComPtr<ILineDecorationElements> elements;
    LONG markers = 0;
    if (!decoration || FAILED(decoration->get_Elements(&elements)) || !elements ||
        FAILED(elements->get_ElementCount(&markers)))
        return;
    for (LONG i = 0; i < markers; ++i) {
        ComPtr<IMarkerSymbol> element;
        elements->get_Element(i, &element);
        ComPtr<IArrowMarkerSymbol> arrow = QueryAs<IArrowMarkerSymbol>(element.get());
        ComPtr<IMarkerSymbol> marker;
        // An element that is not an arrow, or an arrow without a marker, is passed over and the
        // loop goes on with the next one.
        if (!arrow || FAILED(arrow->get_MarkerSymbol(&marker)) || !marker) continue;
        marker->put_Color(color);
        arrow->put_MarkerSymbol(marker.get());
    }
}


}  // namespace

// The inner feature is created with the controlling unknown as its outer, so a query on its
// interfaces comes back to the whole object. AggregateFeature is handed the four interface members
// that the rest of the class uses to reach the inner behaviour, and support_ is borrowed from the
// same inner object.
DimensionFeature::DimensionFeature(IUnknown* outer) : ComClass(outer) {
    IUnknown* self = ControllingUnknown();
    inner_ = AggregateFeature(self, {feature_, draw_, events_, edit_});
    support_ = BorrowInner<IFeatureEditSupport>(inner_.get(), self);
}

DimensionFeature::~DimensionFeature() {
    // The inner feature goes first, while the other references are still held. The interface
    // members obtained from it must not be used after this line.
    ReleaseInnerFeature(inner_, refCount);
    shapeReference_.Reset();
    transformation_.Reset();
    previousShape_.Reset();
    styles_.Reset();
    graphic_.Reset();
    pointReference_.Reset();
    extension_.Reset();
    class_.Reset();
}

// Serves the interfaces this class does not implement itself, by asking the inner feature. Without
// an inner feature the answer is E_NOINTERFACE and a null pointer.
HRESULT DimensionFeature::QueryAggregatedInterface(REFIID riid, void** ppv) {
    *ppv = nullptr;
    return inner_ ? inner_->QueryInterface(riid, ppv) : E_NOINTERFACE;
}

// ---------------------------------------------------------------- binding
// What the feature keeps of its class, taken all at once: a class that
// cannot give every part leaves the feature unbound.
HRESULT DimensionFeature::Bind() {
    // Everything is gathered in locals and the members are assigned only after the last check has
    // passed. A failure halfway therefore leaves the members as they were, and a later call can
    // try again.
    ComPtr<IObjectClass> objectClass;
    HRESULT hr = feature_->get_Class(&objectClass);
    if (FAILED(hr)) return hr;
    if (!objectClass) return E_FAIL;
    ComPtr<IUnknown> held;
    hr = objectClass->get_Extension(&held);
    if (FAILED(hr)) return hr;
    ComPtr<IDimensionClassExtension> extension = QueryAs<IDimensionClassExtension>(held.get());
    if (!extension) return E_FAIL;
    ComPtr<IClassSpatialReference> classReference = QueryAs<IClassSpatialReference>(objectClass.get());
    if (!classReference) return E_FAIL;
    ComPtr<ISpatialReference> reference;
    hr = classReference->get_SpatialReference(&reference);
    if (FAILED(hr)) return hr;
    double scale = 0;
    LONG units = 0;
    ComPtr<IDimensionStyles> styles;
    if (FAILED(hr = extension->get_ReferenceScale(&scale)) || FAILED(hr = extension->get_ReferenceScaleUnits(&units)) ||
        FAILED(hr = extension->get_DimensionStyles(&styles)))
        return hr;
    // The styles are kept through the interface that has GetStyleReference, which looks up a style
    // without copying it. BuildGraphic queries back to IDimensionStyles when it does need a copy.
    ComPtr<IDimensionStylesImpl> stylesImpl = QueryAs<IDimensionStylesImpl>(styles.get());
    if (!stylesImpl) return E_FAIL;
    ComPtr<ITransformation> transformation;
    if (FAILED(extension->get_ReferenceScaleTransformation(&transformation)) || !transformation) return E_FAIL;
    class_ = objectClass;
    extension_ = extension;
    pointReference_ = reference;
    referenceScale_ = scale;
    referenceScaleUnits_ = units;
    styles_ = stylesImpl;
    transformation_ = transformation;
    return S_OK;
}

// Binds on first use and caches the index table, so later calls return at once. Nearly every field
// access passes through here, which is why callers need not bind first. The table is a plain
// pointer obtained from the extension and is not freed here.
HRESULT DimensionFeature::EnsureFieldIndexes() {
    if (fieldIndexes_) return S_OK;
    if (!extension_) {
        HRESULT hr = Bind();
        if (FAILED(hr)) return hr;
    }
    ComPtr<IDimensionClassExtensionImpl> impl = QueryAs<IDimensionClassExtensionImpl>(extension_.get());
    LONG* table = nullptr;
    if (!impl || FAILED(impl->GetFieldIndexTable(&table)) || !table) return E_FAIL;
    fieldIndexes_ = table;
    return S_OK;
}

// ---------------------------------------------------------------- fields
HRESULT DimensionFeature::ReadField(int slot, VARTYPE type, VARIANT* value) {
    HRESULT hr = EnsureFieldIndexes();
    if (FAILED(hr)) return hr;
    Variant read;
    hr = feature_->get_Value(fieldIndexes_[slot], &read);
    if (FAILED(hr)) return hr;
    if (IsNull(read)) return S_FALSE;
    return VariantChangeType(value, &read, 0, type);
}

// The output is written on S_OK alone, so a default set by the caller survives both NULL and
// failure. The long and short readers below keep the same rule.
HRESULT DimensionFeature::ReadDoubleField(int slot, double* value) {
    Variant v;
    HRESULT hr = ReadField(slot, VT_R8, &v);
    if (hr == S_OK) *value = v.dblVal;
    return hr;
}

HRESULT DimensionFeature::ReadLongField(int slot, LONG* value) {
    Variant v;
    HRESULT hr = ReadField(slot, VT_I4, &v);
    if (hr == S_OK) *value = v.lVal;
    return hr;
}

HRESULT DimensionFeature::ReadShortField(int slot, SHORT* value) {
    Variant v;
    HRESULT hr = ReadField(slot, VT_I2, &v);
    if (hr == S_OK) *value = v.iVal;
    return hr;
}

// The one way to the row for all the field writers. It calls the inner feature directly, so the
// shape field check in this class's put_Value is not run for these writes.
HRESULT DimensionFeature::WriteVariantField(int slot, const VARIANT& value) {
    HRESULT hr = EnsureFieldIndexes();
    if (FAILED(hr)) return hr;
    return feature_->put_Value(fieldIndexes_[slot], value);
}

HRESULT DimensionFeature::WriteDoubleField(int slot, double value) { return WriteVariantField(slot, Variant(value)); }
HRESULT DimensionFeature::WriteLongField(int slot, LONG value) { return WriteVariantField(slot, Variant(value)); }
HRESULT DimensionFeature::WriteShortField(int slot, SHORT value) { return WriteVariantField(slot, Variant(value)); }
HRESULT DimensionFeature::WriteNullField(int slot) {
    // VT_NULL has to be set by hand: a fresh variant is VT_EMPTY, which is not the database's
    // NULL.
    Variant none;
    none.vt = VT_NULL;
    return WriteVariantField(slot, none);
}

// Tells whether the row can be built at all: each slot from the begin point's x to the dimension
// line point's y must hold a number, and a style id must be present. The loop relies on the order
// of the slot constants, so a slot inserted between those two becomes required as well.
bool DimensionFeature::HasRequiredValues() {
    for (int slot = kDimFieldBeginX; slot <= kDimFieldDimY; ++slot) {
        double v = 0;
        if (ReadDoubleField(slot, &v) != S_OK) return false;
    }
    LONG id = 0;
    return ReadLongField(kDimFieldStyleId, &id) == S_OK;
}

// Builds a point from two fields and gives it the current pointReference_. If either coordinate is
// NULL the point stays empty and the call still succeeds: x = 10 with y NULL gives an empty point,
// not (10, 0). That is how a feature without a text position is told from one with text at the
// origin.
HRESULT DimensionFeature::MakePoint(int xSlot, int ySlot, IPoint** point) {
    *point = nullptr;
    double x = 0, y = 0;
    HRESULT hx = ReadDoubleField(xSlot, &x);
    if (FAILED(hx)) return hx;
    HRESULT hy = ReadDoubleField(ySlot, &y);
    if (FAILED(hy)) return hy;
    ComPtr<IPoint> made;
    HRESULT hr = TsCreateInstance(CLSID_Point, nullptr, CLSCTX_ALL, IID_IPoint, made.out());
    if (FAILED(hr)) return hr;
    if (!made) return E_FAIL;
    if (hx == S_OK && hy == S_OK && FAILED(hr = made->PutCoords(x, y))) return hr;
    // The reference is the one held at this moment. Project depends on that and swaps the member
    // before it reads the shape.
    made->putref_SpatialReference(pointReference_.get());
    *point = made.Detach();
    return S_OK;
}

// The inverse of MakePoint: an empty point becomes NULL in both fields, so it reads back as empty.
HRESULT DimensionFeature::WritePoint(int xSlot, int ySlot, IPoint* point) {
    if (!point) return E_POINTER;
    VARIANT_BOOL empty = VARIANT_FALSE;
    point->get_IsEmpty(&empty);
    if (empty) {
        HRESULT hr = WriteNullField(xSlot);
        return FAILED(hr) ? hr : WriteNullField(ySlot);
    }
    // Snapping comes before the coordinates are read, so the fields hold the snapped position. It
    // works on the caller's own point, not on a copy.
    HRESULT hr = support_->SnapGeometry(point);
    if (FAILED(hr)) return hr;
    double x = 0, y = 0;
    if (FAILED(hr = point->QueryCoords(&x, &y))) return hr;
    hr = WriteDoubleField(xSlot, x);
    return FAILED(hr) ? hr : WriteDoubleField(ySlot, y);
}

// ---------------------------------------------------------------- the shape
HRESULT STDMETHODCALLTYPE DimensionFeature::get_DimensionShape(IDimensionShape** shape) {
    if (!shape) return E_POINTER;
    *shape = nullptr;
    HRESULT hr = EnsureFieldIndexes();
    if (FAILED(hr)) return hr;
    ComPtr<IDimensionShape> made;
    hr = TsCreateInstance(CLSID_DimensionShape, nullptr, CLSCTX_ALL, IID_IDimensionShape, made.out());
    if (FAILED(hr)) return hr;
    if (!made) return E_FAIL;
    ComPtr<IPoint> p;
    // The results of the four reads are not returned to the caller. MakePoint clears its output
    // first, so a point that could not be made is handed to the shape as null.
    MakePoint(kDimFieldBeginX, kDimFieldBeginY, &p);
    made->putref_BeginDimensionPoint(p.get());
    MakePoint(kDimFieldEndX, kDimFieldEndY, &p);
    made->putref_EndDimensionPoint(p.get());
    MakePoint(kDimFieldDimX, kDimFieldDimY, &p);
    made->putref_DimensionLinePoint(p.get());
    MakePoint(kDimFieldTextX, kDimFieldTextY, &p);
    made->putref_TextPoint(p.get());
    double angle = kQuarterTurn;
    if (ReadDoubleField(kDimFieldExtAngle, &angle) != S_OK) angle = kQuarterTurn;
    made->put_ExtensionLineAngle(angle);
    // The variable still holds the extension line's angle, so it is set again before the text
    // angle is read. NULL means unrotated text.
    angle = 0.0;
    if (ReadDoubleField(kDimFieldTextAngle, &angle) != S_OK) angle = 0.0;
    made->put_TextAngle(angle);
    *shape = made.Detach();
    return S_OK;
}

// Writes the points and angles into the fields, then remeasures through StoreShape. The begin, end
// and line points are checked before the first write, so a shape that lacks one is refused with
// E_INVALIDARG and the row is unchanged. The text point may be missing.
HRESULT STDMETHODCALLTYPE DimensionFeature::putref_DimensionShape(IDimensionShape* shape) {
    if (!shape) return E_POINTER;
    ComPtr<IPoint> begin, end, line, text;
    shape->get_BeginDimensionPoint(&begin);
    shape->get_EndDimensionPoint(&end);
    shape->get_DimensionLinePoint(&line);
    shape->get_TextPoint(&text);
    for (IPoint* p : {begin.get(), end.get(), line.get()}) {
        // Starts as true so that an emptiness test that gives no answer counts as an empty point.
        VARIANT_BOOL empty = VARIANT_TRUE;
        if (!p || FAILED(p->get_IsEmpty(&empty)) || empty) return E_INVALIDARG;
    }
    // A shape without a text point has an empty one.
    if (!text) {
        // The empty point makes WritePoint put NULL in both text fields, which also clears a text
        // position left from an earlier shape.
        HRESULT hr = TsCreateInstance(CLSID_Point, nullptr, CLSCTX_ALL, IID_IPoint, text.out());
        if (FAILED(hr)) return hr;
        if (!text) return E_FAIL;
    }
    double extensionAngle = 0, textAngle = 0;
    shape->get_ExtensionLineAngle(&extensionAngle);
    shape->get_TextAngle(&textAngle);
    // The writes stop at the first failure. StoreShape runs only when all six have succeeded,
    // because it reads the same fields back.
    HRESULT hr = WritePoint(kDimFieldBeginX, kDimFieldBeginY, begin.get());
    if (SUCCEEDED(hr)) hr = WritePoint(kDimFieldEndX, kDimFieldEndY, end.get());
    if (SUCCEEDED(hr)) hr = WritePoint(kDimFieldDimX, kDimFieldDimY, line.get());
    if (SUCCEEDED(hr)) hr = WritePoint(kDimFieldTextX, kDimFieldTextY, text.get());
    if (SUCCEEDED(hr)) hr = WriteDoubleField(kDimFieldExtAngle, extensionAngle);
    if (SUCCEEDED(hr)) hr = WriteDoubleField(kDimFieldTextAngle, textAngle);
    return FAILED(hr) ? hr : StoreShape();
}

// ---------------------------------------------------------------- style and lengths
HRESULT STDMETHODCALLTYPE DimensionFeature::get_StyleID(LONG* id) {
    if (!id) return E_POINTER;
    HRESULT hr = ReadLongField(kDimFieldStyleId, id);
    if (hr == S_FALSE) *id = -1;
    return hr;
}

HRESULT STDMETHODCALLTYPE DimensionFeature::put_StyleID(LONG id) {
    HRESULT hr = EnsureFieldIndexes();
    if (FAILED(hr)) return hr;
    // The style must exist before anything is written, so an unknown id leaves the old style and
    // its overrides in place.
    ComPtr<IDimensionStyle> style;
    if (FAILED(styles_->GetStyleReference(id, &style)) || !style) return E_INVALIDARG;
    // The overrides were choices made against the old style. With the three fields set to NULL,
    // GetDisplay falls back to the new style's settings.
    WriteNullField(kDimFieldDimDisplay);
    WriteNullField(kDimFieldExtDisplay);
    WriteNullField(kDimFieldMarkerDisplay);
    return WriteLongField(kDimFieldStyleId, id);
}

HRESULT STDMETHODCALLTYPE DimensionFeature::get_DimensionLength(double* length) {
    if (!length) return E_POINTER;
    // A NULL length comes back as S_FALSE with the output untouched, so a caller should set its
    // own starting value. The custom length behaves the same way.
    return ReadDoubleField(kDimFieldLength, length);
}
HRESULT STDMETHODCALLTYPE DimensionFeature::get_CustomLength(double* length) {
    if (!length) return E_POINTER;
    return ReadDoubleField(kDimFieldCustomLength, length);
}
HRESULT STDMETHODCALLTYPE DimensionFeature::put_CustomLength(double length) {
    return WriteDoubleField(kDimFieldCustomLength, length);
}
HRESULT STDMETHODCALLTYPE DimensionFeature::get_UseCustomLength(VARIANT_BOOL* use) {
    if (!use) return E_POINTER;
    SHORT v = 0;
    HRESULT hr = ReadShortField(kDimFieldUseCustomLength, &v);
    if (hr == S_OK) *use = VARIANT_BOOL(v);
    return hr;
}
HRESULT STDMETHODCALLTYPE DimensionFeature::put_UseCustomLength(VARIANT_BOOL use) {
    // The boolean is stored as its 16-bit value, so VARIANT_TRUE goes into the field as -1 and
    // reads back unchanged.
    return WriteShortField(kDimFieldUseCustomLength, SHORT(use));
}
HRESULT STDMETHODCALLTYPE DimensionFeature::get_DimensionType(LONG* type) {
    if (!type) return E_POINTER;
    HRESULT hr = ReadLongField(kDimFieldDimType, type);
    if (FAILED(hr)) return hr;
    // Unlike the style id, a NULL type is reported as an ordinary 0 with S_OK.
    if (hr == S_FALSE) *type = 0;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE DimensionFeature::put_DimensionType(LONG type) {
    return WriteLongField(kDimFieldDimType, type);
}

// ---------------------------------------------------------------- display overrides
HRESULT DimensionFeature::StyleOf(LONG id, ComPtr<IDimensionStyleDisplay>& style) {
    HRESULT hr = EnsureFieldIndexes();
    if (FAILED(hr)) return hr;
    ComPtr<IDimensionStyle> stored;
    hr = styles_->GetStyleReference(id, &stored);
    if (FAILED(hr)) return hr;
    style = QueryAs<IDimensionStyleDisplay>(stored.get());
    return S_OK;
}

// Reads a display setting in two steps: the feature's own field first, and the style's value when
// that field is NULL. The member pointer picks the style property, which lets the three public
// getters share this code.
HRESULT DimensionFeature::GetDisplay(int slot, HRESULT (STDMETHODCALLTYPE IDimensionStyleDisplay::*get)(LONG*),
                                     LONG* display) {
    if (!display) return E_POINTER;
    HRESULT hr = ReadLongField(slot, display);
    // S_OK means the feature overrides the style and display is already filled. A failure is
    // returned too, and NULL alone goes on to the style.
    if (hr != S_FALSE) return hr;
    LONG id = -1;
    if (FAILED(hr = get_StyleID(&id))) return hr;
    ComPtr<IDimensionStyleDisplay> style;
    if (FAILED(hr = StyleOf(id, style))) return hr;
    if (!style) return E_FAIL;
    return (style.get()->*get)(display);
}

// Stores an override only when it differs from the style. If the style says 2 and the caller puts
// 2, the field becomes NULL and the feature goes on following the style when that changes; putting
// 1 stores 1.
HRESULT DimensionFeature::PutDisplay(int slot, HRESULT (STDMETHODCALLTYPE IDimensionStyleDisplay::*get)(LONG*),
                                     LONG display) {
    LONG id = -1;
    HRESULT hr = get_StyleID(&id);
    if (FAILED(hr)) return hr;
    ComPtr<IDimensionStyleDisplay> style;
    if (FAILED(hr = StyleOf(id, style))) return hr;
    LONG own = 0;
    if (style && SUCCEEDED((style.get()->*get)(&own)) && own == display) {
        WriteNullField(slot);
        return S_OK;
    }
    return WriteLongField(slot, display);
}

HRESULT STDMETHODCALLTYPE DimensionFeature::put_DimensionLineDisplay(LONG display) {
    return PutDisplay(kDimFieldDimDisplay, &IDimensionStyleDisplay::get_DimensionLineDisplay, display);
}
HRESULT STDMETHODCALLTYPE DimensionFeature::get_DimensionLineDisplay(LONG* display) {
    return GetDisplay(kDimFieldDimDisplay, &IDimensionStyleDisplay::get_DimensionLineDisplay, display);
}
HRESULT STDMETHODCALLTYPE DimensionFeature::put_ExtensionLineDisplay(LONG display) {
    return PutDisplay(kDimFieldExtDisplay, &IDimensionStyleDisplay::get_ExtensionLineDisplay, display);
}
HRESULT STDMETHODCALLTYPE DimensionFeature::get_ExtensionLineDisplay(LONG* display) {
    return GetDisplay(kDimFieldExtDisplay, &IDimensionStyleDisplay::get_ExtensionLineDisplay, display);
}
HRESULT STDMETHODCALLTYPE DimensionFeature::put_MarkerDisplay(LONG display) {
    return PutDisplay(kDimFieldMarkerDisplay, &IDimensionStyleDisplay::get_MarkerDisplay, display);
}
HRESULT STDMETHODCALLTYPE DimensionFeature::get_MarkerDisplay(LONG* display) {
    return GetDisplay(kDimFieldMarkerDisplay, &IDimensionStyleDisplay::get_MarkerDisplay, display);
}

// ---------------------------------------------------------------- measuring
HRESULT DimensionFeature::BuildGraphic() {
    LONG id = -1;
    HRESULT hr = get_StyleID(&id);
    if (FAILED(hr)) return hr;
    static constexpr int kDisplays[] = {kDimFieldDimDisplay, kDimFieldExtDisplay, kDimFieldMarkerDisplay};
    bool overridden = false;
    // One field with a value is enough. With NULL, 2 and NULL in the three fields the feature
    // counts as overridden, and below only the extension line display is replaced.
    for (int slot : kDisplays) {
        double v = 0;
        if (ReadDoubleField(slot, &v) == S_OK) overridden = true;
    }
    // Only a feature with overrides pays for a copy of its style.
    ComPtr<IDimensionStyle> style;
    if (overridden) {
        // The referenced style is not this feature's own, so the overrides are put into a copy.
        // Writing them into the reference could change other features that use the same style.
        ComPtr<IDimensionStyles> styles = QueryAs<IDimensionStyles>(styles_.get());
        hr = styles ? styles->GetStyle(id, &style) : E_NOINTERFACE;
    } else {
        hr = styles_->GetStyleReference(id, &style);
    }
    if (FAILED(hr)) return hr;
    styleMissing_ = !style;
    if (styleMissing_) return S_OK;

    // The graphic is created once and used again by later builds, so what is put into it stays
    // until something replaces it.
    if (!graphic_) {
        hr = TsCreateInstance(CLSID_DimensionGraphic, nullptr, CLSCTX_ALL, IID_IDimensionGraphic, graphic_.out());
        if (FAILED(hr)) return hr;
        if (!graphic_) return E_FAIL;
    }
    ComPtr<IDimensionShape> shape;
    if (FAILED(hr = get_DimensionShape(&shape))) return hr;
    graphic_->putref_DimensionShape(shape.get());

    if (overridden) {
        if (ComPtr<IDimensionStyleDisplay> display = QueryAs<IDimensionStyleDisplay>(style.get())) {
            LONG v = 0;
            // A NULL field is skipped, so the copy keeps the style's own value for it.
            if (ReadLongField(kDimFieldDimDisplay, &v) == S_OK) display->put_DimensionLineDisplay(v);
            if (ReadLongField(kDimFieldExtDisplay, &v) == S_OK) display->put_ExtensionLineDisplay(v);
            if (ReadLongField(kDimFieldMarkerDisplay, &v) == S_OK) display->put_MarkerDisplay(v);
        }
    }

    VARIANT_BOOL use = VARIANT_FALSE;
    HRESULT usage = get_UseCustomLength(&use);
    if (usage == S_FALSE) use = VARIANT_FALSE;  // NULL: the measured length
    // With the custom flag set, the custom length is passed on even if it is 0. Without it the
    // stored length is passed on, unless that is 0: a stored 12.5 reaches the graphic as its
    // length, a stored 0 does not. A NULL length is not passed on in either case.
    if (SUCCEEDED(usage)) {
        double length = 0;
        HRESULT had = use ? get_CustomLength(&length) : get_DimensionLength(&length);
        if (had == S_OK && (use || length != 0.0)) {
            graphic_->put_UseCustomLength(VARIANT_TRUE);
            graphic_->put_CustomLength(length);
        }
    }

    // The style goes in after the overrides have been applied to it. This also replaces the
    // recoloured copy that a Draw with a symbol leaves in the graphic.
    if (FAILED(hr = graphic_->putref_Style(style.get()))) return hr;
    graphic_->put_ReferenceScaleUnits(referenceScaleUnits_);
    graphic_->putref_ReferenceScaleTransformation(transformation_.get());
    return S_OK;
}

// Derives the outline and the measured length from the fields and stores both in the row. A row
// that still lacks a required value is left alone with S_OK, so a new, half-filled feature can
// exist. Callers that must have a style test styleMissing_ afterwards, as OnNew does.
HRESULT DimensionFeature::StoreShape() {
    // A feature that cannot reach its class's fields cannot be measured.
    HRESULT hr = EnsureFieldIndexes();
    if (FAILED(hr)) return hr;
    if (!HasRequiredValues()) return S_OK;
    hr = BuildGraphic();
    if (FAILED(hr)) return hr;
    // A style gone missing leaves the graphic with the last shape it was
    // given: nothing it measures belongs to these points.
    if (styleMissing_ || !graphic_) return S_OK;
    ComPtr<ITransformation> transformation;
    // The extension is asked for a transformation for this particular graphic. The one kept by
    // Bind serves when the extension lacks that interface or gives none.
    if (ComPtr<IDimensionClassExtension2> extension = QueryAs<IDimensionClassExtension2>(extension_.get()))
        extension->GetReferenceScaleTransformation(graphic_.get(), &transformation);
    if (!transformation) transformation = transformation_;
    ScreenContext screen;
    // The graphic is prepared for this context and transformation before its outline is asked for,
    // and both calls must be given the same pair.
    if (FAILED(hr = graphic_->Prepare(screen.handle(), transformation.get(), Self()))) return hr;
    ComPtr<IGeometry> outline;
    if (FAILED(hr = graphic_->QueryOutline(screen.handle(), transformation.get(), &outline))) return hr;
    // Goes straight to the inner feature, past this class's own putref_Shape, which ignores
    // anything that is not a polygon.
    if (FAILED(hr = feature_->putref_Shape(outline.get()))) return hr;
    double length = 0;
    if (FAILED(hr = graphic_->get_Length(&length))) return hr;
    return WriteDoubleField(kDimFieldLength, length);
}

// ---------------------------------------------------------------- row events
void DimensionFeature::KeepPreviousShape() {
    ComPtr<IGeometry> copy;
    feature_->get_ShapeCopy(&copy);
    previousShape_ = copy;
}

// The shape is stored before the inner event runs, so the inner feature sees the finished row. A
// new feature whose style cannot be found is refused, while OnInitialize lets it pass.
HRESULT STDMETHODCALLTYPE DimensionFeature::OnNew() {
    HRESULT hr = StoreShape();
    if (FAILED(hr)) return hr;
    if (styleMissing_) return E_FAIL;
    KeepPreviousShape();
    return events_->OnNew();
}

HRESULT STDMETHODCALLTYPE DimensionFeature::OnInitialize() {
    HRESULT hr = StoreShape();
    if (FAILED(hr)) return hr;
    KeepPreviousShape();
    return events_->OnInitialize();
}

HRESULT STDMETHODCALLTYPE DimensionFeature::OnDelete() {
    // The copy is taken before the inner event, while the shape can still be read.
    KeepPreviousShape();
    return events_->OnDelete();
}

// ---------------------------------------------------------------- values
HRESULT STDMETHODCALLTYPE DimensionFeature::put_Value(LONG index, VARIANT value) {
    // Watches for a geometry being put into the shape field and notes its spatial reference, which
    // Project later takes as the reference to project from. The value itself goes on to the inner
    // feature unchanged, whatever the field.
    if (index == ShapeFieldIndexOf(feature_, &shapeFieldIndex_) &&
        (value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH) && value.punkVal) {
        if (ComPtr<IGeometry> geometry = QueryAs<IGeometry>(value.punkVal)) {
            ComPtr<ISpatialReference> reference;
            geometry->get_SpatialReference(&reference);
            shapeReference_ = reference;
        }
    }
    return feature_->put_Value(index, value);
}

HRESULT STDMETHODCALLTYPE DimensionFeature::putref_Shape(IGeometry* shape) {
    // The stored shape is an outline derived from the dimension's fields, so a null or a geometry
    // without the polygon interface is ignored. The caller still gets S_OK.
    if (!shape || !QueryAs<IPolygon>(shape)) return S_OK;
    return feature_->putref_Shape(shape);
}

// ---------------------------------------------------------------- drawing
HRESULT STDMETHODCALLTYPE DimensionFeature::Draw(LONG phase, IDisplay* display, ISymbol* symbol,
                                                 VARIANT_BOOL symbolInstalled, IGeometry* geometry, LONG style) {
    // Rebuilds the graphic from the fields on every call, so what is drawn follows the row and not
    // the last stored outline. The geometry passed in is used only when the style is missing.
    if (!HasRequiredValues()) return S_OK;
    HRESULT hr = BuildGraphic();
    if (FAILED(hr)) return hr;
    if (styleMissing_) {
        // The stored outline, filled in red, through the database's feature.
        ComPtr<IFillSymbol> fill;
        ComPtr<IColor> red;
        if (FAILED(hr = TsCreateInstance(CLSID_SolidFillSymbol, nullptr, CLSCTX_ALL, IID_IFillSymbol, fill.out())) ||
            FAILED(hr = TsCreateInstance(CLSID_RgbColor, nullptr, CLSCTX_ALL, IID_IColor, red.out())))
            return hr;
        if (!fill || !red) return E_FAIL;
        // In an RGB value the lowest byte is red, so 255 is full red without green or blue.
        red->put_RGB(255);
        fill->put_Color(red.get());
        ComPtr<ISymbol> fillSymbol = QueryAs<ISymbol>(fill.get());
        return draw_->Draw(phase, display, fillSymbol.get(), symbolInstalled, geometry, style);
    }
    if (symbol) {
        ComPtr<IDimensionStyle> copy;
        // A caller's symbol lends its colour alone. The style in the graphic is swapped for a
        // recoloured copy, and neither the stored style nor the row changes.
        if (FAILED(hr = BuildOverrideStyle(symbol, &copy))) return hr;
        // The graphic keeps the copy until the next build gives it the
        // feature's style again.
        if (FAILED(hr = graphic_->putref_Style(copy.get()))) return hr;
    }
    return DrawAtReferenceScale(display);
}

// Draws the graphic with the display's reference scale set to the feature's own. The scale must be
// in place before Prepare and stay until Draw is done. The scope puts the old scale back on
// return, also when a later step fails.
HRESULT DimensionFeature::DrawAtReferenceScale(IDisplay* display) {
    if (!display) return E_POINTER;
    ComPtr<IDisplayTransformation> displayTransformation;
    HRESULT hr = display->get_DisplayTransformation(&displayTransformation);
    if (FAILED(hr)) return hr;
    if (!displayTransformation) return E_FAIL;
    ReferenceScaleScope scale(displayTransformation.get());
    if (FAILED(hr = scale.Set(referenceScale_))) return hr;
    ComPtr<ITransformation> transformation = QueryAs<ITransformation>(displayTransformation.get());
    if (!transformation) return E_NOINTERFACE;
    LONG dc = 0;
    if (FAILED(hr = display->get_hDC(&dc))) return hr;
    if (FAILED(hr = graphic_->Prepare(dc, transformation.get(), Self()))) return hr;
    return graphic_->Draw(dc, transformation.get());
}

// Clones the graphic's current style and gives the clone's lines, markers and text the symbol's
// colour. BuildGraphic must have run before, since the style is read from the graphic and already
// includes the feature's display overrides.
HRESULT DimensionFeature::BuildOverrideStyle(ISymbol* symbol, IDimensionStyle** copy) {
    *copy = nullptr;
    ComPtr<IDimensionStyle> current;
    HRESULT hr = graphic_->get_Style(&current);
    if (FAILED(hr)) return hr;
    ComPtr<IClone> source = QueryAs<IClone>(current.get());
    if (!source) return E_NOINTERFACE;
    ComPtr<IClone> cloned;
    if (FAILED(hr = source->Clone(&cloned))) return hr;
    ComPtr<IDimensionStyle> style = QueryAs<IDimensionStyle>(cloned.get());
    ComPtr<IDimensionStyleDisplay> display = QueryAs<IDimensionStyleDisplay>(cloned.get());
    if (!style || !display) return E_NOINTERFACE;

    // The colour of a line symbol, else of a fill symbol's outline.
    ComPtr<IColor> color;
    // A symbol with both interfaces ends up with its line colour, as that is read second and wins.
    // For a plain fill symbol with a black outline and a yellow inside, the colour is black: the
    // fill's own colour is not used.
    if (ComPtr<IFillSymbol> fill = QueryAs<IFillSymbol>(symbol)) {
        ComPtr<ILineSymbol> outline;
        fill->get_Outline(&outline);
        if (outline) outline->get_Color(&color);
    }
    if (ComPtr<ILineSymbol> line = QueryAs<ILineSymbol>(symbol)) {
        ComPtr<IColor> own;
        line->get_Color(&own);
        if (own) color = own;
    }
    // Without a colour there is nothing to apply, and the whole call fails before the clone has
    // been changed.
    if (!color) return E_INVALIDARG;

    // A symbol the copy does not hold is not recoloured.
    using LineGet = HRESULT (STDMETHODCALLTYPE IDimensionStyleDisplay::*)(ILineSymbol**);
    using LinePut = HRESULT (STDMETHODCALLTYPE IDimensionStyleDisplay::*)(ILineSymbol*);
    // Each getter is paired with its setter, because a recoloured symbol has to be put back for
    // the style to take it over even where the getter gives out a copy.
    const std::pair<LineGet, LinePut> kLines[] = {
        {&IDimensionStyleDisplay::get_DimensionLineSymbol, &IDimensionStyleDisplay::put_DimensionLineSymbol},
        {&IDimensionStyleDisplay::get_ExtensionLineSymbol, &IDimensionStyleDisplay::put_ExtensionLineSymbol}};
    for (const auto& [get, put] : kLines) {
        ComPtr<ILineSymbol> line;
        if (FAILED(hr = (display.get()->*get)(&line))) return hr;
        if (!line) continue;
        if (FAILED(hr = line->put_Color(color.get()))) return hr;
        (display.get()->*put)(line.get());
    }
    using MarkerGet = HRESULT (STDMETHODCALLTYPE IDimensionStyleDisplay::*)(IMarkerSymbol**);
    using MarkerPut = HRESULT (STDMETHODCALLTYPE IDimensionStyleDisplay::*)(IMarkerSymbol*);
    const std::pair<MarkerGet, MarkerPut> kMarkers[] = {
        {&IDimensionStyleDisplay::get_BeginMarkerSymbol, &IDimensionStyleDisplay::put_BeginMarkerSymbol},
        {&IDimensionStyleDisplay::get_EndMarkerSymbol, &IDimensionStyleDisplay::put_EndMarkerSymbol}};
    for (const auto& [get, put] : kMarkers) {
        ComPtr<IMarkerSymbol> marker;
        if (FAILED(hr = (display.get()->*get)(&marker))) return hr;
        if (!marker) continue;
        if (FAILED(hr = marker->put_Color(color.get()))) return hr;
        (display.get()->*put)(marker.get());
    }

    ComPtr<IDimensionStyleText> text = QueryAs<IDimensionStyleText>(cloned.get());
    ComPtr<ITextSymbol> textSymbol;
    if (text) text->get_TextSymbol(&textSymbol);
    if (textSymbol) {
        textSymbol->put_Color(color.get());
        // The style keeps a copy of the symbol put: its background is
        // recoloured before it goes back.
        RecolourBackground(textSymbol.get(), color.get());
        text->put_TextSymbol(textSymbol.get());
    }
    *copy = style.Detach();
    return S_OK;
}

// ---------------------------------------------------------------- invalid area
HRESULT STDMETHODCALLTYPE DimensionFeature::put_InvalidArea(IInvalidArea* area) {
    ComPtr<IObjectClass> objectClass;
    HRESULT hr = feature_->get_Class(&objectClass);
    if (FAILED(hr)) return hr;
    if (!objectClass) return E_FAIL;
    ComPtr<IClassInvalidArea> classArea = QueryAs<IClassInvalidArea>(objectClass.get());
    if (!classArea) return E_FAIL;
    classArea->put_InvalidArea(area);
    if (area && previousShape_) area->Add(previousShape_.get());
    return S_OK;
}

// ---------------------------------------------------------------- moving and turning
template <class Edit, class Inner>
HRESULT DimensionFeature::EditSet(ISet* set, Edit edit, Inner inner) {
    ComPtr<ITable> table;
    feature_->get_Table(&table);
    // Reset puts the set's enumeration at its start, as Next goes on from wherever it last
    // stopped.
    HRESULT hr = set->Reset();
    if (FAILED(hr)) return hr;
    ComPtr<IInvalidArea> area;
    get_InvalidArea(&area);
    // The other tables' members go to the database's feature as a set of
    // their own: this class's members are done here, once.
    ComPtr<ISet> others;
    if (FAILED(hr = TsCreateInstance(CLSID_SetObject, nullptr, CLSCTX_ALL, IID_ISet, others.out()))) return hr;
    if (!others) return E_FAIL;
    ComPtr<IUnknown> member;
    while (set->Next(&member) == S_OK) {
        ComPtr<IRow> row = QueryAs<IRow>(member.get());
        if (!row) continue;
        ComPtr<ITable> memberTable;
        if (FAILED(row->get_Table(&memberTable)) || !memberTable) return E_FAIL;
        // The table decides who handles a member. Sending this class's members to the inner
        // feature as well would move them twice.
        if (!SameObject(memberTable.get(), table.get())) {
            if (FAILED(hr = others->Add(member.get()))) return hr;
            continue;
        }
        ComPtr<IFeature> memberFeature = QueryAs<IFeature>(member.get());
        ComPtr<IDimensionFeature> dimension = QueryAs<IDimensionFeature>(member.get());
        if (!memberFeature || !dimension) continue;
        ComPtr<IDimensionShape> shape;
        if (FAILED(dimension->get_DimensionShape(&shape)) || !shape) continue;
        ComPtr<ITransform2D> transform = QueryAs<ITransform2D>(shape.get());
        // The edit works on the shape object built from the fields. If it fails, nothing of that
        // member has been written and the loop goes on.
        if (!transform || FAILED(edit(transform.get()))) continue;
        ComPtr<IGeometry> before, after;
        // The old outline must be copied before the new shape is put, because putting it replaces
        // the stored outline. Both places are added, so the old drawing is erased and the new one
        // appears.
        if (area && SUCCEEDED(memberFeature->get_ShapeCopy(&before)) && before) area->Add(before.get());
        dimension->putref_DimensionShape(shape.get());
        if (area && SUCCEEDED(memberFeature->get_ShapeCopy(&after)) && after) area->Add(after.get());
    }
    // The caller gets the set back with its enumeration at the start.
    if (FAILED(hr = set->Reset())) return hr;
    return inner(others.get());
}

HRESULT STDMETHODCALLTYPE DimensionFeature::MoveSet(ISet* set, IUnknown* vector) {
    if (!set || !vector) return E_POINTER;
    ComPtr<ILine> line = QueryAs<ILine>(vector);
    // The vector must be a line for this class's members. With anything else each of their edits
    // fails and they stay where they are, while the other tables' members are still passed on with
    // the vector as given.
    return EditSet(
        set, [&](ITransform2D* t) { return line ? t->MoveVector(line.get()) : E_NOINTERFACE; },
        [&](ISet* others) { return edit_->MoveSet(others, vector); });
}

HRESULT STDMETHODCALLTYPE DimensionFeature::RotateSet(ISet* set, IPoint* origin, double angle) {
    if (!set) return E_POINTER;
    // This is the same object as origin seen through another interface. It is snapped once before
    // any member turns, so both halves of the set turn about the same point.
    ComPtr<IGeometry> at = QueryAs<IGeometry>(origin);
    HRESULT hr = support_->SnapGeometry(at.get());
    if (FAILED(hr)) return hr;
    return EditSet(
        set, [&](ITransform2D* t) { return t->Rotate(origin, angle); },
        [&](ISet* others) { return edit_->RotateSet(others, origin, angle); });
}

// ---------------------------------------------------------------- projection
HRESULT STDMETHODCALLTYPE DimensionFeature::Project(ISpatialReference* reference) {
    if (!reference) return E_POINTER;
    if (!pointReference_) {
        // A feature that has no point reference yet is bound first. If no geometry has told its
        // reference either, the target is taken as the source, so the points are not projected.
        Bind();
        if (!shapeReference_) shapeReference_ = reference;
    }
    if (shapeReference_ && !SameObject(shapeReference_.get(), reference)) {
        ComPtr<IObjectClass> objectClass;
        feature_->get_Class(&objectClass);
        ComPtr<IGeometryProjection> projection = QueryAs<IGeometryProjection>(objectClass.get());
        if (!projection) return E_NOINTERFACE;
        ComPtr<ISpatialReference> keptPoints = pointReference_;
        // MakePoint stamps points with pointReference_, so it is set to the source while the shape
        // is read. Without this the points would carry the wrong reference and be projected from
        // there.
        pointReference_ = shapeReference_;
        ComPtr<IDimensionShape> shape;
        HRESULT hr = get_DimensionShape(&shape);
        // From here on points built from the fields belong to the target. It must be set before
        // putref_DimensionShape below, because the remeasuring reads the points back through
        // MakePoint.
        pointReference_ = reference;
        LONG direction = 0, extra = 0;
        ComPtr<IUnknown> geoTransformation;
        if (SUCCEEDED(hr))
            hr = projection->GetProjection(shapeReference_.get(), reference, &direction, &geoTransformation, &extra);
        using PointGet = HRESULT (STDMETHODCALLTYPE IDimensionShape::*)(IPoint**);
        const PointGet kPoints[] = {&IDimensionShape::get_BeginDimensionPoint,
                                               &IDimensionShape::get_EndDimensionPoint,
                                               &IDimensionShape::get_DimensionLinePoint, &IDimensionShape::get_TextPoint};
        for (PointGet get : kPoints) {
            // Also catches a failure from reading the shape or getting the projection, so shape is
            // not touched when there is none.
            if (FAILED(hr)) break;
            ComPtr<IPoint> point;
            (shape.get()->*get)(&point);
            if (ComPtr<IGeometryProjectEx> p = QueryAs<IGeometryProjectEx>(point.get()))
                hr = p->ProjectEx(reference, direction, geoTransformation.get(), VARIANT_FALSE, 0.0, 0.0, extra);
        }
        if (FAILED(hr)) {
            // A failed projection writes no field, so the old reference is put back to match the
            // coordinates that are still there.
            pointReference_ = keptPoints;
            return hr;
        }
        putref_DimensionShape(shape.get());
        // Records where the points now are: a second call with the same reference skips the
        // projection.
        shapeReference_ = reference;
    }
    ComPtr<IFeatureProject> innerProject;
    // The inner feature is asked directly. A query through the outer object could come back to
    // this method.
    if (SUCCEEDED(inner_->QueryInterface(IID_IFeatureProject, innerProject.out())) && innerProject)
        innerProject->Project(reference);
    pointReference_ = reference;
    return S_OK;
}

}  // namespace grivex
