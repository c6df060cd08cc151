// Annotation kept in the compact form: elements that refer to a symbol of
// the class's collection are stored in the element blob and in the
// custom-feature records as their compact form and read back from it, and
// the field map's symbol id change takes the new symbol without losing the
// other fields changed with it.
#include <cmath>

#include "anno_fixture.h"

namespace grivex::test {
namespace {

// SymbolIdOf tests the result for null, while CompactBytesOf and SymbolElement dereference it at
// once, so those two need an element that supports this interface.
ComPtr<ISymbolCollectionElement> CompactOf(IUnknown* element) { return QueryAs<ISymbolCollectionElement>(element); }

// Starts from -2, so an element without the interface, or a failed read, can't be mistaken for
// symbol 0 or for the -1 that the tests expect of an element with no symbol id.
LONG SymbolIdOf(IUnknown* element) {
    LONG id = -2;
    if (ComPtr<ISymbolCollectionElement> c = CompactOf(element)) c->get_SymbolID(&id);
    return id;
}

double SizeOf(IUnknown* element) {
    // NAN compares unequal to every number, so if the element is no text element or yields no
    // symbol, an EXPECT_EQ on the size fails instead of matching by chance.
    double size = NAN;
    ComPtr<ITextSymbol> s;
    if (ComPtr<ITextElement> t = QueryAs<ITextElement>(element); t && SUCCEEDED(t->get_Symbol(&s)) && s)
        s->get_Size(&size);
    return size;
}

// The compact form an element writes (at the current document version).
Bytes CompactBytesOf(IUnknown* element) {
    // The bytes carry no header or tag. Tests put the two-byte blob header, or the record's length
    // and tag, in front of them.
    TestStream s;
    EXPECT_EQ(S_OK, CompactOf(element)->SaveCompact(s));
    return s.bytes();
}

// Builds elements bound to a symbol id and classes of a chosen version, which the tests then
// store, fetch back and compare as raw bytes.
class Compact : public AnnoTest {
protected:
    // A text element that refers to symbol id of the collection (the
    // symbol given, or one of size 12).
    static ComPtr<IElement> SymbolElement(const WCHAR* text, LONG id, ITextSymbol* symbol = nullptr,
                                          double x = 100, double y = 200) {
        ComPtr<IElement> e = NewTextElement(text, x, y);
        // Holds its own reference while the symbol is handed over. A caller may pass get() of a
        // temporary, which lives until the end of the calling expression.
        ComPtr<ITextSymbol> s(symbol);
        if (!s) s = NewTextSymbol(12);
        // The id and the symbol object are set together but need not agree with the class's
        // collection; one test gives a 30 point symbol under id 0, which the collection holds at
        // 12 points.
        EXPECT_EQ(S_OK, CompactOf(e.get())->SetSymbol(id, QueryAs<ISymbol>(s.get()).get()));
        return e;
    }
    // Starts from the version 2 property set and overwrites its Version, so the classes of
    // different versions share their other settings.
    ComPtr<IFeatureClass> ClassOfVersion(SHORT version, ISymbolCollection* symbols = nullptr) {
        ComPtr<IPropertySet> set = Version2Properties(symbols);
        set->SetProperty(BString(u"Version"), Variant(version));
        // Below version 2 the symbols come from the label classes.
        set->SetProperty(BString(u"AnnoProperties"),
                         Variant(LabelClassesOf({NewLabelClass(NewTextSymbol(12).get())}).get()));
        return CreateClass(u"Anno", set.get());
    }
    static ComPtr<IPersistCustomFeaturesExtension> RecordsOf(IFeatureClass* fc) {
        return ExtensionOf<IPersistCustomFeaturesExtension>(fc);
    }
    // Returns 0 if the id can't be read; the tests count stored features from 1.
    static LONG OidOf(IFeature* f) {
        LONG oid = 0;
        f->get_OID(&oid);
        return oid;
    }
};

// ---------------------------------------------------------------- the element blob
TEST_F(Compact, AnElementWithASymbolIdIsStoredCompactBehindFFFFFromVersion1On) {
    struct Case {
        const char* what;
        SHORT version;
        bool compact;
    };
    const Case cases[] = {{"version 2", 2, true}, {"version 1", 1, true}, {"version 0", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass creates a class with the same name, Anno, so each gets a workspace of its own.
        workspace_ = Create<IFeatureWorkspace>(CLSID_FeatureWorkspace);
        ComPtr<IFeatureClass> fc = ClassOfVersion(c.version);
        ComPtr<IElement> element = SymbolElement(u"Harbour Road", 0);
        ComPtr<IFeature> f = StoredFeature(fc.get(), element.get());
        // The stored element has taken the class's spatial reference.
        const Bytes want = c.compact ? I16(-1) + CompactBytesOf(element.get()) : RecordOf(element.get());
        // For versions 2 and 1 the blob is the header -1 (bytes FF FF) and then the compact form;
        // for version 0 it is the element's ordinary record with nothing put in front.
        EXPECT_EQ(want, BlobOf(f.get(), fElement));

        // Fetching by id gives an element rebuilt from the stored row, not the object that was
        // just written.
        ComPtr<IElement> read = AnnotationOf(Fetch(fc.get(), OidOf(f.get())).get());
        ASSERT_TRUE(read);
        EXPECT_EQ(u"Harbour Road", TextOfElement(read.get()));
        // An element's own stream never keeps a symbol id.
        EXPECT_EQ(c.compact ? 0 : -1, SymbolIdOf(read.get()));
        // The element's own symbol is also 12 points, so this shows only that a usable symbol came
        // back; the next test shows where it comes from.
        EXPECT_EQ(12.0, SizeOf(read.get()));
    }
}

TEST_F(Compact, TheCompactFormTakesItsSymbolFromTheClassWhenRead) {
    // The collection's symbol 0 is 12 points; the element was given 30.
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IFeature> f = StoredFeature(fc.get(), SymbolElement(u"Quay", 0, NewTextSymbol(30).get()).get());
    // Had the symbol been taken from the element as given, this would be 30.
    EXPECT_EQ(12.0, SizeOf(AnnotationOf(f.get()).get()));
}

TEST_F(Compact, ABlobWithHeader0IsReadAsTheCompactForm) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IElement> element = SymbolElement(u"Header zero", 0);
    const Bytes body = CompactBytesOf(element.get());
    struct Case {
        const char* what;
        SHORT header;
    };
    // Zero and negative headers other than -1 are read in the same way as -1. A positive header,
    // such as the 1 of an ordinary element in the mixed export test, marks the other form.
    for (const Case& c : {Case{"header 0", 0}, Case{"header -5", -5}}) {
        SCOPED_TRACE(c.what);
        ComPtr<IFeature> f = NewFeature(fc.get());
        // The blob is assembled by hand and put straight into the element field, because storing
        // an element would write -1 as its header.
        ComPtr<IStream> stream = Create<IStream>(CLSID_MemoryBlobStream);
        const Bytes bytes = I16(c.header) + body;
        ULONG written = 0;
        ASSERT_EQ(S_OK, stream->Write(bytes.data(), ULONG(bytes.size()), &written));
        ASSERT_EQ(S_OK, QueryAs<IRowValues>(f.get())->put_Value(fElement, Variant(stream.get())));
        // The feature has not been stored, so the element is read from the value just put into the
        // row.
        ComPtr<IElement> read = AnnotationOf(f.get());
        ASSERT_TRUE(read);
        EXPECT_EQ(u"Header zero", TextOfElement(read.get()));
        EXPECT_EQ(0, SymbolIdOf(read.get()));
    }
}

// ---------------------------------------------------------------- custom-feature records
TEST_F(Compact, ARecordOfAnElementWithASymbolIdIsTaggedMinus1AndReadsBack) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IFeature> f = StoredFeature(fc.get(), SymbolElement(u"Tagged", 0).get());
    ComPtr<IElement> stored = AnnotationOf(f.get());
    // Taken from the stored element, since storing gives an element the class's spatial reference
    // and so can change its bytes.
    const Bytes body = CompactBytesOf(stored.get());
    TestStream s;
    ASSERT_EQ(S_OK, RecordsOf(fc.get())->SaveFeature(s, f.get()));
    // The record is an 8-byte length, a 4-byte tag of -1 and the compact form. The length counts
    // the tag but not itself: a body of 100 bytes gives a length of 104 and a record of 112 bytes.
    EXPECT_EQ(Raw(LONGLONG(4 + body.size())) + I32(-1) + body, s.bytes());

    s.Raw(I32(0x5A5A5A5A));  // what follows the record is not read
    s.Rewind();
    ComPtr<IFeature> target = NewFeature(fc.get());
    ASSERT_EQ(S_OK, RecordsOf(fc.get())->LoadFeature(s, target.get()));
    // 12 is the 8-byte length plus the 4-byte tag, so reading stops exactly at the record's end
    // and a following record could be read from there.
    EXPECT_EQ(12 + body.size(), s.Position());
    ComPtr<IElement> read = AnnotationOf(target.get());
    EXPECT_EQ(u"Tagged", TextOfElement(read.get()));
    EXPECT_EQ(body, CompactBytesOf(read.get()));
    // The feature keeps a copy: the class's drawing element is reused.
    EXPECT_EQ(I16(-1) + body, BlobOf(target.get(), fElement));
    // The record holds no shape of its own, so the target's shape has to be derived from the
    // element that was loaded.
    EXPECT_EQ(ShapeEnvelopeOf(f.get()), ShapeEnvelopeOf(target.get()));
}

TEST_F(Compact, CompactRecordsThatDoNotFitTheirLengthAreRefused) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IFeature> f = StoredFeature(fc.get(), SymbolElement(u"Cut", 0).get());
    const Bytes body = CompactBytesOf(AnnotationOf(f.get()).get());
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Both lengths are 5 too small: a body of 100 bytes is announced as 99 with its tag, not 104.
    // In the first case the missing bytes are still in the stream, beyond the record's end; in the
    // second the stream ends where the length says, but the compact form is incomplete.
    const Case cases[] = {
        {"compact form longer than its record", Raw(LONGLONG(4 + body.size() - 5)) + I32(-1) + body},
        {"compact form cut by the stream's end", Raw(LONGLONG(4 + body.size() - 5)) + I32(-1) +
                                                     Bytes(body.begin(), body.end() - 5)},
    };
    for (const Case& c : cases) {
        ComPtr<IFeature> target;
        EXPECT_EQ(E_FAIL, LoadRecord(fc.get(), c.bytes, target)) << c.what;
        // A refused record must not leave a partly read element in the feature.
        EXPECT_NE(VT_UNKNOWN, ValueOf(target.get(), fElement).vt) << c.what;
    }
}

TEST_F(Compact, AMixedExportImportedIntoAReopenedClassGivesEqualElements) {
    ComPtr<IFeatureClass> fc = Version2Class();
    StoredFeature(fc.get(), SymbolElement(u"Compact one", 0, nullptr, 10, 20).get());
    // No symbol id is set on this one, so it is stored as an ordinary element between two compact
    // ones, and the import has to switch form from record to record.
    StoredFeature(fc.get(), NewTextElement(u"Object one", 30, 40).get());
    StoredFeature(fc.get(), SymbolElement(u"Compact two", 0, nullptr, 50, 60).get());
    ComPtr<IFeatureClass> second = ImportedCopy(fc.get());
    ASSERT_TRUE(second);
    // Relies on ids being given as 1, 2, 3 in the order of storing, and on the import keeping that
    // order; id 2 is the ordinary element.
    for (LONG oid = 1; oid <= 3; ++oid) {
        SCOPED_TRACE(oid);
        ComPtr<IFeature> a = Fetch(fc.get(), oid), b = Fetch(second.get(), oid);
        ASSERT_TRUE(a && b);
        ComPtr<IElement> ea = AnnotationOf(a.get()), eb = AnnotationOf(b.get());
        if (oid == 2) {
            EXPECT_EQ(RecordOf(ea.get()), RecordOf(eb.get()));
        } else {
            EXPECT_EQ(CompactBytesOf(ea.get()), CompactBytesOf(eb.get()));
        }
        const Bytes blob = BlobOf(b.get(), fElement);
        // The next check builds a range over the first two bytes, which would run past the end of
        // a shorter blob.
        ASSERT_LE(2u, blob.size());
        EXPECT_EQ(oid == 2 ? I16(1) : I16(-1), Bytes(blob.begin(), blob.begin() + 2));
        EXPECT_EQ(ShapeEnvelopeOf(a.get()), ShapeEnvelopeOf(b.get()));
    }
}

// ---------------------------------------------------------------- the field map's symbol id
class CompactFieldMap : public Compact {
protected:
    // A class whose collection holds symbol 0 (12 points, DejaVu Sans) and
    // symbol 1 (20 points, DejaVu Serif, bold).
    ComPtr<IFeatureClass> TwoSymbolClass() {
        ComPtr<ISymbolCollection> symbols = Create<ISymbolCollection>(CLSID_SymbolCollectionClass);
        EXPECT_EQ(S_OK, symbols->putref_Symbol(0, QueryAs<ISymbol>(NewTextSymbol(12).get()).get()));
        // Differs from symbol 0 in font, weight and size, so each of these fields shows by itself
        // which symbol was applied.
        ComPtr<ITextSymbol> serif = Create<ITextSymbol>(CLSID_TextSymbol);
        ComPtr<IFont> font = Create<IFont>(CLSID_StdFont);
        EXPECT_EQ(S_OK, font->put_Name(BString(u"DejaVu Serif")));
        EXPECT_EQ(S_OK, font->put_Bold(TRUE));
        EXPECT_EQ(S_OK, serif->put_Font(QueryAs<IFontDisp>(font.get()).get()));
        // Set after the font, so 20 stands whatever size the font object carries.
        EXPECT_EQ(S_OK, serif->put_Size(20));
        EXPECT_EQ(S_OK, symbols->putref_Symbol(1, QueryAs<ISymbol>(serif.get()).get()));
        return CreateClass(u"Anno", Version2Properties(symbols.get()).get());
    }
};

TEST_F(CompactFieldMap, ANewSymbolIdRewritesTheFieldsButKeepsTheOtherFieldsChangedWithIt) {
    struct Case {
        const char* what;
        std::vector<std::pair<LONG, Variant>> changes;
        std::u16string text;
        double size;
    };
    // A size of 20 comes from symbol 1 and 30 from the edit. The last case puts the symbol id
    // after the other fields, so an edit has to survive whether it was made before or after the
    // id.
    const Case cases[] = {
        {"symbol id alone", {{fSymbolID, Variant(LONG(1))}}, u"Old text", 20},
        {"with a text", {{fSymbolID, Variant(LONG(1))}, {fTextString, Variant(u"New text")}}, u"New text", 20},
        {"with a size", {{fSymbolID, Variant(LONG(1))}, {fFontSize, Variant(30.0)}}, u"Old text", 30},
        {"with both",
         {{fFontSize, Variant(30.0)}, {fTextString, Variant(u"New text")}, {fSymbolID, Variant(LONG(1))}},
         u"New text",
         30},
    };
    ComPtr<IFeatureClass> fc = TwoSymbolClass();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case stores a fresh feature, so it starts from symbol 0, 12 points and the old
        // text, untouched by the case before.
        const LONG oid = OidOf(StoredFeature(fc.get(), SymbolElement(u"Old text", 0).get()).get());
        ComPtr<IFeature> row = Fetch(fc.get(), oid);
        // The values are put one by one, but a single Store follows, so the changes are handled
        // together.
        for (const auto& [field, value] : c.changes) ASSERT_EQ(S_OK, row->put_Value(field, value));
        // Drops an error left from earlier calls, so that the check after Store speaks for Store
        // alone.
        TakeError();
        ASSERT_EQ(S_OK, row->Store());
        EXPECT_FALSE(TakeError().present);

        ComPtr<IFeature> stored = Fetch(fc.get(), oid);
        ComPtr<IElement> element = AnnotationOf(stored.get());
        EXPECT_EQ(1, SymbolIdOf(element.get()));
        EXPECT_EQ(c.text, TextOfElement(element.get()));
        EXPECT_EQ(c.size, SizeOf(element.get()));
        // The fields follow the element: its new symbol, its kept edits.
        EXPECT_EQ(1, ValueOf(stored.get(), fSymbolID).lVal);
        EXPECT_EQ(c.text, std::u16string(ValueOf(stored.get(), fTextString).bstrVal));
        EXPECT_EQ(c.size, ValueOf(stored.get(), fFontSize).dblVal);
        // Neither the font name nor the weight is edited in any case, so both must come from
        // symbol 1.
        EXPECT_EQ(u"DejaVu Serif", std::u16string(ValueOf(stored.get(), fFontName).bstrVal));
        EXPECT_EQ(1, ValueOf(stored.get(), fBold).iVal);
        // Only an edited size overrides the new symbol.
        EXPECT_EQ(c.size != 20, ValueOf(stored.get(), fOverride).lVal != 0);
    }
}

TEST_F(CompactFieldMap, TheSameSymbolIdChangesNothing) {
    ComPtr<IFeatureClass> fc = TwoSymbolClass();
    const LONG oid = OidOf(StoredFeature(fc.get(), SymbolElement(u"Same", 0).get()).get());
    // The whole blob is kept for comparison, so even a rewrite that left the text and symbol alike
    // would show if it changed a byte.
    const Bytes before = BlobOf(Fetch(fc.get(), oid).get(), fElement);
    ComPtr<IFeature> row = Fetch(fc.get(), oid);
    // The feature already has symbol 0. The value is a SHORT where the other test uses a LONG, so
    // the comparison has to go by number and not by variant type.
    ASSERT_EQ(S_OK, row->put_Value(fSymbolID, Variant(SHORT(0))));  // any number type
    ASSERT_EQ(S_OK, row->Store());
    EXPECT_EQ(before, BlobOf(Fetch(fc.get(), oid).get(), fElement));
}

}  // namespace
}  // namespace grivex::test
