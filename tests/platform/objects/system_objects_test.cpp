// The property set, the set of objects, the time objects, the geographic
// transformation, the XML object wrapper and the time-unit words.
#include "objects_test_util.h"
#include "platform/data.h"
#include "platform/grivexlib.h"

namespace {

// ---------------------------------------------------------------- property set
Ref<IPropertySet> NewProperties() { return Make<IPropertySet>(CLSID_PropertySet); }

// A failed lookup fails the test but does not stop it; the caller then gets the value as
// GetProperty left it.
Variant Get(IPropertySet* p, const char16_t* name) {
    Variant v;
    EXPECT_EQ(p->GetProperty(B(name), &v), S_OK);
    return v;
}

TEST(PropertySet, NamesWithoutRegardToCaseInTheOrderFirstSet) {
    Ref<IPropertySet> p = NewProperties();
    ASSERT_EQ(p->SetProperty(B(u"Alpha"), Variant(LONG(1))), S_OK);
    ASSERT_EQ(p->SetProperty(B(u"beta"), Variant(u"two")), S_OK);
    ASSERT_EQ(p->SetProperty(B(u"ALPHA"), Variant(2.5)), S_OK);  // replaces, keeps its place
    LONG n = 0;
    EXPECT_EQ(p->get_Count(&n), S_OK);
    // Three calls but two names, since "Alpha" and "ALPHA" are one property.
    EXPECT_EQ(n, 2);
    Variant alpha = Get(p.get(), u"alpha");
    // Replacing a value replaces its type as well: the property began as a LONG and is now a
    // double.
    EXPECT_EQ(alpha.vt, VT_R8);
    EXPECT_EQ(alpha.dblVal, 2.5);

    Variant names, values;
    ASSERT_EQ(p->GetAllProperties(&names, &values), S_OK);
    // The two arrays run in parallel, so the name at index i belongs to the value at index i. The
    // names are plain strings, while each value keeps its own type inside a variant.
    ASSERT_EQ(names.vt, VT_ARRAY | VT_BSTR);
    ASSERT_EQ(values.vt, VT_ARRAY | VT_VARIANT);
    LONG i = 0;
    BSTR first = nullptr;
    ASSERT_EQ(SafeArrayGetElement(names.parray, &i, &first), S_OK);
    // The spelling of the first call is kept, although the value came from the later call with
    // "ALPHA".
    EXPECT_EQ(Text(first), u"Alpha");
    // SafeArrayGetElement hands out its own copy of the string, which the caller has to free.
    SysFreeString(first);
    i = 1;
    Variant second;
    ASSERT_EQ(SafeArrayGetElement(values.parray, &i, &second), S_OK);
    EXPECT_EQ(second.vt, VT_BSTR);
    EXPECT_EQ(Text(second.bstrVal), u"two");

    Variant missing;
    // An unknown name is a failure and not an empty success, so it can be told from a property
    // that holds an empty value.
    EXPECT_EQ(p->GetProperty(B(u"gamma"), &missing), E_FAIL);
    EXPECT_EQ(missing.vt, VT_EMPTY);
    EXPECT_EQ(p->RemoveProperty(B(u"BETA")), S_OK);
    // The call before removed the property under another spelling, so nothing is left to remove
    // and the call fails.
    EXPECT_EQ(p->RemoveProperty(B(u"beta")), E_FAIL);
    EXPECT_EQ(p->get_Count(&n), S_OK);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(p->GetAllProperties(nullptr, &values), E_POINTER);
    EXPECT_EQ(p->GetProperty(B(u"alpha"), nullptr), E_POINTER);
}

TEST(PropertySet, StreamCarriesEveryValueKind) {
    Ref<IPropertySet> p = NewProperties();
    Variant flag(true), date;
    // The date is filled in by hand because the constructor turns a double into VT_R8, as the test
    // above shows. The half in 45000.5 is noon, and the number is exact in binary, so it can be
    // compared with ==.
    date.vt = VT_DATE;
    date.date = 45000.5;
    Ref<IColor> color = Make<IColor>(CLSID_RgbColor);
    ASSERT_EQ(color->put_RGB(0x0000FF), S_OK);
    ASSERT_EQ(p->SetProperty(B(u"n"), Variant(LONG(-7))), S_OK);
    ASSERT_EQ(p->SetProperty(B(u"s"), Variant(u"text")), S_OK);
    ASSERT_EQ(p->SetProperty(B(u"b"), flag), S_OK);
    ASSERT_EQ(p->SetProperty(B(u"d"), date), S_OK);
    ASSERT_EQ(p->SetProperty(B(u"o"), Variant(static_cast<IUnknown*>(color.get()))), S_OK);
    // An empty variant is a value like the others: it counts among the six properties in the
    // stream.
    ASSERT_EQ(p->SetProperty(B(u"e"), Variant()), S_OK);
    Bytes saved = Saved(p.get());
    // The stream starts with the version and the number of properties, then gives name, 16-bit
    // type and value for each. Only the first property is spelled out here; the round trip below
    // covers the others.
    Bytes head = Concat({kVersion1, I32(6), TextRecord(u"n"), I16(VT_I4), I32(-7)});
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + long(head.size())), head);

    Ref<IPropertySet> back = Loaded<IPropertySet>(CLSID_PropertySet, saved);
    EXPECT_EQ(Saved(back.get()), saved);
    EXPECT_EQ(Get(back.get(), u"d").date, 45000.5);
    EXPECT_EQ(Get(back.get(), u"b").boolVal, VARIANT_TRUE);
    Variant o = Get(back.get(), u"o");
    ASSERT_EQ(o.vt, VT_UNKNOWN);
    // The object is restored as a working colour, not just as bytes, so it can be queried for
    // IColor and read.
    Ref<IColor> c = As<IColor>(o.punkVal);
    ASSERT_TRUE(c);
    LONG rgb = 0;
    EXPECT_EQ(c->get_RGB(&rgb), S_OK);
    EXPECT_EQ(rgb, 0xFF);

    VARIANT_BOOL equal = VARIANT_FALSE;
    // The loaded set holds a colour object of its own, yet the sets are equal, so nested objects
    // are compared by content and not by pointer. Changing "n" from -7 to 8 is then enough to make
    // them differ.
    EXPECT_EQ(p->IsEqual(back.get(), &equal), S_OK);
    EXPECT_EQ(equal, VARIANT_TRUE);
    ASSERT_EQ(back->SetProperty(B(u"n"), Variant(LONG(8))), S_OK);
    EXPECT_EQ(p->IsEqual(back.get(), &equal), S_OK);
    EXPECT_EQ(equal, VARIANT_FALSE);

    // A value kind the stream cannot carry fails the save.
    Variant array;
    array.vt = VT_ARRAY | VT_I4;
    array.parray = SafeArrayCreateVector(VT_I4, 0, 1);
    // The set itself accepts the array; the refusal comes only when it is saved.
    ASSERT_EQ(p->SetProperty(B(u"a"), array), S_OK);
    Ref<IObjectStream> s = NewStream();
    EXPECT_EQ(As<IPersistStream>(p.get())->Save(s.get(), FALSE), DISP_E_BADVARTYPE);
    // An unknown kind in a stream is corrupt.
    EXPECT_EQ(LoadBytes(back.get(), Concat({kVersion1, I32(1), TextRecord(u"x"), I16(VT_ARRAY | VT_I4)})),
              TS_E_STREAMCORRUPT);
    // The refused load left the earlier contents in place: "n" still reads 8. A load therefore
    // must not drop the old properties before the new ones have been read.
    EXPECT_EQ(Get(back.get(), u"n").lVal, 8);
}

TEST(PropertySet, XmlKeysAndValues) {
    Ref<IPropertySet> p = NewProperties();
    ASSERT_EQ(p->SetProperty(B(u"Name"), Variant(u"Main")), S_OK);
    ASSERT_EQ(p->SetProperty(B(u"Count"), Variant(LONG(3))), S_OK);
    std::string xml = XmlOf(p.get());
    // The text is matched with its line breaks and indentation, so a change in the writer's layout
    // fails here as well as a change in names or types.
    EXPECT_NE(xml.find("<Key>Name</Key>\n  <Value xsi:type=\"xs:string\">Main</Value>\n  <Key>Count</Key>\n"
                       "  <Value xsi:type=\"xs:int\">3</Value>"),
              std::string::npos)
        << xml;
    Ref<IPropertySet> back;
    ASSERT_EQ(ReadXml(xml, back), S_OK);
    EXPECT_EQ(XmlOf(back.get()), xml);
    // The lookup still ignores case on a set that was read from XML.
    EXPECT_EQ(Get(back.get(), u"count").lVal, 3);
}

// ---------------------------------------------------------------- set
TEST(SetObject, HoldsEachObjectOnceInOrder) {
    Ref<ISet> set = Make<ISet>(CLSID_SetObject);
    // The three colours are alike in value and differ only as objects. All three are taken, so
    // membership goes by identity.
    Ref<IColor> a = Make<IColor>(CLSID_RgbColor), b = Make<IColor>(CLSID_RgbColor), c = Make<IColor>(CLSID_RgbColor);
    EXPECT_EQ(set->Add(a.get()), S_OK);
    EXPECT_EQ(set->Add(As<IPersistStream>(a.get()).get()), S_FALSE);  // the same object through another interface
    EXPECT_EQ(set->Add(b.get()), S_OK);
    EXPECT_EQ(set->Add(c.get()), S_OK);
    EXPECT_EQ(set->Add(nullptr), E_INVALIDARG);
    LONG n = 0;
    EXPECT_EQ(set->get_Count(&n), S_OK);
    EXPECT_EQ(n, 3);

    Ref<IUnknown> m;
    EXPECT_EQ(set->Next(&m), S_OK);
    EXPECT_EQ(m.get(), As<IUnknown>(a.get()).get());
    // After the first Next the cursor is at 1. Removing the object at 0 moves the second one down
    // to 0, so the cursor has to step back as well; left at 1 it would skip to the third.
    EXPECT_EQ(set->Remove(a.get()), S_OK);  // the cursor stays on the one that was next
    EXPECT_EQ(set->Next(&m), S_OK);
    EXPECT_EQ(m.get(), As<IUnknown>(b.get()).get());
    EXPECT_EQ(set->Next(&m), S_OK);
    // Past the end the call still succeeds in the COM sense, with S_FALSE, and clears the pointer,
    // so a loop must test for S_OK or null and not just for failure.
    EXPECT_EQ(set->Next(&m), S_FALSE);
    EXPECT_FALSE(m);
    EXPECT_EQ(set->Reset(), S_OK);
    EXPECT_EQ(set->Next(&m), S_OK);
    EXPECT_EQ(m.get(), As<IUnknown>(b.get()).get());
    VARIANT_BOOL found = VARIANT_TRUE;
    // Not found is reported in the flag, with S_OK as the result. The two equal colours still in
    // the set do not count as a match.
    EXPECT_EQ(set->Find(a.get(), &found), S_OK);
    EXPECT_EQ(found, VARIANT_FALSE);
    // Removing something that is not a member is harmless and says so with S_FALSE.
    EXPECT_EQ(set->Remove(a.get()), S_FALSE);

    // A clone holds the same members.
    Ref<ISet> copy = As<ISet>(CloneOf(set.get()).get());
    EXPECT_TRUE(Equal(copy.get(), set.get()));
    // Since Find goes by identity, the clone must hold the same colour object and not a duplicate
    // of it.
    EXPECT_EQ(copy->Find(c.get(), &found), S_OK);
    EXPECT_EQ(found, VARIANT_TRUE);
    EXPECT_EQ(set->RemoveAll(), S_OK);
    // The clone has a list of its own. Were it shared, both sets would now be empty and so equal.
    EXPECT_FALSE(Equal(copy.get(), set.get()));
    EXPECT_EQ(set->Next(nullptr), E_POINTER);
}

// ---------------------------------------------------------------- time objects
TEST(TimeObjects, InstantAndExtent) {
    Ref<ITimeInstant> instant = Make<ITimeInstant>(CLSID_TimeInstant);
    DATE t = -1;
    VARIANT_BOOL empty = VARIANT_FALSE;
    EXPECT_EQ(instant->get_IsEmpty(&empty), S_OK);
    EXPECT_EQ(empty, VARIANT_TRUE);
    // S_FALSE is a success code and the time is set to 0, which is also a valid date. A caller has
    // to tell it from S_OK to know that there is no time.
    EXPECT_EQ(instant->get_Time(&t), S_FALSE);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(instant->put_Time(40000.25), S_OK);
    EXPECT_EQ(instant->get_Time(&t), S_OK);
    EXPECT_EQ(t, 40000.25);
    EXPECT_TRUE(As<ITimeValue>(instant.get()));

    Ref<ITimeExtent> extent = Make<ITimeExtent>(CLSID_TimeExtent);
    EXPECT_EQ(extent->put_EndTime(10), S_OK);  // one end of an empty extent sets both
    EXPECT_EQ(extent->get_StartTime(&t), S_OK);
    EXPECT_EQ(t, 10);
    // The end is 10, so a start of 11 would turn the extent round and is refused.
    EXPECT_EQ(extent->put_StartTime(11), E_INVALIDARG);
    EXPECT_EQ(extent->put_StartTime(5), S_OK);
    // A refused pair changes neither end: the reads below still find 5 and 10, not a half-applied
    // 3 or 2.
    EXPECT_EQ(extent->SetExtent(3, 2), E_INVALIDARG);
    EXPECT_EQ(extent->get_StartTime(&t), S_OK);
    EXPECT_EQ(t, 5);
    EXPECT_EQ(extent->get_EndTime(&t), S_OK);
    EXPECT_EQ(t, 10);
    // After the version come a false 16-bit flag and the two ends as doubles, start first.
    EXPECT_EQ(Saved(extent.get()), Concat({kVersion1, kFalse16, F64(5), F64(10)}));
    std::string xml = XmlOf(extent.get());
    EXPECT_NE(xml.find("<StartTime>"), std::string::npos) << xml;
    Ref<ITimeExtent> back;
    ASSERT_EQ(ReadXml(xml, back), S_OK);
    EXPECT_TRUE(Equal(back.get(), extent.get()));
    EXPECT_EQ(extent->SetEmpty(), S_OK);
    // An empty extent answers like an empty instant, with S_FALSE and not an error.
    EXPECT_EQ(extent->get_EndTime(&t), S_FALSE);

    // An extent that ends before it starts is refused from a stream.
    EXPECT_EQ(LoadBytes(back.get(), Concat({kVersion1, kFalse16, F64(5), F64(1)})), TS_E_STREAMCORRUPT);
    // After the refusal the extent must still be in a state that saves and loads again into an
    // equal one.
    EXPECT_TRUE(Equal(back.get(), Loaded<IUnknown>(CLSID_TimeExtent, Saved(back.get())).get()));

    // Holders read a time value with the fallback type "TimeValue".
    CLSID clsid{};
    EXPECT_EQ(XmlLookupType(c_xml_ns_kelo, u"TimeValue", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TimeInstant);
}

TEST(TimeObjects, ReferenceAndGeoTransformation) {
    Ref<ITimeReference> r = Make<ITimeReference>(CLSID_TimeReference);
    ASSERT_EQ(r->put_TimeZoneID(B(u"Pacific Standard Time")), S_OK);
    ASSERT_EQ(r->put_RespectsDaylightSaving(VARIANT_TRUE), S_OK);
    // The zone is stored as its text identifier, followed by the daylight saving choice as a
    // 16-bit true.
    EXPECT_EQ(Saved(r.get()), Concat({kVersion1, TextRecord(u"Pacific Standard Time"), kTrue16}));
    std::string xml = XmlOf(r.get());
    EXPECT_NE(xml.find("<TimeZoneID>Pacific Standard Time</TimeZoneID>\n  "
                       "<RespectsDaylightSaving>true</RespectsDaylightSaving>"),
              std::string::npos)
        << xml;

    Ref<IGeoTransformation> g = Make<IGeoTransformation>(CLSID_GeoTransformation);
    ASSERT_EQ(g->put_Name(B(u"NAD_1927_To_WGS_1984_1")), S_OK);
    ASSERT_EQ(g->put_FactoryCode(1173), S_OK);
    // The code comes before the name in the stream, though the name was set first: the layout is
    // fixed and does not follow the order of the calls.
    EXPECT_EQ(Saved(g.get()), Concat({kVersion1, I32(1173), TextRecord(u"NAD_1927_To_WGS_1984_1")}));
    LONG code = 0;
    EXPECT_EQ(g->get_FactoryCode(&code), S_OK);
    EXPECT_EQ(code, 1173);
}

// ---------------------------------------------------------------- XML object wrapper
Ref<IFillSymbol> NewSymbol(LONG rgb) {
    // Builds a fill symbol whose colour the caller chooses, so a restored symbol can be told from
    // a default one.
    Ref<IFillSymbol> s = Make<IFillSymbol>(CLSID_SolidFillSymbol);
    Ref<IColor> c = Make<IColor>(CLSID_RgbColor);
    EXPECT_EQ(c->put_RGB(rgb), S_OK);
    EXPECT_EQ(s->put_Color(c.get()), S_OK);
    return s;
}

TEST(XMLObjectWrapper, CarriesASymbolAsItsClassAndBytes) {
    Ref<IXMLObjectWrapper> w = Make<IXMLObjectWrapper>(CLSID_XMLObjectWrapper);
    Ref<IFillSymbol> symbol = NewSymbol(0x00FDFDFD);
    ASSERT_EQ(w->putref_Object(As<ISymbol>(symbol.get()).get()), S_OK);
    std::string xml = XmlOf(w.get());
    // The class identifier comes before the bytes in the text, and both are children of the
    // wrapper element.
    EXPECT_NE(xml.find("xsi:type=\"ns1:XMLObjectWrapper\">\n  <CLSID>{7914E603-C892-11D0-8BB6-080009EE4E41}</CLSID>\n"
                       "  <Bytes>"),
              std::string::npos)
        << xml;

    Ref<IXMLObjectWrapper> back;
    ASSERT_EQ(ReadXml(xml, back), S_OK);
    Ref<IUnknown> inner;
    ASSERT_EQ(back->get_Object(&inner), S_OK);
    Ref<IFillSymbol> read = As<IFillSymbol>(inner.get());
    ASSERT_TRUE(read);
    // Reading creates a new symbol; it is equal in content but not the object that was wrapped.
    EXPECT_NE(read.get(), symbol.get());
    EXPECT_TRUE(Equal(read.get(), symbol.get()));
    EXPECT_EQ(XmlOf(back.get()), xml);

    // Held as a nested object, the wrapper is read by its recorded type.
    Ref<IPropertySet> holder = Make<IPropertySet>(CLSID_PropertySet);
    // Cast to IUnknown, the wrapper is stored in the property set as an object value, which is
    // what the check for VT_UNKNOWN relies on after reading.
    ASSERT_EQ(holder->SetProperty(B(u"symbol"), Variant(static_cast<IUnknown*>(w.get()))), S_OK);
    Ref<IPropertySet> heldBack;
    ASSERT_EQ(ReadXml(XmlOf(holder.get()), heldBack), S_OK);
    Variant v;
    ASSERT_EQ(heldBack->GetProperty(B(u"symbol"), &v), S_OK);
    ASSERT_EQ(v.vt, VT_UNKNOWN);
    Ref<IXMLObjectWrapper> nested = As<IXMLObjectWrapper>(v.punkVal);
    ASSERT_TRUE(nested);
    ASSERT_EQ(nested->get_Object(&inner), S_OK);
    EXPECT_TRUE(Equal(inner.get(), symbol.get()));
}

TEST(XMLObjectWrapper, EmptyForeignAndBrokenContent) {
    // Nothing wrapped: nothing written, nothing read.
    Ref<IXMLObjectWrapper> w = Make<IXMLObjectWrapper>(CLSID_XMLObjectWrapper);
    std::string empty = XmlOf(w.get());
    EXPECT_EQ(empty.find("CLSID"), std::string::npos) << empty;
    Ref<IXMLObjectWrapper> back;
    ASSERT_EQ(ReadXml(empty, back), S_OK);
    Ref<IUnknown> inner;
    // An empty wrapper answers S_OK with a null object, so a caller has to test the pointer and
    // not only the result.
    EXPECT_EQ(back->get_Object(&inner), S_OK);
    EXPECT_FALSE(inner);

    // An object that cannot save itself cannot be wrapped into XML.
    ASSERT_EQ(w->putref_Object(Make<IDisplay>(CLSID_Display).get()), S_OK);
    BString xml;
    // The writer is called directly because the result code is what matters here, and XmlOf
    // returns only text.
    EXPECT_EQ(XmlWriteObject(w.get(), nullptr, c_xml_ns_kelo_101, &xml), XML_E_NOTSERIALIZABLE);

    // The symbol is a temporary whose own reference ends with this statement, so the XML written
    // next depends on the wrapper keeping it alive.
    ASSERT_EQ(w->putref_Object(As<IUnknown>(NewSymbol(1).get()).get()), S_OK);
    std::string good = XmlOf(w.get());
    // Each case spoils one place in otherwise good XML. X is not a hexadecimal digit, so the first
    // identifier cannot be parsed; the second parses but belongs to no registered class; the third
    // leaves no Bytes element to read.
    struct Case {
        const char* what;
        std::string from, to;
        HRESULT expected;
    } cases[] = {
        {"bad identifier", "{7914E603-", "{7914X603-", XML_E_BADVALUE},
        {"unknown class", "{7914E603-", "{7914E604-", REGDB_E_CLASSNOTREG},
        {"no bytes", "<Bytes>", "<Other>", XML_E_BADVALUE},
    };
    for (const Case& c : cases) {
        std::string bad = good;
        // The text searched for must occur in the good XML. If it did not, find would give npos
        // and replace would throw, so a case cannot silently test unspoiled text.
        bad.replace(bad.find(c.from), c.from.size(), c.to);
        // The closing tag is renamed too, so the XML stays well formed and the failure comes from
        // the missing element, not from the parser. The 8 is the length of "</Bytes>".
        if (c.from == "<Bytes>") bad.replace(bad.find("</Bytes>"), 8, "</Other>");
        Ref<IXMLObjectWrapper> r;
        EXPECT_EQ(ReadXml(bad, r), c.expected) << c.what;
    }
    // Bytes cut short: the symbol's load fails.
    std::string cut = good;
    // The 7 is the length of "<Bytes>", so open is the first character of the content and close -
    // open its length. Both tags stay in place.
    size_t open = cut.find("<Bytes>") + 7, close = cut.find("</Bytes>");
    cut.replace(open, close - open, "AQA=");
    Ref<IXMLObjectWrapper> r;
    // Which code comes back is left open, since it comes from the wrapped object's own load; only
    // failure is required.
    EXPECT_TRUE(FAILED(ReadXml(cut, r)));
}

TEST(XMLObjectWrapper, StreamHoldsTheWrappedObjectRecord) {
    Ref<IXMLObjectWrapper> w = Make<IXMLObjectWrapper>(CLSID_XMLObjectWrapper);
    Ref<IFillSymbol> symbol = NewSymbol(2);
    ASSERT_EQ(w->putref_Object(symbol.get()), S_OK);
    // In the binary stream the wrapped object is an ordinary object record, its class followed by
    // its own saved bytes, with no text form of the identifier.
    EXPECT_EQ(Saved(w.get()), Concat({kVersion1, Record(CLSID_SolidFillSymbol, Saved(symbol.get()))}));
}

// ---------------------------------------------------------------- time-unit words
TEST(GrivexTimeHelpers, WordsOfTheTimeUnits) {
    // The table is indexed by the unit's value, from Unknown at 0 to Centuries at 10, so the order
    // of the words matters. A new unit needs its word at its own index.
    const char16_t* words[] = {u"keloTimeUnitsUnknown", u"keloTimeUnitsMilliseconds", u"keloTimeUnitsSeconds",
                               u"keloTimeUnitsMinutes", u"keloTimeUnitsHours",        u"keloTimeUnitsDays",
                               u"keloTimeUnitsWeeks",   u"keloTimeUnitsMonths",       u"keloTimeUnitsYears",
                               u"keloTimeUnitsDecades", u"keloTimeUnitsCenturies"};
    for (LONG v = 0; v <= keloTimeUnitsCenturies; ++v) {
        BString word = GrivexTimeHelpers::ConvertTimeUnitsToXMLString(keloTimeUnits(v));
        EXPECT_EQ(Text(word), words[v]);
        // The result carries either a unit or an error code. E_FAIL is negative, so it cannot be
        // mistaken for a unit from 0 to 10, but callers must check for it before using the value.
        EXPECT_EQ(GrivexTimeHelpers::ConvertXMLStringToTimeUnits(word), v);
    }
    EXPECT_EQ(GrivexTimeHelpers::ConvertXMLStringToTimeUnits(B(u"KELOTIMEUNITSDAYS")), keloTimeUnitsDays);
    // The whole word is needed: "Days" without its prefix is refused just like an unknown unit.
    for (const char16_t* bad : {u"keloTimeUnitsFortnights", u"", u"Days"})
        EXPECT_EQ(GrivexTimeHelpers::ConvertXMLStringToTimeUnits(B(bad)), E_FAIL);
    EXPECT_EQ(GrivexTimeHelpers::ConvertXMLStringToTimeUnits(nullptr), E_FAIL);
    // 11 and -1 are the first values outside the table on either side. They give an empty word,
    // which the parser above refuses, so a bad unit does not come back as a valid one.
    EXPECT_EQ(Text(GrivexTimeHelpers::ConvertTimeUnitsToXMLString(keloTimeUnits(11))), u"");
    EXPECT_EQ(Text(GrivexTimeHelpers::ConvertTimeUnitsToXMLString(keloTimeUnits(-1))), u"");
}

// ---------------------------------------------------------------- relationship words
TEST(MapServiceHelpers, WordsOfTheRelationshipRolesAndCardinalities) {
    // Checks both vocabularies in both directions, then the input that belongs to neither.
    struct Case {
        // The value is a plain LONG so that one struct serves both enumerations; each loop casts
        // it back to the type its converter takes.
        LONG value;
        const char16_t* word;
    };
    const Case roles[] = {{keloRelRoleAny, u"keloRelRoleAny"},
                          {keloRelRoleOrigin, u"keloRelRoleOrigin"},
                          {keloRelRoleDestination, u"keloRelRoleDestination"}};
    for (const Case& c : roles) {
        BString word = MapServiceHelpers::ConvertRelRoleToXMLString(keloRelRole(c.value));
        EXPECT_EQ(Text(word), c.word);
        // Feeding the produced word straight back shows that the two converters agree with each
        // other as well as with the table.
        EXPECT_EQ(MapServiceHelpers::ConvertXMLStringToRelRoleType(word), c.value);
    }
    const Case cardinalities[] = {{keloRelCardinalityOneToOne, u"keloRelCardinalityOneToOne"},
                                  {keloRelCardinalityOneToMany, u"keloRelCardinalityOneToMany"},
                                  {keloRelCardinalityManyToMany, u"keloRelCardinalityManyToMany"}};
    for (const Case& c : cardinalities) {
        BString word = MapServiceHelpers::ConvertCardinalityToXMLString(keloRelCardinality(c.value));
        EXPECT_EQ(Text(word), c.word);
        EXPECT_EQ(MapServiceHelpers::ConvertXMLStringToCardinalityType(word), c.value);
    }
    // Without regard to case; any other word, null and empty ones too, is
    // E_FAIL in place of a value; a value outside has the empty word.
    EXPECT_EQ(MapServiceHelpers::ConvertXMLStringToRelRoleType(B(u"KELORELROLEORIGIN")), keloRelRoleOrigin);
    EXPECT_EQ(MapServiceHelpers::ConvertXMLStringToCardinalityType(B(u"kelorelcardinalityonetomany")),
              keloRelCardinalityOneToMany);
    // The last word is valid as a cardinality but not as a role: the two lists are kept apart. The
    // loop for cardinalities tries a role word in the same way.
    for (const char16_t* bad : {u"keloRelRoleSideways", u"", u"Origin", u"keloRelCardinalityOneToOne"})
        EXPECT_EQ(MapServiceHelpers::ConvertXMLStringToRelRoleType(B(bad)), E_FAIL);
    for (const char16_t* bad : {u"keloRelCardinalityNone", u"", u"keloRelRoleAny"})
        EXPECT_EQ(MapServiceHelpers::ConvertXMLStringToCardinalityType(B(bad)), E_FAIL);
    EXPECT_EQ(MapServiceHelpers::ConvertXMLStringToRelRoleType(nullptr), E_FAIL);
    EXPECT_EQ(MapServiceHelpers::ConvertXMLStringToCardinalityType(nullptr), E_FAIL);
    // Unlike the time units, where 0 is the unit Unknown, 0 is no role and no cardinality here. A
    // variable left at zero therefore gives the empty word.
    for (LONG outside : {0, 4, -1}) {
        EXPECT_EQ(Text(MapServiceHelpers::ConvertRelRoleToXMLString(keloRelRole(outside))), u"");
        EXPECT_EQ(Text(MapServiceHelpers::ConvertCardinalityToXMLString(keloRelCardinality(outside))), u"");
    }
}

}  // namespace
