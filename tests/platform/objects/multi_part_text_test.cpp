// Text split into one part per word in the object-model stand-ins: the
// geometry bag and the multi-part text geometry, the words a text symbol
// lays, and the text-path helper's operations on them.
#include "objects_test_util.h"
#include "platform/gdi.h"
#include "platform/wistane_elements.h"

namespace {

// Makes a two-point path from the first point to the second and returns the same object as a
// geometry.
Ref<IGeometry> Line2(double x0, double y0, double x1, double y1) {
    Ref<IPointCollection> p = Make<IPointCollection>(CLSID_Path);
    WKSPoint pts[2] = {{x0, y0}, {x1, y1}};
    EXPECT_EQ(S_OK, p->SetWKSPoints(2, pts));
    return As<IGeometry>(p.get());
}

// Returns the points in order, or an empty list if the object has no point collection or its count
// fails. The points are queried only when there are some, so an empty buffer is never passed.
std::vector<WKSPoint> PointsOf(IUnknown* g) {
    Ref<IPointCollection> c = As<IPointCollection>(g);
    LONG n = 0;
    std::vector<WKSPoint> out;
    if (!c || FAILED(c->get_PointCount(&n))) return out;
    out.resize(size_t(n));
    if (n) c->QueryWKSPoints(0, n, out.data());
    return out;
}

// Gives one list of points per part, in the collection's order. A part without points keeps its
// place as an empty list, so the indexes still match the parts.
std::vector<std::vector<WKSPoint>> Parts(IUnknown* g) {
    std::vector<std::vector<WKSPoint>> out;
    Ref<IGeometryCollection> c = As<IGeometryCollection>(g);
    LONG n = 0;
    if (!c || FAILED(c->get_GeometryCount(&n))) return out;
    for (LONG i = 0; i < n; ++i) {
        Ref<IGeometry> part;
        c->get_Geometry(i, &part);
        out.push_back(PointsOf(part.get()));
    }
    return out;
}

TEST(MultiPartTextGeometry, ABagThatPersistsAndCopies) {
    for (const CLSID* clsid : {&CLSID_GeometryBag, &CLSID_MultiPartTextGeometry}) {
        Ref<IGeometryCollection> bag = Make<IGeometryCollection>(*clsid);
        // The two classes share everything else tested here; only the multi-part text class may
        // answer this interface, which is how callers tell them apart.
        EXPECT_EQ(clsid == &CLSID_MultiPartTextGeometry, bool(As<IMultiPartTextGeometry>(bag.get())));
        EXPECT_EQ(S_OK, bag->AddGeometry(Line2(0, 0, 1, 0).get(), nullptr, nullptr));
        EXPECT_EQ(S_OK, bag->AddGeometry(Line2(2, 0, 3, 1).get(), nullptr, nullptr));
        Bytes bytes = Saved(bag.get());
        Ref<IGeometryCollection> back = Loaded<IGeometryCollection>(*clsid, bytes);
        ASSERT_TRUE(back);
        // Saving what was loaded must give the same bytes, which shows that nothing saved is lost
        // or changed on the way.
        EXPECT_EQ(bytes, Saved(back.get()));
        EXPECT_EQ(Parts(bag.get()).size(), Parts(back.get()).size());
        // A copy holds copies of the parts, equal to them.
        Ref<IUnknown> copy = CloneOf(bag.get());
        EXPECT_TRUE(Equal(bag.get(), copy.get()));
        Ref<IGeometry> mine, theirs;
        bag->get_Geometry(0, &mine);
        As<IGeometryCollection>(copy.get())->get_Geometry(0, &theirs);
        // Compared through IUnknown, because COM promises one fixed pointer per object only for
        // that interface; two other interface pointers may differ on the same object.
        EXPECT_NE(As<IUnknown>(mine.get()).get(), As<IUnknown>(theirs.get()).get());
        Ref<IGeometryCollection> read;
        ASSERT_EQ(S_OK, ReadXml(XmlOf(bag.get()), read));
        EXPECT_EQ(2u, Parts(read.get()).size());
    }
}

// A text symbol of a text at a point, measured on the screen's context.
struct Laid {
    Ref<ITextSymbol> symbol = Make<ITextSymbol>(CLSID_TextSymbol);
    HDC screen = GetDC(nullptr);
    // Windows requires a context from GetDC to be given back. The destructor does so even when a
    // failed ASSERT leaves the test early.
    ~Laid() { ReleaseDC(nullptr, screen); }
    LONG dc() const { return kgdi::ToLong(screen); }
};

TEST(MultiPartTextGeometry, TheWordsASymbolLaysAndTheHelperOnThem) {
    Laid t;
    t.symbol->put_Text(B(u"ab  cd"));
    Ref<IPoint> at = Make<IPoint>(CLSID_Point);
    at->PutCoords(100, 100);
    Ref<IGeometry> bag;
    ASSERT_EQ(S_OK, TextPathHelper::ExtractWordGeometries(t.symbol.get(), As<IGeometry>(at.get()).get(), t.dc(),
                                                          nullptr, &bag));
    ASSERT_TRUE(As<IMultiPartTextGeometry>(bag.get()));
    auto words = Parts(bag.get());
    // Two blanks stand between the words, yet there are two parts: a run of blanks separates once
    // and makes no empty word.
    ASSERT_EQ(2u, words.size());
    for (const auto& w : words) {
        // Each word is a level line from its start to its end, so the distance between its two
        // points is the word's width.
        ASSERT_EQ(2u, w.size());
        EXPECT_LT(w[0].X, w[1].X);
        EXPECT_EQ(w[0].Y, w[1].Y);
    }
    EXPECT_LT(words[0][1].X, words[1][0].X);  // the blank between them
    Ref<IGeometry> first;
    As<IGeometryCollection>(bag.get())->get_Geometry(0, &first);
    EXPECT_TRUE(As<IPathPart>(first.get()));

    // A longer second word: the second part keeps its start and takes it.
    t.symbol->put_Text(B(u"ab  cdcdcd"));
    ASSERT_EQ(S_OK, TextPathHelper::SyncPathsWithWords(t.symbol.get(), bag.get(), t.dc(), nullptr));
    auto synced = Parts(bag.get());
    EXPECT_EQ(words[1][0].X, synced[1][0].X);
    // "cdcdcd" is "cd" three times, so the part must become three times as wide as before.
    EXPECT_NEAR(3 * (words[1][1].X - words[1][0].X), synced[1][1].X - synced[1][0].X, 1e-6);
    EXPECT_NEAR(words[0][1].X, synced[0][1].X, 1e-9);

    // Joined: one path through both parts.
    ASSERT_EQ(S_OK, TextPathHelper::ConvertToSimplePathGeometry(bag.get(), -1));
    auto joined = Parts(bag.get());
    ASSERT_EQ(1u, joined.size());
    // The two points of each part are kept, 2 + 2 = 4, and the path runs straight across the blank
    // between the words.
    EXPECT_EQ(4u, joined[0].size());

    // No words: no bag.
    t.symbol->put_Text(B(u" \t "));
    Ref<IGeometry> none;
    // A text of blanks and a tab succeeds with a null bag, so callers must check the pointer as
    // well as the result.
    EXPECT_EQ(S_OK, TextPathHelper::ExtractWordGeometries(t.symbol.get(), As<IGeometry>(at.get()).get(), t.dc(),
                                                          nullptr, &none));
    EXPECT_FALSE(none);
    EXPECT_EQ(E_POINTER, TextPathHelper::ExtractWordGeometries(nullptr, As<IGeometry>(at.get()).get(), t.dc(),
                                                               nullptr, &none));
}

}  // namespace
