// Relationship classes that a feature workspace makes, the relationships
// they create, the events a stored origin row sends through them, the
// subtype link of rows and the workspace's column-name parsing.
#include <string>
#include <vector>

#include "data_fixture.h"
#include "fake_object.h"
#include "objects_test_util.h"
#include "platform/data.h"

using namespace datafix;

namespace {

// Exercises relationship classes made through a workspace: the call that links two rows by key,
// and the events that storing an origin row sends to the destination class's extension. Linked
// builds an origin table, a destination table and the class between them, and puts a
// LoggingExtension on the destination first; the event test then stores rows and compares the
// extension's log. The last two tests stand apart: one writes a subtype and its defaults through a
// row's link interface, the other splits column names. The slot checks pin vtable positions,
// because compiled COM callers reach a method by its index.
TEST(RelationshipLinkSlots, AreTheOnesCallersUse) {
    EXPECT_EQ(Slot(&IRelationshipClass::CreateRelationship), 21u);
    EXPECT_EQ(Slot(&IRelationshipClass::get_LinkFlag), 22u);
    EXPECT_EQ(Slot(&IRelationshipClassLink::put_SubtypeCode), 4u);
    EXPECT_EQ(Slot(&IRelationshipClassLink::InitDefaultValues), 5u);
    EXPECT_EQ(Slot(&ISQLSyntax::ParseColumnName), 5u);
    EXPECT_EQ(Slot(&IRelatedObjectClassEvents::RelatedObjectCreated), 3u);
    EXPECT_EQ(Slot(&IConfirmSendRelatedObjectEvents::ConfirmSendRelatedObjectChanged), 3u);
    EXPECT_EQ(Slot(&IRelatedObjectEvents::RelatedObjectChanged), 3u);
}

// A destination class's extension that logs what it hears and confirms
// changes as set.
class LoggingExtension final : public FakeObject<IRelatedObjectClassEvents, IConfirmSendRelatedObjectEvents> {
public:
    // Entries in the order the calls arrive. Tests compare the whole vector or its size, so an
    // extra event fails them just as a missing one does.
    std::vector<std::string> log;
    VARIANT_BOOL send = VARIANT_TRUE;
    // Shared by RelatedObjectCreated and ConfirmSendRelatedObjectChanged, so E_FAIL makes both the
    // event and the confirmation fail. The log entry is written before it is returned, so a
    // failing call still leaves its trace.
    HRESULT answer = S_OK;

    HRESULT STDMETHODCALLTYPE RelatedObjectCreated(IRelationshipClass* r, IObject* created) override {
        log.push_back("created " + Oid(created) + (r ? "" : " without class"));
        return answer;
    }
    HRESULT STDMETHODCALLTYPE ConfirmSendRelatedObjectChanged(IRelationshipClass*, IObject* changed,
                                                              VARIANT_BOOL* out) override {
        VARIANT_BOOL nameChanged = VARIANT_FALSE;
        // Index 1 is NAME in the parcels table, OBJECTID being 0. An object without IFieldsInfo
        // leaves the flag false and is logged as unchanged.
        if (Ref<IFieldsInfo> info = Query<IFieldsInfo>(changed)) info->get_ValueChanged(1, &nameChanged);
        log.push_back("confirm " + Oid(changed) + (nameChanged ? " name changed" : ""));
        *out = send;
        return answer;
    }
    // The move and rotate confirmations write no log entry, so a call to one of them would not
    // show in the tests' comparisons.
    HRESULT STDMETHODCALLTYPE ConfirmSendMoved(IRelationshipClass*, ISet*, IUnknown*, VARIANT_BOOL*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ConfirmSendMovedSet(IRelationshipClass*, ISet*, IUnknown*, VARIANT_BOOL*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ConfirmSendRotated(IRelationshipClass*, ISet*, IPoint*, double, VARIANT_BOOL*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ConfirmSendRotatedSet(IRelationshipClass*, ISet*, IPoint*, double,
                                                    VARIANT_BOOL*) override {
        return E_NOTIMPL;
    }
    static std::string Oid(IObject* object) {
        // -1 marks a null object in the log; the tables here number their rows from 1, so it
        // cannot be mistaken for a row.
        LONG oid = -1;
        if (object) object->get_OID(&oid);
        return std::to_string(oid);
    }
};

struct Linked {
    Ref<IFeatureWorkspace> workspace = New<IFeatureWorkspace>(CLSID_FeatureWorkspace);
    Ref<ITable> parcels = NewTable(
        u"parcels", {{u"OBJECTID", keloFieldTypeOID}, {u"NAME", keloFieldTypeString}, {u"Shape", keloFieldTypeGeometry}},
        true);
    Ref<ITable> labels = NewTable(u"labels", {{u"OBJECTID", keloFieldTypeOID},
                                              {u"FeatureID", keloFieldTypeInteger},
                                              {u"AnnotationClassID", keloFieldTypeInteger},
                                              {u"Status", keloFieldTypeSmallInteger}});
    // A raw pointer, so that tests can reach log, send and answer directly. It stands for the
    // reference that the destructor gives up with Release.
    LoggingExtension* extension = new LoggingExtension;
    Ref<IRelationshipClass> relationship;

    Linked() {
        // The class derives from two interfaces, so the cast settles which of its interface
        // pointers the table is given.
        EXPECT_EQ(S_OK, Query<ITableSetup>(labels.get())->putref_Extension(static_cast<IRelatedObjectClassEvents*>(extension)));
        Ref<IRelationshipClassContainer> container = Query<IRelationshipClassContainer>(workspace.get());
        EXPECT_TRUE(container);
        // A fatal ASSERT cannot be used in a constructor, hence the plain check; if the query
        // fails, relationship stays null.
        if (container) {
            // Parcels are the origin with OBJECTID as key, labels the destination with FeatureID
            // pointing back at it. VARIANT_TRUE is the value that get_LinkFlag later reports.
            EXPECT_EQ(S_OK, container->CreateRelationshipClass(BString(u"parcel labels"),
                                                               Query<IObjectClass>(parcels.get()).get(),
                                                               Query<IObjectClass>(labels.get()).get(), VARIANT_TRUE,
                                                               BString(u"OBJECTID"), BString(u"FeatureID"),
                                                               &relationship));
        }
    }
    ~Linked() {
        // The table lets go of the extension before the fixture gives up its own reference, so the
        // table is not left pointing at an object that may be gone.
        Query<ITableSetup>(labels.get())->putref_Extension(nullptr);
        extension->Release();
    }
};

// Follows one class through its whole surface: flag, ends and name, the listing by role, a pair of
// rows, then the refusals.
TEST(WorkspaceRelationshipClasses, LinkTheirEndsByKey) {
    Linked f;
    ASSERT_TRUE(f.relationship);
    VARIANT_BOOL linked = VARIANT_FALSE;
    EXPECT_EQ(S_OK, f.relationship->get_LinkFlag(&linked));
    EXPECT_EQ(VARIANT_TRUE, linked);
    Ref<IObjectClass> origin;
    EXPECT_EQ(S_OK, f.relationship->get_OriginClass(&origin));
    EXPECT_TRUE(Same(origin.get(), f.parcels.get()));
    BString name;
    EXPECT_EQ(S_OK, Query<IDataset>(f.relationship.get())->get_Name(&name));
    EXPECT_EQ(u"parcel labels", Text(name));

    // Listed under its roles: destination (3) at the labels, origin (2) at
    // the parcels, both (1) at either.
    auto count = [](ITable* table, keloRelRole role) {
        Ref<IEnumRelationshipClass> e;
        EXPECT_EQ(S_OK, Query<IObjectClass>(table)->get_RelationshipClasses(role, &e));
        int n = 0;
        Ref<IRelationshipClass> r;
        while (e->Next(&r) == S_OK) ++n;
        return n;
    };
    EXPECT_EQ(1, count(f.labels.get(), keloRelRoleDestination));
    EXPECT_EQ(0, count(f.labels.get(), keloRelRoleOrigin));
    EXPECT_EQ(1, count(f.parcels.get(), keloRelRoleOrigin));
    EXPECT_EQ(1, count(f.parcels.get(), keloRelRoleAny));

    // The first row of a fresh table gets OBJECTID 1, the value looked for in the label's key
    // below.
    Ref<IRow> parcel = AddRow(f.parcels.get(), {Variant(), Variant(u"Oak")});
    Ref<IRow> label;
    ASSERT_EQ(S_OK, f.labels->CreateRow(&label));
    Ref<IUnknown> made;
    // Linking copies the origin's key into the destination's foreign key: the label's FeatureID,
    // field 1, becomes a VT_I4 of 1, and the label object already in hand shows it.
    EXPECT_EQ(S_OK, f.relationship->CreateRelationship(Query<IObject>(parcel.get()).get(),
                                                       Query<IObject>(label.get()).get(), &made));
    Variant key;
    EXPECT_EQ(S_OK, label->get_Value(1, &key));
    EXPECT_EQ(VT_I4, key.vt);
    EXPECT_EQ(1, key.lVal);
    Ref<IRelationship> pair = Query<IRelationship>(made.get());
    ASSERT_TRUE(pair);
    Ref<IObject> end;
    EXPECT_EQ(S_OK, pair->get_DestinationObject(&end));
    EXPECT_TRUE(Same(end.get(), label.get()));
    // The ends the wrong way round, and nulls.
    EXPECT_EQ(E_INVALIDARG, f.relationship->CreateRelationship(Query<IObject>(label.get()).get(),
                                                               Query<IObject>(parcel.get()).get(), nullptr));
    EXPECT_EQ(E_POINTER, f.relationship->CreateRelationship(nullptr, Query<IObject>(label.get()).get(), nullptr));
    Ref<IRelationshipClass> none;
    EXPECT_EQ(E_POINTER, Query<IRelationshipClassContainer>(f.workspace.get())
                             ->CreateRelationshipClass(nullptr, nullptr, nullptr, VARIANT_FALSE, nullptr, nullptr, &none));
    // A plain relationship class is not linked.
    Ref<IRelationshipClass> plain = NewRelationship(u"r", f.parcels.get(), u"OBJECTID", f.labels.get(), u"FeatureID",
                                                   u"f", u"b");
    // The variable still holds VARIANT_TRUE from the first check, so a false here was written by
    // this call.
    EXPECT_EQ(S_OK, plain->get_LinkFlag(&linked));
    EXPECT_EQ(VARIANT_FALSE, linked);
}

// The extension hears of a first store as a creation, which needs no confirmation, and is asked to
// confirm a later store as a change.
TEST(WorkspaceRelationshipClasses, SendEventsOnceAnOriginRowIsStored) {
    Linked f;
    Ref<IRow> parcel;
    ASSERT_EQ(S_OK, f.parcels->CreateRow(&parcel));
    ASSERT_EQ(S_OK, parcel->put_Value(1, Variant(u"Oak")));
    ASSERT_EQ(S_OK, parcel->Store());
    // One entry after three calls: neither CreateRow nor put_Value sent anything, the first Store
    // did.
    EXPECT_EQ((std::vector<std::string>{"created 1"}), f.extension->log);

    // A change asks the extension while the row still tells what this
    // store changed (what the related rows hear: the annotation tests).
    AddRow(f.labels.get(), {Variant(), Variant(LONG(1))});
    AddRow(f.labels.get(), {Variant(), Variant(LONG(2))});
    AddRow(f.labels.get(), {Variant(), Variant(LONG(1))});
    f.extension->log.clear();
    ASSERT_EQ(S_OK, parcel->put_Value(1, Variant(u"Elm")));
    ASSERT_EQ(S_OK, parcel->Store());
    // Two of the three labels carry key 1, yet the extension is asked once for the store and not
    // once per related row.
    EXPECT_EQ((std::vector<std::string>{"confirm 1 name changed"}), f.extension->log);

    // A refusal or a failing confirmation sends nothing; a failing event is
    // not the store's answer.
    f.extension->send = VARIANT_FALSE;
    EXPECT_EQ(S_OK, parcel->Store());
    f.extension->send = VARIANT_TRUE;
    f.extension->answer = E_FAIL;
    EXPECT_EQ(S_OK, parcel->Store());
    Ref<IRow> second;
    ASSERT_EQ(S_OK, f.parcels->CreateRow(&second));
    EXPECT_EQ(S_OK, second->Store());
    // Counted since the last clear: the confirmed change, the refused one, the one whose
    // confirmation failed, and the creation of row 2. That is 4, with the creation last.
    EXPECT_EQ(4u, f.extension->log.size());
    EXPECT_EQ("created 2", f.extension->log.back());

    // Rows of the destination send nothing through it.
    f.extension->log.clear();
    // This label has key 1 and so belongs to the first parcel, but labels are the destination end
    // and storing one raises no event.
    AddRow(f.labels.get(), {Variant(), Variant(LONG(1))});
    EXPECT_TRUE(f.extension->log.empty());
}

TEST(RowSubtypeLink, WritesTheSubtypeAndDefaults) {
    Ref<ITable> table = NewTable(u"t", {{u"OBJECTID", keloFieldTypeOID},
                                        {u"KIND", keloFieldTypeInteger},
                                        {u"COLOUR", keloFieldTypeString},
                                        {u"SIZE", keloFieldTypeInteger}});
    Ref<ITableSubtypesEdit> subtypes = Query<ITableSubtypesEdit>(table.get());
    ASSERT_EQ(S_OK, subtypes->put_SubtypeFieldName(BString(u"KIND")));
    ASSERT_EQ(S_OK, subtypes->AddSubtype(4, BString(u"Four")));
    // The default belongs to the pair of subtype 4 and COLOUR, so a row has to carry code 4 before
    // it applies.
    ASSERT_EQ(S_OK, subtypes->put_DefaultValue(4, BString(u"COLOUR"), Variant(u"red")));
    Ref<IRow> row;
    ASSERT_EQ(S_OK, table->CreateRow(&row));
    ASSERT_EQ(S_OK, row->put_Value(3, Variant(LONG(9))));
    Ref<IRelationshipClassLink> link = Query<IRelationshipClassLink>(row.get());
    // The code goes in first, because the defaults depend on the subtype: KIND becomes 4, then the
    // null COLOUR is filled with red.
    EXPECT_EQ(S_OK, link->put_SubtypeCode(4));
    EXPECT_EQ(S_OK, link->InitDefaultValues());
    Variant kind, colour, size;
    row->get_Value(1, &kind);
    row->get_Value(2, &colour);
    row->get_Value(3, &size);
    EXPECT_EQ(4, kind.lVal);
    EXPECT_EQ(u"red", Text(colour.bstrVal));
    EXPECT_EQ(9, size.lVal);  // not null: kept

    Ref<ITable> plain = NewTable(u"p", {{u"OBJECTID", keloFieldTypeOID}, {u"A", keloFieldTypeString}});
    Ref<IRow> other;
    ASSERT_EQ(S_OK, plain->CreateRow(&other));
    // S_FALSE is a success code, so SUCCEEDED would not tell a caller that a table without a
    // subtype field took no code. InitDefaultValues likewise succeeds and leaves the field null.
    EXPECT_EQ(S_FALSE, Query<IRelationshipClassLink>(other.get())->put_SubtypeCode(1));
    EXPECT_EQ(S_OK, Query<IRelationshipClassLink>(other.get())->InitDefaultValues());
    Variant a;
    other->get_Value(1, &a);
    EXPECT_EQ(VT_NULL, a.vt);
}

TEST(ColumnNameParsing, GivesTheDottedParts) {
    Ref<ISQLSyntax> dialect = New<ISQLSyntax>(CLSID_SQLSyntax);
    // The workspace answers ISQLSyntax itself, and the loop below holds it to the same results as
    // the separate syntax object.
    Ref<ISQLSyntax> workspace = Query<ISQLSyntax>(New<IUnknown>(CLSID_FeatureWorkspace).get());
    ASSERT_TRUE(workspace);
    struct Case {
        // A null name is not among the cases; it is tried after them. The parts stand in the order
        // of ParseColumnName's out arguments, with the column last.
        const char16_t* name;
        const char16_t* parts[4];
    };
    // Parts fill from the right, so a lone name is the column. With six parts the last three take
    // their places and the rest stay joined as a.b.gis. A dot inside quotes does not split, and a
    // doubled quote inside them yields one.
    const Case cases[] = {
        {u"NAME", {u"", u"", u"", u"NAME"}},
        {u"parcels.NAME", {u"", u"", u"parcels", u"NAME"}},
        {u"gis.owner.parcels.NAME", {u"gis", u"owner", u"parcels", u"NAME"}},
        {u"a.b.gis.owner.parcels.NAME", {u"a.b.gis", u"owner", u"parcels", u"NAME"}},
        {u"\"my.table\".\"Land \"\"Use\"\"\"", {u"", u"", u"my.table", u"Land \"Use\""}},
        {u"", {u"", u"", u"", u""}},
    };
    for (ISQLSyntax* syntax : {dialect.get(), workspace.get()}) {
        for (const Case& c : cases) {
            BString parts[4];
            EXPECT_EQ(S_OK, syntax->ParseColumnName(BString(c.name), &parts[0], &parts[1], &parts[2], &parts[3]));
            for (int k = 0; k < 4; ++k) EXPECT_EQ(std::u16string(c.parts[k]), Text(parts[k])) << k;
        }
        BString column;
        // A null name is read like an empty one, and out arguments the caller does not want may be
        // null.
        EXPECT_EQ(S_OK, syntax->ParseColumnName(nullptr, nullptr, nullptr, nullptr, &column));
        EXPECT_EQ(u"", Text(column));
    }
    BString any;
    EXPECT_EQ(E_NOTIMPL, workspace->GetFunctionName(1, &any));
}

}  // namespace
