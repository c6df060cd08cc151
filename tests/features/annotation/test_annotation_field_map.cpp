// The attribute fields of annotation rows kept in step with their text
// elements through the database's Store: fields written from the element
// when a row is created, changed fields applied to the element (checked,
// corrected or refused) when it changes, the class's override rule, the
// text field's length and the per-user setting.
#include <cmath>
#include <functional>
#include <limits>

#include "anno_fixture.h"
#include "bitmap_font.h"

namespace grivex::test {
namespace {

// Stores rows holding a text element, edits a field or the element, calls Store, and reads the row
// again by object id, so that the checks see what was committed and not what the edited object
// still holds. The attribute fields are read with ValueOf and the element through AnnotationOf,
// which lets a test compare the two sides. The table-driven tests make a fresh row for each case,
// and take the pending COM error around a Store so that it cannot be mistaken for another call's.
constexpr const WCHAR* kSettingsKey = u"Software\\KELO\\Brisel\\Settings\\Annotation";

// SizeOfRow and SymbolOfRow read the stored element, not the attribute fields. A check that pairs
// them with ValueOf therefore proves that both sides agree.
class FieldMap : public AnnoTest {
protected:
    // A stored row of a class of every standard field, fetched anew.
    ComPtr<IFeature> StoredRow(IFeatureClass* fc, const WCHAR* text = u"Main") {
        ComPtr<IFeature> f = StoredFeature(fc, NewTextElement(text).get());
        LONG oid = 0;
        f->get_OID(&oid);
        return Fetch(fc, oid);
    }
    static ComPtr<ITextSymbol> SymbolOfRow(IUnknown* row) {
        ComPtr<ITextSymbol> s;
        ComPtr<IElement> e = AnnotationOf(row);
        if (e) QueryAs<ITextElement>(e.get())->get_Symbol(&s);
        EXPECT_TRUE(s) << "the row's element cannot be read";
        // EXPECT_TRUE records a failure but does not stop the test, so a substitute symbol is
        // returned and callers can use the result without a null check.
        return s ? s : NewTextSymbol(-1);
    }
    static double SizeOfRow(IUnknown* row) {
        // NAN equals nothing, not even itself, so a size that could not be read fails any
        // EXPECT_EQ made on it.
        double size = NAN;
        if (ComPtr<ITextSymbol> s = SymbolOfRow(row)) s->get_Size(&size);
        return size;
    }
};

// A database null is a VARIANT of type VT_NULL, which is not the same as an empty one (VT_EMPTY).
Variant Null() {
    Variant v;
    v.vt = VT_NULL;
    return v;
}

TEST_F(FieldMap, ACreatedRowHasItsFieldsWrittenFromTheElement) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IFeature> row = StoredRow(fc.get(), u"Written");
    EXPECT_EQ(u"Written", std::u16string(ValueOf(row.get(), fTextString).bstrVal));
    EXPECT_EQ(VT_I4, ValueOf(row.get(), fSymbolID).vt);
    EXPECT_EQ(-1, ValueOf(row.get(), fSymbolID).lVal);
    EXPECT_EQ(10.0, ValueOf(row.get(), fFontSize).dblVal);
    // The type is checked as well as the value because a VARIANT is a union: iVal means something
    // only under VT_I2, as lVal does only under VT_I4.
    EXPECT_EQ(VT_I2, ValueOf(row.get(), fBold).vt);
    EXPECT_EQ(0, ValueOf(row.get(), fBold).iVal);
    EXPECT_EQ(VT_BSTR, ValueOf(row.get(), fFontName).vt);
    EXPECT_EQ(0.0, ValueOf(row.get(), fAngle).dblVal);
    EXPECT_EQ(0.0, ValueOf(row.get(), fXOffset).dblVal);
    EXPECT_EQ(0, ValueOf(row.get(), fOverride).lVal);
    // The expected alignment comes from the element, so the test does not depend on a default.
    // Starting at -1 keeps a failed read from looking like alignment 0.
    LONG alignment = -1;
    SymbolOfRow(row.get())->get_HorizontalAlignment(&alignment);
    EXPECT_EQ(alignment, ValueOf(row.get(), fHAlign).iVal);
    // The setting was missing: written as 0.
    EXPECT_EQ(0, TsRegGetInteger(kSettingsKey, u"UpdateParagraphTextString", -5));
}

TEST_F(FieldMap, ChangedFieldsAreAppliedCorrectedOrRefused) {
    // The bitmap font has to be present first. An unknown name is refused with the same
    // 0x80040203, so without it the bitmap-only case would pass for the wrong reason.
    ASSERT_TRUE(AddBitmapFont());
    struct Case {
        const char* what;
        LONG field;
        Variant value;
        HRESULT expected;
        // Runs on the row fetched again after Store, for accepted and refused changes alike. An
        // empty function means that the checks common to all cases are enough.
        std::function<void(IFeature* row)> check;
    };
    // Every ordered comparison with NaN is false, so a test such as "size <= 0" alone would let it
    // through. It needs cases of its own for size and angle.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"font size 14", fFontSize, Variant(14.0), S_OK,
         [this](IFeature* r) {
             EXPECT_EQ(14.0, SizeOfRow(r));
             EXPECT_NE(0, ValueOf(r, fOverride).lVal);  // the override mask follows
         }},
        {"font size 0", fFontSize, Variant(0.0), HRESULT(0x80040204), [this](IFeature* r) { EXPECT_EQ(10.0, SizeOfRow(r)); }},
        {"font size NaN", fFontSize, Variant(nan), HRESULT(0x80040204), nullptr},
        {"font size null", fFontSize, Null(), HRESULT(0x80040202), nullptr},
        {"angle 400", fAngle, Variant(400.0), HRESULT(0x80040205), nullptr},
        {"angle NaN", fAngle, Variant(nan), HRESULT(0x80040205), nullptr},
        {"angle -360", fAngle, Variant(-360.0), S_OK,
         [](IFeature* r) { EXPECT_EQ(-360.0, ValueOf(r, fAngle).dblVal); }},
        {"flip angle 361", fFlipAngle, Variant(361.0), HRESULT(0x80040205), nullptr},
        {"vertical alignment 7", fVAlign, Variant(SHORT(7)), S_OK,
         [](IFeature* r) {
             // An unusable alignment is corrected where an unusable angle is refused: Store
             // answers S_OK, and the field must end up equal to what the element holds.
             LONG alignment = -1;
             SymbolOfRow(r)->get_VerticalAlignment(&alignment);
             EXPECT_EQ(alignment, ValueOf(r, fVAlign).iVal);  // set back to the element's
         }},
        {"vertical alignment 2", fVAlign, Variant(SHORT(2)), S_OK,
         [](IFeature* r) {
             LONG alignment = -1;
             SymbolOfRow(r)->get_VerticalAlignment(&alignment);
             EXPECT_EQ(2, alignment);
         }},
        {"x offset null", fXOffset, Null(), S_OK,
         [](IFeature* r) {
             // A null offset becomes the number 0.0 in the stored field, while a null font size,
             // text, symbol id or bold is refused with 0x80040202.
             Variant v = ValueOf(r, fXOffset);
             EXPECT_EQ(VT_R8, v.vt);
             EXPECT_EQ(0.0, v.dblVal);
         }},
        {"x offset 3", fXOffset, Variant(3.0), S_OK,
         [](IFeature* r) {
             double x = 0;
             QueryAs<ISimpleTextSymbol>(SymbolOfRow(r).get())->get_XOffset(&x);
             EXPECT_EQ(3.0, x);
         }},
        {"word spacing null", fWordSpacing, Null(), S_OK,
         [](IFeature* r) { EXPECT_EQ(VT_R8, ValueOf(r, fWordSpacing).vt); }},
        {"text", fTextString, Variant(u"Renamed"), S_OK,
         [](IFeature* r) { EXPECT_EQ(u"Renamed", TextOfElement(AnnotationOf(r).get())); }},
        {"text null", fTextString, Null(), HRESULT(0x80040202),
         [](IFeature* r) { EXPECT_EQ(u"Main", TextOfElement(AnnotationOf(r).get())); }},
        {"symbol id null", fSymbolID, Null(), HRESULT(0x80040202), nullptr},
        {"symbol id not in the collection", fSymbolID, Variant(LONG(99)), HRESULT(0x80040207), nullptr},
        {"bold", fBold, Variant(SHORT(1)), S_OK,
         [](IFeature* r) {
             ComPtr<IFontDisp> disp;
             SymbolOfRow(r)->get_Font(&disp);
             BOOL bold = FALSE;
             QueryAs<IFont>(disp.get())->get_Bold(&bold);
             EXPECT_TRUE(bold);
         }},
        {"bold null", fBold, Null(), HRESULT(0x80040202), nullptr},
        {"an outline font", fFontName, Variant(u"dejavu serif"), S_OK, nullptr},
        {"a bitmap-only font", fFontName, Variant(kBitmapFontFamily), HRESULT(0x80040203), nullptr},
        {"no font of the name", fFontName, Variant(u"No Such Face"), HRESULT(0x80040203), nullptr},
        {"an empty font name", fFontName, Variant(u""), HRESULT(0x80040203), nullptr},
        {"a name the face-name field cannot hold", fFontName, Variant(u"DejaVu Sans DejaVu Sans DejaVu Sa"),
         HRESULT(0x80040203), nullptr},
    };
    ComPtr<IFeatureClass> fc = Version2Class();
    for (const Case& c : cases) {
        ComPtr<IFeature> row = StoredRow(fc.get());
        LONG oid = 0;
        row->get_OID(&oid);
        // put_Value takes even the bad values, since the checking happens in Store. An ASSERT
        // failure here ends the whole test, not just this case.
        ASSERT_EQ(S_OK, row->put_Value(c.field, c.value)) << c.what;
        // Drops any error left by the set-up calls, so that the one taken after Store can only be
        // Store's.
        TakeError();
        EXPECT_EQ(c.expected, row->Store()) << c.what;
        TakenError error = TakeError();
        // Error information must be there exactly when Store fails. A corrected value, such as
        // vertical alignment 7, must leave none.
        EXPECT_EQ(FAILED(c.expected), error.present) << c.what;
        if (error.present) {
            EXPECT_EQ(IID_IAnnoClass, error.guid) << c.what;
        }
        // The edited row object may still hold the refused value, so only a new fetch shows what
        // was committed.
        ComPtr<IFeature> stored = Fetch(fc.get(), oid);
        if (FAILED(c.expected)) {
            // Nothing of a refused change is committed.
            EXPECT_EQ(10.0, SizeOfRow(stored.get())) << c.what;
            EXPECT_EQ(u"Main", TextOfElement(AnnotationOf(stored.get()).get())) << c.what;
        }
        if (c.check) c.check(stored.get());
    }
}

TEST_F(FieldMap, ErrorTextsOfTheFieldFailures) {
    struct Case {
        LONG field;
        Variant value;
        std::u16string text;
    };
    // One value for each kind of failure. The numbers lie clearly out of range: -1.0 is below any
    // valid size, and 720.0 is beyond the full turn that an angle may have.
    const Case cases[] = {{fTextString, Null(), u"Null values are not supported for text elements."},
                          {fFontName, Variant(u"No Such Face"), u"Invalid font name."},
                          {fFontSize, Variant(-1.0), u"Invalid font size."},
                          {fAngle, Variant(720.0), u"Invalid angle."},
                          {fSymbolID, Variant(LONG(5)), u"Invalid symbol id."}};
    ComPtr<IFeatureClass> fc = Version2Class();
    for (const Case& c : cases) {
        ComPtr<IFeature> row = StoredRow(fc.get());
        row->put_Value(c.field, c.value);
        TakeError();
        EXPECT_TRUE(FAILED(row->Store()));
        TakenError error = TakeError();
        EXPECT_EQ(c.text, std::u16string(error.description.c_str()));
        // The quotation marks are part of the source string itself.
        EXPECT_EQ(u"\"kelo.AnnotationFeatureClassExtension\"", std::u16string(error.source.c_str()));
    }
}

TEST_F(FieldMap, AClassWithoutOverridesRefusesSymbolPropertiesButNotTextOrAngle) {
    struct Case {
        const char* what;
        LONG field;
        Variant value;
        HRESULT expected;
    };
    // Bold, font size and symbol id belong to the symbol and are refused with 0x80040206. Text and
    // angle are the label's own and still go through.
    const Case cases[] = {
        {"bold", fBold, Variant(SHORT(1)), HRESULT(0x80040206)},
        {"symbol id alone", fSymbolID, Variant(LONG(0)), HRESULT(0x80040206)},
        {"font size", fFontSize, Variant(12.0), HRESULT(0x80040206)},
        {"text alone", fTextString, Variant(u"Allowed"), S_OK},
        {"angle alone", fAngle, Variant(45.0), S_OK},
    };
    ComPtr<IPropertySet> set = Version2Properties();
    // The property has to be in the set before CreateClass is given it.
    set->SetProperty(BString(u"AllowSymbolOverrides"), BoolValue(VARIANT_FALSE));
    ComPtr<IFeatureClass> fc = CreateClass(u"Strict", set.get());
    for (const Case& c : cases) {
        ComPtr<IFeature> row = StoredRow(fc.get());
        row->put_Value(c.field, c.value);
        EXPECT_EQ(c.expected, row->Store()) << c.what;
        TakeError();
    }
}

TEST_F(FieldMap, ATextTheFieldCannotHoldIsWrittenEmpty) {
    // The text field of this class holds 10 characters. "Ten chars!" is exactly 10 and is kept;
    // "Eleven char" is 11, and the field is left empty rather than cut to the first 10.
    ComPtr<IFeatureClass> fc = CreateClass(u"Short", Version2Properties().get(), NewAnnoFields(10).get());
    ComPtr<IFeature> fits = StoredRow(fc.get(), u"Ten chars!");
    EXPECT_EQ(u"Ten chars!", std::u16string(ValueOf(fits.get(), fTextString).bstrVal));
    ComPtr<IFeature> longer = StoredRow(fc.get(), u"Eleven char");
    EXPECT_EQ(u"", std::u16string(ValueOf(longer.get(), fTextString).bstrVal));
    // The element keeps its whole text.
    EXPECT_EQ(u"Eleven char", TextOfElement(AnnotationOf(longer.get()).get()));
}

TEST_F(FieldMap, ANewElementWinsOverAChangedTextField) {
    ComPtr<IFeatureClass> fc = Version2Class();
    // This row serves only as a source of a stored element value that can be put into the other
    // row's element field.
    ComPtr<IFeature> other = StoredRow(fc.get(), u"Element wins");
    ComPtr<IFeature> row = StoredRow(fc.get(), u"Main");
    LONG oid = 0;
    row->get_OID(&oid);
    ASSERT_EQ(S_OK, row->put_Value(fElement, ValueOf(other.get(), fElement)));
    // The text is set after the element, so the element wins by rule and not because it was the
    // last value put.
    ASSERT_EQ(S_OK, row->put_Value(fTextString, Variant(u"Field loses")));
    ASSERT_EQ(S_OK, row->Store());
    ComPtr<IFeature> stored = Fetch(fc.get(), oid);
    EXPECT_EQ(u"Element wins", std::u16string(ValueOf(stored.get(), fTextString).bstrVal));
    EXPECT_EQ(u"Element wins", TextOfElement(AnnotationOf(stored.get()).get()));
}

TEST_F(FieldMap, NoElementClearsEveryAttributeField) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IFeature> row = StoredRow(fc.get());
    ComPtr<IAnnotationClassExtension> e = ExtensionOf(fc.get());
    // A null element is valid input here. The call changes the row object in memory and nothing is
    // stored, so the checks below read that same object.
    EXPECT_EQ(S_OK, e->UpdateFieldsFromElement(nullptr, QueryAs<IRow>(row.get()).get()));
    // The attribute fields run from fSymbolID up to fAnnoFieldCount. The element field lies
    // outside that range and must keep its value.
    for (LONG f = fSymbolID; f < fAnnoFieldCount; ++f) EXPECT_EQ(VT_NULL, ValueOf(row.get(), f).vt) << f;
    EXPECT_EQ(VT_UNKNOWN, ValueOf(row.get(), fElement).vt);
    // And an element writes them all again.
    ComPtr<IElement> element = NewTextElement(u"Again");
    EXPECT_EQ(S_OK, e->UpdateFieldsFromElement(element.get(), QueryAs<IRow>(row.get()).get()));
    EXPECT_EQ(u"Again", std::u16string(ValueOf(row.get(), fTextString).bstrVal));
}

TEST_F(FieldMap, AClassWithoutAttributeFieldsIsLeftAlone) {
    ComPtr<IFeatureClass> fc = CreateClass(u"Bare", Version2Properties().get(), NewBareFields().get());
    ComPtr<IFeature> f = StoredFeature(fc.get(), NewTextElement(u"Bare").get());
    // With no attribute fields to write, changing the element must still store without an error.
    ASSERT_EQ(S_OK, QueryAs<IAnnotationFeature>(f.get())->putref_Annotation(NewTextElement(u"Changed").get()));
    EXPECT_EQ(S_OK, f->Store());
    // The class is new, so its first row has object id 1.
    EXPECT_EQ(u"Changed", TextOfElement(AnnotationOf(Fetch(fc.get(), 1).get()).get()));
}

TEST_F(FieldMap, TheSettingIsReadAtEverySetUp) {
    // Set to 1 before the class is made: set-up writes 0 only when the value is missing and must
    // leave an existing one as it is.
    EXPECT_TRUE(TsRegSetInteger(kSettingsKey, u"UpdateParagraphTextString", 1));
    ComPtr<IFeatureClass> fc = Version2Class();
    EXPECT_EQ(1, TsRegGetInteger(kSettingsKey, u"UpdateParagraphTextString", -5));
    // A separate map is initialised by hand, because the test needs to run Init twice on the same
    // object.
    AnnotationFieldMap map;
    EXPECT_TRUE(map.Init(ExtensionOf(fc.get()).get(), fc.get()));
    EXPECT_TRUE(map.UpdatesParagraphText());
    EXPECT_EQ(255, map.TextFieldLength());
    EXPECT_EQ(fOverride, map.Index(AnnotationFieldMap::kOverride));
    EXPECT_TRUE(TsRegSetInteger(kSettingsKey, u"UpdateParagraphTextString", 0));
    // Same map and same class, with only the setting changed from 1 to 0. A map that kept its
    // first reading would still answer true below.
    EXPECT_TRUE(map.Init(ExtensionOf(fc.get()).get(), fc.get()));
    EXPECT_FALSE(map.UpdatesParagraphText());
    // Without a class: nothing read.
    EXPECT_FALSE(map.Init(nullptr, nullptr));
}

}  // namespace
}  // namespace grivex::test
