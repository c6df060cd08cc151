// A changed row whose applied fields give an element that the feature then
// refuses to store: the refusal is the answer of the row's Store, and
// neither the element nor the attribute fields change.
#include <functional>

#include "anno_fixture.h"

namespace grivex::test {
namespace {

class FieldMapStore : public AnnoTest {};

TEST_F(FieldMapStore, AnElementTheFeatureRefusesIsTheAnswerAndNothingIsStored) {
    struct Case {
        const char* what;
        std::function<void(IFeatureClass* fc)> after;  // what changes once the row is stored
        HRESULT expected;
        const char16_t* says;
    };
    const Case cases[] = {
        {"a symbol id is now required",
         [](IFeatureClass* fc) { ExtensionOf<IAnnoClassAdmin3>(fc)->put_RequireSymbolID(VARIANT_TRUE); },
         E_FAIL, u"Annotation is required to use a symbol in the symbol table."},
        {"the workspace is of an old release",
         [this](IFeatureClass*) { SetRelease(1, 0); },
         HRESULT(0x80040201), u"The edit that you have made is not supported in earlier versions of the Velstore."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        workspace_ = Create<IFeatureWorkspace>(CLSID_FeatureWorkspace);
        ComPtr<IFeatureClass> fc = Version2Class();
        LONG oid = 0;
        StoredFeature(fc.get(), NewTextElement(u"Kept", 100, 200, 10).get())->get_OID(&oid);
        const Bytes blob = BlobOf(Fetch(fc.get(), oid).get(), fElement);
        c.after(fc.get());

        ComPtr<IFeature> row = Fetch(fc.get(), oid);
        ASSERT_EQ(S_OK, row->put_Value(fFontSize, Variant(14.0)));
        TakeError();
        EXPECT_EQ(c.expected, row->Store());
        TakenError error = TakeError();
        ASSERT_TRUE(error.present);
        EXPECT_EQ(IID_IAnnotationFeature, error.guid);
        EXPECT_EQ(0u, std::u16string(error.description.c_str()).find(c.says));

        ComPtr<IFeature> stored = Fetch(fc.get(), oid);
        EXPECT_EQ(blob, BlobOf(stored.get(), fElement));
        EXPECT_EQ(10.0, ValueOf(stored.get(), fFontSize).dblVal);
    }
}

}  // namespace
}  // namespace grivex::test
