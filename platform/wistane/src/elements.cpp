// The layer library's element helpers (see platform/wistane_elements.h).
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/wistane_elements.h"
#include "value_object.h"

using ksys::ComPtr;
using ksys::QueryAs;

// ---------------------------------------------------------------- element properties
struct ElementProperties::Values {
    // These defaults are the state of a new element and also the starting point of the scratch
    // Values that Load and ImportFromKELOAnno read into.
    String name, type;
    bool autoTransform = true;
    Variant custom;
    double referenceScale = 0.0;
    // A LONG and not the enum, because the stream blocks write it as a 32-bit value.
    LONG anchor = keloTopLeftCorner;
    bool dirty = false;
};

ElementProperties::ElementProperties() : values_(new Values) {}
ElementProperties::~ElementProperties() { delete values_; }

namespace {

// Assigns and marks dirty only when the value differs, so putting the same value again leaves a
// clean element clean.
template <class T> HRESULT Change(ElementProperties::Values* v, T& field, const T& value) {
    if (!(field == value)) {
        field = value;
        v->dirty = true;
    }
    return S_OK;
}

}  // namespace

HRESULT ElementProperties::get_Name(BSTR* name) { return ksys::CopyText(values_->name, name); }
HRESULT ElementProperties::put_Name(BSTR name) {
    return ksys::GuardAlloc([&] { return Change(values_, values_->name, ksys::TextOf(name)); });
}
HRESULT ElementProperties::get_Type(BSTR* type) { return ksys::CopyText(values_->type, type); }
HRESULT ElementProperties::put_Type(BSTR type) {
    return ksys::GuardAlloc([&] { return Change(values_, values_->type, ksys::TextOf(type)); });
}
HRESULT ElementProperties::get_AutoTransform(VARIANT_BOOL* autoTransform) {
    return ksys::AnswerFlag(autoTransform, values_->autoTransform);
}
HRESULT ElementProperties::put_AutoTransform(VARIANT_BOOL autoTransform) {
    // Comparing with VARIANT_FALSE turns each nonzero flag into true, so putting 1 after
    // VARIANT_TRUE (-1) is no change.
    return Change(values_, values_->autoTransform, autoTransform != VARIANT_FALSE);
}
HRESULT ElementProperties::get_CustomProperty(VARIANT* value) {
    if (!value) return E_POINTER;
    // The caller's variant is taken as uninitialised. VariantInit makes it empty without freeing
    // anything, which VariantCopy needs because it clears its target first; a variant that still
    // owns a string would leak it.
    VariantInit(value);
    return VariantCopy(value, &values_->custom);
}
HRESULT ElementProperties::put_CustomProperty(VARIANT value) {
    return ksys::GuardAlloc([&] {
        // Variants are not compared, so this setter makes the element dirty even when the same
        // value is put again.
        values_->custom = value;
        values_->dirty = true;
        return S_OK;
    });
}
HRESULT ElementProperties::get_ReferenceScale(double* scale) { return ksys::Answer(scale, values_->referenceScale); }
// Going from 0.0 to -0.0 is also a change here, because their bits differ although == calls them
// equal.
HRESULT ElementProperties::put_ReferenceScale(double scale) {
    // Compared bit for bit: a NaN scale given twice is one change.
    if (std::memcmp(&scale, &values_->referenceScale, sizeof scale) != 0) {
        values_->referenceScale = scale;
        values_->dirty = true;
    }
    return S_OK;
}
HRESULT ElementProperties::get_AnchorPoint(keloAnchorPointEnum* anchor) {
    return ksys::Answer(anchor, keloAnchorPointEnum(values_->anchor));
}
HRESULT ElementProperties::put_AnchorPoint(keloAnchorPointEnum anchor) {
    return Change(values_, values_->anchor, LONG(anchor));
}

namespace {

// Writes or reads the block after the version, depending on io's direction. The order of the calls
// is the stream format, so moving one makes blocks already saved unreadable.
void Rows(ksys::StreamIO& io, ElementProperties::Values& v, BOOL clearDirty) {
    VARIANT_BOOL autoTransform = v.autoTransform ? VARIANT_TRUE : VARIANT_FALSE;
    io.Text(v.name).Text(v.type).Value(autoTransform).Value(v.referenceScale).Value(v.anchor);
    // The variant streams itself past io, so this runs only while io is still good, and its result
    // is handed to io to show up in the final hr.
    if (io.ok()) io.Fail(io.writing() ? v.custom.Write(io.stream(), clearDirty) : v.custom.Read(io.stream(), true));
    // The flag is a bool in memory and 16 bits in the stream, so it passes through a local that is
    // copied back only when reading.
    if (!io.writing()) v.autoTransform = autoTransform != VARIANT_FALSE;
}

}  // namespace

HRESULT ElementProperties::Save(IStream* stream, BOOL clearDirty) {
    if (!stream) return E_POINTER;
    ksys::StreamIO io(stream, true, clearDirty);
    SHORT version = 1;
    io.Value(version);
    Rows(io, *values_, clearDirty);
    // A save that failed part way leaves the element dirty, so the change still counts as unsaved.
    if (io.ok() && clearDirty) values_->dirty = false;
    return io.hr();
}

HRESULT ElementProperties::Load(IStream* stream) {
    if (!stream) return E_POINTER;
    return ksys::GuardAlloc([&] {
        ksys::StreamIO io(stream, false);
        SHORT version = 0;
        io.Value(version);
        // Checked before the rows are read, because a newer block may have another layout.
        if (io.ok() && version > 1) return E_FAIL;
        // The rows go into a scratch copy, so a stream that ends early leaves the element's own
        // values and dirty flag as they were.
        Values read;
        Rows(io, read, FALSE);
        if (!io.ok()) return io.hr();
        values_->name = read.name;
        values_->type = read.type;
        values_->autoTransform = read.autoTransform;
        values_->custom = read.custom;
        values_->referenceScale = read.referenceScale;
        values_->anchor = read.anchor;
        values_->dirty = false;
        return S_OK;
    });
}

namespace {

// The compact annotation block; older annotation versions lack the last two.
void AnnoRows(ksys::StreamIO& io, ElementProperties::Values& v, SHORT version) {
    VARIANT_BOOL autoTransform = v.autoTransform ? VARIANT_TRUE : VARIANT_FALSE;
    // The anchor comes before the reference scale here, the other way round than in Rows, so the
    // two blocks are not interchangeable.
    io.Text(v.name).Text(v.type).Value(autoTransform).Value(v.anchor);
    if (!io.writing()) v.autoTransform = autoTransform != VARIANT_FALSE;
    // Versions count downwards, a newer one being lower: -6 stops here after four values, while -7
    // and -8 go on to the scale and custom property.
    if (version > -7) return;
    io.Value(v.referenceScale);
    // FALSE keeps an export from clearing the custom property's dirty state; the element's own
    // flag is not touched by an export either.
    if (io.ok()) io.Fail(io.writing() ? v.custom.Write(io.stream(), FALSE) : v.custom.Read(io.stream(), true));
}

}  // namespace

HRESULT ElementProperties::ExportToKELOAnno(SHORT version, IStream* stream) {
    if (!stream) return E_POINTER;
    return ksys::GuardAlloc([&] {
        ksys::StreamIO io(stream, true);
        AnnoRows(io, *values_, version);
        return io.hr();
    });
}

HRESULT ElementProperties::ImportFromKELOAnno(SHORT version, IStream* stream) {
    if (!stream) return E_POINTER;
    return ksys::GuardAlloc([&] {
        ksys::StreamIO io(stream, false);
        Values read;
        // These two are filled in beforehand because AnnoRows does not read them from an older
        // block. Without this, importing version -6 would reset the scale to 0 and empty the
        // custom property.
        read.referenceScale = values_->referenceScale;
        read.custom = values_->custom;
        AnnoRows(io, read, version);
        if (!io.ok()) return io.hr();
        values_->name = read.name;
        values_->type = read.type;
        values_->autoTransform = read.autoTransform;
        values_->anchor = read.anchor;
        values_->referenceScale = read.referenceScale;
        values_->custom = read.custom;
        values_->dirty = false;  // read as Load reads: clean
        return S_OK;
    });
}

// S_FALSE is a success code too, so the answer has to be compared with S_OK and not tested with
// SUCCEEDED.
HRESULT ElementProperties::IsDirty() const { return values_->dirty ? S_OK : S_FALSE; }
const String& ElementProperties::Name() const { return values_->name; }
const String& ElementProperties::Type() const { return values_->type; }
bool ElementProperties::AutoTransform() const { return values_->autoTransform; }
double ElementProperties::ReferenceScale() const { return values_->referenceScale; }
// Marks the element dirty without comparing, and leaves the anchor and custom property alone. A
// holder that wants a clean element afterwards calls ClearDirty.
void ElementProperties::SetValues(const String& name, const String& type, bool autoTransform,
                                  double referenceScale) {
    values_->name = name;
    values_->type = type;
    values_->autoTransform = autoTransform;
    values_->referenceScale = referenceScale;
    values_->dirty = true;
}
void ElementProperties::ClearDirty() { values_->dirty = false; }

// ---------------------------------------------------------------- workspace
namespace {
// One flag for the whole process, whatever element is asked about; atomic so that it can be
// switched while other threads read it.
std::atomic<bool> editableWorkspace{true};
}
bool ElementInEditableWorkspace(IElement*) { return editableWorkspace.load(); }
void WistaneTestSetWorkspaceEditable(bool editable) { editableWorkspace.store(editable); }

// ---------------------------------------------------------------- symbol changes
namespace {

// Two objects are the same value when both are missing, or they are one
// object, or their IClone says they are equal.
bool SameObject(IUnknown* a, IUnknown* b) {
    if (!a || !b) return !a && !b;
    if (ksys::KsysSameObject(a, b)) return true;
    // An object without IClone, or one whose comparison fails, counts as different, so doubt is
    // reported as a change.
    ComPtr<IClone> ca = QueryAs<IClone>(a), cb = QueryAs<IClone>(b);
    VARIANT_BOOL equal = VARIANT_FALSE;
    return ca && cb && SUCCEEDED(ca->IsEqual(cb.get(), &equal)) && equal == VARIANT_TRUE;
}

// The values of a symbol that the comparison reads.
struct Look {
    // LookOf ignores the getters' results, so these defaults stand for whatever a symbol does not
    // offer. Two symbols that both lack an interface therefore agree in its values.
    double xOffset = 0, yOffset = 0, flipAngle = 0, size = 0;
    double characterSpacing = 0, characterWidth = 0, wordSpacing = 0, leading = 0;
    LONG horizontal = 0, vertical = 0, breakCharacter = 0, maskStyle = 0;
    double maskSize = 0;
    VARIANT_BOOL rightToLeft = 0, kerning = 0;
    ComPtr<IColor> color;
    ComPtr<ISymbolObject> textPath;
    ComPtr<IUnknown> callout, calloutAnchor;
    ComPtr<IFillSymbol> fill, maskSymbol;
    bool font = false;
    BString fontName;
    BOOL bold = FALSE, italic = FALSE, underline = FALSE, strike = FALSE;
    SHORT charset = 0;
};

Look LookOf(ITextSymbol* s) {
    Look l;
    s->get_Size(&l.size);
    s->get_Color(&l.color);
    s->get_HorizontalAlignment(&l.horizontal);
    s->get_VerticalAlignment(&l.vertical);
    s->get_RightToLeft(&l.rightToLeft);
    if (ComPtr<ISimpleTextSymbol> simple = QueryAs<ISimpleTextSymbol>(s)) {
        simple->get_XOffset(&l.xOffset);
        simple->get_YOffset(&l.yOffset);
        simple->get_TextPath(&l.textPath);
        simple->get_BreakCharacter(&l.breakCharacter);
    }
    if (ComPtr<ITextSymbolFormatting> f = QueryAs<ITextSymbolFormatting>(s)) {
        f->get_FlipAngle(&l.flipAngle);
        f->get_CharacterSpacing(&l.characterSpacing);
        f->get_CharacterWidth(&l.characterWidth);
        f->get_WordSpacing(&l.wordSpacing);
        f->get_Leading(&l.leading);
        f->get_Kerning(&l.kerning);
        f->get_Callout(&l.callout);
        f->get_FillSymbol(&l.fill);
        // The callout's geometry is kept apart from the callout itself, so that a moved anchor
        // gets a bit of its own (0x20) beside the callout's 0x10000.
        if (ComPtr<ITextPathGeometry> anchor = QueryAs<ITextPathGeometry>(l.callout.get())) {
            ComPtr<IGeometry> g;
            anchor->get_Geometry(&g);
            l.calloutAnchor = g.As<IUnknown>();
        }
    }
    if (ComPtr<IMask> m = QueryAs<IMask>(s)) {
        keloMaskStyle style = keloMSNone;
        m->get_MaskStyle(&style);
        l.maskStyle = style;
        m->get_MaskSize(&l.maskSize);
        m->get_MaskSymbol(&l.maskSymbol);
    }
    ComPtr<IFontDisp> disp;
    s->get_Font(&disp);
    if (ComPtr<IFont> font = QueryAs<IFont>(disp.get())) {
        // Tells a missing font from one with default values; the font fields below count only when
        // this is set.
        l.font = true;
        font->get_Name(&l.fontName);
        font->get_Bold(&l.bold);
        font->get_Italic(&l.italic);
        font->get_Underline(&l.underline);
        font->get_Strikethrough(&l.strike);
        font->get_Charset(&l.charset);
    }
    return l;
}

bool SameText(BSTR a, BSTR b) { return ksys::TextOf(a) == ksys::TextOf(b); }

}  // namespace

// Takes a Look of both symbols, gives up with mask 0 if something no override can carry differs,
// and otherwise collects a bit for each overridable difference. True does not mean that they
// differ: two equal symbols give true with mask 0.
bool TextSymbolMutant::IsMutant(ITextSymbol* original, ITextSymbol* symbol, LONG* mask) {
    if (mask) *mask = 0;
    if (!original || !symbol) return false;
    Look a = LookOf(original), b = LookOf(symbol);
    // What no override can carry must be the same.
    if (a.rightToLeft != b.rightToLeft || a.kerning != b.kerning || a.breakCharacter != b.breakCharacter ||
        a.maskStyle != b.maskStyle || !(a.maskSize == b.maskSize) || !SameObject(a.maskSymbol.get(), b.maskSymbol.get()) ||
        !SameObject(a.fill.get(), b.fill.get()) || a.font != b.font || (a.font && (a.strike != b.strike || a.charset != b.charset)))
        return false;
    // A symbol that differs in size and bold gives 0x40 | 0x2000 = 0x2040.
    LONG m = 0;
    auto differs = [&](bool d, LONG bit) {
        if (d) m |= bit;
    };
    // Doubles are compared exactly, without a tolerance, and a NaN on either side counts as a
    // difference.
    differs(!(a.xOffset == b.xOffset), 0x1);
    differs(!(a.yOffset == b.yOffset), 0x2);
    differs(a.horizontal != b.horizontal, 0x4);
    differs(a.vertical != b.vertical, 0x8);
    differs(!(a.flipAngle == b.flipAngle), 0x10);
    differs(!SameObject(a.calloutAnchor.get(), b.calloutAnchor.get()), 0x20);
    differs(!(a.size == b.size), 0x40);
    differs(!SameObject(a.color.get(), b.color.get()), 0x80);
    differs(!SameObject(a.textPath.get(), b.textPath.get()), 0x100);
    differs(!(a.characterSpacing == b.characterSpacing), 0x200);
    differs(!(a.characterWidth == b.characterWidth), 0x400);
    differs(!(a.wordSpacing == b.wordSpacing), 0x800);
    differs(!(a.leading == b.leading), 0x1000);
    // A BOOL may hold any nonzero value for true, so the flags are compared as truth values: 1 and
    // -1 are both bold.
    differs((a.bold != 0) != (b.bold != 0), 0x2000);
    differs((a.italic != 0) != (b.italic != 0), 0x4000);
    differs((a.underline != 0) != (b.underline != 0), 0x8000);
    differs(!SameObject(a.callout.get(), b.callout.get()), 0x10000);
    // Testing a.font is enough, since symbols of which only one has a font were turned away above.
    differs(a.font && !SameText(a.fontName.get(), b.fontName.get()), 0x20000);
    if (mask) *mask = m;
    return true;
}

// ---------------------------------------------------------------- geometries
namespace {

HRESULT CopyGeometry(IGeometry* g, IGeometry** copy) {
    *copy = nullptr;
    ComPtr<IClone> clone = QueryAs<IClone>(g), made;
    if (!clone) return E_NOINTERFACE;
    HRESULT hr = clone->Clone(&made);
    if (FAILED(hr)) return hr;
    // The caller gets a reference of its own; the one in made ends with this function.
    return made ? made->QueryInterface(IID_IGeometry, reinterpret_cast<void**>(copy)) : E_FAIL;
}

// A copy of g in target's system: a copy without a reference takes fill,
// then it is projected to target (when there is one).
HRESULT Convert(IGeometry* g, ISpatialReference* fill, ISpatialReference* target, IGeometry** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!g) return E_POINTER;
    ComPtr<IGeometry> copy;
    HRESULT hr = CopyGeometry(g, &copy);
    if (FAILED(hr)) return hr;
    ComPtr<ISpatialReference> own;
    copy->get_SpatialReference(&own);
    // This only names the system the coordinates are already in and moves nothing. It has to come
    // before Project, which needs to know where it starts from; a copy with its own reference
    // keeps it.
    if (!own && fill) copy->putref_SpatialReference(fill);
    if (target) {
        // When projecting fails the copy is dropped and the output stays null, so no geometry in
        // the wrong system gets out.
        hr = copy->Project(target);
        if (FAILED(hr)) return hr;
    }
    *out = copy.Detach();
    return S_OK;
}

}  // namespace

HRESULT FindOutputGeometry(IGeometry* native, IDisplay*, ISpatialReference* elementReference,
                           ISpatialReference* displayReference, IGeometry** output) {
    return Convert(native, elementReference, displayReference, output);
}

HRESULT FindNativeGeometry(IGeometry* given, ISpatialReference* elementReference, ISpatialReference* displayReference,
                           IGeometry** native) {
    // The two references swap roles compared with FindOutputGeometry: the display's fills a
    // missing one and the element's is the target.
    return Convert(given, displayReference, elementReference, native);
}

void SnapToSpatialReference(IElement*, double*, double*) {}


// ---------------------------------------------------------------- fonts
UpdateTextFont::UpdateTextFont(ITextSymbol* symbol, IFontDisp** font) : symbol_(symbol), font_(nullptr) {
    if (symbol_) {
        // The symbol is held until the destructor, so SetFont can be called at any time in
        // between.
        symbol_->AddRef();
        symbol_->get_Font(&font_);
        if (!font_) {
            ComPtr<IFont> made;
            if (SUCCEEDED(TsCreateInstance(CLSID_StdFont, nullptr, CLSCTX_INPROC_SERVER, IID_IFont, made.out())) && made) {
                // The size used when get_Size writes nothing.
                double size = 10.0;
                symbol_->get_Size(&size);
                CY cy;
                // A CY counts ten-thousandths, so size 10.5 becomes 105000. Rounding keeps a
                // product just below a whole number from losing a unit.
                cy.int64 = LONGLONG(std::llround(size * 10000.0));
                made->put_Size(cy);
                // The new font is not put on the symbol here; that takes a call of SetFont.
                made->QueryInterface(IID_IFontDisp, reinterpret_cast<void**>(&font_));
            }
        }
    }
    // Handed out without an extra reference: the caller must not release it, and needs its own
    // AddRef to keep it longer than this object.
    if (font) *font = font_;
}

UpdateTextFont::~UpdateTextFont() {
    // Only gives up the references. No font is put on the symbol here, so SetFont has to be called
    // before.
    if (font_) font_->Release();
    if (symbol_) symbol_->Release();
}

HRESULT UpdateTextFont::SetFont(IFontDisp* font) {
    if (!symbol_) return E_FAIL;
    // font_ is not replaced, so the pointer the constructor handed out stays valid after another
    // font is set.
    return symbol_->put_Font(font);
}

// Two null displays are not equal here, whereas SameObject takes two missing objects as the same.
bool IsEqual(IDisplay* a, IDisplay* b) { return a && b && ksys::KsysSameObject(a, b); }
