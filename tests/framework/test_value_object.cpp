// The options of the value-object machinery that only some classes take: a
// reset before the version word, GetSizeMax by a save, no dirty flag, and an
// object element written also when no object is held.
#include <gtest/gtest.h>

#include "framework/value_object.h"
#include "module_lock_test.h"
#include "test_stream.h"

namespace grivex {
namespace {

KCOM_DEFINE_GUID(CLSID_OptionsProbe, "{5C2E43A1-7D0B-4C5E-9F1A-2B3C4D5E6F70}");

// One 32-bit row and one object row; the options are the template's.
template <bool ResetFirst, bool SizeBySave, bool NoDirtyFlag>
class Probe final : public ComClass<Probe<ResetFirst, SizeBySave, NoDirtyFlag>,
                                    PersistStreamImpl<Probe<ResetFirst, SizeBySave, NoDirtyFlag>>> {
    using Base = ComClass<Probe, PersistStreamImpl<Probe>>;

public:
    static constexpr const WCHAR* kClassName = u"OptionsProbe";
    static constexpr const CLSID& kClsid = CLSID_OptionsProbe;
    // The newest version is 1, so a stream whose version word is 2 is refused on load.
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;
    static constexpr bool kResetBeforeVersion = ResetFirst;
    static constexpr bool kSizeMaxBySave = SizeBySave;
    static constexpr bool kWithoutDirtyFlag = NoDirtyFlag;

    Probe() : Base(nullptr) {}
    // Differs from the initial 7, so a test can tell a reset object from an untouched one.
    void ResetForLoad() { value = -1; }
    // The order of the rows is the order in the stream, after the version word: first the 32-bit
    // value, then the object. The stream built by hand in the load test follows it.
    HRESULT PersistRows(StreamIO& io) {
        io.Row(value);
        io.Row(object);
        return io.hr();
    }
    // Adds no reference; a caller that wants to keep the pointer needs one of its own.
    IPersistStream* Persist() { return static_cast<PersistStreamImpl<Probe>*>(this); }

    LONG value = 7;
    ComPtr<IUnknown> object;
};

// A new probe; the holder keeps its only reference.
template <class P>
struct Held {
    P* operator->() const { return probe; }
    // The probe already exists here, since member initialisers run before the constructor's body.
    // Attach takes over the construction reference without adding one, so the probe dies with the
    // holder and the raw pointer must not be used after that.
    Held() { reference.Attach(probe->Persist()); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    P* probe = new P;
    ComPtr<IPersistStream> reference;
};


using ValueObjectOptionsTest = ModuleLockTest;

TEST_F(ValueObjectOptionsTest, ResetBeforeTheWordLeavesARefusedObjectReset) {
    for (bool resetFirst : {false, true}) {
        SCOPED_TRACE(resetFirst);
        TestStream stream;
        // The word 2 is refused, so the 5 behind it must never reach the value: it ends as -1
        // where the reset comes first and stays 7 where it does not.
        stream.Short(2).Long(5).Object(nullptr);
        stream.Rewind();
        HRESULT hr;
        LONG after;
        // The options are template arguments, so a run-time flag has to choose between two
        // separate types.
        if (resetFirst) {
            Held<Probe<true, false, false>> p;
            hr = p->Persist()->Load(stream);
            after = p->value;
        } else {
            Held<Probe<false, false, false>> p;
            hr = p->Persist()->Load(stream);
            after = p->value;
        }
        EXPECT_EQ(E_FAIL, hr);
        EXPECT_EQ(resetFirst ? -1 : 7, after);
    }
}

TEST_F(ValueObjectOptionsTest, SizeMaxIsWhatSaveWritesAndLeavesTheFlags) {
    Held<Probe<false, false, false>> plain;
    ULARGE_INTEGER size;
    size.QuadPart = 99;
    EXPECT_EQ(E_NOTIMPL, plain->Persist()->GetSizeMax(&size));

    Held<Probe<false, true, false>> p;
    // A held object's record counts too, with its own data.
    Held<Probe<false, false, false>> inner;
    p->object = inner->Persist();
    // Both objects are made dirty beforehand: neither the save that measures the size nor the real
    // one, which passes FALSE, may clear a flag, on the outer or on the held object.
    p->SetDirty();
    inner->SetDirty();
    ASSERT_EQ(S_OK, p->Persist()->GetSizeMax(&size));
    TestStream stream;
    ASSERT_EQ(S_OK, p->Persist()->Save(stream, FALSE));
    EXPECT_EQ(stream.Size(), size.QuadPart);
    // The outer object takes 2 bytes for the version word, 4 for the value and 20 for its object
    // row. The held object adds 2, 4 and 20 of its own, with no object in its row, which makes 52.
    EXPECT_EQ(2u + 4 + 20 + 2 + 4 + 20, size.QuadPart);
    EXPECT_EQ(S_OK, p->Persist()->IsDirty());
    EXPECT_EQ(S_OK, inner->Persist()->IsDirty());
    EXPECT_EQ(E_POINTER, p->Persist()->GetSizeMax(nullptr));
}

TEST_F(ValueObjectOptionsTest, WithoutADirtyFlagIsDirtyAlwaysAnswersSOk) {
    Held<Probe<false, false, true>> p;
    EXPECT_EQ(S_OK, p->Persist()->IsDirty());
    TestStream stream;
    // TRUE asks the save to clear the dirty flag; with no flag to clear, the answer must stay
    // S_OK, and likewise after the load.
    ASSERT_EQ(S_OK, p->Persist()->Save(stream, TRUE));
    EXPECT_EQ(S_OK, p->Persist()->IsDirty());
    stream.Rewind();
    ASSERT_EQ(S_OK, p->Persist()->Load(stream));
    EXPECT_EQ(S_OK, p->Persist()->IsDirty());
}

TEST_F(ValueObjectOptionsTest, ObjectOrNilWritesANilElementForNoObject) {
    ComPtr<IXMLSerializeData> writer;
    ASSERT_EQ(S_OK, XmlCreateWriter(c_xml_ns_kelo_101, &writer));
    {
        XmlOut xml(writer, u"Probe");
        // Object leaves out the element when there is no object, while ObjectOrNil writes an empty
        // one marked as nil. The two names tell the results apart in the text.
        xml.Object(u"Skipped", nullptr);
        xml.ObjectOrNil(u"Renderer", nullptr);
        EXPECT_EQ(S_OK, xml.hr());
    }
    BString text;
    ASSERT_EQ(S_OK, XmlWriterGetText(writer, nullptr, &text));
    std::u16string xml(text.get());
    EXPECT_EQ(std::u16string::npos, xml.find(u"Skipped"));
    EXPECT_NE(std::u16string::npos, xml.find(u"<Renderer xsi:nil=\"true\"/>")) << String(xml).ToUtf8();
}

}  // namespace
}  // namespace grivex
