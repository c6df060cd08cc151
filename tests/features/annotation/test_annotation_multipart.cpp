// Multi-part annotation: the part count of a feature's element, its parts
// handed out as sub-features (their tables, their data kept in the parent's
// element, their shapes), parts written back, deleted and moved through the
// parent, the part events, and that a sub-feature and its parent free each
// other.
#include <string>
#include <utility>
#include <vector>

#include "anno_fixture.h"
#include "fake_object.h"
#include "failing_class.h"
#include "platform/event_connection.h"
#include "raw_slots.h"

namespace grivex::test {
namespace {

// Hears the part events of one feature while it lives.
class PartEventLog final : public FakeObject<IMultiPartAnnotationEvents> {
public:
    // Each event is kept as a word and its index, so that one comparison of the list checks which
    // events came, in what order and with what index: a deletion of part 1 is heard as "removed
    // 1".
    STDMETHOD(OnPartRemoved)(LONG index) override { return Note("removed " + std::to_string(index)); }
    STDMETHOD(OnPartInserted)(LONG index) override { return Note("inserted " + std::to_string(index)); }
    STDMETHOD(OnPartsChanged)() override { return Note("changed"); }
    std::vector<std::string> heard;

private:
    // Answers S_OK whatever was heard, so the log never stands in the way of the feature that
    // fires the event.
    HRESULT Note(std::string what) {
        heard.push_back(std::move(what));
        return S_OK;
    }
};

ComPtr<IConnectionPoint> PartPointOf(IUnknown* feature) {
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(S_OK, QueryAs<IConnectionPointContainer>(feature)->FindConnectionPoint(IID_IMultiPartAnnotationEvents,
                                                                                    &point));
    return point;
}
// How many sinks the feature's part-event point holds.
LONG SinksOf(IUnknown* feature) {
    // Counts by walking the enumerator one connection at a time. A point that gives no enumerator
    // counts as having no sinks.
    ComPtr<IEnumConnections> connections;
    if (PartPointOf(feature)->EnumConnections(&connections) != S_OK) return 0;
    LONG n = 0;
    CONNECTDATA data{};
    while (connections->Next(1, &data, nullptr) == S_OK) {
        // Next hands over each sink with a reference of its own, which the caller must give back;
        // kept, it would hold a sub-feature alive and upset the tests that count locks.
        data.pUnk->Release();
        ++n;
    }
    return n;
}

ComPtr<IMultiPartAnnotation> MultiOf(IUnknown* feature) { return QueryAs<IMultiPartAnnotation>(feature); }
LONG PartCountOf(IUnknown* feature) {
    // The start value is neither a real count nor -1, the answer for an element without parts, so
    // a call that writes nothing cannot pass for either.
    LONG n = -99;
    EXPECT_EQ(S_OK, MultiOf(feature)->get_PartCount(&n));
    return n;
}
ComPtr<IAnnotationSubFeature> PartOf(IUnknown* feature, LONG index) {
    ComPtr<IAnnotationSubFeature> part;
    EXPECT_EQ(S_OK, MultiOf(feature)->get_Part(index, &part));
    EXPECT_TRUE(part);
    return part;
}
LONG IndexOf(IAnnotationSubFeature* part) {
    // As with the part count, -99 is no index a part can have, so an index that was never written
    // shows up in the comparison.
    LONG i = -99;
    EXPECT_EQ(S_OK, part->get_PartIndex(&i));
    return i;
}
// The words of a feature's element, part by part.
std::vector<std::u16string> PartWordsOf(IUnknown* feature) {
    // Reads the words from the parent's element and not through sub-features, so it shows what
    // really reached the parent. An element that is no multi-part text gives an empty list, not a
    // list of one word.
    std::vector<std::u16string> out;
    ComPtr<IMultiPartTextElement> multi = QueryAs<IMultiPartTextElement>(AnnotationOf(feature).get());
    LONG n = 0;
    if (!multi || FAILED(multi->get_PartCount(&n))) return out;
    for (LONG i = 0; i < n; ++i) {
        ComPtr<IElement> part;
        multi->QueryPart(i, &part);
        out.push_back(TextOfElement(part.get()));
    }
    return out;
}
// A geometry's vertices, as (x, y) pairs.
using Path = std::vector<std::pair<double, double>>;
Path VerticesOf(IGeometry* g) {
    ComPtr<IPointCollection> points = QueryAs<IPointCollection>(g);
    LONG n = 0;
    if (!points || FAILED(points->get_PointCount(&n)) || n <= 0) return {};
    // QueryWKSPoints fills memory the caller provides, so the buffer is sized from the point count
    // first; a count of zero or less has already returned.
    std::vector<WKSPoint> raw(static_cast<size_t>(n));
    points->QueryWKSPoints(0, n, raw.data());
    Path out;
    for (const WKSPoint& p : raw) out.emplace_back(p.X, p.Y);
    return out;
}
// The path of part i of a feature's element.
Path PartPathOf(IUnknown* feature, LONG i) {
    // Takes the path out of the parent's whole geometry, which is a collection with one member for
    // each part. Tests set it against the geometry a sub-feature hands out.
    ComPtr<IElement> element = AnnotationOf(feature);
    ComPtr<IGeometry> g;
    EXPECT_EQ(S_OK, element->get_Geometry(&g));
    ComPtr<IGeometryCollection> parts = QueryAs<IGeometryCollection>(g.get());
    ComPtr<IGeometry> part;
    if (parts) parts->get_Geometry(i, &part);
    return VerticesOf(part.get());
}
ComPtr<ILine> Vector(double dx, double dy) {
    ComPtr<ILine> line = Create<ILine>(CLSID_Line);
    ComPtr<IPoint> from = Create<IPoint>(CLSID_Point), to = Create<IPoint>(CLSID_Point);
    // The line starts at the origin, so its end point is the displacement itself: Vector(10, 5)
    // stands for a move by 10 in x and 5 in y.
    from->PutCoords(0, 0);
    to->PutCoords(dx, dy);
    EXPECT_EQ(S_OK, line->PutCoords(from.get(), to.get()));
    return line;
}
ComPtr<ISet> SetOf(std::initializer_list<IUnknown*> members) {
    // The set is made from the row edit helper class, which is asked here for its ISet side.
    // Members may be parts of different parents or whole features.
    ComPtr<ISet> set = Create<ISet>(CLSID_RowEditHelper);
    for (IUnknown* m : members) EXPECT_EQ(S_OK, set->Add(m));
    return set;
}
LONG Count(ISet* set) {
    LONG n = -1;
    EXPECT_EQ(S_OK, set->get_Count(&n));
    return n;
}
bool Holds(ISet* set, IUnknown* member) {
    VARIANT_BOOL found = VARIANT_FALSE;
    EXPECT_EQ(S_OK, set->Find(member, &found));
    return found == VARIANT_TRUE;
}

// Fixture for features of one version 2 annotation class. The helpers build an element, split it
// into words and store it, so that each test starts from a row whose parts are known by their
// words.
class MultiPart : public AnnoTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, since the class is made with what the base fixture
        // prepares.
        AnnoTest::SetUp();
        fc_ = Version2Class();
    }
    void TearDown() override {
        // The class is let go before the base fixture takes down what it was built on.
        fc_.Reset();
        AnnoTest::TearDown();
    }
    // A text element split into one part per word at the class's
    // reference scale.
    ComPtr<IElement> SplitElement(const WCHAR* text) {
        // The split needs a display, because the size of the words, and with it the path of each
        // part, depends on the scale. Using the class's own reference scale gives parts that fit
        // the features stored in that class.
        ComPtr<IElement> e = NewTextElement(text);
        ComPtr<IDisplay> display;
        EXPECT_EQ(S_OK, ExtensionOf(fc_.get())->get_ReferenceScaleTransformation(&display));
        EXPECT_EQ(S_OK, QueryAs<IMultiPartTextElement>(e.get())->ConvertToMultiPart(display.get()));
        return e;
    }
    ComPtr<IFeature> SplitFeature(const WCHAR* text) { return StoredFeature(fc_.get(), SplitElement(text).get()); }
    // A feature whose element field holds a blob that cannot be read.
    static void SpoilBlob(IFeature* f) {
        // The bytes are put straight into the element field through IRowValues, going round the
        // annotation setter. The feature is therefore not told of a new element, which the tests
        // of the kept count and of unreadable parts rely on.
        ComPtr<IStream> stream = Create<IStream>(CLSID_MemoryBlobStream);
        const BYTE junk[] = {0x01, 0x00, 0xEE, 0xEE, 0xEE};
        ULONG written = 0;
        stream->Write(junk, sizeof junk, &written);
        EXPECT_EQ(S_OK, QueryAs<IRowValues>(f)->put_Value(fElement, Variant(stream.get())));
    }

    ComPtr<IFeatureClass> fc_;
};

// Checks that three words count 3, while unsplit text and a feature without an element both count
// -1. An unsplit element therefore has no part 0 either: every index is out of range for it.
TEST_F(MultiPart, CountsAndBoundsOfTheParts) {
    ComPtr<IFeature> split = SplitFeature(u"one two three");
    ComPtr<IFeature> single = StoredFeature(fc_.get(), NewTextElement(u"one two").get());
    ComPtr<IFeature> empty = NewFeature(fc_.get());
    EXPECT_EQ(3, PartCountOf(split.get()));
    EXPECT_EQ(-1, PartCountOf(single.get()));
    EXPECT_EQ(-1, PartCountOf(empty.get()));
    EXPECT_EQ(E_POINTER, MultiOf(split.get())->get_PartCount(nullptr));
    EXPECT_EQ(S_OK, MultiOf(split.get())->Refresh());

    struct Case {
        IFeature* feature;
        LONG index;
    } outside[] = {{split.get(), -1}, {split.get(), 3}, {single.get(), 0}, {single.get(), -1}, {empty.get(), 0}};
    for (const Case& c : outside) {
        // The pointer starts out non-null on purpose, so that finding it null afterwards proves
        // get_Part cleared it on failure. It is only compared, never used as a part.
        IAnnotationSubFeature* part = reinterpret_cast<IAnnotationSubFeature*>(split.get());
        EXPECT_EQ(E_INVALIDARG, MultiOf(c.feature)->get_Part(c.index, &part)) << c.index;
        EXPECT_EQ(nullptr, part);
        EXPECT_EQ(E_INVALIDARG, MultiOf(c.feature)->DeletePart(c.index)) << c.index;
        // The feature passed as the part does not matter here, as the index is refused whatever
        // comes with it. The null part further down is the reverse case: a good index, 0, with
        // nothing to store.
        EXPECT_EQ(E_INVALIDARG, MultiOf(c.feature)->UpdatePart(c.index, split.get())) << c.index;
    }
    EXPECT_EQ(E_POINTER, MultiOf(split.get())->get_Part(0, nullptr));
    EXPECT_EQ(E_INVALIDARG, MultiOf(split.get())->UpdatePart(0, nullptr));

    // An unreadable element counts -1; the count is kept until the element
    // is next set, whatever happens to the field meanwhile.
    ComPtr<IFeature> spoilt = NewFeature(fc_.get());
    // The count is asked for right after the spoiling, so -1 is what the feature keeps from here
    // on.
    SpoilBlob(spoilt.get());
    EXPECT_EQ(-1, PartCountOf(spoilt.get()));
    // Both the element and the raw field value are taken from the split feature: the value goes
    // into the field directly, the element through the setter, and only the second way renews the
    // count.
    ComPtr<IElement> blob = AnnotationOf(split.get());
    Variant stored = ValueOf(split.get(), fElement);
    // The field now holds a readable element of three parts, yet the count stays -1, because a
    // direct write to the field does not make the feature count again.
    EXPECT_EQ(S_OK, QueryAs<IRowValues>(spoilt.get())->put_Value(fElement, stored));
    EXPECT_EQ(-1, PartCountOf(spoilt.get()));
    // Setting the element counts anew and gives 3. Setting an unsplit one next brings the count
    // back to -1, so the kept value is replaced in both directions.
    EXPECT_EQ(S_OK, SetAnnotation(spoilt.get(), blob.get()));
    EXPECT_EQ(3, PartCountOf(spoilt.get()));
    EXPECT_EQ(S_OK, SetAnnotation(spoilt.get(), NewTextElement(u"single").get()));
    EXPECT_EQ(-1, PartCountOf(spoilt.get()));
}

// Follows part 1 of "one two three": its index, its parent, and an element of its own that carries
// the word "two" on the second path of the parent's geometry.
TEST_F(MultiPart, APartIsItsWordOnItsPath) {
    ComPtr<IFeature> f = SplitFeature(u"one two three");
    ComPtr<IAnnotationSubFeature> part = PartOf(f.get(), 1);
    EXPECT_EQ(1, IndexOf(part.get()));
    ComPtr<IMultiPartAnnotation> parent;
    EXPECT_EQ(S_OK, part->get_Parent(&parent));
    EXPECT_TRUE(SameObject(parent.get(), f.get()));
    EXPECT_EQ(E_POINTER, part->get_Parent(nullptr));
    EXPECT_EQ(E_POINTER, part->get_PartIndex(nullptr));

    ComPtr<IAnnotationFeature> asFeature = QueryAs<IAnnotationFeature>(part.get());
    EXPECT_EQ(E_FAIL, asFeature->get_Annotation(nullptr));
    ComPtr<IElement> e = AnnotationOf(part.get());
    EXPECT_EQ(u"two", TextOfElement(e.get()));
    ComPtr<IGeometry> g;
    EXPECT_EQ(S_OK, e->get_Geometry(&g));
    // The part's geometry is a single path. Were it still the multi-part geometry, the part would
    // carry the places of its neighbours as well.
    EXPECT_FALSE(QueryAs<IMultiPartTextGeometry>(g.get()));
    EXPECT_EQ(PartPathOf(f.get(), 1), VerticesOf(g.get()));
    // Each read is a new element, from the parent's row.
    ComPtr<IElement> again = AnnotationOf(part.get());
    EXPECT_FALSE(SameObject(e.get(), again.get()));
    ComPtr<IRow> row;
    // The element names the sub-feature as its row, not the parent, so whoever edits the element
    // and stores its row goes through the part.
    EXPECT_EQ(S_OK, QueryAs<IAnnotationElement>(e.get())->get_Row(&row));
    EXPECT_TRUE(SameObject(row.get(), part.get()));

    // A part of its own that is no text element is refused; a text element
    // is taken, and nothing reaches the parent before it is stored.
    Bytes before = BlobOf(f.get(), fElement);
    EXPECT_EQ(E_INVALIDARG, asFeature->putref_Annotation(nullptr));
    EXPECT_EQ(E_INVALIDARG, asFeature->putref_Annotation(Create<IElement>(CLSID_RectangleElement).get()));
    // Neither refused call may leave a trace: the part still reads as "two" from its parent.
    EXPECT_EQ(u"two", TextOfElement(AnnotationOf(part.get()).get()));
    EXPECT_EQ(S_OK, QueryAs<ITextElement>(e.get())->put_Text(BString(u"deux")));
    EXPECT_EQ(S_OK, asFeature->putref_Annotation(e.get()));
    // From here the part answers with the element it was given, while the parent's bytes are
    // unchanged. Until Store the two differ: the part says "deux", the parent's blob still holds
    // "two".
    EXPECT_EQ(u"deux", TextOfElement(AnnotationOf(part.get()).get()));
    EXPECT_EQ(before, BlobOf(f.get(), fElement));
}

// A part's changed word and path reach the parent's element when it is
// stored; a deleted part leaves it with its word. Both save the row.
TEST_F(MultiPart, StoreAndDeleteGoThroughTheParent) {
    ComPtr<IFeature> f = SplitFeature(u"one two three");
    // The object id is needed to fetch the row again later, which tells a change saved in the
    // table from one held only by this feature object.
    LONG oid = -1;
    EXPECT_EQ(S_OK, f->get_OID(&oid));
    ComPtr<IAnnotationSubFeature> part = PartOf(f.get(), 1);
    ComPtr<IElement> e = AnnotationOf(part.get());
    EXPECT_EQ(S_OK, QueryAs<ITextElement>(e.get())->put_Text(BString(u"deux")));
    EXPECT_EQ(S_OK, QueryAs<ITransform2D>(e.get())->Move(0, 50));
    // The moved path is noted before the element is handed over. The parent's second path must
    // equal it after Store, so the move travels with the word.
    ComPtr<IGeometry> moved;
    e->get_Geometry(&moved);
    EXPECT_EQ(S_OK, SetAnnotation(part.get(), e.get()));
    EXPECT_EQ(S_OK, QueryAs<IFeature>(part.get())->Store());
    EXPECT_EQ((std::vector<std::u16string>{u"one", u"deux", u"three"}), PartWordsOf(f.get()));
    EXPECT_EQ(VerticesOf(moved.get()), PartPathOf(f.get(), 1));
    // A freshly fetched feature shows the new word too, so storing the part also saved the
    // parent's row and needs no Store on the parent.
    ComPtr<IFeature> fetched = Fetch(fc_.get(), oid);
    EXPECT_EQ((std::vector<std::u16string>{u"one", u"deux", u"three"}), PartWordsOf(fetched.get()));

    // A blank word keeps the element's word and takes the path.
    EXPECT_EQ(S_OK, QueryAs<ITextElement>(e.get())->put_Text(BString(u"  ")));
    EXPECT_EQ(S_OK, SetAnnotation(part.get(), e.get()));
    EXPECT_EQ(S_OK, QueryAs<IFeature>(part.get())->Store());
    EXPECT_EQ((std::vector<std::u16string>{u"one", u"deux", u"three"}), PartWordsOf(f.get()));

    // The other sub-feature, at index 1, is still held while part 0 is deleted, so that its index
    // can be checked after the deletion. The words go from one, deux, three to deux, three.
    ComPtr<IAnnotationSubFeature> first = PartOf(f.get(), 0);
    EXPECT_EQ(S_OK, QueryAs<IFeature>(first.get())->Delete());
    EXPECT_EQ(2, PartCountOf(f.get()));
    EXPECT_EQ((std::vector<std::u16string>{u"deux", u"three"}), PartWordsOf(f.get()));
    EXPECT_EQ((std::vector<std::u16string>{u"deux", u"three"}), PartWordsOf(Fetch(fc_.get(), oid).get()));
    // The part behind the deleted one moved down with it.
    EXPECT_EQ(0, IndexOf(part.get()));
}

// A part laid along a plain text path goes back as a polyline of its
// points; any other part as it is.
TEST_F(MultiPart, APartOnAPlainTextPathGoesBackAsAPolyline) {
    // The two cases differ in the text path of the symbol put on the part. That alone decides
    // whether the parent receives a polyline or the bare path.
    struct Case {
        const char* what;
        CLSID textPath;
        bool polyline;
    } cases[] = {{"plain text path", CLSID_TextPath, true}, {"no text path of its own", CLSID_OverrideObjectDefault, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IFeature> f = SplitFeature(u"one two three");
        ComPtr<IAnnotationSubFeature> part = PartOf(f.get(), 1);
        ComPtr<IElement> e = AnnotationOf(part.get());
        ComPtr<IGeometry> g;
        e->get_Geometry(&g);
        // The part's points are copied into a plain path first, so that a polyline found in the
        // parent afterwards can only have been made while the part was written back.
        ComPtr<IPointCollection> path = Create<IPointCollection>(CLSID_Path);
        EXPECT_EQ(S_OK, path->AddPointCollection(QueryAs<IPointCollection>(g.get()).get()));
        EXPECT_EQ(S_OK, e->put_Geometry(QueryAs<IGeometry>(path.get()).get()));
        EXPECT_EQ(S_OK, QueryAs<IGroupSymbolElement>(e.get())->putref_SymbolObject(
                            Create<ISymbolObject>(c.textPath).get()));
        EXPECT_EQ(S_OK, SetAnnotation(part.get(), e.get()));
        // UpdatePart is called on the parent directly and takes the element from the sub-feature,
        // which was given it just before without being stored.
        EXPECT_EQ(S_OK, MultiOf(f.get())->UpdatePart(1, part.get()));

        ComPtr<IGeometry> whole;
        AnnotationOf(f.get())->get_Geometry(&whole);
        ComPtr<IGeometry> stored;
        EXPECT_EQ(S_OK, QueryAs<IGeometryCollection>(whole.get())->get_Geometry(1, &stored));
        // Exactly one of the two kinds must be found in each case: a polyline for the plain text
        // path, a path for the other.
        EXPECT_EQ(c.polyline, bool(QueryAs<IPolyline>(stored.get())));
        EXPECT_EQ(!c.polyline, bool(QueryAs<IPathPart>(stored.get())));
        // Only the kind of geometry may change on the way back; the points must be the same ones
        // in the same order.
        EXPECT_EQ(VerticesOf(g.get()), VerticesOf(stored.get()));
    }
}

TEST_F(MultiPart, PartEventsKeepTheIndexesRight) {
    ComPtr<IFeature> f = SplitFeature(u"one two three four five");
    // The log is held by a plain pointer so that its list can be read while it listens. Its
    // reference is given back at the end, after Unadvise has ended the connection.
    PartEventLog* log = new PartEventLog;
    DWORD cookie = 0;
    EXPECT_EQ(S_OK, PartPointOf(f.get())->Advise(log, &cookie));
    // The parts are fetched before anything is deleted, because what is tested is how parts
    // already handed out follow the parent's events.
    ComPtr<IAnnotationSubFeature> p0 = PartOf(f.get(), 0), p1 = PartOf(f.get(), 1), p3 = PartOf(f.get(), 3);
    // Four sinks: the log and one for each of the three sub-features, as each part listens to its
    // parent by itself.
    EXPECT_EQ(4, SinksOf(f.get()));

    // Deleting part 1 lowers the indexes above it only, and is the one
    // event: the element is stored without part events.
    EXPECT_EQ(S_OK, MultiOf(f.get())->DeletePart(1));
    EXPECT_EQ((std::vector<std::string>{"removed 1"}), log->heard);
    EXPECT_EQ(0, IndexOf(p0.get()));
    EXPECT_EQ(1, IndexOf(p1.get()));
    EXPECT_EQ(2, IndexOf(p3.get()));
    EXPECT_EQ((std::vector<std::u16string>{u"one", u"three", u"four", u"five"}), PartWordsOf(f.get()));
    log->heard.clear();
    // Part p3 now sits at index 2, the place of "four", so the update writes a part back over
    // itself. Replacing a part moves no index and must therefore fire nothing.
    EXPECT_EQ(S_OK, MultiOf(f.get())->UpdatePart(2, p3.get()));
    EXPECT_TRUE(log->heard.empty());

    // An insertion raises the indexes at and above it.
    for (IAnnotationSubFeature* p : {p0.get(), p1.get(), p3.get()}) {
        EXPECT_EQ(S_OK, CallSlot(QueryAs<IMultiPartAnnotationEvents>(p).get(), 4, LONG(1)));
    }
    EXPECT_EQ(0, IndexOf(p0.get()));
    EXPECT_EQ(2, IndexOf(p1.get()));
    EXPECT_EQ(3, IndexOf(p3.get()));
    // The event at this slot carries no index, so a part has nothing to shift by and keeps its 3.
    EXPECT_EQ(S_OK, CallSlot(QueryAs<IMultiPartAnnotationEvents>(p3.get()).get(), 5));
    EXPECT_EQ(3, IndexOf(p3.get()));

    // Once parts are out, setting the element tells them.
    EXPECT_EQ(S_OK, SetAnnotation(f.get(), SplitElement(u"a b").get()));
    EXPECT_EQ((std::vector<std::string>{"changed"}), log->heard);
    // The connection must end before the last reference is given up, so that the feature no longer
    // holds the log as a sink.
    EXPECT_EQ(S_OK, PartPointOf(f.get())->Unadvise(cookie));
    log->Release();
}

TEST_F(MultiPart, MovingASetTouchesOnlyTheSameParentsParts) {
    // Two parents are needed to show the boundary: the move is asked of a part of f, so parts of g
    // in the same set are not its business.
    ComPtr<IFeature> f = SplitFeature(u"one two three"), g = SplitFeature(u"four five");
    ComPtr<IAnnotationSubFeature> a0 = PartOf(f.get(), 0), a2 = PartOf(f.get(), 2), b0 = PartOf(g.get(), 0);
    // The paths are read before the move, since the expected places are worked out from them
    // below.
    Path f0 = PartPathOf(f.get(), 0), f1 = PartPathOf(f.get(), 1), f2 = PartPathOf(f.get(), 2),
         g0 = PartPathOf(g.get(), 0);
    Bytes gBefore = BlobOf(g.get(), fElement);
    // The set mixes two parts of f, one part of g and the feature f itself. Only a0 and a2 are
    // parts of the parent whose part is asked to move.
    ComPtr<ISet> set = SetOf({a0.get(), b0.get(), a2.get(), f.get()});
    ComPtr<IRowEdit> partEdit = QueryAs<IRowEdit>(a2.get());

    EXPECT_EQ(S_OK, partEdit->MoveSet(set.get(), Vector(10, 5).get()));
    // The expected paths are the old ones shifted by the vector: a vertex at (3, 4) is expected at
    // (13, 9). Part 1 was not in the set and is compared unshifted.
    for (auto* path : {&f0, &f2})
        for (auto& [x, y] : *path) x += 10, y += 5;
    EXPECT_EQ(f0, PartPathOf(f.get(), 0));
    EXPECT_EQ(f1, PartPathOf(f.get(), 1));
    EXPECT_EQ(f2, PartPathOf(f.get(), 2));
    EXPECT_EQ((std::vector<std::u16string>{u"one", u"two", u"three"}), PartWordsOf(f.get()));
    LONG oid = -1;
    EXPECT_EQ(S_OK, f->get_OID(&oid));
    EXPECT_EQ(f2, PartPathOf(Fetch(fc_.get(), oid).get(), 2));  // stored
    EXPECT_EQ(g0, PartPathOf(g.get(), 0));
    // Comparing the stored bytes as well as the path shows that the other parent was not even
    // written again.
    EXPECT_EQ(gBefore, BlobOf(g.get(), fElement));
    // What has been moved is taken out of the set, so what remains is what this call did not
    // handle: the part of g and the whole feature.
    EXPECT_FALSE(Holds(set.get(), a0.get()));
    EXPECT_FALSE(Holds(set.get(), a2.get()));
    EXPECT_TRUE(Holds(set.get(), b0.get()));
    EXPECT_TRUE(Holds(set.get(), f.get()));

    // Turning about an origin, by half a turn.
    ComPtr<IPoint> origin = Create<IPoint>(CLSID_Point);
    origin->PutCoords(0, 0);
    ComPtr<ISet> turn = SetOf({b0.get()});
    // The angle is in radians. Half a turn about (0, 0) takes (x, y) to (-x, -y), which the loop
    // below checks within a tolerance, as the sine and cosine are not exact.
    EXPECT_EQ(S_OK, QueryAs<IRowEdit>(b0.get())->RotateSet(turn.get(), origin.get(), 3.14159265358979323846));
    Path turned = PartPathOf(g.get(), 0);
    ASSERT_EQ(g0.size(), turned.size());
    for (size_t i = 0; i < g0.size(); ++i) {
        EXPECT_NEAR(-g0[i].first, turned[i].first, 1e-6);
        EXPECT_NEAR(-g0[i].second, turned[i].second, 1e-6);
    }
    EXPECT_EQ(0, Count(turn.get()));

    // Arguments that are missing, or a vector that is no line.
    EXPECT_EQ(E_INVALIDARG, partEdit->MoveSet(nullptr, Vector(1, 1).get()));
    EXPECT_EQ(E_INVALIDARG, partEdit->MoveSet(set.get(), nullptr));
    // A point is an object but no line, so it gives no displacement and is refused like a missing
    // vector.
    EXPECT_EQ(E_INVALIDARG, partEdit->MoveSet(set.get(), origin.get()));
    EXPECT_EQ(E_INVALIDARG, partEdit->RotateSet(nullptr, origin.get(), 1));
    EXPECT_EQ(E_INVALIDARG, partEdit->RotateSet(set.get(), nullptr, 1));
    // A set without parts of this parent changes nothing.
    EXPECT_EQ(S_OK, partEdit->MoveSet(set.get(), Vector(1, 1).get()));
    // The set still holds the part of g and the feature f left over from the first move; a call
    // that finds nothing to move succeeds and removes nothing.
    EXPECT_EQ(2, Count(set.get()));
}

// A part whose element can no longer be read is neither drawn nor moved,
// and stays in the set.
TEST_F(MultiPart, APartThatCannotBeReadIsLeftAlone) {
    ComPtr<IFeature> f = SplitFeature(u"one two");
    // The part is fetched while the element can still be read; the parent's field is spoilt only
    // afterwards.
    ComPtr<IAnnotationSubFeature> part = PartOf(f.get(), 0);
    SpoilBlob(f.get());
    Bytes spoilt = BlobOf(f.get(), fElement);
    ComPtr<IElement> unread;
    // The part holds no element of its own at this point, so reading it goes to the parent's row
    // and fails there.
    EXPECT_EQ(E_FAIL, QueryAs<IAnnotationFeature>(part.get())->get_Annotation(&unread));
    ComPtr<ISet> set = SetOf({part.get()});
    // The move as a whole succeeds even though its one part could not be read. That the part is
    // still in the set is how the caller learns that it was not moved.
    EXPECT_EQ(S_OK, QueryAs<IRowEdit>(part.get())->MoveSet(set.get(), Vector(10, 0).get()));
    EXPECT_TRUE(Holds(set.get(), part.get()));
    // The unreadable bytes are left exactly as they were; nothing is written over them.
    EXPECT_EQ(spoilt, BlobOf(f.get(), fElement));
    ComPtr<IDisplay> display = Create<IDisplay>(CLSID_DisplayTransformation);
    ComPtr<IFeatureDraw> draw = QueryAs<IFeatureDraw>(part.get());
    for (LONG phase : {1, 2}) {
        // Drawing answers S_OK too, so one unreadable part does not stop the drawing of others.
        // The empty display record is what shows that nothing was drawn.
        EXPECT_EQ(S_OK, draw->Draw(phase, display.get(), nullptr, VARIANT_FALSE, nullptr, 0));
    }
    LONG calls = -1;
    EXPECT_EQ(S_OK, QueryAs<IDisplayRecord>(display.get())->get_CallCount(&calls));
    EXPECT_EQ(0, calls);
    ComPtr<IGeometry> shape;
    // Unlike drawing and moving, asking for the shape and storing have a result that depends on
    // the element, and so they report the failure.
    EXPECT_EQ(E_FAIL, QueryAs<IFeature>(part.get())->get_Shape(&shape));
    EXPECT_EQ(E_FAIL, QueryAs<IFeature>(part.get())->Store());
}

TEST_F(MultiPart, APartDrawsItsWord) {
    ComPtr<IFeature> f = SplitFeature(u"one two three");
    ComPtr<IFeatureDraw> draw = QueryAs<IFeatureDraw>(PartOf(f.get(), 2).get());
    ComPtr<IDisplay> display = Create<IDisplay>(CLSID_DisplayTransformation);
    ComPtr<IDisplayRecord> record = QueryAs<IDisplayRecord>(display.get());
    EXPECT_EQ(E_POINTER, draw->Draw(1, nullptr, nullptr, VARIANT_FALSE, nullptr, 0));
    for (LONG phase : {0, 3, 5}) {
        // These phases succeed without drawing. The calls are counted after all three, so a single
        // stray call in any of them would show.
        EXPECT_EQ(S_OK, draw->Draw(phase, display.get(), nullptr, VARIANT_FALSE, nullptr, 0));
    }
    LONG calls = -1;
    record->get_CallCount(&calls);
    EXPECT_EQ(0, calls);
    EXPECT_EQ(S_OK, draw->Draw(1, display.get(), nullptr, VARIANT_FALSE, nullptr, 0));
    record->get_CallCount(&calls);
    ASSERT_GE(calls, 1);
    // The text calls are joined before comparing, so the test holds whether the word is drawn in
    // one call or in several. A neighbouring word drawn along with it would also show up.
    std::u16string words;
    for (LONG i = 0; i < calls; ++i) {
        LONG kind = 0;
        ComPtr<IGeometry> g;
        BString text;
        ComPtr<ISymbol> s;
        EXPECT_EQ(S_OK, record->GetCall(i, &kind, &g, &text, &s));
        if (kind == 24 && text) words += std::u16string(text.get(), text.Length());
    }
    EXPECT_EQ(u"three", words);
}

// The selection of a part: its word in the selection's fill colour, and no
// outline polygon even when the selection has an outline.
TEST_F(MultiPart, APartsSelectionIsItsWordWithoutOutline) {
    ComPtr<IFeature> f = SplitFeature(u"one two three");
    // The stored bytes are kept to show later that drawing in another colour changes only what is
    // drawn, not the parent's element.
    const Bytes stored = BlobOf(f.get(), fElement);
    ComPtr<IFeatureDraw> draw = QueryAs<IFeatureDraw>(PartOf(f.get(), 1).get());
    ComPtr<IFillSymbol> fill = Create<IFillSymbol>(CLSID_SolidFillSymbol);
    EXPECT_EQ(S_OK, fill->put_Color(Rgb(0x00FF00).get()));
    // The outline has a colour different from the fill, so a word drawn in the wrong one of the
    // two would be noticed.
    ComPtr<ILineSymbol> outline = Create<ILineSymbol>(CLSID_LineSymbol);
    EXPECT_EQ(S_OK, outline->put_Color(Rgb(0x0000FF).get()));
    EXPECT_EQ(S_OK, fill->put_Outline(outline.get()));
    ComPtr<IDisplay> display = Create<IDisplay>(CLSID_DisplayTransformation);
    EXPECT_EQ(S_OK, draw->Draw(4, display.get(), QueryAs<ISymbol>(fill.get()).get(), VARIANT_FALSE, nullptr, 0));
    ComPtr<IDisplayRecord> record = QueryAs<IDisplayRecord>(display.get());
    LONG calls = -1;
    record->get_CallCount(&calls);
    std::vector<LONG> kinds;
    for (LONG i = 0; i < calls; ++i) {
        LONG kind = 0;
        ComPtr<IGeometry> g;
        BString text;
        ComPtr<ISymbol> s;
        EXPECT_EQ(S_OK, record->GetCall(i, &kind, &g, &text, &s));
        kinds.push_back(kind);
        if (kind != 24) continue;
        EXPECT_EQ(u"two", std::u16string(text.get(), text.Length()));
        ComPtr<IColor> color;
        ComPtr<ITextSymbol> drawn = QueryAs<ITextSymbol>(s.get());
        ASSERT_TRUE(drawn);
        drawn->get_Color(&color);
        LONG rgb = -1;
        color->get_RGB(&rgb);
        EXPECT_EQ(0x00FF00, rgb);
    }
    // One text call and nothing else: an outline polygon would add a second kind to the list.
    EXPECT_EQ(std::vector<LONG>{24}, kinds);
    EXPECT_EQ(stored, BlobOf(f.get(), fElement));
    // No selection symbol draws nothing.
    ComPtr<IDisplay> empty = Create<IDisplay>(CLSID_DisplayTransformation);
    EXPECT_EQ(S_OK, draw->Draw(4, empty.get(), nullptr, VARIANT_FALSE, nullptr, 0));
    QueryAs<IDisplayRecord>(empty.get())->get_CallCount(&calls);
    EXPECT_EQ(0, calls);
}

TEST_F(MultiPart, TheShapeIsKeptUntilThePartChanges) {
    ComPtr<IFeature> f = SplitFeature(u"one two three");
    // The test uses the part of the middle word, so that its outline must lie clear of both ends
    // of the whole feature.
    ComPtr<IFeature> part = QueryAs<IFeature>(PartOf(f.get(), 1).get());
    ComPtr<IGeometry> first, second, copy;
    EXPECT_EQ(S_OK, part->get_Shape(&first));
    EXPECT_EQ(S_OK, part->get_Shape(&second));
    ASSERT_TRUE(first);
    // The plain pointers are compared because the very same geometry has to come back, not merely
    // an equal one.
    EXPECT_EQ(first.get(), second.get());
    EXPECT_TRUE(QueryAs<IPolygon>(first.get()));
    // The part's outline lies within the whole feature's.
    WKSEnvelope whole = ShapeEnvelopeOf(f.get()), own = ShapeEnvelopeOf(part.get());
    EXPECT_GT(own.XMin, whole.XMin);
    EXPECT_LT(own.XMax, whole.XMax);
    EXPECT_LT(own.XMax - own.XMin, (whole.XMax - whole.XMin) / 2);
    ComPtr<ISpatialReference> reference;
    EXPECT_EQ(S_OK, first->get_SpatialReference(&reference));
    // The reference is the one the fixture holds, the same object and not a copy with equal
    // settings.
    EXPECT_TRUE(SameObject(reference.get(), reference_.get()));

    EXPECT_EQ(S_OK, part->get_ShapeCopy(&copy));
    ASSERT_TRUE(copy);
    EXPECT_NE(first.get(), copy.get());
    ComPtr<IEnvelope> ofCopy, extent;
    copy->get_Envelope(&ofCopy);
    // The copy covers the same box as the kept shape although it is another object, and the extent
    // agrees with both.
    EXPECT_EQ(own, CoordsOf(ofCopy.get()));
    EXPECT_EQ(S_OK, part->get_Extent(&extent));
    EXPECT_EQ(own, CoordsOf(extent.get()));
    // Only the copy is marked as one.
    LONG copied = -1, kept = -1;
    EXPECT_EQ(S_OK, QueryAs<IGeometryCopyFlag>(copy.get())->get_CopyFlag(&copied));
    EXPECT_EQ(S_OK, QueryAs<IGeometryCopyFlag>(first.get())->get_CopyFlag(&kept));
    EXPECT_EQ(0, copied);
    EXPECT_EQ(1, kept);
    // Both getters have the same signature, so one loop over member pointers checks their answer
    // to a null argument.
    for (auto get : {&IFeature::get_Shape, &IFeature::get_ShapeCopy}) {
        EXPECT_EQ(E_POINTER, (part.get()->*get)(nullptr));
    }
    EXPECT_EQ(E_POINTER, part->get_Extent(nullptr));

    // The part is given back its own element, unchanged. Setting it is enough to drop the kept
    // shape; whether the element differs is not looked at.
    EXPECT_EQ(S_OK, SetAnnotation(part.get(), AnnotationOf(part.get()).get()));
    ComPtr<IGeometry> rebuilt;
    EXPECT_EQ(S_OK, part->get_Shape(&rebuilt));
    EXPECT_NE(first.get(), rebuilt.get());
}

// What the sub-feature answers at each slot and for each identifier, as a
// caller that knows only the slots sees it.
TEST_F(MultiPart, SlotAndQueryTables) {
    ComPtr<IFeature> f = SplitFeature(u"one two");
    // The parent's status is set to a known value first, so that reading it through the part below
    // has something definite to find.
    EXPECT_EQ(S_OK, QueryAs<IAnnotationFeature2>(f.get())->put_Status(1));
    ComPtr<IAnnotationSubFeature> part = PartOf(f.get(), 1);
    ComPtr<IFeature> feature = QueryAs<IFeature>(part.get());

    ComPtr<IRowEdit> edit = QueryAs<IRowEdit>(part.get());
    for (size_t slot : {3, 4, 7, 8}) {
        // These four slots refuse before looking at any argument, which is why they can be called
        // here without any.
        EXPECT_EQ(E_NOTIMPL, CallSlot(edit.get(), slot)) << slot;
    }
    Variant v(LONG(5));
    // The Variant is passed as a plain VARIANT by value, as a caller of the bare slot would do it;
    // v itself still owns the content. A part takes no field values, and no shape in the slot
    // checked next.
    EXPECT_EQ(E_NOTIMPL, CallSlot(feature.get(), 4, LONG(fStatus), VARIANT(v)));
    EXPECT_EQ(E_NOTIMPL, CallSlot(feature.get(), 14, static_cast<IGeometry*>(nullptr)));
    keloFeatureType type = keloFTSimple;
    EXPECT_EQ(S_OK, CallSlot(feature.get(), 16, &type));
    EXPECT_EQ(keloFTAnnotation, type);
    EXPECT_EQ(E_POINTER, CallSlot(feature.get(), 16, static_cast<keloFeatureType*>(nullptr)));

    // Rows, values, classes and attributes are the parent's.
    LONG oid = -1, parentOid = -2;
    EXPECT_EQ(S_OK, CallSlot(feature.get(), 7, &oid));
    f->get_OID(&parentOid);
    EXPECT_EQ(parentOid, oid);
    Variant status;
    EXPECT_EQ(S_OK, CallSlot(feature.get(), 3, LONG(fStatus), static_cast<VARIANT*>(&status)));
    // The value is brought to a LONG before lVal is read, so the check does not depend on the
    // integer type the field uses.
    EXPECT_EQ(S_OK, status.ChangeType(VT_I4));
    EXPECT_EQ(1, status.lVal);
    ComPtr<IObjectClass> objectClass;
    EXPECT_EQ(S_OK, CallSlot(feature.get(), 11, &objectClass));
    EXPECT_TRUE(SameObject(objectClass.get(), fc_.get()));
    ComPtr<ITable> table;
    EXPECT_EQ(S_OK, CallSlot(feature.get(), 8, &table));
    EXPECT_TRUE(SameObject(table.get(), fc_.get()));
    ComPtr<IFields> fields;
    EXPECT_EQ(S_OK, CallSlot(feature.get(), 5, &fields));
    ComPtr<IAnnotationFeature2> attributes = QueryAs<IAnnotationFeature2>(part.get());
    // The three values are written through the part and read back through the parent below, which
    // shows that a part keeps no attributes of its own.
    EXPECT_EQ(S_OK, CallSlot(attributes.get(), 5, LONG(42)));  // linked feature id
    EXPECT_EQ(S_OK, CallSlot(attributes.get(), 7, LONG(7)));   // annotation class id
    EXPECT_EQ(S_OK, CallSlot(attributes.get(), 9, LONG(2)));   // status
    LONG linked = 0, classId = 0, st = 0;
    ComPtr<IAnnotationFeature2> parent2 = QueryAs<IAnnotationFeature2>(f.get());
    parent2->get_LinkedFeatureID(&linked);
    parent2->get_AnnotationClassID(&classId);
    parent2->get_Status(&st);
    EXPECT_EQ((std::vector<LONG>{42, 7, 2}), (std::vector<LONG>{linked, classId, st}));
    EXPECT_EQ(S_OK, CallSlot(attributes.get(), 10, &st));
    EXPECT_EQ(2, st);

    struct Query {
        const char* name;
        const IID& iid;
        bool answered;
    } queries[] = {
        {"IAnnotationFeature", IID_IAnnotationFeature, true},
        {"IAnnotationFeature2", IID_IAnnotationFeature2, true},
        {"IAnnotationSubFeature", IID_IAnnotationSubFeature, true},
        {"IFeatureDraw", IID_IFeatureDraw, true},
        {"IRowEdit", IID_IRowEdit, true},
        {"IFeature", IID_IFeature, true},
        {"IObject", IID_IObject, true},
        {"IRow", IID_IRow, true},
        {"IRowBuffer", IID_IRowBuffer, true},
        {"IMultiPartAnnotationEvents", IID_IMultiPartAnnotationEvents, true},
        {"IUnknown", IID_IUnknown, true},
        {"IFeatureEdit", IID_IFeatureEdit, false},
        {"IFeatureBuffer", IID_IFeatureBuffer, false},
        {"IClassID", IID_IClassID, false},
        {"ISupportErrorInfo", IID_ISupportErrorInfo, false},
        {"IMultiPartAnnotation", IID_IMultiPartAnnotation, false},
        {"IConnectionPointContainer", IID_IConnectionPointContainer, false},
        {"IRowEvents", IID_IRowEvents, false},
        {"IFeatureProject", IID_IFeatureProject, false},
    };
    for (const Query& q : queries) {
        // The pointer starts at a non-null dummy value, so a refused query must be seen to set it
        // to null. An answered one gives a real reference, released straight after the check.
        void* p = reinterpret_cast<void*>(1);
        // Some interfaces refused here, such as IMultiPartAnnotation and
        // IConnectionPointContainer, are answered by the parent. The part must not pass those
        // queries on, or it would seem to have parts and events of its own.
        EXPECT_EQ(q.answered ? S_OK : E_NOINTERFACE, part->QueryInterface(q.iid, &p)) << q.name;
        EXPECT_EQ(q.answered, p != nullptr) << q.name;
        if (p) static_cast<IUnknown*>(p)->Release();
    }
    // The IRowEdit table is the IFeatureEdit one: moving at slot 5.
    EXPECT_EQ(E_INVALIDARG, CallSlot(edit.get(), 5, static_cast<ISet*>(nullptr), static_cast<IUnknown*>(nullptr)));
    // IRelationshipClassLink is whatever the parent answers.
    void* ours = nullptr;
    void* theirs = nullptr;
    // The test does not fix what the parent answers. It asks that the part gives the same result
    // and the same pointer, so both references have to be released if they were given.
    HRESULT parentAnswer = f->QueryInterface(IID_IRelationshipClassLink, &theirs);
    EXPECT_EQ(parentAnswer, part->QueryInterface(IID_IRelationshipClassLink, &ours));
    EXPECT_EQ(theirs, ours);
    if (ours) static_cast<IUnknown*>(ours)->Release();
    if (theirs) static_cast<IUnknown*>(theirs)->Release();
    // No class of its own.
    ComPtr<IUnknown> identity = QueryAs<IUnknown>(part.get());
    // The identifier is set beforehand to a value that is no class id, so that finding it
    // untouched after an S_OK answer shows that the call wrote nothing.
    CLSID clsid = IID_IFeature;
    EXPECT_EQ(S_OK, static_cast<IKELOInternalUnknown*>(identity.get())->GetClassID(&clsid));
    EXPECT_EQ(IID_IFeature, clsid);
    EXPECT_EQ(std::u16string(u"AnnotationSubFeature"),
              std::u16string(static_cast<IKELOInternalUnknown*>(identity.get())->GetClassName()));
}

// A sub-feature keeps its parent alive and listens to it; releasing both,
// in either order, frees everything.
TEST_F(MultiPart, ASubFeatureAndItsParentFreeEachOther) {
    // The module's lock count is compared before and after instead of watching single objects, so
    // anything left alive by either order of release shows up.
    const LONG before = ModuleLockCount.load();
    {
        ComPtr<IFeature> f = SplitFeature(u"one two");
        ComPtr<IAnnotationSubFeature> part = PartOf(f.get(), 0);
        EXPECT_EQ(1, SinksOf(f.get()));
        // Here the part goes first. Its connection must go with it, or the parent would keep a
        // sink that is no longer wanted.
        part.Reset();
        EXPECT_EQ(0, SinksOf(f.get()));
    }
    EXPECT_EQ(before, ModuleLockCount.load());
    {
        // The part is declared outside the inner block so that it outlives f, the last reference
        // the test itself holds to the parent.
        ComPtr<IAnnotationSubFeature> part;
        {
            ComPtr<IFeature> f = SplitFeature(u"one two");
            part = PartOf(f.get(), 1);
        }
        // The parent lives on in its part.
        ComPtr<IMultiPartAnnotation> parent;
        EXPECT_EQ(S_OK, part->get_Parent(&parent));
        LONG n = 0;
        EXPECT_EQ(S_OK, parent->get_PartCount(&n));
        // The parent is reached through the part alone and still counts its two parts, so it is
        // whole and not just kept in memory.
        EXPECT_EQ(2, n);
    }
    EXPECT_EQ(before, ModuleLockCount.load());
}

// Without its connection helper a part cannot follow its parent's events:
// none is handed out, and the answer is why.
TEST_F(MultiPart, NoPartWithoutItsEvents) {
    // The feature is made before the lock count is taken and before the class is made to fail, so
    // that only the handing out of a part is affected.
    ComPtr<IFeature> f = SplitFeature(u"one two");
    const LONG before = ModuleLockCount.load();
    {
        // While this object lives, creating the connection helper fails with E_OUTOFMEMORY. The
        // same code must come back from get_Part, not a general failure.
        ScopedFailingClass failing(CLSID_EventConnectionHelper, 0, E_OUTOFMEMORY);
        ASSERT_EQ(S_OK, failing.result());
        IAnnotationSubFeature* part = reinterpret_cast<IAnnotationSubFeature*>(f.get());
        EXPECT_EQ(E_OUTOFMEMORY, MultiOf(f.get())->get_Part(0, &part));
        EXPECT_EQ(nullptr, part);
    }
    // The sub-feature that could not be connected has been freed, along with its hold on the
    // parent, and no sink was left behind.
    EXPECT_EQ(before, ModuleLockCount.load());
    EXPECT_EQ(0, SinksOf(f.get()));
    // Once the helper can be created again the same feature hands out its part, so the failed
    // attempt left nothing behind that blocks a later one.
    EXPECT_TRUE(PartOf(f.get(), 0));
}

}  // namespace
}  // namespace grivex::test
