// Class-level drawing of annotation features: on the display it is given,
// at the class's reference scale for the length of the call, from the
// stored compact form when there is one (by substitution type), else the
// element itself.
#include "anno_fixture.h"

namespace grivex::test {
namespace {

// A draw that puts nothing on the display can still return S_OK, so the tests look at the recorded
// call count as well as the result.
class ClassDraw : public AnnoTest {
protected:
    // A display that records what is drawn on it.
    static ComPtr<IDisplay> RecordingDisplay() { return Create<IDisplay>(CLSID_DisplayTransformation); }
    // The count starts at -1, so a failed query cannot pass for a display with no calls.
    static LONG CallsOn(IDisplay* display) {
        LONG n = -1;
        EXPECT_EQ(S_OK, QueryAs<IDisplayRecord>(display)->get_CallCount(&n));
        return n;
    }
    static double ReferenceScaleOf(IDisplay* display) {
        ComPtr<IDisplayTransformation> t;
        EXPECT_EQ(S_OK, display->get_DisplayTransformation(&t));
        double scale = -1;
        EXPECT_EQ(S_OK, t->get_ReferenceScale(&scale));
        return scale;
    }
    // A feature whose element field holds these bytes.
    static ComPtr<IFeature> FeatureWithBlob(IFeatureClass* fc, const Bytes& bytes) {
        // The blob goes in through the row values and not through put_Annotation, so bytes that no
        // element would ever write can reach the field. No bytes still gives a stream, not a null
        // field.
        ComPtr<IFeature> f = NewFeature(fc);
        ComPtr<IStream> stream = Create<IStream>(CLSID_MemoryBlobStream);
        ULONG written = 0;
        if (!bytes.empty()) stream->Write(bytes.data(), ULONG(bytes.size()), &written);
        EXPECT_EQ(S_OK, QueryAs<IRowValues>(f.get())->put_Value(fElement, Variant(stream.get())));
        return f;
    }
};

TEST_F(ClassDraw, TheDisplayIsRequiredAndKeepsItsOwnReferenceScale) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IAnnotationClassExtension> e = ExtensionOf(fc.get());
    ComPtr<IFeature> f = StoredFeature(fc.get(), NewTextElement(u"Drawn").get());
    ComPtr<IAnnotationFeature> a = QueryAs<IAnnotationFeature>(f.get());
    EXPECT_EQ(E_POINTER, e->Draw(a.get(), nullptr, nullptr));
    ComPtr<IDisplay> display = RecordingDisplay();
    ComPtr<IDisplayTransformation> t;
    display->get_DisplayTransformation(&t);
    // 321 is set before the draw. Reading it back afterwards shows that the class's scale, used
    // during the call, does not stay on the display.
    t->put_ReferenceScale(321);
    EXPECT_EQ(S_OK, e->Draw(a.get(), display.get(), nullptr));
    EXPECT_EQ(321, ReferenceScaleOf(display.get()));
}

TEST_F(ClassDraw, AFeatureWithoutElementDrawsNothing) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IFeature> f = NewFeature(fc.get());
    ComPtr<IDisplay> display = RecordingDisplay();
    EXPECT_EQ(S_OK, ExtensionOf(fc.get())->Draw(QueryAs<IAnnotationFeature>(f.get()).get(), display.get(), nullptr));
    EXPECT_EQ(0, CallsOn(display.get()));
}

TEST_F(ClassDraw, AnUnreadableStoredFormFailsUnlessTheSubstitutionDrawsNothing) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IAnnotationClassExtension> e = ExtensionOf(fc.get());
    struct Case {
        const char* what;
        LONG substitution;
        HRESULT expected;
    };
    // The types share one extension, so each turn replaces the type set before it. Types 0 to 3
    // report the unreadable form; type 7 draws nothing and so returns S_OK for the same bytes.
    const Case cases[] = {{"no substitution", 0, E_FAIL},
                          {"colour", 1, E_FAIL},
                          {"symbols by id", 2, E_FAIL},
                          {"whole collection", 3, E_FAIL},
                          {"a type of no meaning", 7, S_OK}};
    for (const Case& c : cases) {
        EXPECT_EQ(S_OK, QueryAs<ISymbolSubstitution>(e.get())->put_SubstituteType(c.substitution));
        ComPtr<IFeature> f = FeatureWithBlob(fc.get(), I16(-1) + Bytes{0xEE, 0xEE, 0xEE});
        ComPtr<IDisplay> display = RecordingDisplay();
        EXPECT_EQ(c.expected, e->Draw(QueryAs<IAnnotationFeature>(f.get()).get(), display.get(), nullptr)) << c.what;
        // Also checked when Draw fails: an error must not leave a partial drawing behind.
        EXPECT_EQ(0, CallsOn(display.get())) << c.what;
    }
}

TEST_F(ClassDraw, RecordsWithAnUnreadableCompactBodyAreRefused) {
    ComPtr<IFeatureClass> fc = Version2Class();
    TestStream s;
    // The length in front counts what follows it: 4 bytes for the -1 header and 3 for the body, 7
    // in all. It is right on purpose, so the refusal comes from the body. The header takes 32 bits
    // here but 16 in the element field.
    s.Raw(Raw(LONGLONG(4 + 3)) + I32(-1) + Bytes{0xEE, 0xEE, 0xEE});
    s.Rewind();
    ComPtr<IFeature> target = NewFeature(fc.get());
    EXPECT_EQ(E_FAIL, ExtensionOf<IPersistCustomFeaturesExtension>(fc.get())->LoadFeature(s, target.get()));
}

}  // namespace
}  // namespace grivex::test
