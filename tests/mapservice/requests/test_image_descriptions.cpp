// Image type, image display and image description: identity and version
// answers, accessor and dirty rules, the streams at every document version
// (the display's -1 form and its colour record), refused and unreadable
// streams, and the XML forms with the display's colour cut and the type's
// words.
#include <gtest/gtest.h>

#include "../../framework/module_lock_test.h"
#include "mapservice/requests/image_descriptions.h"
#include "fake_object.h"
#include "value_test.h"
#include "platform/display.h"

namespace grivex {
namespace {

using namespace test;

// The held colour's RGB value, -1 when none is held.
LONG HeldRgb(IImageDisplay2* display) {
    // The getter hands out a copy, so this read cannot disturb the display under test. The -1 for
    // "no colour" comes from RgbOf on an empty pointer, and it cannot be confused with black,
    // whose RGB value is 0.
    ComPtr<IColor> color;
    EXPECT_EQ(S_OK, display->get_TransparentColor(&color));
    return RgbOf(color);
}

// The defaulted comparison goes member by member and compares dpi exactly, without a tolerance.
// Test values must therefore be doubles that survive unchanged, such as 96.0 or 120.5.
struct DisplayValues {
    LONG height, width;
    double dpi;
    LONG rgb;  // -1: no colour
    bool operator==(const DisplayValues&) const = default;
};
// The checks are EXPECT because gtest's ASSERT macros can only be used in functions returning
// void. Starting from zeroed values means a failing getter leaves a defined number to compare, not
// garbage.
DisplayValues ValuesOf(IImageDisplay2* d) {
    DisplayValues v{};
    EXPECT_EQ(S_OK, d->get_ImageHeight(&v.height));
    EXPECT_EQ(S_OK, d->get_ImageWidth(&v.width));
    EXPECT_EQ(S_OK, d->get_ImageDPI(&v.dpi));
    v.rgb = HeldRgb(d);
    return v;
}
// A negative rgb means no colour is set; 0 still sets black. A display built with a colour comes
// back marked changed, while one built from the three numbers alone comes back clean, because only
// the colour setter touches the flag. Tests that look at IsDirty depend on this difference.
ComPtr<IImageDisplay2> NewDisplay(LONG height, LONG width, double dpi, LONG rgb = -1) {
    ComPtr<IImageDisplay2> d = Create<IImageDisplay2>(CLSID_ImageDisplay);
    d->put_ImageHeight(height);
    d->put_ImageWidth(width);
    d->put_ImageDPI(dpi);
    if (rgb >= 0) d->putref_TransparentColor(Rgb(rgb));
    return d;
}
// Both setters mark the type changed and check no range, so the result is dirty and may be given
// values outside the enumerations, as TypeWords does with 15 and 2.
ComPtr<IImageType> NewType(keloImageFormat format, keloImageReturnType returnType) {
    ComPtr<IImageType> t = Create<IImageType>(CLSID_ImageType);
    t->put_ImageFormat(format);
    t->put_ImageReturnType(returnType);
    return t;
}
// The two locals start at values other than a new type's defaults (keloImageNone and
// keloImageReturnURL), so a getter that returns S_OK without writing its result shows up in the
// defaults test.
std::pair<keloImageFormat, keloImageReturnType> ValuesOf(IImageType* t) {
    keloImageFormat format = keloImageBMP;
    keloImageReturnType returnType = keloImageReturnMimeData;
    EXPECT_EQ(S_OK, t->get_ImageFormat(&format));
    EXPECT_EQ(S_OK, t->get_ImageReturnType(&returnType));
    return {format, returnType};
}

class ImageDescriptionsTest : public ModuleLockTest {};

// ---------------------------------------------------------------- identity
TEST_F(ImageDescriptionsTest, EachClassAnswersItsInterfacesOnOneIdentity) {
    // The refused list matters as much as the answered one: a caller picks its path by which
    // interfaces an object answers, so an extra one would change how the object is treated.
    struct Case {
        const CLSID* clsid;
        std::vector<const IID*> answered, refused;
    };
    // Only the display has an answer to the version interfaces; the type and the description must
    // refuse them. The description also refuses IImageType, since it holds a type but does not
    // pose as one.
    const std::vector<Case> cases = {
        {&CLSID_ImageType,
         {&IID_IImageType, &IID_IPersistStream, &IID_IPersist, &IID_IXMLSerialize, &IID_IClassID},
         {&IID_IXMLVersionSupport, &IID_IDocumentVersionSupportGEN, &IID_IDocumentVersionSupport, &IID_IClone}},
        {&CLSID_ImageDisplay,
         {&IID_IImageDisplay, &IID_IImageDisplay2, &IID_IPersistStream, &IID_IPersist, &IID_IXMLSerialize,
          &IID_IXMLVersionSupport, &IID_IDocumentVersionSupportGEN},
         {&IID_IDocumentVersionSupport, &IID_IClone, &IID_ISupportErrorInfo}},
        {&CLSID_ImageDescription,
         {&IID_IImageDescription, &IID_IPersistStream, &IID_IPersist, &IID_IXMLSerialize},
         {&IID_IXMLVersionSupport, &IID_IDocumentVersionSupportGEN, &IID_IImageType}},
    };
    for (const Case& c : cases) {
        ComPtr<IUnknown> object = Create<IUnknown>(*c.clsid);
        ASSERT_TRUE(object);
        for (const IID* iid : c.answered) {
            ComPtr<IUnknown> itf;
            // ASSERT stops here on failure, because the next line uses the pointer.
            ASSERT_EQ(S_OK, object->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
            // COM identity rule: asking any interface of an object for IUnknown must give the same
            // pointer. A part answering with an IUnknown of its own would break comparisons
            // between references to one object.
            EXPECT_EQ(object.get(), QueryAs<IUnknown>(itf.get()).get());
        }
        for (const IID* iid : c.refused) {
            ComPtr<IUnknown> itf;
            EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
        }
        CLSID clsid = CLSID_NULL;
        EXPECT_EQ(S_OK, QueryAs<IPersistStream>(object.get())->GetClassID(&clsid));
        EXPECT_EQ(*c.clsid, clsid);
        EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(object.get())->GetClassID(nullptr));
        ULARGE_INTEGER size;
        EXPECT_EQ(E_NOTIMPL, QueryAs<IPersistStream>(object.get())->GetSizeMax(&size));
    }
}

// The display is stored from 9.0 on; converting writes nothing, even for a
// null out-pointer.
TEST_F(ImageDescriptionsTest, DisplayVersionAnswers) {
    ComPtr<IImageDisplay2> display = Create<IImageDisplay2>(CLSID_ImageDisplay);
    ComPtr<IDocumentVersionSupportGEN> support = QueryAs<IDocumentVersionSupportGEN>(display.get());
    // Version 0 is the one before 9.0 and the only one refused; 1 to 6 are all accepted, including
    // 6, one past the last known version.
    for (int v = 0; v <= 6; ++v) {
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that succeeds without
        // writing its answer fails the comparison below.
        VARIANT_BOOL supported = 7;
        EXPECT_EQ(S_OK, support->IsSupportedAtVersion(keloOndrelVersion(v), &supported));
        EXPECT_EQ(v == 0 ? VARIANT_FALSE : VARIANT_TRUE, supported) << v;
    }
    EXPECT_EQ(E_POINTER, support->IsSupportedAtVersion(keloOndrelVersion90, nullptr));
    // The pointer is only a recognisable non-null marker that is compared afterwards and never
    // called through. An untouched marker shows that the call neither cleared nor replaced it.
    IUnknown* untouched = reinterpret_cast<IUnknown*>(support.get());
    EXPECT_EQ(S_OK, support->ConvertToSupportedObject(keloOndrelVersionPre90, &untouched));
    EXPECT_EQ(reinterpret_cast<IUnknown*>(support.get()), untouched);
    EXPECT_EQ(S_OK, support->ConvertToSupportedObject(keloOndrelVersionPre90, nullptr));

    BString ns;
    EXPECT_EQ(S_OK, QueryAs<IXMLVersionSupport>(display.get())->get_MinNamespaceSupported(&ns));
    // Both sides are wrapped in strings so that the characters are compared and not the two
    // addresses.
    EXPECT_EQ(std::u16string(c_xml_ns_kelo_90), std::u16string(ns.get()));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLVersionSupport>(display.get())->get_MinNamespaceSupported(nullptr));
}

// ---------------------------------------------------------------- accessors
TEST_F(ImageDescriptionsTest, TypeDefaultsAndItsSettersMarkItChanged) {
    // The two setters are tested one after the other, with a save in between. Without it the flag
    // raised by the first setter would hide a second setter that fails to raise it.
    ComPtr<IImageType> type = Create<IImageType>(CLSID_ImageType);
    EXPECT_EQ(std::make_pair(keloImageNone, keloImageReturnURL), ValuesOf(type));
    EXPECT_EQ(S_FALSE, IsDirty(type));
    EXPECT_EQ(E_POINTER, type->get_ImageFormat(nullptr));
    EXPECT_EQ(E_POINTER, type->get_ImageReturnType(nullptr));
    // No range check: any value is stored.
    EXPECT_EQ(S_OK, type->put_ImageFormat(keloImageFormat(99)));
    EXPECT_EQ(S_OK, IsDirty(type));
    // Saving here also clears the flag, which the next line confirms before the second setter
    // runs.
    Saved(type, keloOndrelVersionCurrent);
    EXPECT_EQ(S_FALSE, IsDirty(type));
    EXPECT_EQ(S_OK, type->put_ImageReturnType(keloImageReturnType(7)));
    EXPECT_EQ(S_OK, IsDirty(type));
    EXPECT_EQ(std::make_pair(keloImageFormat(99), keloImageReturnType(7)), ValuesOf(type));
}

// Two rules are checked. The height, width and DPI setters store whatever they get, even -5 and
// 0.0, and leave the display clean. The colour is copied on the way in and again on the way out,
// so neither the caller's object nor a returned one can change what the display holds.
TEST_F(ImageDescriptionsTest, DisplaySizeLeavesItCleanAndTheColourIsAPrivateCopy) {
    ComPtr<IImageDisplay2> display = Create<IImageDisplay2>(CLSID_ImageDisplay);
    EXPECT_EQ((DisplayValues{0, 0, 96.0, -1}), ValuesOf(display));
    EXPECT_EQ(S_FALSE, IsDirty(display));
    display->put_ImageHeight(-5);
    display->put_ImageWidth(800);
    display->put_ImageDPI(0.0);
    EXPECT_EQ(S_FALSE, IsDirty(display));
    EXPECT_EQ((DisplayValues{-5, 800, 0.0, -1}), ValuesOf(display));
    EXPECT_EQ(E_POINTER, display->get_ImageHeight(nullptr));
    EXPECT_EQ(E_POINTER, display->get_TransparentColor(nullptr));

    // A null colour still marks the display changed.
    EXPECT_EQ(S_OK, display->putref_TransparentColor(nullptr));
    EXPECT_EQ(S_OK, IsDirty(display));

    ComPtr<IColor> given = Rgb(0x112233);
    EXPECT_EQ(S_OK, display->putref_TransparentColor(given));
    // The colour given is changed after the call. If the display had kept a reference instead of a
    // copy, it would now hold 0x445566 and the last check would fail.
    given->put_RGB(0x445566);
    ComPtr<IColor> first, second;
    EXPECT_EQ(S_OK, display->get_TransparentColor(&first));
    EXPECT_EQ(S_OK, display->get_TransparentColor(&second));
    // Two reads give two objects, so callers never share one through the display.
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(given.get(), first.get());
    // Changing a returned copy must not reach the display: it still answers the 0x112233 it was
    // given first.
    first->put_RGB(0x778899);
    EXPECT_EQ(0x112233, HeldRgb(display));
}

// A colour of the host's own that has no IClone.
class UncopyableColor final : public FakeObject<IColor> {
public:
    // The methods only have to exist so that the class can be created. As they all refuse, a
    // display that tried to read the RGB value instead of cloning would get nothing either.
    HRESULT STDMETHODCALLTYPE put_RGB(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RGB(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Transparency(BYTE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Transparency(BYTE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Flag(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Flag(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_NoColor(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_NoColor(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved12() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_NullColor(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_NullColor(VARIANT_BOOL*) override { return E_NOTIMPL; }
};

// The setter succeeds with a colour it cannot copy, but the colour held before is gone as well:
// the display goes from 0x010203 to none, rather than keeping the old one or a reference to the
// new one.
TEST_F(ImageDescriptionsTest, AColourThatCannotBeCopiedIsNotHeld) {
    ComPtr<IImageDisplay2> display = NewDisplay(1, 2, 3.0, 0x010203);
    ComPtr<IColor> plain;
    // Attach takes over the reference the new object starts with. An extra reference here would
    // keep the object alive and spoil the count at the end.
    plain.Attach(new UncopyableColor);
    EXPECT_EQ(S_OK, display->putref_TransparentColor(plain));
    EXPECT_EQ(-1, HeldRgb(display));
    plain.Reset();
    // With the test's own reference gone, a count of zero shows that the display kept none.
    EXPECT_EQ(0, FakeObjectsAlive());
}

// Unlike the display with its colour, the description keeps the very objects it is given, so later
// changes to them are seen through it. Its dirty flag stays down after every setter called here,
// so a caller cannot use it to find out whether to save.
TEST_F(ImageDescriptionsTest, DescriptionHoldsByReferenceAndNeverReportsChanges) {
    ComPtr<IImageDescription> description = Create<IImageDescription>(CLSID_ImageDescription);
    ComPtr<IImageType> type;
    ComPtr<IImageDisplay> display;
    EXPECT_EQ(S_OK, description->get_ImageType(&type));
    EXPECT_EQ(S_OK, description->get_ImageDisplay(&display));
    EXPECT_FALSE(type);
    EXPECT_FALSE(display);
    EXPECT_EQ(E_POINTER, description->get_ImageType(nullptr));

    ComPtr<IImageType> t = NewType(keloImagePNG, keloImageReturnMimeData);
    ComPtr<IImageDisplay2> d = NewDisplay(10, 20, 72.0);
    EXPECT_EQ(S_OK, description->putref_ImageType(t));
    // Setting the same object again must leave it held and alive, which a setter that releases the
    // old reference before taking the new one could get wrong.
    EXPECT_EQ(S_OK, description->putref_ImageType(t));
    EXPECT_EQ(S_OK, description->putref_ImageDisplay(d));
    EXPECT_EQ(S_OK, description->get_ImageType(&type));
    EXPECT_EQ(S_OK, description->get_ImageDisplay(&display));
    EXPECT_EQ(t.get(), type.get());
    // The getter returns the older IImageDisplay interface, so the display is asked for that same
    // interface before the pointers are compared.
    EXPECT_EQ(QueryAs<IImageDisplay>(d.get()).get(), display.get());
    EXPECT_EQ(S_FALSE, IsDirty(description));
    EXPECT_EQ(S_OK, description->putref_ImageType(nullptr));
    EXPECT_EQ(S_OK, description->get_ImageType(&type));
    EXPECT_FALSE(type);
    EXPECT_EQ(S_FALSE, IsDirty(description));
}

// ---------------------------------------------------------------- streams
// The display's version word and rows at each document version and one past
// the last: -1 and the three values before 9.0, the colour record from 9.3.
TEST_F(ImageDescriptionsTest, DisplayStreamAtEveryDocumentVersion) {
    // The order in the stream is version word, height, width, DPI and then, in word 2 only, the
    // colour record. Each document version is written, compared byte for byte and read back into a
    // display that already has another colour.
    ComPtr<IImageDisplay2> display = NewDisplay(480, 640, 120.5, 0x00FF00);
    ComPtr<IColor> color;
    display->get_TransparentColor(&color);
    const Bytes values = Cat({I32(480), I32(640), F64(120.5)});
    // Indexed by document version: 0 gives -1, 1 and 2 give 1, and 3 to 6 give 2. Document 2, for
    // example, gets word 1 and no colour, although the display holds one.
    const SHORT words[] = {-1, 1, 1, 2, 2, 2, 2};
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        const SHORT word = words[doc];
        Bytes expected = Cat({I16(word), values});
        // The colour's record is written at the document's version too, so its bytes are built
        // anew for each pass.
        if (word == 2) expected = Cat({expected, Record(color, doc)});
        Bytes saved = Saved(display, doc);
        EXPECT_EQ(expected, saved);

        ComPtr<IImageDisplay2> back = Create<IImageDisplay2>(CLSID_ImageDisplay);
        // This colour must disappear in every pass: replaced by 0x00FF00 where the word is 2,
        // dropped where the stream has no colour. It also leaves the display dirty, so the clean
        // flag checked below is the work of Load.
        back->putref_TransparentColor(Rgb(0xABCDEF));
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(back, saved, &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ((DisplayValues{480, 640, 120.5, word == 2 ? 0x00FF00 : -1}), ValuesOf(back));
        EXPECT_EQ(S_FALSE, IsDirty(back));
    }
    // Without a colour, version 2 carries the null record.
    ComPtr<IImageDisplay2> plain = NewDisplay(1, 2, 3.0);
    EXPECT_EQ(Cat({I16(2), I32(1), I32(2), F64(3.0), kNullRecord}), Saved(plain, keloOndrelVersion93));
}

TEST_F(ImageDescriptionsTest, TypeAndDescriptionStreamsAreVersionOneEverywhere) {
    ComPtr<IImageType> type = NewType(keloImageJPGPNG, keloImageReturnMimeData);
    ComPtr<IImageDisplay2> display = NewDisplay(5, 6, 7.0);
    ComPtr<IImageDescription> description = Create<IImageDescription>(CLSID_ImageDescription);
    description->putref_ImageType(type);
    description->putref_ImageDisplay(display);
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        // 14 and 1 are the stored numbers of keloImageJPGPNG and keloImageReturnMimeData. They are
        // part of the stream form, so renumbering the enumerations would change what saved
        // documents mean.
        EXPECT_EQ(Cat({I16(1), I32(14), I32(1)}), Saved(type, doc));
        // The description's own word stays 1, but the document version is passed on to the objects
        // inside. The display's record therefore still changes with the document, while the type's
        // rows do not.
        EXPECT_EQ(Cat({I16(1), Record(type, doc), Record(display, doc)}), Saved(description, doc));
    }
    ComPtr<IImageDescription> empty = Create<IImageDescription>(CLSID_ImageDescription);
    // An empty slot still writes a null record. Reading goes by position, so leaving one out would
    // make the display's record be read as the type's.
    EXPECT_EQ(Cat({I16(1), kNullRecord, kNullRecord}), Saved(empty, keloOndrelVersion90));

    ComPtr<IImageDescription> back = Create<IImageDescription>(CLSID_ImageDescription);
    bool exact = false;
    EXPECT_EQ(S_OK, LoadExactly(back, Saved(description, keloOndrelVersion101), &exact));
    EXPECT_TRUE(exact);
    ComPtr<IImageType> t;
    ComPtr<IImageDisplay> d;
    back->get_ImageType(&t);
    back->get_ImageDisplay(&d);
    // Both objects are needed by the checks below, so the test stops here if either did not come
    // back.
    ASSERT_TRUE(t && d);
    EXPECT_EQ(std::make_pair(keloImageJPGPNG, keloImageReturnMimeData), ValuesOf(t));
    EXPECT_EQ((DisplayValues{5, 6, 7.0, -1}), ValuesOf(QueryAs<IImageDisplay2>(d.get())));
}

// Streams of the old versions, built by hand: versions 0 and -1 read as the
// three values, without a colour.
TEST_F(ImageDescriptionsTest, HandBuiltDisplayStreamsAreConsumedExactly) {
    // The display starts with other numbers and a colour, so the result shows that Load replaced
    // all of it and did not just fill in what the stream has.
    for (SHORT word : {SHORT(-1), SHORT(0), SHORT(1)}) {
        SCOPED_TRACE(word);
        ComPtr<IImageDisplay2> display = NewDisplay(9, 9, 9.0, 0x0000FF);
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(display, Cat({I16(word), I32(100), I32(200), F64(300.0)}), &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ((DisplayValues{100, 200, 300.0, -1}), ValuesOf(display));
    }
    ComPtr<IImageDisplay2> display = Create<IImageDisplay2>(CLSID_ImageDisplay);
    bool exact = false;
    // Word 2 is the newest form: the same three values, followed by one object record for the
    // colour.
    EXPECT_EQ(S_OK, LoadExactly(display, Cat({I16(2), I32(1), I32(2), F64(3.0), Record(Rgb(0x123456))}), &exact));
    EXPECT_TRUE(exact);
    EXPECT_EQ((DisplayValues{1, 2, 3.0, 0x123456}), ValuesOf(display));
}

// A version newer than the class is refused and changes nothing; a version
// word that cannot be read gives the read's own code.
TEST_F(ImageDescriptionsTest, NewerAndUnreadableStreamsChangeNothing) {
    // Each word is one above the newest its class reads: 3 for the display, 2 for the type and the
    // description. The rows after it differ from the values held, so a Load that read on before
    // refusing would be noticed.
    ComPtr<IImageDisplay2> display = NewDisplay(1, 2, 3.0, 0x0000FF);
    display->putref_TransparentColor(Rgb(0x0000FF));  // dirty
    EXPECT_EQ(E_FAIL, LoadExactly(display, Cat({I16(3), I32(7), I32(8), F64(9.0)})));
    ComPtr<IImageType> type = NewType(keloImagePDF, keloImageReturnMimeData);
    EXPECT_EQ(E_FAIL, LoadExactly(type, Cat({I16(2), I32(1), I32(0)})));
    ComPtr<IImageDescription> description = Create<IImageDescription>(CLSID_ImageDescription);
    description->putref_ImageType(type);
    EXPECT_EQ(E_FAIL, LoadExactly(description, Cat({I16(2), kNullRecord, kNullRecord})));

    // The three pointers have different interface types, so each is cast to IUnknown to form one
    // list.
    for (IUnknown* object : {static_cast<IUnknown*>(display.get()), static_cast<IUnknown*>(type.get()),
                             static_cast<IUnknown*>(description.get())}) {
        TestStream empty;
        // The stream has no bytes, so even the version word cannot be read, and the objects must
        // stay as they were.
        EXPECT_EQ(STG_E_READFAULT, QueryAs<IPersistStream>(object)->Load(empty));
        EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(object)->Load(nullptr));
        EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(object)->Save(nullptr, TRUE));
    }
    EXPECT_EQ((DisplayValues{1, 2, 3.0, 0x0000FF}), ValuesOf(display));
    // A refused Load must not clear the flag, or unsaved changes would be lost from view.
    EXPECT_EQ(S_OK, IsDirty(display));
    EXPECT_EQ(std::make_pair(keloImagePDF, keloImageReturnMimeData), ValuesOf(type));
    ComPtr<IImageType> held;
    description->get_ImageType(&held);
    EXPECT_EQ(type.get(), held.get());
}

// A stream cut short fails with the read's code; what was read stays read
// and the object keeps its dirty flag. The description lets an object go
// only when it comes to read its record.
TEST_F(ImageDescriptionsTest, TruncatedStreamsFailPartWay) {
    // Once the version word is accepted, Load sets the defaults and then fills in one value after
    // another. The stream has word 2 and height 50 only, so the display ends as 50, width 0, DPI
    // 96.0 and no colour: neither its old state nor a complete new one. A caller must not rely on
    // an object after a failed Load.
    ComPtr<IImageDisplay2> display = NewDisplay(1, 2, 3.0, 0x0000FF);
    TestStream half;
    half.Short(2).Long(50);
    half.Rewind();
    EXPECT_EQ(STG_E_READFAULT, QueryAs<IPersistStream>(display.get())->Load(half));
    EXPECT_EQ((DisplayValues{50, 0, 96.0, -1}), ValuesOf(display));
    EXPECT_EQ(S_OK, IsDirty(display));

    ComPtr<IImageDescription> description = Create<IImageDescription>(CLSID_ImageDescription);
    ComPtr<IImageDisplay2> held = NewDisplay(4, 4, 4.0);
    description->putref_ImageType(NewType(keloImageGIF, keloImageReturnURL));
    description->putref_ImageDisplay(held);
    TestStream cut;
    // Ten bytes are too few for the type's record. The held type has already been let go when that
    // read fails, while the display's turn never comes, so it is still the same object.
    cut.Short(1).Raw(Bytes(10, 0));
    cut.Rewind();
    EXPECT_EQ(STG_E_READFAULT, QueryAs<IPersistStream>(description.get())->Load(cut));
    ComPtr<IImageType> type;
    ComPtr<IImageDisplay> display2;
    description->get_ImageType(&type);
    description->get_ImageDisplay(&display2);
    EXPECT_FALSE(type);
    EXPECT_EQ(QueryAs<IImageDisplay>(held.get()).get(), display2.get());
}

// ---------------------------------------------------------------- XML
TEST_F(ImageDescriptionsTest, DisplayColourIsCutForExactlyThe90And92Namespaces) {
    // The cut depends on the document's namespace: 9.0 and 9.2 lose the colour element, the later
    // ones and the unversioned one keep it.
    ComPtr<IImageDisplay2> display = NewDisplay(300, 400, 150.0, 0xFF0000);
    const Names base = {u"ImageHeight", u"ImageWidth", u"ImageDPI"};
    Names full = base;
    full.push_back(u"TransparentColor");
    struct Case {
        const WCHAR* ns;
        bool colour;
    };
    const std::u16string upper90 = String(c_xml_ns_kelo_90).str();
    std::u16string shouted = upper90;
    // Turns a to z into capitals by subtracting 32, so 97 becomes 65. The capital form must be cut
    // just like the usual one, which shows that the namespace is compared without regard to case.
    for (char16_t& c : shouted) c = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    for (const Case& c : {Case{c_xml_ns_kelo_90, false}, Case{c_xml_ns_kelo_92, false}, Case{shouted.c_str(), false},
                          Case{c_xml_ns_kelo_93, true}, Case{c_xml_ns_kelo_10, true}, Case{c_xml_ns_kelo_101, true},
                          Case{c_xml_ns_kelo, true}}) {
        SCOPED_TRACE(String(c.ns).ToUtf8());
        std::u16string xml = WriteXml(display, c.ns);
        EXPECT_EQ(c.colour ? full : base, ElementNames(xml));
        // The type is written in the document's own namespace.
        EXPECT_NE(std::u16string::npos, xml.find(u"xsi:type=\"typens:ImageDisplay\""));
        ComPtr<IImageDisplay2> back;
        ASSERT_EQ(S_OK, ReadXml(xml, u"ImageDisplay", back));
        // Where the element was cut, the display read back has no colour: the loss is real, and
        // reading must not invent a replacement.
        EXPECT_EQ((DisplayValues{300, 400, 150.0, c.colour ? 0xFF0000 : -1}), ValuesOf(back));
        // Writing the display read back in the same namespace must give the same text, so a second
        // trip loses nothing more.
        EXPECT_EQ(xml, WriteXml(back, c.ns));
    }
}

// Deserialize resets the display first, so whatever the document leaves out ends at its default
// and not at the old value. The second document has only a width: 12 is taken, height stays 0 and
// DPI 96.0.
TEST_F(ImageDescriptionsTest, DisplayDeserializeStartsFromTheDefaults) {
    ComPtr<IImageDisplay2> display = NewDisplay(1, 2, 3.0, 0x0000FF);
    EXPECT_EQ(S_OK, DeserializeInto(display, Document(u"ImageDisplay", u"")));
    EXPECT_EQ((DisplayValues{0, 0, 96.0, -1}), ValuesOf(display));
    EXPECT_EQ(S_OK, DeserializeInto(display, Document(u"ImageDisplay", u"<ImageWidth>12</ImageWidth>")));
    EXPECT_EQ((DisplayValues{0, 12, 96.0, -1}), ValuesOf(display));
    EXPECT_EQ(XML_E_BADVALUE, DeserializeInto(display, Document(u"ImageDisplay", u"<ImageHeight>x</ImageHeight>")));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(display.get())->Deserialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(display.get())->Serialize(nullptr));
}

// The type stores its values in XML as words. They are matched without regard to case and written
// in one fixed spelling; a word outside the table fails the read.
TEST_F(ImageDescriptionsTest, TypeWords) {
    ComPtr<IImageType> type = NewType(keloImagePNG32, keloImageReturnMimeData);
    std::u16string xml = WriteXml(type, c_xml_ns_kelo_90);
    EXPECT_NE(std::u16string::npos, xml.find(u"<ImageFormat>keloImagePNG32</ImageFormat>"));
    EXPECT_NE(std::u16string::npos, xml.find(u"<ImageReturnType>keloImageReturnMimeData</ImageReturnType>"));
    // The type is in the fixed namespace whatever the document's.
    EXPECT_NE(std::u16string::npos, xml.find(u"xmlns:ns1=\"" + std::u16string(c_xml_ns_kelo) + u"\""));
    EXPECT_NE(std::u16string::npos, xml.find(u"xsi:type=\"ns1:ImageType\""));

    // The format and return type are those expected after the read, also where the read fails.
    struct Case {
        const char16_t* children;
        HRESULT hr;
        keloImageFormat format;
        keloImageReturnType returnType;
    };
    // The type differs from the display in keeping its values when an element is absent. An empty
    // element is not the same as an absent one: it is an unknown word and is refused. In the last
    // case the bad format ends the read, so the valid return type after it is not taken and stays
    // keloImageReturnMimeData.
    const Case cases[] = {
        {u"", S_OK, keloImagePNG32, keloImageReturnMimeData},  // nothing present: unchanged
        {u"<ImageReturnType>keloimagereturnurl</ImageReturnType>", S_OK, keloImagePNG32, keloImageReturnURL},
        {u"<ImageFormat>KELOIMAGENONE</ImageFormat>", S_OK, keloImageNone, keloImageReturnMimeData},
        {u"<ImageFormat>keloimagesvg</ImageFormat><ImageReturnType>KeloImageReturnMimeData</ImageReturnType>",
         S_OK, keloImageSVG, keloImageReturnMimeData},
        {u"<ImageReturnType></ImageReturnType>", E_XML_UNKNOWN_WORD, keloImagePNG32, keloImageReturnMimeData},
        {u"<ImageReturnType>keloImageReturnFile</ImageReturnType>", E_XML_UNKNOWN_WORD, keloImagePNG32,
         keloImageReturnMimeData},
        {u"<ImageFormat></ImageFormat>", E_XML_UNKNOWN_WORD, keloImagePNG32, keloImageReturnMimeData},
        {u"<ImageFormat>keloImageWEBP</ImageFormat><ImageReturnType>keloImageReturnURL</ImageReturnType>",
         E_XML_UNKNOWN_WORD, keloImagePNG32, keloImageReturnMimeData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.children).ToUtf8());
        ComPtr<IImageType> read = NewType(keloImagePNG32, keloImageReturnMimeData);
        EXPECT_EQ(c.hr, DeserializeInto(read, Document(u"ImageType", c.children)));
        EXPECT_EQ(std::make_pair(c.format, c.returnType), ValuesOf(read));
    }

    // Values outside the tables are written as empty words, which reading
    // refuses.
    ComPtr<IImageType> odd = NewType(keloImageFormat(15), keloImageReturnType(2));
    xml = WriteXml(odd);
    EXPECT_NE(std::u16string::npos, xml.find(u"<ImageFormat/>")) << String(xml.c_str()).ToUtf8();
    EXPECT_NE(std::u16string::npos, xml.find(u"<ImageReturnType/>"));
    ComPtr<IImageType> back;
    EXPECT_EQ(E_XML_UNKNOWN_WORD, ReadXml(xml, u"ImageType", back));
}

// The objects are written as child elements, type before display, and an empty slot writes no
// element at all, unlike the stream with its null records.
TEST_F(ImageDescriptionsTest, DescriptionXmlNestsItsObjects) {
    ComPtr<IImageDescription> description = Create<IImageDescription>(CLSID_ImageDescription);
    EXPECT_EQ(Names{}, ElementNames(WriteXml(description)));
    description->putref_ImageType(NewType(keloImageJPG, keloImageReturnURL));
    description->putref_ImageDisplay(NewDisplay(600, 800, 96.0, 0x00FFFF));
    std::u16string xml = WriteXml(description);
    EXPECT_EQ((Names{u"ImageType", u"ImageDisplay"}), ElementNames(xml));

    ComPtr<IImageDescription> back;
    ASSERT_EQ(S_OK, ReadXml(xml, u"ImageDescription", back));
    // Comparing the whole text covers the nested objects too, with their types and values.
    EXPECT_EQ(xml, WriteXml(back));
    ComPtr<IImageType> type;
    ComPtr<IImageDisplay> display;
    back->get_ImageType(&type);
    back->get_ImageDisplay(&display);
    ASSERT_TRUE(type && display);
    EXPECT_EQ(std::make_pair(keloImageJPG, keloImageReturnURL), ValuesOf(type));
    EXPECT_EQ((DisplayValues{600, 800, 96.0, 0x00FFFF}), ValuesOf(QueryAs<IImageDisplay2>(display.get())));

    // An absent element leaves the held object; an element of another kind
    // holds none.
    EXPECT_EQ(S_OK, DeserializeInto(back, Document(u"ImageDescription", u"")));
    back->get_ImageType(&type);
    EXPECT_TRUE(type);
    // The element has the right name, but its xsi:type names a display. Reading succeeds, yet the
    // object made is no image type, so the slot is emptied instead of keeping the former type.
    std::u16string other = Document(u"ImageDescription",
                                    u"<ImageType xsi:type=\"typens:ImageDisplay\"><ImageHeight>1</ImageHeight>"
                                    u"</ImageType>");
    EXPECT_EQ(S_OK, DeserializeInto(back, other));
    back->get_ImageType(&type);
    EXPECT_FALSE(type);
    back->get_ImageDisplay(&display);
    // The document had no display element, so the display read earlier is still held.
    EXPECT_TRUE(display);
    EXPECT_EQ(S_FALSE, IsDirty(back));
}

}  // namespace
}  // namespace grivex
