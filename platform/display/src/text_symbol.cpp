// The text symbol, the text background and the font (see platform/display.h
// and docs/FORMATS.md).
#include <span>

#include "drawing.h"
#include "platform/gdi.h"
#include "platform/frame_decorations.h"
#include "text_boundary.h"
#include "text_drawing.h"
#include "text_flow.h"

namespace ksys {
namespace {

// ---------------------------------------------------------------- words
struct Word {
    // The number as the symbol's state holds it; WordItem matches it against a table to find the
    // word.
    LONG value;
    const WCHAR* word;
};
// The numbers are the alignment values kept in TextState and passed on to the text placement.
// DrawInArea depends on them too: it sets 0 (left) and 2 (baseline) to pin each flowed line to its
// origin.
constexpr Word kVerticalWords[] = {{0, u"top"}, {1, u"middle"}, {2, u"baseline"}, {3, u"bottom"}};
constexpr Word kHorizontalWords[] = {{0, u"left"}, {1, u"center"}, {2, u"right"}, {3, u"justify"}};
// Words stand for exact weights, not for ranges: 700 is written as bold, while 600 has no word and
// is written as the number 600.
constexpr Word kWeightWords[] = {{200, u"lighter"}, {400, u"normal"}, {700, u"bold"}, {800, u"bolder"}};
constexpr Word kMaskWords[] = {{keloMSNone, u"keloMSNone"}, {keloMSHalo, u"keloMSHalo"}};

// A whole decimal number (an optional minus and digits), or false.
bool ParseNumber(const String& text, LONG* value) {
    // Works on the UTF-16 units directly and accepts no blanks or plus sign. The text -45 starts
    // at index 1, builds 4 and then 45, and is negated at the end. On failure value is left as it
    // was.
    const std::u16string& s = text.str();
    size_t i = s.size() > 0 && s[0] == u'-' ? 1 : 0;
    // Rejects an empty text and a lone minus. The limit of nine digits keeps the largest result at
    // 999999999, so the multiplication below cannot overflow a 32-bit LONG.
    if (i == s.size() || s.size() - i > 9) return false;
    LONG v = 0;
    for (size_t j = i; j < s.size(); ++j) {
        if (s[j] < u'0' || s[j] > u'9') return false;
        v = v * 10 + (s[j] - u'0');
    }
    *value = i ? -v : v;
    return true;
}

// One enumeration element: its word, or the number for a value without one;
// reading takes either (words without regard to case), anything else is
// XML_E_BADVALUE. Answers whether the element was written or found.
bool WordItem(XmlIO& io, const WCHAR* name, std::span<const Word> words, LONG& value, bool when = true) {
    String text;
    if (io.writing()) {
        // The number is the fallback, replaced when the table has a word for the value, so a value
        // outside the table still survives being written and read back.
        text = String::Format(u"%d", int(value));
        for (const Word& w : words)
            if (w.value == value) text = w.word;
        return io.Text(name, text, when);
    }
    if (!io.Text(name, text)) return false;
    for (const Word& w : words)
        if (text.CompareNoCase(w.word) == 0) {
            value = w.value;
            return true;
        }
    // The element was present even when its content is bad, so the answer is still true and the
    // error travels through io. Callers that need to know whether the value is good must ask
    // io.ok(), as FontXml does.
    if (!ParseNumber(text, &value)) io.Fail(XML_E_BADVALUE);
    return true;
}

// ---------------------------------------------------------------- font
struct FontState {
    String name;
    CY size{};  // points times 10000
    // Goes together with bold below: put_Weight derives the flag from the weight and put_Bold sets
    // the weight from the flag. Code that writes one field directly has to take care of the other,
    // as FontXml does after reading.
    SHORT weight = 400;
    // The flags as they were given (the low 16 bits): TRUE (1) and
    // VARIANT_TRUE (-1) are told apart by those who compare them. Read from
    // XML (or set by a weight) a flag is 1.
    SHORT bold = 0;
    SHORT italic = 0;
    SHORT underline = 0;
    SHORT strikethrough = 0;
    SHORT charset = 0;

    // 100000 is 10 points in units of a ten-thousandth, the same as the default size in TextState.
    FontState() { size.int64 = 100000; }
};

// A font that stands on its own. The text symbol keeps only the values: get_Font builds one of
// these objects from a copy and put_Font reads the values back out, so changing a font obtained
// from a symbol has no effect on the symbol until the font is put back.
class StdFont final : public ValueObject<StdFont, FontState, IFont, IFontDisp> {
public:
    static constexpr const CLSID& kClsid = CLSID_StdFont;
    static constexpr const WCHAR* kTypeName = nullptr;

    // The same chain of calls serves reading and writing, so its order is the stored format.
    // Moving, adding or dropping a field makes existing streams unreadable.
    static void Persist(StreamIO& io, State& s) {
        io.Text(s.name).Value(s.size.int64).Value(s.weight).Value(s.bold);
        io.Value(s.italic).Value(s.underline).Value(s.strikethrough).Value(s.charset);
    }
    const State& Values() const { return state_; }
    void SetValues(const State& s) { state_ = s; }

    // IFont
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return CopyText(state_.name, name); }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override { return PutText(&state_.name, name); }
    HRESULT STDMETHODCALLTYPE get_Size(CY* size) override { return Answer(size, state_.size); }
    HRESULT STDMETHODCALLTYPE put_Size(CY size) override {
        state_.size = size;
        return S_OK;
    }
    // Bold is the weight: set, it is 700; cleared, 400; read, true from 600 on.
    HRESULT STDMETHODCALLTYPE get_Bold(BOOL* bold) override { return Answer(bold, BOOL(state_.bold)); }
    // The flag keeps the value it was given, so -1 reads back as -1. The weight is overwritten
    // too: a font of weight 800 that is set bold again drops to 700.
    HRESULT STDMETHODCALLTYPE put_Bold(BOOL bold) override {
        state_.bold = SHORT(bold);
        state_.weight = bold ? 700 : 400;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Italic(BOOL* italic) override { return Answer(italic, BOOL(state_.italic)); }
    HRESULT STDMETHODCALLTYPE put_Italic(BOOL italic) override { return Store(&state_.italic, italic); }
    HRESULT STDMETHODCALLTYPE get_Underline(BOOL* underline) override {
        return Answer(underline, BOOL(state_.underline));
    }
    HRESULT STDMETHODCALLTYPE put_Underline(BOOL underline) override { return Store(&state_.underline, underline); }
    HRESULT STDMETHODCALLTYPE get_Strikethrough(BOOL* strike) override {
        return Answer(strike, BOOL(state_.strikethrough));
    }
    HRESULT STDMETHODCALLTYPE put_Strikethrough(BOOL strike) override { return Store(&state_.strikethrough, strike); }
    HRESULT STDMETHODCALLTYPE get_Weight(SHORT* weight) override { return Answer(weight, state_.weight); }
    // The weight is kept exactly and the flag follows from it: 599 gives 0 and 600 gives 1.
    // Setting both properties therefore depends on the order, and the later call wins.
    HRESULT STDMETHODCALLTYPE put_Weight(SHORT weight) override {
        state_.weight = weight;
        state_.bold = weight >= 600 ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Charset(SHORT* charset) override { return Answer(charset, state_.charset); }
    HRESULT STDMETHODCALLTYPE put_Charset(SHORT charset) override {
        state_.charset = charset;
        return S_OK;
    }
    // No device fonts here.
    HRESULT STDMETHODCALLTYPE get_hFont(HFONT*) override { return E_NOTIMPL; }
    // The new font gets a copy of the values, so the two can be changed independently afterwards.
    HRESULT STDMETHODCALLTYPE Clone(IFont** clone) override {
        if (!clone) return E_POINTER;
        return Make(state_, IID_IFont, reinterpret_cast<void**>(clone));
    }
    HRESULT STDMETHODCALLTYPE IsEqual(IFont* other) override {
        if (!other) return E_POINTER;
        // Fonts of another implementation cannot be compared field by field and count as
        // different, not as an error.
        StdFont* ours = ImplementationOf<StdFont>(other);
        if (!ours) return S_FALSE;
        // The flags are compared as stored numbers, not as truth values: two italic fonts, one set
        // with 1 and the other with -1, are different here.
        const State& a = state_;
        const State& b = ours->state_;
        bool same = a.name == b.name && a.size.int64 == b.size.int64 && a.weight == b.weight &&
                    a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.strikethrough == b.strikethrough &&
                    a.charset == b.charset;
        // Gives back the reference that came with the lookup of the implementation. It has to come
        // after the comparison, since b refers into that object.
        ours->RootUnknown()->Release();
        return same ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE SetRatio(LONG, LONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE QueryTextMetrics(TEXTMETRICOLE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddRefHfont(HFONT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReleaseHfont(HFONT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetHdc(HDC) override { return E_NOTIMPL; }

    // IFontDisp: no automation here.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return Answer(count, 0); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, struct tagVARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // A new font of these values, handed out as riid.
    static HRESULT Make(const State& values, REFIID riid, void** out) {
        // Creates the object through its interface, reaches the implementation behind it to copy
        // the values in, and finally asks for the interface the caller wants. The local pointer
        // gives up its own reference on return, so the caller's is the one that keeps the font
        // alive, and a refused riid leaves nothing behind.
        return GuardAlloc([&] {
            ComPtr<IFont> font;
            HRESULT hr = Create(IID_IFont, font.out());
            if (FAILED(hr)) return hr;
            StdFont* made = ImplementationOf<StdFont>(font.get());
            made->state_ = values;
            // Balances the reference taken by the implementation lookup; without it each font made
            // here would never be freed.
            made->RootUnknown()->Release();
            return font->QueryInterface(riid, out);
        });
    }

private:
    // Narrows to 16 bits but does not normalise, so that 1 and -1 stay distinct for IsEqual and
    // for callers that read the flag back.
    static HRESULT Store(SHORT* field, BOOL value) {
        *field = SHORT(value);
        return S_OK;
    }
};

// ---------------------------------------------------------------- background
struct BackgroundState {
    // These are shared references, not copies: the setters keep the very object they are given and
    // the getters hand the same one out. A null simply means that the part is not set.
    ComPtr<IFillSymbol> symbol;
    ComPtr<ILineSymbol> leader;
    ComPtr<IGeometry> anchor;
};

// The background that can be hung on a text symbol: a fill, a leader line and an anchor point. It
// only stores them. ReadBackgroundColors below also creates one when a symbol's XML gives
// background colours in place of a background element.
class TextBackground final
    : public ValueObject<TextBackground, BackgroundState, IBackgroundSymbolSource, IBackgroundSymbolSource2,
                         ITextPathGeometry, ICallout, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_TextBackground;
    static constexpr const WCHAR* kTypeName = u"TextBackground";

    // Symbol, leader, anchor is the stored order, shared by reading and writing.
    static void Persist(StreamIO& io, State& s) { io.Object(s.symbol).Object(s.leader).Object(s.anchor); }
    static void Xml(XmlIO& io, State& s) {
        io.Object(u"Symbol", s.symbol, u"FillSymbol");
        io.Object(u"LeaderSymbol", s.leader, u"LineSymbol");
        io.Object(u"AnchorPoint", s.anchor, u"Point");
    }

    // ITextPathGeometry: the callout's anchor.
    HRESULT STDMETHODCALLTYPE get_Geometry(IGeometry** geometry) override { return state_.anchor.CopyTo(geometry); }
    HRESULT STDMETHODCALLTYPE putref_Geometry(IGeometry* geometry) override {
        state_.anchor.Reset(geometry);
        return S_OK;
    }

    // One body for both interfaces' symbol.
    HRESULT STDMETHODCALLTYPE get_Symbol(IFillSymbol** symbol) override { return state_.symbol.CopyTo(symbol); }
    HRESULT STDMETHODCALLTYPE put_Symbol(IFillSymbol* symbol) override {
        state_.symbol.Reset(symbol);
        return S_OK;
    }
    KELO_RESERVED_BODY(3) KELO_RESERVED_BODY(4) KELO_RESERVED_BODY(5) KELO_RESERVED_BODY(6)
    KELO_RESERVED_BODY(7) KELO_RESERVED_BODY(8) KELO_RESERVED_BODY(9) KELO_RESERVED_BODY(10)
    KELO_RESERVED_BODY(13) KELO_RESERVED_BODY(14)
    HRESULT STDMETHODCALLTYPE get_LeaderSymbol(ILineSymbol** symbol) override { return state_.leader.CopyTo(symbol); }
    HRESULT STDMETHODCALLTYPE put_LeaderSymbol(ILineSymbol* symbol) override {
        state_.leader.Reset(symbol);
        return S_OK;
    }
};

// ---------------------------------------------------------------- text symbol
struct TextState {
    // A fresh colour object for each state, so symbols do not share their default. The symbol's
    // setters and getters go through copies as well, which keeps outside changes to a colour from
    // reaching the symbol.
    ComPtr<IColor> color = NewBlack();
    double size = 10.0;
    // By the word tables above, a new symbol is centred horizontally, and the 2 below places it by
    // its baseline.
    LONG horizontal = 1;
    LONG vertical = 2;
    double angle = 0.0;
    bool rightToLeft = false;
    String text;
    // Whether the font values below count. While it is false, get_Font answers null, the layout
    // keeps its own default font, and neither the stream nor the XML carries font fields.
    bool hasFont = false;
    FontState font;  // its size is not used: the symbol's size is the font's
    double xOffset = 0.0;
    double yOffset = 0.0;
    ComPtr<ISymbolObject> textPath;
    // -1 stands for no break character. The XML leaves it out at this value, and DrawInArea sets
    // it for lines that are already broken.
    LONG breakCharacter = -1;
    double characterSpacing = 0.0;
    // A percentage: the drawing divides it by 100 to get the horizontal stretch, so 100 leaves the
    // glyphs at their natural width and 50 halves them.
    double characterWidth = 100.0;
    double wordSpacing = 100.0;
    bool kerning = true;
    double leading = 0.0;
    double flipAngle = 0.0;
    ComPtr<IUnknown> background;
    ComPtr<IFillSymbol> fillSymbol;
    LONG maskStyle = keloMSNone;
    double maskSize = 2.0;
    ComPtr<IFillSymbol> maskSymbol;
};

// How the text layout sets a symbol's text.
ktext::Style StyleOf(const TextState& s) {
    // Boundary, measuring and drawing all get their style from here, directly or through
    // Placement, which is what makes the painted glyphs agree with the measured ones. A new
    // property that affects the layout belongs here and not in one of those callers.
    ktext::Style style;
    // Without a font the name, weight and italic keep the defaults of the layout's style. The size
    // is set below in either case, because it belongs to the symbol.
    if (s.hasFont) {
        style.fontName = s.font.name.str();
        style.weight = s.font.weight;
        style.italic = s.font.italic != 0;
    }
    style.size = s.size;
    style.kerning = s.kerning;
    style.characterSpacing = s.characterSpacing;
    style.characterWidth = s.characterWidth;
    style.wordSpacing = s.wordSpacing;
    style.leading = s.leading;
    style.rightToLeft = s.rightToLeft;
    style.breakCharacter = s.breakCharacter;
    return style;
}

// A text's size in points: the widest line, and the lines' height.
HRESULT MeasureText(const TextState& s, BSTR text, double* width, double* height) {
    return GuardAlloc([&] {
        ktext::Layout layout;
        String t = TextOf(text);
        // A layout that fails is reported as E_FAIL, and width and height are then left untouched.
        if (!ktext::LayOut(t.str(), StyleOf(s), &layout)) return E_FAIL;
        *width = layout.width;
        *height = layout.height;
        return S_OK;
    });
}

template <class I>
ComPtr<I> NewObject(REFCLSID clsid) {
    // The result of the creation is not passed on; a null pointer is the sign of failure, so
    // callers must test it before use.
    ComPtr<I> object;
    TsCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, KCOM_UUIDOF(I), object.out());
    return object;
}

// A text symbol whose stored value is TextState and whose drawing runs in a fixed order: SetupDC,
// any number of Draw calls, then ResetDC. Draw and QueryBoundary choose between the same three
// cases: text flowed inside an area, one word on each part of a multipart geometry, and plain text
// placed on a geometry. Both work from Placement, so a change to one of the cases usually has to
// be made in both. The margin, the flow result, the set-up and the two mode flags live outside
// TextState and are not stored.
class TextSymbol final
    : public ValueObject<TextSymbol, TextState, ISimpleTextSymbol, ITextSymbolFormatting, IMask, ISymbol,
                         ITextSymbolBoundaryMode, ITextDirectionFlag, IPropertySupport, ITextWordPaths, IXMLSerialize,
                         IMarginProperties, ITextSymbolFlow> {
public:
    static constexpr const CLSID& kClsid = CLSID_TextSymbol;
    static constexpr const WCHAR* kTypeName = u"TextSymbol";

    // The order of these calls is the stored format for both directions, so it must not change.
    // Members outside TextState are missing on purpose: a stream copy does not carry them.
    static void Persist(StreamIO& io, State& s) {
        io.Object(s.color).Value(s.size).Value(s.horizontal).Value(s.vertical).Value(s.angle);
        io.Flag(s.rightToLeft).Text(s.text).Flag(s.hasFont);
        // When reading, the flag has just been filled in by the line above, so this test decides
        // correctly whether font fields follow in the stream. The font's size is not among them,
        // since the symbol's size was stored already.
        if (s.hasFont) {
            io.Text(s.font.name).Value(s.font.weight).Value(s.font.bold).Value(s.font.italic);
            io.Value(s.font.underline).Value(s.font.strikethrough).Value(s.font.charset);
        }
        io.Value(s.xOffset).Value(s.yOffset).Object(s.textPath).Value(s.breakCharacter);
        io.Value(s.characterSpacing).Value(s.characterWidth).Value(s.wordSpacing).Flag(s.kerning);
        io.Value(s.leading).Value(s.flipAngle).Object(s.background).Object(s.fillSymbol);
        io.Value(s.maskStyle).Value(s.maskSize).Object(s.maskSymbol);
    }

    static void Xml(XmlIO& io, State& s) {
        const bool w = io.writing();
        io.Object(u"Color", s.color, u"Color");
        // The separate colour elements are tried only when reading, and only if there is no
        // background element; a full background therefore wins over them. Writing uses the full
        // form.
        if (!io.Object(u"Background", s.background, u"TextBackground") && !w) ReadBackgroundColors(io, s);
        WordItem(io, u"VerticalAlignment", kVerticalWords, s.vertical);
        WordItem(io, u"HorizontalAlignment", kHorizontalWords, s.horizontal);
        // The last argument decides whether the element is written. Values at their default are
        // left out here and in the similar calls below, so these conditions must stay in step with
        // the defaults in TextState.
        io.Flag(u"RightToLeft", s.rightToLeft, s.rightToLeft);
        io.Double(u"Angle", s.angle, s.angle != 0.0);
        io.Double(u"XOffset", s.xOffset, s.xOffset != 0.0);
        io.Double(u"YOffset", s.yOffset, s.yOffset != 0.0);
        io.Double(u"Size", s.size);
        FontXml(io, s);
        io.Flag(u"Kerning", s.kerning);
        WordItem(io, u"MaskStyle", kMaskWords, s.maskStyle);
        io.Double(u"MaskSize", s.maskSize);
        io.Object(u"MaskSymbol", s.maskSymbol, u"FillSymbol");
        io.Text(u"Text", s.text, !s.text.IsEmpty());
        io.Integer(u"BreakCharacter", s.breakCharacter, s.breakCharacter != -1);
        io.Double(u"CharacterSpacing", s.characterSpacing, s.characterSpacing != 0.0);
        io.Double(u"CharacterWidth", s.characterWidth, s.characterWidth != 100.0);
        io.Double(u"WordSpacing", s.wordSpacing, s.wordSpacing != 100.0);
        io.Double(u"Leading", s.leading, s.leading != 0.0);
        io.Double(u"FlipAngle", s.flipAngle, s.flipAngle != 0.0);
        io.Object(u"TextPath", s.textPath, u"TextPath");
        io.Object(u"FillSymbol", s.fillSymbol, u"FillSymbol");
    }

    // ITextSymbol
    HRESULT STDMETHODCALLTYPE get_Font(IFontDisp** font) override {
        if (!font) return E_POINTER;
        *font = nullptr;
        if (!state_.hasFont) return S_OK;
        // Works on a copy, because the size is put in for the caller's sake and must not end up in
        // the state, where the font's size is not used.
        FontState values = state_.font;
        // Rounds to the nearest ten-thousandth of a point, halves away from zero. A plain cast
        // would cut off: a product that comes out just under 83000 for 8.3 points would become
        // 82999. The negative branch does the same on the other side of zero.
        values.size.int64 = LONGLONG(state_.size * 10000.0 + (state_.size < 0 ? -0.5 : 0.5));
        return StdFont::Make(values, IID_IFontDisp, reinterpret_cast<void**>(font));
    }
    HRESULT STDMETHODCALLTYPE put_Font(IFontDisp* font) override {
        // A null font takes the font away but leaves the size, and the old font values stay in the
        // state unused.
        if (!font) {
            state_.hasFont = false;
            return S_OK;
        }
        ComPtr<IFont> f = QueryAs<IFont>(font);
        if (!f) return E_NOINTERFACE;
        return GuardAlloc([&] {
            // The values are gathered in a local first and assigned together at the end, so
            // running out of memory while the name is copied does not leave the symbol with half a
            // font.
            FontState values;
            BString name;
            BOOL bold = FALSE, italic = FALSE, underline = FALSE, strike = FALSE;
            f->get_Name(&name);
            f->get_Size(&values.size);
            f->get_Weight(&values.weight);
            f->get_Bold(&bold);
            f->get_Italic(&italic);
            f->get_Underline(&underline);
            f->get_Strikethrough(&strike);
            f->get_Charset(&values.charset);
            values.name = TextOf(name.get());
            // Copied as given, so that a flag of -1 comes back from get_Font as -1. The weight is
            // copied separately and is not derived from the flag.
            values.bold = SHORT(bold);
            values.italic = SHORT(italic);
            values.underline = SHORT(underline);
            values.strikethrough = SHORT(strike);
            state_.font = values;
            state_.hasFont = true;
            // The font's size becomes the symbol's size, replacing one set earlier by put_Size;
            // 105000 gives 10.5 points. A put_Size after this call changes the size that get_Font
            // reports.
            state_.size = double(values.size.int64) / 10000.0;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_Size(double* size) override { return Answer(size, state_.size); }
    HRESULT STDMETHODCALLTYPE put_Size(double size) override { return Store(&state_.size, size); }
    HRESULT STDMETHODCALLTYPE get_Color(IColor** color) override { return GetColorCopy(state_.color, color); }
    HRESULT STDMETHODCALLTYPE put_Color(IColor* color) override { return PutColorCopy(state_.color, color); }
    // IPropertySupport: a text symbol takes a colour; a text symbol given
    // to it is its holder's to apply, never its own.
    HRESULT STDMETHODCALLTYPE Applies(IUnknown* object, VARIANT_BOOL* applies) override {
        if (!object || !applies) return E_POINTER;
        *applies = QueryAs<IColor>(object) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // There is no further condition, so whatever the symbol applies to it can also be applied now.
    HRESULT STDMETHODCALLTYPE CanApply(IUnknown* object, VARIANT_BOOL* can) override { return Applies(object, can); }
    HRESULT STDMETHODCALLTYPE get_Current(IUnknown* kind, IUnknown** current) override {
        if (!kind || !current) return E_POINTER;
        *current = nullptr;
        // The argument serves only as a sample of the kind wanted: a colour asks for the current
        // colour, and anything else is refused.
        if (!QueryAs<IColor>(kind)) return E_FAIL;
        *current = CopyOf(state_.color.get()).Detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Apply(IUnknown* object, IUnknown** previous) override {
        if (!object) return E_POINTER;
        if (previous) *previous = nullptr;
        ComPtr<IColor> color = QueryAs<IColor>(object);
        if (!color) return E_FAIL;
        // The old colour has to be copied out before the next line replaces it. The caller
        // receives a copy and owns it; passing null for previous just skips this.
        if (previous) *previous = CopyOf(state_.color.get()).Detach();
        // The symbol keeps its own copy, so later changes to the applied object do not reach it.
        state_.color = CopyOf(color.get());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HorizontalAlignment(LONG* a) override { return Answer(a, state_.horizontal); }
    HRESULT STDMETHODCALLTYPE put_HorizontalAlignment(LONG a) override { return Store(&state_.horizontal, a); }
    HRESULT STDMETHODCALLTYPE get_VerticalAlignment(LONG* a) override { return Answer(a, state_.vertical); }
    HRESULT STDMETHODCALLTYPE put_VerticalAlignment(LONG a) override { return Store(&state_.vertical, a); }
    HRESULT STDMETHODCALLTYPE get_Angle(double* degrees) override { return Answer(degrees, state_.angle); }
    HRESULT STDMETHODCALLTYPE put_Angle(double degrees) override { return Store(&state_.angle, degrees); }
    HRESULT STDMETHODCALLTYPE get_RightToLeft(VARIANT_BOOL* rtl) override { return AnswerFlag(rtl, state_.rightToLeft); }
    HRESULT STDMETHODCALLTYPE put_RightToLeft(VARIANT_BOOL rtl) override { return Flag(&state_.rightToLeft, rtl); }
    HRESULT STDMETHODCALLTYPE get_Text(BSTR* text) override { return CopyText(state_.text, text); }
    HRESULT STDMETHODCALLTYPE put_Text(BSTR text) override { return PutText(&state_.text, text); }
    HRESULT STDMETHODCALLTYPE GetTextSize(LONG hDC, ITransformation* transformation, BSTR text, double* width,
                                          double* height) override {
        (void)hDC;
        (void)transformation;
        // The size comes from the layout alone, in points, so the device context and the
        // transformation have no influence, and neither does the symbol's own text: it is the
        // argument that is measured.
        if (!width || !height) return E_POINTER;
        return MeasureText(state_, text, width, height);
    }

    // ISymbol: set up on a device context of ours, measured there.
    HRESULT STDMETHODCALLTYPE SetupDC(LONG hDC, ITransformation* transformation) override {
        // One set-up at a time: a second call fails and leaves the first in force until ResetDC.
        if (setUp_) return E_FAIL;
        const DWORD kind = GetObjectType(kgdi::FromLong(hDC));
        // Checked before any member is changed, so a handle of the wrong kind leaves the symbol
        // free for another SetupDC.
        if (kind != OBJ_DC && kind != OBJ_MEMDC) return E_INVALIDARG;
        setUp_ = true;
        setupDC_ = hDC;
        setupTransformation_.Reset(transformation);
        return S_OK;
    }
    // May be called without a set-up, and then does nothing of note. It also lets go of the
    // transformation, which the symbol would otherwise keep alive.
    HRESULT STDMETHODCALLTYPE ResetDC() override {
        setUp_ = false;
        setupDC_ = 0;
        setupTransformation_.Reset();
        return S_OK;
    }
    // Draws the text as the boundary places it, glyph for glyph.
    HRESULT STDMETHODCALLTYPE Draw(IGeometry* geometry) override {
        if (!geometry) return E_POINTER;
        if (!setUp_) return E_FAIL;
        // Text inside an area: each flowed line drawn from its baseline's
        // start, left-aligned there, as the flow laid it out.
        if (IsTextArea(geometry)) return GuardAlloc([&] { return DrawInArea(geometry); });
        return GuardAlloc([&]() -> HRESULT {
            // A text split into words draws visual word i on part i, as it
            // is bounded.
            ComPtr<IGeometryCollection> parts = QueryAs<IGeometryCollection>(geometry);
            // All three must hold for the word mode: the geometry is a collection, the symbol has
            // a multipart text path, and the geometry is marked as multipart text. Otherwise the
            // whole text goes onto the geometry as one. QueryBoundary makes the same test, and the
            // two must agree or the text would lie outside its boundary.
            if (!parts || !QueryAs<IMultiPartTextPath>(state_.textPath.get()) || !QueryAs<IMultiPartTextGeometry>(geometry))
                return DrawPlaced(Placement(), state_.text.str(), geometry);
            std::vector<std::u16string> words;
            HRESULT hr = VisualWordTexts(Placement(), state_.text.str(), &words);
            LONG count = 0;
            if (SUCCEEDED(hr)) hr = parts->get_GeometryCount(&count);
            // Stops at the shorter of the two lists: with three words and two parts the third word
            // is not drawn, and with more parts than words the extra parts stay empty. The first
            // failure ends the loop, while words already drawn remain.
            for (LONG i = 0; SUCCEEDED(hr) && i < count && size_t(i) < words.size(); ++i) {
                ComPtr<IGeometry> part;
                hr = parts->get_Geometry(i, &part);
                if (SUCCEEDED(hr)) hr = DrawPlaced(Placement(), words[size_t(i)], part.get());
            }
            return hr;
        });
    }
    // Uses the margin and the set-up context just as QueryFlow uses its arguments, so for the same
    // context and transformation the lines painted are the ones that QueryFlow reports.
    HRESULT DrawInArea(IGeometry* area) {
        std::vector<FlowedLine> lines;
        HRESULT hr = FlowText(Placement(), state_.text.str(), margin_, setupDC_, setupTransformation_.get(), area, &lines);
        if (FAILED(hr)) return hr;
        // Starts from the full placement to keep the style, then neutralises whatever would move
        // the line. FlowText has already applied the alignment when it chose the origin; leaving a
        // centred alignment in place would shift the line left by half its width.
        TextPlacement line = Placement();
        line.horizontal = 0;
        line.vertical = 2;
        line.angle = 0;
        line.xOffset = line.yOffset = 0;
        // The text has been split at the break character already, so a piece must not be split a
        // second time.
        line.style.breakCharacter = -1;
        for (const FlowedLine& l : lines) {
            ComPtr<IPoint> at;
            TsCreateInstance(CLSID_Point, nullptr, CLSCTX_INPROC_SERVER, IID_IPoint, at.out());
            if (!at) return E_OUTOFMEMORY;
            at->PutCoords(l.origin.X, l.origin.Y);
            hr = DrawPlaced(line, l.text, at.As<IGeometry>().get());
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    HRESULT DrawPlaced(const TextPlacement& placement, std::u16string_view text, IGeometry* geometry) {
        PlacedText placed;
        HRESULT hr = PlaceText(placement, text, setupDC_, setupTransformation_.get(), geometry, &placed);
        // A success code other than S_OK means that there is nothing placed to draw. For the
        // caller of Draw that is no failure.
        if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
        TextPaint paint;
        paint.style = StyleOf(state_);
        paint.color = PaintOf(GlyphColor().get(), Effects{});
        // The flag stays in the font values after the font has been taken away, hence the test of
        // hasFont as well.
        paint.underline = state_.hasFont && state_.font.underline != 0;
        // The direction flag alone turns nothing: the symbol's angle must also be one at which
        // text reads upside down.
        paint.upright = upright_ && UpsideDown(state_.angle);
        std::shared_ptr<kgdi::SurfaceContext> surface = kgdi::SurfaceOf(kgdi::FromLong(setupDC_));
        // Placed in map units through a display transformation, else in
        // the context's pixels already.
        ComPtr<ICoordinateTransformation> toDevice;
        if (!placed.device) toDevice = QueryAs<ICoordinateTransformation>(setupTransformation_.get());
        return DrawPlacedText(placed, paint, surface.get(), toDevice.get());
    }
    HRESULT STDMETHODCALLTYPE QueryBoundary(LONG hDC, ITransformation* transformation, IGeometry* geometry,
                                            IPolygon* boundary) override {
        if (!geometry || !boundary) return E_POINTER;
        // Text laid out inside an area stays inside it.
        if (IsTextArea(geometry)) return GuardAlloc([&] { return AreaBoundary(geometry, boundary); });
        // A text split into words lays visual word i on part i.
        ComPtr<IGeometryCollection> parts = QueryAs<IGeometryCollection>(geometry);
        if (parts && QueryAs<IMultiPartTextPath>(state_.textPath.get()) && QueryAs<IMultiPartTextGeometry>(geometry))
            return WordBoundaries(hDC, transformation, parts.get(), boundary);
        // Measures with the context and transformation passed in, not with those of SetupDC, so a
        // boundary can be asked for without any set-up.
        return QueryTextBoundary(Placement(), state_.text.str(), hDC, transformation, geometry, boundary);
    }
    // Bounds each word on its own part and gathers the rings of all of them in the one polygon.
    // The words come from VisualWordTexts with the same placement as in Draw, so word i is the
    // same word in both.
    HRESULT WordBoundaries(LONG hDC, ITransformation* transformation, IGeometryCollection* parts,
                           IPolygon* boundary) {
        return GuardAlloc([&]() -> HRESULT {
            const TextPlacement p = Placement();
            std::vector<std::u16string> words;
            HRESULT hr = VisualWordTexts(p, state_.text.str(), &words);
            // The rings are added one by one below, so whatever the caller's polygon held before
            // must go first.
            if (SUCCEEDED(hr)) hr = boundary->SetEmpty();
            LONG count = 0;
            if (SUCCEEDED(hr)) hr = parts->get_GeometryCount(&count);
            ComPtr<IGeometryCollection> rings = QueryAs<IGeometryCollection>(boundary);
            if (SUCCEEDED(hr) && !rings) hr = E_NOINTERFACE;
            // A scratch polygon that serves each word in turn; its rings are passed on before the
            // next word is measured.
            ComPtr<IPolygon> one;
            if (SUCCEEDED(hr)) hr = TsCreateInstance(CLSID_Polygon, nullptr, CLSCTX_INPROC_SERVER, IID_IPolygon,
                                                     one.out());
            // The same pairing as in Draw: surplus words or surplus parts are passed over and add
            // no ring.
            for (LONG i = 0; SUCCEEDED(hr) && i < count && size_t(i) < words.size(); ++i) {
                ComPtr<IGeometry> part;
                hr = parts->get_Geometry(i, &part);
                if (SUCCEEDED(hr)) hr = QueryTextBoundary(p, words[size_t(i)], hDC, transformation, part.get(),
                                                          one.get());
                ComPtr<IGeometryCollection> wordRings = QueryAs<IGeometryCollection>(one.get());
                LONG n = 0;
                if (SUCCEEDED(hr) && wordRings) hr = wordRings->get_GeometryCount(&n);
                for (LONG k = 0; SUCCEEDED(hr) && k < n; ++k) {
                    ComPtr<IGeometry> ring;
                    hr = wordRings->get_Geometry(k, &ring);
                    if (SUCCEEDED(hr)) hr = rings->AddGeometry(ring.get(), nullptr, nullptr);
                }
            }
            ComPtr<ISpatialReference> reference;
            if (ComPtr<IGeometry> whole = QueryAs<IGeometry>(parts)) whole->get_SpatialReference(&reference);
            // The result takes the spatial reference of the whole geometry, not of a part. If the
            // geometry has none, the null is handed on.
            if (SUCCEEDED(hr)) hr = boundary->putref_SpatialReference(reference.get());
            return hr;
        });
    }

    // ITextWordPaths
    HRESULT STDMETHODCALLTYPE QueryWordPaths(LONG hDC, ITransformation* transformation, IGeometry* geometry,
                                             IGeometryCollection* parts) override {
        if (!geometry || !parts) return E_POINTER;
        return GuardAlloc([&]() -> HRESULT {
            std::vector<std::vector<WKSPoint>> words;
            // Answers one list of points for each word, and each list becomes a path of its own
            // below.
            HRESULT hr = QueryWordBaselines(Placement(), state_.text.str(), hDC, transformation, geometry, &words);
            if (FAILED(hr)) return hr;
            ComPtr<ISpatialReference> reference;
            geometry->get_SpatialReference(&reference);
            // The paths are appended in the order of the words. The collection is not emptied
            // first, so earlier contents stay in front, and after a failure the paths added so far
            // remain in it.
            for (std::vector<WKSPoint>& w : words) {
                ComPtr<IPointCollection> path;
                if (FAILED(hr = TsCreateInstance(CLSID_Path, nullptr, CLSCTX_INPROC_SERVER, IID_IPointCollection,
                                                 path.out())))
                    return hr;
                if (FAILED(hr = path->SetWKSPoints(LONG(w.size()), w.data()))) return hr;
                ComPtr<IGeometry> g = QueryAs<IGeometry>(path.get());
                g->putref_SpatialReference(reference.get());
                if (FAILED(hr = parts->AddGeometry(g.get(), nullptr, nullptr))) return hr;
            }
            return S_OK;
        });
    }

    // IMarginProperties: the inset of a text laid out inside an area. It
    // is not stored; a copy carries it.
    HRESULT STDMETHODCALLTYPE get_Margin(double* margin) override { return Answer(margin, margin_); }
    HRESULT STDMETHODCALLTYPE put_Margin(double margin) override { return Store(&margin_, margin); }

    // ITextSymbolFlow
    HRESULT STDMETHODCALLTYPE QueryFlow(LONG hDC, ITransformation* transformation, IGeometry* area,
                                        LONG* lineCount) override {
        if (!area || !lineCount) return E_POINTER;
        *lineCount = 0;
        return GuardAlloc([&] {
            // The lines are kept in the symbol for GetFlowLine to read. FlowText clears the old
            // ones first, so a failed call does not leave the lines of an earlier one behind.
            HRESULT hr = FlowText(Placement(), state_.text.str(), margin_, hDC, transformation, area, &flow_);
            *lineCount = LONG(flow_.size());
            return hr;
        });
    }
    HRESULT STDMETHODCALLTYPE GetFlowLine(LONG index, BSTR* text, double* x, double* y) override {
        if (!text || !x || !y) return E_POINTER;
        *text = nullptr;
        // Valid indexes run from 0 to one less than the count of the last QueryFlow; before any
        // such call the list is empty and each index is refused. The lines are a snapshot:
        // changing the text or the margin does not alter them until QueryFlow runs again.
        if (index < 0 || size_t(index) >= flow_.size()) return E_INVALIDARG;
        const FlowedLine& line = flow_[size_t(index)];
        *x = line.origin.X;
        *y = line.origin.Y;
        return CopyText(String(line.text.c_str(), line.text.size()), text);
    }

private:
    // In points, like the sizes; FlowText scales it to map units or pixels and takes it off each
    // side of the area.
    double margin_ = 0.0;
    std::vector<FlowedLine> flow_;

public:

    // ITextSymbolBoundaryMode
    HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) override { return AnswerFlag(enabled, glyphCells_); }
    HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) override { return Flag(&glyphCells_, enabled); }

    // ITextDirectionFlag
    HRESULT STDMETHODCALLTYPE get_Flag(VARIANT_BOOL* flag) override { return AnswerFlag(flag, upright_); }
    HRESULT STDMETHODCALLTYPE put_Flag(VARIANT_BOOL flag) override { return Flag(&upright_, flag); }

    // IClone: the stream copy, with the direction flag and the margin,
    // which a drawing's record must show but which are no part of the
    // stored symbol.
    HRESULT STDMETHODCALLTYPE Clone(IClone** clone) override {
        // The stream copy holds just what Persist writes, so the two extra values are set on the
        // new object afterwards through its interfaces. Any other member outside TextState that a
        // copy should carry needs a line here too.
        HRESULT hr = StreamClone<TextSymbol>::Clone(clone);
        if (SUCCEEDED(hr) && *clone) {
            if (ComPtr<ITextDirectionFlag> copy = QueryAs<ITextDirectionFlag>(*clone))
                copy->put_Flag(upright_ ? VARIANT_TRUE : VARIANT_FALSE);
            if (ComPtr<IMarginProperties> copy = QueryAs<IMarginProperties>(*clone)) copy->put_Margin(margin_);
        }
        return hr;
    }

    // ISimpleTextSymbol
    HRESULT STDMETHODCALLTYPE get_XOffset(double* offset) override { return Answer(offset, state_.xOffset); }
    HRESULT STDMETHODCALLTYPE put_XOffset(double offset) override { return Store(&state_.xOffset, offset); }
    HRESULT STDMETHODCALLTYPE get_YOffset(double* offset) override { return Answer(offset, state_.yOffset); }
    HRESULT STDMETHODCALLTYPE put_YOffset(double offset) override { return Store(&state_.yOffset, offset); }
    HRESULT STDMETHODCALLTYPE get_TextPath(ISymbolObject** path) override { return state_.textPath.CopyTo(path); }
    HRESULT STDMETHODCALLTYPE putref_TextPath(ISymbolObject* path) override { return Hold(state_.textPath, path); }
    HRESULT STDMETHODCALLTYPE get_BreakCharacter(LONG* c) override { return Answer(c, state_.breakCharacter); }
    HRESULT STDMETHODCALLTYPE put_BreakCharacter(LONG c) override { return Store(&state_.breakCharacter, c); }

    // ITextSymbolFormatting
    HRESULT STDMETHODCALLTYPE get_CharacterSpacing(double* v) override { return Answer(v, state_.characterSpacing); }
    HRESULT STDMETHODCALLTYPE put_CharacterSpacing(double v) override { return Store(&state_.characterSpacing, v); }
    HRESULT STDMETHODCALLTYPE get_CharacterWidth(double* v) override { return Answer(v, state_.characterWidth); }
    HRESULT STDMETHODCALLTYPE put_CharacterWidth(double v) override { return Store(&state_.characterWidth, v); }
    HRESULT STDMETHODCALLTYPE get_WordSpacing(double* v) override { return Answer(v, state_.wordSpacing); }
    HRESULT STDMETHODCALLTYPE put_WordSpacing(double v) override { return Store(&state_.wordSpacing, v); }
    HRESULT STDMETHODCALLTYPE get_Kerning(VARIANT_BOOL* v) override { return AnswerFlag(v, state_.kerning); }
    HRESULT STDMETHODCALLTYPE put_Kerning(VARIANT_BOOL v) override { return Flag(&state_.kerning, v); }
    HRESULT STDMETHODCALLTYPE get_Leading(double* v) override { return Answer(v, state_.leading); }
    HRESULT STDMETHODCALLTYPE put_Leading(double v) override { return Store(&state_.leading, v); }
    HRESULT STDMETHODCALLTYPE get_FlipAngle(double* v) override { return Answer(v, state_.flipAngle); }
    HRESULT STDMETHODCALLTYPE put_FlipAngle(double v) override { return Store(&state_.flipAngle, v); }
    KELO_RESERVED_BODY(15) KELO_RESERVED_BODY(16) KELO_RESERVED_BODY(17) KELO_RESERVED_BODY(18)
    KELO_RESERVED_BODY(19) KELO_RESERVED_BODY(20) KELO_RESERVED_BODY(21) KELO_RESERVED_BODY(22)
    KELO_RESERVED_BODY(23) KELO_RESERVED_BODY(24) KELO_RESERVED_BODY(25) KELO_RESERVED_BODY(26)
    KELO_RESERVED_BODY(27) KELO_RESERVED_BODY(28) KELO_RESERVED_BODY(29) KELO_RESERVED_BODY(30)
    KELO_RESERVED_BODY(31) KELO_RESERVED_BODY(32) KELO_RESERVED_BODY(33) KELO_RESERVED_BODY(34)
    KELO_RESERVED_BODY(35) KELO_RESERVED_BODY(36) KELO_RESERVED_BODY(37) KELO_RESERVED_BODY(38)
    KELO_RESERVED_BODY(39) KELO_RESERVED_BODY(40) KELO_RESERVED_BODY(41) KELO_RESERVED_BODY(42)
    KELO_RESERVED_BODY(43)
    HRESULT STDMETHODCALLTYPE get_Background(IUnknown** background) override {
        return state_.background.CopyTo(background);
    }
    HRESULT STDMETHODCALLTYPE putref_Background(IUnknown* background) override {
        return Hold(state_.background, background);
    }
    KELO_RESERVED_BODY(46) KELO_RESERVED_BODY(47)
    HRESULT STDMETHODCALLTYPE get_FillSymbol(IFillSymbol** symbol) override { return state_.fillSymbol.CopyTo(symbol); }
    HRESULT STDMETHODCALLTYPE putref_FillSymbol(IFillSymbol* symbol) override { return Hold(state_.fillSymbol, symbol); }

    // IMask
    HRESULT STDMETHODCALLTYPE get_MaskStyle(keloMaskStyle* style) override {
        // The state holds a plain LONG because WordItem reads and writes one; the enumeration
        // appears only at the interface.
        return Answer(style, keloMaskStyle(state_.maskStyle));
    }
    HRESULT STDMETHODCALLTYPE put_MaskStyle(keloMaskStyle style) override { return Store(&state_.maskStyle, LONG(style)); }
    HRESULT STDMETHODCALLTYPE get_MaskSize(double* size) override { return Answer(size, state_.maskSize); }
    HRESULT STDMETHODCALLTYPE put_MaskSize(double size) override { return Store(&state_.maskSize, size); }
    HRESULT STDMETHODCALLTYPE get_MaskSymbol(IFillSymbol** symbol) override { return state_.maskSymbol.CopyTo(symbol); }
    HRESULT STDMETHODCALLTYPE putref_MaskSymbol(IFillSymbol* symbol) override { return Hold(state_.maskSymbol, symbol); }

private:
    // Set-up and boundary mode belong to one drawing, not to the symbol's
    // value: neither is persisted or copied.
    bool setUp_ = false;
    // Meaningful only while setUp_ is true. DrawPlaced and DrawInArea use it without testing, and
    // rely on Draw having done so.
    LONG setupDC_ = 0;
    ComPtr<ITransformation> setupTransformation_;
    // Handed to the placement, so it affects the boundary, the words and the drawing alike.
    bool glyphCells_ = false;
    bool upright_ = false;  // the direction flag

    // The glyphs are filled with the fill symbol's colour when one is set
    // (its null colour: not painted), else with the symbol's colour.
    ComPtr<IColor> GlyphColor() const {
        // Only the colour of the fill symbol is used, not its outline or pattern. A fill symbol
        // without a colour does not fall back to the symbol's own colour.
        if (!state_.fillSymbol) return state_.color;
        ComPtr<IColor> fill;
        state_.fillSymbol->get_Color(&fill);
        return fill;
    }

    // How the text is set and placed: what the boundary, the words and the
    // drawing share.
    TextPlacement Placement() const {
        // Built anew for each call, so it follows the latest property values and a caller such as
        // DrawInArea can alter its copy without touching the symbol.
        TextPlacement p;
        p.style = StyleOf(state_);
        p.horizontal = state_.horizontal;
        p.vertical = state_.vertical;
        p.angle = state_.angle;
        p.xOffset = state_.xOffset;
        p.yOffset = state_.yOffset;
        p.glyphCells = glyphCells_;
        return p;
    }
    // Whether text at this angle reads upside down: strictly between 90 and
    // 270 degrees, by remainder (a non-finite angle is not).
    static bool UpsideDown(double degrees) {
        if (!std::isfinite(degrees)) return false;
        // The remainder keeps the sign of the angle, so negative ones are moved up by a full turn:
        // -120 becomes 240 and counts as upside down. 450 becomes 90, which lies on the limit and
        // does not.
        double a = std::fmod(degrees, 360.0);
        if (a < 0) a += 360.0;
        return a > 90.0 && a < 270.0;
    }

    // Takes the value as it is, without a range check; odd sizes or alignments are left to the
    // layout to deal with.
    template <class T>
    static HRESULT Store(T* field, T value) {
        *field = value;
        return S_OK;
    }
    // Any value other than VARIANT_FALSE counts as true, so a caller passing 1 is understood as
    // well as one passing -1.
    static HRESULT Flag(bool* field, VARIANT_BOOL value) {
        *field = value != VARIANT_FALSE;
        return S_OK;
    }
    // Keeps the object itself, not a copy, unlike the colour setters. Null clears the field.
    template <class I>
    static HRESULT Hold(ComPtr<I>& field, I* object) {
        field.Reset(object);
        return S_OK;
    }

    // The font as its four elements of the reduced form, and its character
    // set; reading any of the four gives the symbol a font.
    static void FontXml(XmlIO& io, State& s) {
        FontState& f = s.font;
        // Limits writing: a symbol without a font writes none of these elements.
        const bool when = s.hasFont;
        String style = f.italic ? u"italic" : u"normal";
        String decoration = f.underline && f.strikethrough ? u"underline line-through"
                            : f.underline                  ? u"underline"
                            : f.strikethrough              ? u"line-through"
                                                           : u"none";
        // Locals of the wider type, because the reading calls take a LONG. They start from the
        // present values, so a missing element changes nothing.
        LONG weight = f.weight;
        LONG charset = f.charset;
        bool found = io.Text(u"FontFamilyName", f.name, when);
        if (io.Text(u"FontStyle", style, when)) {
            found = true;
            f.italic = style.CompareNoCase(u"italic") == 0 ? 1 : 0;
            if (!f.italic && style.CompareNoCase(u"normal") != 0) io.Fail(XML_E_BADVALUE);
        }
        // The call stands first in the expression for a reason: with found in front, the short
        // circuit would skip reading the weight once a name or style had been seen.
        found = WordItem(io, u"FontWeight", kWeightWords, weight, when) || found;
        if (io.Text(u"FontDecoration", decoration, when)) {
            found = true;
            if (!io.writing()) ReadDecoration(io, decoration, f);
        }
        // Its result is not added to found, so a character set alone does not give the symbol a
        // font.
        io.Integer(u"FontCharset", charset, when && f.charset != 0);
        // Writing is finished here. After a read error the fields below are left alone, since
        // weight may not hold a usable value.
        if (io.writing() || !io.ok()) return;
        // WordItem lets through up to nine digits, but the state holds 16 bits. Without this check
        // a weight of 65936 would be cut down to 400 without notice.
        if (weight < -32768 || weight > 32767 || charset < -32768 || charset > 32767) return io.Fail(XML_E_BADVALUE);
        f.weight = SHORT(weight);
        // The XML has no element for the flag, so it is derived from the weight by the same limit
        // as in put_Weight.
        f.bold = f.weight >= 600 ? 1 : 0;
        f.charset = SHORT(charset);
        if (found) s.hasFont = true;
    }
    // "none", or "underline" and "line-through" separated by spaces.
    static void ReadDecoration(XmlIO& io, const String& text, FontState& f) {
        // Both flags start cleared, so a decoration that is present but empty, or none, takes
        // earlier flags away.
        f.underline = f.strikethrough = 0;
        const std::u16string& s = text.str();
        size_t i = 0;
        while (i < s.size()) {
            // For underline line-through the first blank is at 9, giving the first word; the
            // search goes on from 10, finds no further blank and takes the rest up to 22. Two
            // blanks in a row give an empty part, which is passed over.
            size_t end = s.find(u' ', i);
            if (end == std::u16string::npos) end = s.size();
            String part(s.substr(i, end - i));
            if (part.CompareNoCase(u"underline") == 0) f.underline = 1;
            else if (part.CompareNoCase(u"line-through") == 0) f.strikethrough = 1;
            else if (!part.IsEmpty() && part.CompareNoCase(u"none") != 0) return io.Fail(XML_E_BADVALUE);
            i = end + 1;
        }
    }
    // The background of the reduced form: its colour, its outline's colour
    // and width, made into a background with a solid fill symbol.
    static void ReadBackgroundColors(XmlIO& io, State& s) {
        ComPtr<IColor> fill, outline;
        double width = 0.0;
        io.Object(u"BackgroundColor", fill, u"Color");
        io.Object(u"OutlineColor", outline, u"Color");
        // Remembers whether a width was given, so that the line symbol keeps its own default width
        // when there is none.
        bool sized = io.Double(u"OutlineSize", width);
        // One of the two colours is enough for a background. A width alone is not, and then the
        // symbol is left without one.
        if (!io.ok() || (!fill && !outline)) return;
        ComPtr<IFillSymbol> symbol = NewObject<IFillSymbol>(CLSID_SolidFillSymbol);
        ComPtr<IBackgroundSymbolSource> background = NewObject<IBackgroundSymbolSource>(CLSID_TextBackground);
        if (!symbol || !background) return io.Fail(E_OUTOFMEMORY);
        // With only an outline given, the fill is handed a null colour here in place of its
        // default.
        symbol->put_Color(fill.get());
        if (outline) {
            ComPtr<ILineSymbol> line = NewObject<ILineSymbol>(CLSID_LineSymbol);
            if (!line) return io.Fail(E_OUTOFMEMORY);
            line->put_Color(outline.get());
            if (sized) line->put_Width(width);
            symbol->put_Outline(line.get());
        }
        background->put_Symbol(symbol.get());
        // Assigned last, so a failure on the way leaves the state's background unchanged.
        s.background = background.As<IUnknown>();
    }
};

// Lists the classes of this file for creation by class id. NewObject relies on that when it makes
// a TextBackground through CLSID_TextBackground.
const Classes<StdFont, TextBackground, TextSymbol> registered;
// The type the simple text-symbol form of a label's symbol records.
const TypeAlias simpleTextSymbol{u"SimpleTextSymbol", CLSID_TextSymbol};

}  // namespace
}  // namespace ksys
