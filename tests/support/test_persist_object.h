// A small persistable value object for tests: a LONG and a text, saved to a
// stream (IPersistStream) and to XML (IXMLSerialize), created in this
// process by its own class identifier once a TestPersistObjectRegistration
// is alive.
//
// Stream form: the LONG value (4 bytes, little-endian), then the text as a
// String record (String::Write). XML form: type "TestPersistObject", then
// the elements "Value" (integer) and "Text" (string); reading takes each
// element when present. The object does not aggregate.
#pragma once

#include "platform/tessum.h"
#include "test_class.h"

KCOM_DEFINE_GUID(CLSID_TestPersistObject, "{D59C6EC6-89AA-482F-A18F-F42747DEFD40}");
KCOM_INTERFACE_IID(ITestPersistObject, "{9812EA13-B1D0-407E-90D5-5D6BFEBABE5F}");
struct ITestPersistObject : IUnknown {
    STDMETHOD(get_Value)(LONG* value) = 0;
    STDMETHOD(put_Value)(LONG value) = 0;
    STDMETHOD(get_Text)(BSTR* text) = 0;
    STDMETHOD(put_Text)(BSTR text) = 0;
};

// Registers the class object (CoRegisterClassObject) and the XML type name
// (in every namespace) for its lifetime.
class TestPersistObjectRegistration : public TestClassRegistration {
public:
    TestPersistObjectRegistration();
};

// A new object (without going through the class object).
HRESULT CreateTestPersistObject(LONG value, const WCHAR* text, ITestPersistObject** out);
// Objects alive now, so tests can check that failures release what they made.
LONG TestPersistObjectsAlive();
