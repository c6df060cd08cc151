// The feature workspace: stored classes opened again with their extension,
// typed values and blobs as bytes, change marks, Store with its events and
// its all-or-nothing commit, the release, the hooks and the custom-feature
// records; the blob stream's version; the core library's variant
// comparison.
#include <cmath>
#include <limits>

#include "data_fixture.h"
#include "objects_test_util.h"
#include "platform/data.h"
#include "workspace_fakes.h"

using namespace datafix;

namespace {

// Exercises an in-memory COM feature workspace from outside: a test creates classes by name, puts
// values into features, stores them and reads the results back through a fresh fetch. The
// extension and feature classes named at creation report what they were told into one shared log,
// which the tests also use to make Init or the events fail. Setup interfaces on the workspace and
// its classes switch on other failures and settings. Values are addressed by column number, so
// these constants must follow the order in which the fixture builds its fields; kName + 1 is the
// first index out of range.
enum : LONG { kOid, kShape, kCount, kData, kRatio, kName };

class Workspace : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test meets
        // half-registered fakes.
        ASSERT_TRUE(fakes_.ok());
        workspace_ = New<IFeatureWorkspace>(CLSID_FeatureWorkspace);
        // Names the field whose value goes into the custom-feature records, which is why the
        // export test expects the Count values in the stream.
        Extensions().recordField = kCount;
    }

    // Builds a new collection on each call. The order is the contract with the column constants:
    // moving an entry here without moving its constant makes the tests write to the wrong field.
    Ref<IFields> Fields() {
        return NewFields({{u"OBJECTID", keloFieldTypeOID},
                          {u"Shape", keloFieldTypeGeometry},
                          {u"Count", keloFieldTypeInteger},
                          {u"Data", keloFieldTypeBlob},
                          {u"Ratio", keloFieldTypeDouble},
                          {u"Name", keloFieldTypeString}});
    }
    // The single Tag property is what the extension's Init reports back as initTag, so a test can
    // tell which stored set reached it.
    Ref<IPropertySet> Tagged(const char16_t* tag) {
        Ref<IPropertySet> set = New<IPropertySet>(CLSID_PropertySet);
        EXPECT_EQ(S_OK, set->SetProperty(BString(u"Tag"), Variant(tag)));
        return set;
    }
    // Creates the class with the recording extension and, by default, the wrapping feature. A
    // failure is recorded but does not stop the caller, so the reference returned may be null.
    Ref<IFeatureClass> Create(const char16_t* name, const GUID* feature = &CLSID_WrappingFeature,
                              const char16_t* tag = u"first") {
        Ref<IFeatureClass> fc;
        Ref<IFields> fields = Fields();
        Ref<IPropertySet> props = Tagged(tag);
        EXPECT_EQ(S_OK, workspace_->CreateFeatureClass(BString(name), fields.get(), nullptr, &CLSID_RecordingExtension,
                                                       props.get(), feature, &fc));
        return fc;
    }
    // Stores the row before returning it, so it has raised a create event and can be fetched by
    // id. Ids follow the order of storing: the first row of a class is 1, the second 2.
    static Ref<IFeature> NewFeature(IFeatureClass* fc, LONG count) {
        Ref<IFeature> f;
        EXPECT_EQ(S_OK, fc->CreateFeature(&f));
        if (f) {
            EXPECT_EQ(S_OK, f->put_Value(kCount, Variant(count)));
            EXPECT_EQ(S_OK, f->Store());
        }
        return f;
    }
    // Demands success, so it suits only indexes that exist.
    static Variant ValueOf(IFeature* f, LONG index) {
        Variant v;
        EXPECT_EQ(S_OK, f->get_Value(index, &v));
        return v;
    }
    // Starts from VARIANT_TRUE, so that an expected "not changed" has to come from the call itself
    // and not from the initial value.
    static bool Changed(IUnknown* row, LONG index) {
        VARIANT_BOOL changed = VARIANT_TRUE;
        EXPECT_EQ(S_OK, As<IFieldsInfo>(row)->get_ValueChanged(index, &changed));
        return changed != VARIANT_FALSE;
    }

    // Declared before the workspace and so destroyed after it: the workspace is released while the
    // fakes still stand.
    WorkspaceFakes fakes_;
    Ref<IFeatureWorkspace> workspace_;
};

TEST_F(Workspace, SlotsAreTheOnesCallersUse) {
    // Slots count from zero with IUnknown's three methods first, so 3 is an interface's first
    // method of its own. A method inserted ahead of one of these shifts its number, and a caller
    // going by position would then reach a different method.
    EXPECT_EQ(Slot(&IWorkspaceRelease::get_MajorVersion), 5u);
    EXPECT_EQ(Slot(&IWorkspaceRelease::get_MinorVersion), 6u);
    EXPECT_EQ(Slot(&IClassPropertiesEdit::StoreExtensionProperties), 12u);
    EXPECT_EQ(Slot(&IClassSpatialReference::get_SpatialReference), 3u);
    EXPECT_EQ(Slot(&IFeatureBuffer::putref_Shape), 7u);
    EXPECT_EQ(Slot(&IRowEdit::MoveSet), 5u);
    EXPECT_EQ(Slot(&IFeatureEdit::RotateSet), 6u);
    EXPECT_EQ(Slot(&IRowValues::put_Value), 3u);
    EXPECT_EQ(Slot(&IPersistCustomFeaturesExtension::LoadFeature), 6u);
    EXPECT_EQ(Slot(&IInvalidArea::Add), 5u);
}

TEST_F(Workspace, OpeningCreatesTheExtensionAndInitsItWithTheStoredProperties) {
    Ref<IFeatureClass> fc = Create(u"Anno");
    ASSERT_TRUE(fc);
    ExtensionLog& log = Extensions();
    EXPECT_EQ(1, log.inits);
    EXPECT_TRUE(Same(log.initClass, fc.get()));
    EXPECT_EQ(u"first", log.initTag);
    Ref<IUnknown> extension;
    EXPECT_EQ(S_OK, fc->get_Extension(&extension));
    EXPECT_TRUE(As<IClassExtension>(extension.get()));

    Ref<IUnknown> workspace;
    EXPECT_EQ(S_OK, As<IDataset>(fc.get())->get_Workspace(&workspace));
    EXPECT_TRUE(Same(workspace.get(), workspace_.get()));
    // A class is not exempt unless set up so; the release test turns the exemption on.
    EXPECT_FALSE(As<IReleaseCheckExempt>(fc.get()));

    // A second class of the same name is refused; the name is compared
    // without regard to case.
    Ref<IFeatureClass> again;
    Ref<IFields> fields = Fields();
    EXPECT_EQ(E_FAIL, workspace_->CreateFeatureClass(BString(u"ANNO"), fields.get(), nullptr, nullptr, nullptr, nullptr,
                                                     &again));
    EXPECT_FALSE(again);

    // Stored properties reach the next open; closing shuts the extension down.
    EXPECT_EQ(S_OK, As<IClassPropertiesEdit>(fc.get())->StoreExtensionProperties(Tagged(u"second").get()));
    EXPECT_EQ(S_OK, workspace_->CloseFeatureClass(fc.get()));
    EXPECT_EQ(1, log.shutdowns);
    Ref<IUnknown> none;
    // The closed object is still held and still answers: success, with no extension.
    EXPECT_EQ(S_OK, fc->get_Extension(&none));
    EXPECT_FALSE(none);

    Ref<IFeatureClass> reopened;
    EXPECT_EQ(S_OK, workspace_->OpenFeatureClass(BString(u"Anno"), &reopened));
    ASSERT_TRUE(reopened);
    // Opening builds a new class object, although the closed one is still alive in fc.
    EXPECT_FALSE(Same(reopened.get(), fc.get()));
    // One Init at creation and one at this open.
    EXPECT_EQ(2, log.inits);
    EXPECT_EQ(u"second", log.initTag);
    // The class extensions reread them under the second identifier of
    // IClass, slot 15; a missing field is -1.
    Ref<IPropertySet> props;
    {
        // The block ends this reference early. Were it to live on, the reset further down would
        // not be the last release of the class, and the second shutdown would not be counted.
        Ref<IUnknown> stored;
        ASSERT_EQ(S_OK, reopened->QueryInterface(IID_IClassStoredProperties, stored.out()));
        // Both identifiers must give the same address, because the cast below goes through void*
        // and adjusts nothing.
        EXPECT_EQ(static_cast<void*>(stored.get()), static_cast<void*>(As<IClass>(reopened.get()).get()));
        EXPECT_EQ(S_OK, static_cast<IClass*>(static_cast<void*>(stored.get()))->get_ExtensionProperties(&props));
    }
    ASSERT_TRUE(props);
    LONG missing = 0;
    EXPECT_EQ(S_OK, reopened->FindField(BString(u"NOSUCHFIELD"), &missing));
    EXPECT_EQ(-1, missing);
    Variant tag;
    EXPECT_EQ(S_OK, props->GetProperty(BString(u"Tag"), &tag));
    EXPECT_EQ(u"second", Text(tag.bstrVal));

    // The hook: the store fails and nothing changes.
    Ref<IFeatureWorkspaceSetup> setup = As<IFeatureWorkspaceSetup>(workspace_.get());
    EXPECT_EQ(S_OK, setup->put_FailPropertyStore(VARIANT_TRUE));
    EXPECT_EQ(E_FAIL, As<IClassPropertiesEdit>(reopened.get())->StoreExtensionProperties(Tagged(u"third").get()));
    reopened.reset();  // released without a close: shut down all the same
    // One shutdown from the explicit close and one from this release; the class closed earlier
    // adds none, though fc still holds it.
    EXPECT_EQ(2, log.shutdowns);

    // An extension whose Init fails: the class does not open.
    log.initResult = E_ABORT;
    Ref<IFeatureClass> refused;
    // The caller gets Init's own error code, and the out reference stays null.
    EXPECT_EQ(E_ABORT, workspace_->OpenFeatureClass(BString(u"Anno"), &refused));
    EXPECT_FALSE(refused);
    // "third" never reached an Init, since the store that carried it was refused.
    EXPECT_EQ(u"second", log.initTag);
    // Init is still set to fail with E_ABORT, so E_FAIL shows that the name is looked up first.
    EXPECT_EQ(E_FAIL, workspace_->OpenFeatureClass(BString(u"Nothing"), &refused));
}

TEST_F(Workspace, ValuesAreTypedAndBlobsAreKeptAsBytes) {
    Ref<IFeatureClass> fc = Create(u"Typed");
    Ref<IFeature> f;
    ASSERT_EQ(S_OK, fc->CreateFeature(&f));
    // The custom feature is what the class hands out; its query falls
    // through to the database's feature, which was bound once.
    EXPECT_TRUE(As<IFeatureProject>(f.get()));
    Ref<IFeatureSetup> setup = As<IFeatureSetup>(f.get());
    ASSERT_TRUE(setup);
    EXPECT_EQ(E_UNEXPECTED, setup->Bind(fc.get(), 99, VARIANT_TRUE));

    // The cases run in order on one feature that is not stored yet, and kept is the type found
    // after each attempt. Count takes 3.0 as 3, then "12" as 12; "twelve" is refused and leaves 12
    // in place, which the fetches at the end confirm. The refused number leaves Data null, and the
    // id column already reads as an integer before any Store.
    struct Case {
        LONG index;
        Variant given;
        HRESULT result;
        VARTYPE kept;
    } cases[] = {
        {kCount, Variant(3.0), S_OK, VT_I4},
        {kCount, Variant(u"12"), S_OK, VT_I4},
        {kCount, Variant(u"twelve"), DISP_E_TYPEMISMATCH, VT_I4},
        {kRatio, Variant(LONG(2)), S_OK, VT_R8},
        {kName, Variant(LONG(7)), S_OK, VT_BSTR},
        {kData, Variant(LONG(7)), DISP_E_TYPEMISMATCH, VT_NULL},
        {kOid, Variant(LONG(7)), E_FAIL, VT_I4},
        {kName + 1, Variant(LONG(7)), E_INVALIDARG, VT_EMPTY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(c.result, f->put_Value(c.index, c.given));
        Variant now;
        // The result is left unchecked because the last case asks for an index that does not
        // exist; its VT_EMPTY is simply the fresh variant left untouched.
        f->get_Value(c.index, &now);
        EXPECT_EQ(c.kept, now.vt);
    }
    Variant null;
    null.vt = VT_NULL;
    EXPECT_EQ(S_OK, f->put_Value(kName, null));
    EXPECT_EQ(VT_NULL, ValueOf(f.get(), kName).vt);

    // A blob: the bytes at Store are what later readers get, each through a
    // stream of its own.
    Ref<IStream> blob = Make<IStream>(CLSID_MemoryBlobStream);
    ASSERT_EQ(S_OK, TsStreamWrite(blob.get(), "abc", 3));
    EXPECT_EQ(S_OK, f->put_Value(kData, Variant(static_cast<IUnknown*>(blob.get()))));
    EXPECT_EQ(S_OK, f->Store());
    // Goes to the caller's stream after Store, so it must not show up in the stored row.
    ASSERT_EQ(S_OK, TsStreamWrite(blob.get(), "def", 3));
    LONG oid = -1;
    f->get_OID(&oid);
    // The second round matters: the first one reads three bytes, so a stream shared between
    // fetches would stand at 3 instead of 0 and have no "abc" left to give.
    for (int i = 0; i < 2; ++i) {
        Ref<IFeature> fetched;
        ASSERT_EQ(S_OK, fc->GetFeature(oid, &fetched));
        Variant v = ValueOf(fetched.get(), kData);
        ASSERT_EQ(VT_UNKNOWN, v.vt);
        EXPECT_FALSE(Same(v.punkVal, blob.get()));
        Ref<IStream> read = As<IStream>(v.punkVal);
        EXPECT_EQ(0u, Position(read.get()));
        char text[4] = {};
        EXPECT_EQ(S_OK, TsStreamRead(read.get(), text, 3));
        EXPECT_STREQ("abc", text);
        EXPECT_EQ(12, ValueOf(fetched.get(), kCount).lVal);
        EXPECT_EQ(VT_R8, ValueOf(fetched.get(), kRatio).vt);
    }
}

TEST_F(Workspace, ChangeMarksFollowTheValuesPutThroughTheRowOnly) {
    Ref<IFeatureClass> fc = Create(u"Marks");
    Ref<IFeature> created = NewFeature(fc.get(), 5);
    Ref<IFeature> f;
    ASSERT_EQ(S_OK, fc->GetFeature(1, &f));
    // Each step builds on the one before, and the mark compares with the value as fetched, not
    // with the last one put. Count was fetched as 5, so 6 marks it and 5.0 clears the mark again.
    // Ratio gets 1.5 quietly first; putting the same 1.5 through the row still marks it, because
    // the fetched row did not hold it.
    struct Step {
        bool quiet;
        LONG index;
        Variant value;
        bool changed;
    } steps[] = {
        {false, kCount, Variant(LONG(5)), false},   // the fetched value again
        {false, kCount, Variant(SHORT(5)), false},  // equal by value
        {false, kCount, Variant(LONG(6)), true},
        {false, kCount, Variant(5.0), false},       // put back
        {true, kRatio, Variant(1.5), false},        // IRowValues marks nothing
        {false, kRatio, Variant(1.5), true},
    };
    for (const Step& s : steps) {
        if (s.quiet) {
            EXPECT_EQ(S_OK, As<IRowValues>(f.get())->put_Value(s.index, s.value));
        } else {
            EXPECT_EQ(S_OK, f->put_Value(s.index, s.value));
        }
        EXPECT_EQ(s.changed, Changed(f.get(), s.index));
    }
    VARIANT_BOOL changed;
    EXPECT_EQ(E_INVALIDARG, As<IFieldsInfo>(f.get())->get_ValueChanged(kName + 1, &changed));
    EXPECT_EQ(S_OK, f->Store());
    // Ratio was marked by the last step; a successful Store clears the mark.
    EXPECT_FALSE(Changed(f.get(), kRatio));
}

TEST_F(Workspace, StoreTellsTheExtensionAndCommitsAllOrNothing) {
    Ref<IFeatureClass> fc = Create(u"Events");
    ExtensionLog& log = Extensions();
    // Makes the extension write 9.5 into Ratio while it handles the event, which happens inside
    // Store.
    log.eventField = kRatio;
    log.eventValue = Variant(9.5);
    Ref<IFeature> f = NewFeature(fc.get(), 3);
    // Exactly one event: the extension's own write to the row raises no second one.
    ASSERT_EQ((std::vector<std::string>{"create 1"}), log.events);
    // The extension was given the custom feature, the controlling object.
    EXPECT_TRUE(Same(log.lastEventObject, f.get()));

    Ref<IFeature> fetched;
    ASSERT_EQ(S_OK, fc->GetFeature(1, &fetched));
    EXPECT_EQ(9.5, ValueOf(fetched.get(), kRatio).dblVal);  // what the event wrote is stored

    log.eventResult = E_ABORT;
    EXPECT_EQ(S_OK, fetched->put_Value(kCount, Variant(LONG(4))));
    EXPECT_EQ(E_ABORT, fetched->Store());
    // The extension was asked, and so the event is logged, even though its answer stopped the
    // Store.
    EXPECT_EQ((std::vector<std::string>{"create 1", "change 1"}), log.events);
    Ref<IFeature> again;
    // Fetched anew because the refused object was itself given 4; only another fetch shows what
    // the class holds.
    ASSERT_EQ(S_OK, fc->GetFeature(1, &again));
    EXPECT_EQ(3, ValueOf(again.get(), kCount).lVal);

    // A refused new row is not stored at all; told again, it is created.
    Ref<IFeature> refused;
    // Creating the object succeeds even with the extension set to refuse, since it is consulted
    // only at Store.
    ASSERT_EQ(S_OK, fc->CreateFeature(&refused));
    EXPECT_EQ(E_ABORT, refused->Store());
    LONG rows = -1;
    EXPECT_EQ(S_OK, As<ITable>(fc.get())->RowCount(nullptr, &rows));
    EXPECT_EQ(1, rows);
    log.eventResult = S_OK;
    EXPECT_EQ(S_OK, refused->Store());
    // Still a create and not a change, as the first attempt left no row behind; the id is 2, so
    // the refusal skipped no number.
    EXPECT_EQ("create 2", log.events.back());
}

TEST_F(Workspace, ReleaseIsAnsweredUnlessSetUpWithoutAndReadsAreCounted) {
    Ref<IFeatureWorkspaceSetup> setup = As<IFeatureWorkspaceSetup>(workspace_.get());
    Ref<IWorkspaceRelease> release = As<IWorkspaceRelease>(workspace_.get());
    ASSERT_TRUE(release);
    LONG major = 0, minor = 0, reads = -1;
    EXPECT_EQ(S_OK, release->get_MajorVersion(&major));
    EXPECT_EQ(S_OK, release->get_MinorVersion(&minor));
    EXPECT_EQ(10, major);
    EXPECT_EQ(1, minor);
    EXPECT_EQ(S_OK, setup->put_Release(2, 1));
    EXPECT_EQ(S_OK, release->get_MinorVersion(&minor));
    EXPECT_EQ(1, minor);
    EXPECT_EQ(S_OK, setup->get_ReleaseReads(&reads));
    // One read of the major and two of the minor version; put_Release itself does not count.
    EXPECT_EQ(3, reads);
    // Negative numbers withdraw the interface altogether: the query fails instead of answering a
    // version.
    EXPECT_EQ(S_OK, setup->put_Release(-1, -1));
    EXPECT_FALSE(As<IWorkspaceRelease>(workspace_.get()));

    Ref<IFeatureClass> fc = Create(u"Exempt");
    EXPECT_EQ(S_OK, As<IFeatureClassSetup>(fc.get())->put_ReleaseCheckExempt(VARIANT_TRUE));
    EXPECT_TRUE(As<IReleaseCheckExempt>(fc.get()));
    // Classes outside a workspace answer none of the workspace's interfaces.
    Ref<ITable> plain = NewFeatureClass(u"Plain");
    EXPECT_FALSE(As<IClassPropertiesEdit>(plain.get()));
    EXPECT_FALSE(As<IClassSpatialReference>(plain.get()));
    Ref<IUnknown> stored;
    // The second identifier of IClass is refused here as well, so a caller must be ready for a
    // class without stored properties.
    EXPECT_EQ(E_NOINTERFACE, plain->QueryInterface(IID_IClassStoredProperties, stored.out()));
}

TEST_F(Workspace, CustomFeaturesAreExportedInIdOrderAndImportedIntoNewFeatures) {
    Ref<IFeatureClass> from = Create(u"From");
    NewFeature(from.get(), 7);
    NewFeature(from.get(), -2);
    Ref<IObjectStream> stream = NewStream();
    ASSERT_EQ(S_OK, workspace_->ExportCustomFeatures(from.get(), stream.get()));
    // One four-byte tag for the whole stream, then a 32-bit little-endian value for each row and
    // no count: 7 is 07 00 00 00, and -2 is FFFFFFFE, stored as FE FF FF FF.
    Bytes expected{'E', 'X', 'T', '1', 7, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(expected, Contents(stream.get()));

    Ref<IFeatureClass> into = Create(u"Into");
    // Drops the events of the two rows made for the export, so that the list below holds only what
    // the import raised.
    Extensions().events.clear();
    // The export left the position at the end, where an import would find nothing to read.
    SeekTo(stream.get(), 0);
    ASSERT_EQ(S_OK, workspace_->ImportCustomFeatures(into.get(), stream.get()));
    // Imported rows go through Store like others, with the target class's own ids.
    EXPECT_EQ((std::vector<std::string>{"create 1", "create 2"}), Extensions().events);
    for (LONG oid : {1, 2}) {
        Ref<IFeature> f;
        ASSERT_EQ(S_OK, into->GetFeature(oid, &f));
        EXPECT_EQ(oid == 1 ? 7 : -2, ValueOf(f.get(), kCount).lVal);
    }

    // Records of another extension, a cut record, a failing creation.
    Ref<IObjectStream> foreign = StreamOf({'X', 'X', 'X', 'X', 1, 0, 0, 0});
    EXPECT_EQ(E_FAIL, workspace_->ImportCustomFeatures(into.get(), foreign.get()));
    Ref<IObjectStream> cut = StreamOf({'E', 'X', 'T', '1', 1, 0});
    // The tag is right but only two of the record's four bytes are there; any failure code will
    // do.
    EXPECT_TRUE(FAILED(workspace_->ImportCustomFeatures(into.get(), cut.get())));
    EXPECT_EQ(S_OK, As<IFeatureWorkspaceSetup>(workspace_.get())->put_FailFeatureCreation(VARIANT_TRUE));
    SeekTo(stream.get(), 0);
    EXPECT_EQ(E_OUTOFMEMORY, workspace_->ImportCustomFeatures(into.get(), stream.get()));
    Ref<IFeature> none;
    EXPECT_EQ(E_OUTOFMEMORY, into->CreateFeature(&none));
    LONG rows = -1;
    EXPECT_EQ(S_OK, As<ITable>(into.get())->RowCount(nullptr, &rows));
    // The two rows of the good import and no more: none of the three failed imports, nor the
    // failed creation, left a row.
    EXPECT_EQ(2, rows);
}

TEST(BlobStreamVersion, IsKeptAndCopiedWithTheStream) {
    Ref<IBlobStreamVersion> version = Make<IBlobStreamVersion>(CLSID_MemoryBlobStream);
    LONG v = 0;
    EXPECT_EQ(S_OK, version->get_Version(&v));
    // A new stream starts at version 2; the test puts 1 so that a copy falling back to the default
    // would be noticed.
    EXPECT_EQ(2, v);
    EXPECT_EQ(S_OK, version->put_Version(1));
    Ref<IStream> stream = As<IStream>(version.get());
    ASSERT_EQ(S_OK, TsStreamWrite(stream.get(), "xy", 2));
    Ref<IStream> copy;
    ASSERT_EQ(S_OK, stream->Clone(&copy));
    EXPECT_EQ(S_OK, As<IBlobStreamVersion>(copy.get())->get_Version(&v));
    EXPECT_EQ(1, v);
    // The clone takes over the seek position too: it stands after the two bytes written, not at
    // the start.
    EXPECT_EQ(2u, Position(copy.get()));
    BYTE* data = nullptr;
    ULONG size = 0;
    EXPECT_EQ(S_OK, As<IMemoryBlobStream>(copy.get())->get_Memory(&data, &size));
    EXPECT_EQ(2u, size);
    EXPECT_EQ(E_POINTER, version->get_Version(nullptr));
}

TEST(VariantComparison, NumbersByValueTextsExactlyNullOnlyNull) {
    Variant null;
    null.vt = VT_NULL;
    Variant empty;
    Variant big;
    big.vt = VT_I8;
    // Converted to double it would round to 9007199254740992 and equal bigReal, so the expected
    // inequality rules out a comparison made in double.
    big.llVal = 9007199254740993LL;  // one more than a double holds exactly
    Variant bigReal(9007199254740992.0);
    Variant nan(std::numeric_limits<double>::quiet_NaN());
    Ref<IStream> object = Make<IStream>(CLSID_MemoryBlobStream);
    Variant o1(static_cast<IUnknown*>(object.get()));
    // The same object reached through another interface, whose pointer may differ; equality has to
    // go by COM identity.
    Variant o2(static_cast<IUnknown*>(As<IMemoryBlobStream>(object.get()).get()));
    // Numeric types mix freely, and true equals SHORT(-1) because VARIANT_TRUE is -1. Text is
    // never converted: "3" is not 3. A null object pointer is just another unequal value.
    struct Case {
        Variant a, b;
        bool equal;
    } cases[] = {
        {Variant(LONG(3)), Variant(SHORT(3)), true},
        {Variant(LONG(3)), Variant(3.0), true},
        {Variant(LONG(3)), Variant(3.5), false},
        {Variant(true), Variant(SHORT(-1)), true},
        {big, bigReal, false},
        {nan, nan, false},
        {Variant(u"a"), Variant(u"a"), true},
        {Variant(u"a"), Variant(u"A"), false},
        {Variant(u"3"), Variant(LONG(3)), false},
        {null, null, true},
        {null, empty, false},
        {null, Variant(LONG(0)), false},
        {empty, empty, true},
        {o1, o2, true},
        {o1, Variant(static_cast<IUnknown*>(nullptr)), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].equal, TsVariantEqual(cases[i].a, cases[i].b));
        // Swapped as well, since a comparison that picks its path by the first operand's type
        // could answer differently.
        EXPECT_EQ(cases[i].equal, TsVariantEqual(cases[i].b, cases[i].a));
    }
}

}  // namespace
